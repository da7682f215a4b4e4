/*
 * Measures contrast between colours, derives secondary colours from base ones, and finds a shade
 * of the accent that can be read as text. The two tables are plain data keyed by token names, and
 * deriveColour applies one row of the first. readableAccent measures the accent against the
 * present palette's surfaces through contrastRatio and remembers its last answer.
 */
#include "app/look/colour_rules.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/look/tokens.h"

namespace torva::nexory::appearance {
namespace {

double channel(juce::uint32 value) {
    // The mask drops the channels above, so luminance can pass shifted values and the alpha never
    // counts.
    const double s = static_cast<double>(value & 0xFFu) / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

}  // namespace

float luminance(juce::uint32 argb) {
    return static_cast<float>(0.2126 * channel(argb >> 16) + 0.7152 * channel(argb >> 8) + 0.0722 * channel(argb));
}

double contrastRatio(juce::Colour a, juce::Colour b) {
    const double la = luminance(a.getARGB());
    const double lb = luminance(b.getARGB());
    // The order of the arguments does not matter: black and white give 1.05 / 0.05 = 21 either
    // way, equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

const std::vector<DerivedColour>& derivedColours() {
    static const std::vector<DerivedColour> table{
        {"accentHover", "accent", DeriveRule::towards, 0.18}, {"accentInk", "accent", DeriveRule::ink, 0.88},
        {"accentSoft", "accent", DeriveRule::alpha, 31},      {"accentSoftHover", "accent", DeriveRule::alpha, 51},
        {"accentLine", "accent", DeriveRule::alpha, 97},      {"errorSoft", "errorText", DeriveRule::alpha, 26},
        {"buttonHover", "button", DeriveRule::towards, 0.04}, {"chipHover", "chip", DeriveRule::towards, 0.04},
    };
    return table;
}

const std::vector<ContrastRule>& contrastRules() {
    static const std::vector<ContrastRule> table{
        {"text", "app,side,block,field,chip", 4.5}, {"text2", "app,block,button,chip", 4.5},
        {"body", "app,block", 4.5},                 {"muted", "app,side,block,field", 3},
        {"label", "app,side,block", 3},             {"hint", "chip", 2.5},
        {"accentInk", "accent", 4.5},               {"errorText", "app", 3},
    };
    return table;
}

juce::Colour deriveColour(const DerivedColour& row, juce::Colour base, juce::Colour text) {
    switch (row.rule) {
        case DeriveRule::alpha:
            return base.withAlpha(static_cast<juce::uint8>(row.amount));
        case DeriveRule::towards:
            // The text colour is made opaque first, so that only its hue and lightness, not its
            // transparency, enter the blend.
            return base.interpolatedWith(text.withAlpha(static_cast<juce::uint8>(255)), static_cast<float>(row.amount));
        case DeriveRule::ink:
            // A light base gets a near-black ink that keeps a trace of its hue (a channel of 255
            // ends at about 31); a darker base gets plain white.
            if (luminance(base.getARGB()) > 0.3f)
                return base.withAlpha(static_cast<juce::uint8>(255))
                    .interpolatedWith(juce::Colours::black, static_cast<float>(row.amount));
            return juce::Colours::white;
    }
    return base;
}

namespace {

constexpr double readableRatio = 4.5;

double worstRatio(juce::Colour ink, const std::array<juce::Colour, 11>& surfaces) {
    // No ratio exceeds 21, so the first surface always replaces this start value.
    double worst = 100.0;
    for (const auto& surface : surfaces) worst = std::min(worst, contrastRatio(ink, surface));
    return worst;
}

}  // namespace

juce::Colour readableAccent() {
    const auto& c = colours();
    const auto opaque = [](juce::Colour colour) { return colour.withAlpha(static_cast<juce::uint8>(255)); };
    // The app colour must stay first, as surfaces[0] decides below whether to darken or lighten.
    // Soft fills are laid over opaque surfaces because contrast ignores alpha.
    const std::array<juce::Colour, 11> surfaces{
        opaque(c.app),    opaque(c.side),   opaque(c.block), opaque(c.field),
        opaque(c.chip),   opaque(c.chipHover), opaque(c.button), opaque(c.hover),
        opaque(c.app).overlaidWith(c.accentSoftHover), opaque(c.block).overlaidWith(c.accentSoftHover),
        opaque(c.button).overlaidWith(c.accentSoftHover)};
    // Painters ask at every paint: keep the answer for the palette it was made for.
    static std::array<juce::uint32, 12> lastInputs{};
    // The first call cannot match the zeroed inputs, since opaque surfaces have a non-zero ARGB
    // value.
    static juce::Colour lastAnswer;
    std::array<juce::uint32, 12> inputs{};
    for (std::size_t i = 0; i < surfaces.size(); ++i) inputs[i] = surfaces[i].getARGB();
    // The accent takes the twelfth slot, so a new accent on unchanged surfaces is also worked out
    // again.
    inputs.back() = c.accent.getARGB();
    if (inputs == lastInputs) return lastAnswer;

    const juce::Colour accent = opaque(c.accent);
    juce::Colour answer = accent;
    if (worstRatio(accent, surfaces) < readableRatio) {
        const juce::Colour target = luminance(surfaces[0].getARGB()) > 0.5f ? juce::Colours::black : juce::Colours::white;
        // This stands if none of the 49 blends reaches the ratio on every surface.
        answer = target;
        // Steps of 2 % from the accent outwards, so the first that passes is the closest to it;
        // step 5, for example, is a tenth of the way.
        for (int step = 1; step < 50; ++step) {
            const juce::Colour moved = accent.interpolatedWith(target, static_cast<float>(step) / 50.0f);
            if (worstRatio(moved, surfaces) >= readableRatio) {
                answer = moved;
                break;
            }
        }
    }
    // Inputs and answer are stored together, so a later match always returns the colour worked out
    // for that palette.
    lastInputs = inputs;
    lastAnswer = answer;
    return answer;
}

}  // namespace torva::nexory::appearance
