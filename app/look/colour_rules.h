#pragma once
// How an appearance's colours are completed and kept readable: colours
// derived from a given base, and texts lifted to black or white when they
// do not stand out from their backgrounds.
#include <vector>

#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::appearance {

// Relative luminance (WCAG 2.0) of the colour's red, green and blue; alpha ignored.
float luminance(juce::uint32 argb);
// (L1 + 0.05) / (L2 + 0.05), the larger luminance over the smaller.
double contrastRatio(juce::Colour a, juce::Colour b);

enum class DeriveRule { towards, ink, alpha };

struct DerivedColour {
    const char* derived;
    const char* base;
    DeriveRule rule;
    double amount;  // a fraction for towards and ink, an alpha byte for alpha
};

struct ContrastRule {
    const char* token;
    const char* backgrounds;  // token names joined by ","
    double minimum;
};

const std::vector<DerivedColour>& derivedColours();
const std::vector<ContrastRule>& contrastRules();

// The derived colour of `base` by the rule; `text` is the present text colour.
juce::Colour deriveColour(const DerivedColour& row, juce::Colour base, juce::Colour text);

// The accent as a colour for text, marks and small icons: the accent itself
// where it stands out 4.5:1 from every surface of the present palette (and
// from those surfaces under the accent's soft fills), otherwise the accent
// darkened (light surfaces) or lightened (dark ones) just enough to. The
// light palette's yellow reads at 1.5:1 on its cream; fills keep the accent.
juce::Colour readableAccent();

}  // namespace torva::nexory::appearance
