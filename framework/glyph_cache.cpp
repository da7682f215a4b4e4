// Compiled into the graphics module's unit (cmake/JuceLibraries.cmake), the
// only one that sees the glyph cache's counts.
#include "framework/glyph_cache.h"

namespace torva::nexory::ui {

namespace {

auto& cache() { return juce::RenderingHelpers::SoftwareRendererSavedState::GlyphCacheType::getInstance(); }

}  // namespace

GlyphCacheCounts glyphCacheCounts() {
    const auto counts = cache().nexoryCounts();
    return {counts.lookups, counts.comparisons, counts.generated, counts.slots};
}

void resetGlyphCache() { cache().reset(); }

}  // namespace torva::nexory::ui
