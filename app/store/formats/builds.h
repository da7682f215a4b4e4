#pragma once
// A product's build as the installation descriptor describes it: which build
// of which product, its version, and one downloadable artifact per format.
#include <juce_core/juce_core.h>

#include "common/catalogue/installation_block.h"  // catalogue::isDownloadPath

namespace torva::nexory {

namespace catalogue {

// The checked descriptor (a new object holding only what passed), or void.
// An "au" artifact is checked but left out; `error`, when given, receives the
// name of a refused download address.
juce::var validateBuild(const juce::var& descriptor, const juce::String& productId, const juce::String& downloadOrigin,
                        juce::String* error = nullptr);

}  // namespace catalogue

namespace ui {

// The formats of the descriptor's artifacts in artifact order, each once;
// names outside the format table are skipped.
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
