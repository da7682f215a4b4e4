#pragma once
// The design tokens every painter reads at the moment it paints: 34 colours,
// 35 metrics, 7 choice options and 9 on/off options, process-wide, each with
// its built-in default. They are written by the appearance apply and the
// theme palettes, on the message thread only, and never cached by readers.
#include <string_view>
#include <variant>
#include <vector>

#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::appearance {

struct Colours {
    juce::Colour app, side, block, field, chip, chipHover, button, buttonHover, toggleOff, hover, placeholder, bar,
        avatar;
    juce::Colour sideLine, blockLine, divider, ring, placeholderLine, dashedLine;
    juce::Colour text, text2, body, muted, label, hint;
    juce::Colour accent, accentHover, accentInk, accentSoft, accentSoftHover, accentLine;
    juce::Colour errorText, errorSoft, shadow;
    // Fully transparent; no appearance or palette changes it.
    juce::Colour transparent{0x00000000u};
};

struct Metrics {
    float cornerBadge, cornerControl, cornerImage, cornerPanel, cornerDialog;
    float cutPrimary, cutChip, cutToggle;
    int pagePadding, pageTop, pageGap, pageRowGap;
    int sidebarWidth, navItemHeight, topbarHeight, topbarTop, buttonHeight, accountMaxWidth, libraryRowHeight;
    int cardMinWidth, gridMaxColumns;
    float cardImageRatio;
    int heroMinHeight;
    float heroImageShare, productImageShare;
    int creatorMinWidth, creatorMaxColumns;
    float fontScale;  // the text zoom every font size is multiplied by
    float titlePage, titleSection, titleHero, titleProduct;
    int windowWidth, windowHeight, loginCardWidth;
};

struct Options {
    // Choice options, each one of its row's choice values.
    juce::String sidebarSide, shapePrimary, shapeChip, shapeToggle, heroImageSide, productImageSide, windowChrome;
    // On/off options.
    bool brandShowSymbol, brandShowDescriptor, searchShowShortcut, cardShowCreator, cardShowStatus, heroShowTagline,
        loginShowLinks, loginShowVersion, usageAccepted;
};

// The process-wide tokens, holding their defaults until something sets them.
Colours& colours();
Metrics& metrics();
Options& options();

// The text zoom (metric "font.scale").
inline float textZoom() { return metrics().fontScale; }

struct ColourToken {
    const char* name;
    juce::Colour Colours::*value;
    juce::uint32 defaultArgb;
    const char* group;
    const char* description;
};

struct MetricToken {
    const char* name;
    std::variant<int Metrics::*, float Metrics::*> value;
    double defaultValue, minimum, maximum, step;
    const char* unit;
    const char* group;
    const char* description;
};

struct ChoiceOption {
    const char* name;
    juce::String Options::*value;
    const char* defaultValue;
    const char* choices;  // "value:Label|value:Label"
    const char* group;
    const char* description;
};

struct FlagOption {
    const char* name;
    bool Options::*value;
    bool defaultValue;
    const char* group;
    const char* description;
};

// The token tables, in their fixed order.
const std::vector<ColourToken>& colourTokens();
const std::vector<MetricToken>& metricTokens();
const std::vector<ChoiceOption>& choiceOptions();
const std::vector<FlagOption>& flagOptions();

// A colour token by name; transparent for a name that is no token.
juce::Colour colour(std::string_view name);
// A metric by name as a double; 0 for a name that is no metric.
double metric(std::string_view name);

// Every token back to its default (what an empty appearance gives).
// A seam only tests use.
void resetTokens();

}  // namespace torva::nexory::appearance
