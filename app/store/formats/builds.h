#pragma once
// A product's build as the installation descriptor describes it: which build
// of which product, its version, and one downloadable artifact per format.
#include <optional>
#include <vector>

#include <juce_core/juce_core.h>

#include "common/catalogue/installation_block.h"  // catalogue::isDownloadPath

namespace torva::nexory {

namespace catalogue {

// One downloadable plug-in file of a build.
struct Artifact {
    juce::String format;   // "vst3", "aax", "clap", "vst2" ("au" is never installed here)
    juce::String sha256;   // lower-case hexadecimal digest of the archive
    juce::int64 size = 0;  // bytes of the archive
    juce::String path;     // its download path on the API host
    juce::String url;      // its address on the files host; empty when the store gave none
    bool operator==(const Artifact&) const = default;
};

// A build as read from its descriptor, once: the later steps read fields.
struct Build {
    juce::String productId, buildId, version;
    std::vector<Artifact> artifacts;
    // The artifacts' formats in their order, each once, names outside the
    // format table left out.
    juce::StringArray formats;
    bool operator==(const Build&) const = default;
};

// The checked descriptor (a new object holding only what passed), or void.
// An "au" artifact is checked but left out; `error`, when given, receives the
// name of a refused download address.
juce::var validateBuild(const juce::var& descriptor, const juce::String& productId, const juce::String& downloadOrigin,
                        juce::String* error = nullptr);
// The same check, its result read into a build; none when refused.
std::optional<Build> checkBuild(const juce::var& descriptor, const juce::String& productId,
                                const juce::String& downloadOrigin, juce::String* error = nullptr);
// The "productId" the descriptor names, as text: the id it is checked for.
juce::String productIdOf(const juce::var& descriptor);
// A descriptor checked before (the catalogue's, a fresh offer's) read as a
// build, member by member as it stands (a size that is no whole number of
// 64 bits reads as 0); none when it is not an object.
std::optional<Build> readBuild(const juce::var& descriptor);

}  // namespace catalogue

namespace ui {

// The formats of the descriptor's artifacts in artifact order, each once;
// names outside the format table are skipped. The program reads
// `Build::formats` instead; this is the tests' seam on a bare descriptor.
juce::StringArray buildFormats(const juce::var& descriptor);

// The format table, without "au" when refused (on Windows callers refuse it).
juce::StringArray allFormats(bool refuseAu);
bool isAllowedFormat(const juce::String& format, bool refuseAu);

// The label of a format: "AU", "VST3", "AAX", "CLAP", "VST2".
juce::String formatLabel(const juce::String& format);

// "{format}" in the text becomes the format's label.
juce::String withFormat(const juce::String& text, const juce::String& format);

// The store site's address for its product and account pages: the origin
// followed by "/nexory"; empty when there is no origin.
juce::String storeSiteAddress(const juce::String& origin);
juce::String storeSiteAddress();

}  // namespace ui
}  // namespace torva::nexory
