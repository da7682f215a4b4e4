#include "app/pages/cards/card_glow.h"

#include <algorithm>
#include <vector>

#include "app/look/reduced_motion.h"
#include "app/look/ui_clock.h"

namespace torva::nexory::ui {
namespace {

constexpr double glowMs = 1600.0;

}  // namespace

std::map<juce::String, double>& glowState() {
    static std::map<juce::String, double> state;
    return state;
}

float glowLevelAt(double age) {
    const double t = age / glowMs;
    if (!(t >= 0.0 && t < 1.0))
        return 1.0f;
    static const double frames[][2] = {{0.0, 0.25}, {0.28, 1.0}, {0.52, 0.55}, {1.0, 1.0}};
    for (int i = 0; i < 3; ++i) {
        const double t0 = frames[i][0], t1 = frames[i + 1][0];
        if (t > t1)
            continue;
        const double u = (t - t0) / (t1 - t0);
        const double l0 = frames[i][1], l1 = frames[i + 1][1];
        return static_cast<float>(l0 + (1.0 - (1.0 - u) * (1.0 - u)) * (l1 - l0));
    }
    return 1.0f;
}

float glowLevel(const juce::String& key) {
    const auto found = glowState().find(key);
    if (found == glowState().end())
        return 1.0f;
    if (const auto& reduced = reducedMotionHook(); reduced && reduced())
        return 1.0f;
    return glowLevelAt(nowMs() - found->second);
}

namespace {

struct GlowArea {
    juce::Component::SafePointer<juce::Component> in;
    juce::Rectangle<int> area;
};

std::vector<GlowArea>& glowAreas() {
    static std::vector<GlowArea> areas;
    return areas;
}

}  // namespace

float glowLevel(const juce::String& key, juce::Component& in, juce::Rectangle<float> area) {
    const auto found = glowState().find(key);
    if (found == glowState().end())
        return 1.0f;
    const double age = nowMs() - found->second;
    const auto& reduced = reducedMotionHook();
    // The frame that draws the glow's end is painted too; later paints note nothing.
    if (age >= 0.0 && age < glowMs && !(reduced && reduced())) {
        // One pixel more: fitted text antialiases past its box.
        const auto box = area.getSmallestIntegerContainer().expanded(1);
        auto& areas = glowAreas();
        const bool known = std::any_of(areas.begin(), areas.end(), [&in, &box](const GlowArea& noted) {
            return noted.in.getComponent() == &in && noted.area == box;
        });
        if (!known)
            areas.push_back({&in, box});
    }
    return glowLevel(key);
}

void repaintGlowingAreas() {
    auto areas = std::exchange(glowAreas(), {});
    for (const auto& noted : areas)
        if (noted.in != nullptr)
            noted.in->repaint(noted.area);
}

bool anyGlowing() {
    const double now = nowMs();
    for (const auto& [key, start] : glowState())
        if (now - start < glowMs)
            return true;
    return false;
}

}  // namespace torva::nexory::ui
