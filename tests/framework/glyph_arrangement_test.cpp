// The framework's glyph arrangements as this build compiles them: a line
// arranged holds room for its own glyphs. The framework's text cache keeps
// 128 arrangements of each kind drawn, so room for 128 glyphs each (some
// 6 kB) kept close to a megabyte for a window's short labels.
#include <juce_graphics/juce_graphics.h>
#include <malloc.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

std::size_t heldBytes() { return ::mallinfo2().uordblks; }

TEST(GlyphArrangement, ALineHoldsRoomForItsOwnGlyphsOnly) {
    const juce::Font font(juce::Font::getDefaultSansSerifFontName(), 13.0f, juce::Font::plain);
    {
        juce::GlyphArrangement warm;  // the typeface made and its glyphs measured
        warm.addLineOfText(font, "Home Plugins 0123456789", 0.0f, 0.0f);
    }
    constexpr int count = 64;
    struct Case {
        const char* text;
        std::size_t bytesAtMost;  // a glyph takes some 50 bytes
    };
    for (const Case& c : {Case{"Home", 1024}, Case{"My products", 1536}, Case{"", 256}}) {
        SCOPED_TRACE(c.text);
        std::vector<std::unique_ptr<juce::GlyphArrangement>> kept;
        kept.reserve(count);
        const std::size_t before = heldBytes();
        for (int i = 0; i < count; ++i) {
            kept.push_back(std::make_unique<juce::GlyphArrangement>());
            kept.back()->addLineOfText(font, c.text, 0.0f, static_cast<float>(i));
        }
        const std::size_t after = heldBytes();
        EXPECT_EQ(kept.back()->getNumGlyphs(), juce::String(c.text).length());
        EXPECT_LE((after - before) / count, c.bytesAtMost);
    }
}

}  // namespace
