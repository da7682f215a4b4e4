#pragma once
// Report trees for the diagnostic's tests, written as JSON.
#include <gtest/gtest.h>

#include <string>

#include <juce_core/juce_core.h>

#include "common/base/json_reader.h"

namespace diagnostic_tests {

inline juce::var tree(const std::string& json) {
    auto parsed = torva::nexory::json::parseStrict(json);
    EXPECT_TRUE(parsed.ok) << parsed.error << "\n" << json;
    return parsed.value;
}

inline std::string utf8(const juce::String& text) { return text.toStdString(); }

}  // namespace diagnostic_tests
