#pragma once

#include <cstdint>

namespace torva::nexory::ui {

// What the software renderer's glyph cache has done since it was last reset:
// glyphs looked up, fonts compared while looking, glyphs made, slots held.
// Only tests read it.
struct GlyphCacheCounts {
    std::int64_t lookups = 0;
    std::int64_t comparisons = 0;
    std::int64_t generated = 0;
    int slots = 0;
};

GlyphCacheCounts glyphCacheCounts();

// Empties the cache and its counts. The cache is ours only in the graphics
// module's unit (a class of its own name there); the renderer's own
// clearGlyphCache() compiled anywhere else empties the framework's cache.
void resetGlyphCache();

}  // namespace torva::nexory::ui
