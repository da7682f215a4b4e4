/*
 * laidOut builds a string key from its arguments and returns the stored layout when there is one.
 * Otherwise it lays the text out at full width, and the line count found there is the ceiling for
 * any narrowing. Balancing bisects the width, while the other mode tries slightly narrower widths
 * until acceptable agrees. The result then goes into one process-wide map that cache creates on
 * first use.
 */
#include "app/look/paragraph_cache.h"

#include <cmath>
#include <map>

namespace torva::nexory::ui::help {
namespace {

class Cache : public juce::DeletedAtShutdown {
public:
    std::map<juce::String, juce::TextLayout> layouts;
};

// Hands out the pointer itself by reference, so cache can fill it and cachedLayouts can look
// without creating anything.
Cache*& cacheInstance() {
    static Cache* cache = nullptr;
    return cache;
}

Cache& cache() {
    auto*& instance = cacheInstance();
    if (instance == nullptr)
        instance = new Cache();
    return *instance;
}

juce::TextLayout layoutAt(const juce::AttributedString& text, float width) {
    juce::TextLayout layout;
    layout.createLayout(text, width);
    return layout;
}

// Refuses a last line shorter than 22% of the width (under 110 at width 500) and a hyphen at the
// end of any earlier line. An empty layout passes first, since it has no last line to measure.
bool acceptable(const juce::TextLayout& layout, const juce::String& plain, float width) {
    const int lines = layout.getNumLines();
    if (lines == 0)
        return true;
    if (layout.getLine(lines - 1).getLineBoundsX().getLength() < 0.22f * width)
        return false;
    for (int i = 0; i < lines - 1; ++i) {
        const auto range = layout.getLine(i).stringRange;
        if (plain.substring(range.getStart(), range.getEnd()).trimEnd().endsWithChar('-'))
            return false;
    }
    return true;
}

}  // namespace

juce::String layoutKey(const juce::AttributedString& text, float width, float lineSpacing, bool balance) {
    juce::String key = text.getText();
    key << "|" << width << "|" << lineSpacing << "|" << (balance ? 1 : 0);
    // An attribute's start is left out because JUCE keeps the ranges contiguous: each begins where
    // the one before ends.
    for (int i = 0; i < text.getNumAttributes(); ++i) {
        const auto& a = text.getAttribute(i);
        key << "|" << a.range.getEnd() << "," << a.font.getHeight() << "," << a.font.toString() << ","
            << a.colour.toString();
    }
    return key;
}

std::size_t cachedLayouts() { return cacheInstance() == nullptr ? 0 : cacheInstance()->layouts.size(); }

const juce::TextLayout& laidOut(const juce::AttributedString& text, float width, float lineSpacing, bool balance) {
    auto& layouts = cache().layouts;
    const juce::String key = layoutKey(text, width, lineSpacing, balance);
    if (const auto found = layouts.find(key); found != layouts.end())
        return found->second;
    // Map insertions leave other entries in place, so only this clear ends references handed out
    // earlier. It runs before the insertion, so the reference returned below outlives it.
    if (layouts.size() > 400)
        layouts.clear();

    juce::AttributedString spaced(text);
    spaced.setLineSpacing(lineSpacing);
    juce::TextLayout layout = layoutAt(spaced, width);
    const int lines = layout.getNumLines();
    if (lines > 1) {
        if (balance) {
            // The layout at high never has more than the original number of lines; low is where
            // the search starts. For 3 lines at width 600 the span 200 to 600 halves eight times,
            // down to about 1.6, and rounding high up keeps the line count.
            float low = width / static_cast<float>(lines);
            float high = width;
            for (int step = 0; step < 8; ++step) {
                const float mid = (low + high) / 2.0f;
                if (layoutAt(spaced, mid).getNumLines() > lines)
                    low = mid;
                else
                    high = mid;
            }
            layout = layoutAt(spaced, std::ceil(high));
        } else if (!acceptable(layout, text.getText(), width)) {
            // Trials shrink by 3% of the full width: 485, 470 and so on at width 500. The ninth,
            // 365, is the last above the 72% floor. An extra line ends the search early, and
            // without an acceptable trial the full-width layout stays.
            for (int k = 1;; ++k) {
                const float trial = width * (1.0f - 0.03f * static_cast<float>(k));
                if (trial <= 0.72f * width)
                    break;
                juce::TextLayout candidate = layoutAt(spaced, trial);
                if (candidate.getNumLines() > lines)
                    break;
                if (acceptable(candidate, text.getText(), trial)) {
                    layout = std::move(candidate);
                    break;
                }
            }
        }
    }
    return layouts.emplace(key, std::move(layout)).first->second;
}

}  // namespace torva::nexory::ui::help
