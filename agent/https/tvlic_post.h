#pragma once
// Form POSTs of the signed-session client.
#include <juce_core/juce_core.h>

#include "agent/https/tvlic_config.h"

namespace tvlic {

// "name=value&..." in insertion order; every byte but ASCII letters, digits
// and "_-.~()" becomes %XX (upper-case hex) of its UTF-8 encoding.
juce::String formBody(const juce::StringPairArray& form);

// Sends the form through the configuration's poster, or through the built-in
// transport when it has none. Never throws for a network failure.
HttpResponse postWithTimeout(const juce::URL& url, const juce::StringPairArray& form, const ProductConfig& config);

}  // namespace tvlic
