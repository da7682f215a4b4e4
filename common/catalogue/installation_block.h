#pragma once
// The installation block of a catalogue product: which build and version the
// store delivers and, per plug-in format, the archive's digest, size and
// download path. Rebuilt key by key; a block that breaks any rule is void.
#include <juce_core/juce_core.h>

namespace torva::nexory {

inline constexpr const char* downloadPathPrefix = "/api/nexory/download/";

namespace catalogue {

// downloadPathPrefix and then 40 to 1024 characters of base64url without
// padding, nothing else (no query, no fragment, no "=").
bool isDownloadPath(const juce::String& path);

// The issue word of a download address the store sent ("FILES_URL_TYPE",
// "FILES_ORIGIN_UNSET", "FILES_URL_LENGTH", "FILES_URL_CHARACTERS",
// "FILES_URL_PATH", "FILES_URL_ORIGIN"), or empty when it is accepted.
juce::String checkDownloadUrl(const juce::var& url, const juce::String& downloadOrigin);

}  // namespace catalogue

// The sanitised block, or void. `issue` receives the word of a refused
// download address.
juce::var parseInstallation(const juce::var& block, const juce::String& productId, const juce::String& downloadOrigin,
                            juce::String& issue);

// The product's latest installable version: its latestVersion when it is
// "available" and the version is a version text above 0; else empty.
juce::String latestVersionOf(const juce::var& product);

}  // namespace torva::nexory
