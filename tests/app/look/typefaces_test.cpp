// The embedded faces: six that load, each with every character the text
// table uses, and digits of one width.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <set>

#include "app/look/text_table.h"
#include "app/resources/typefaces.h"
#include "gui_environment.h"

namespace {
using namespace torva::nexory;

// Gathers the characters of both languages, each once. Line feeds and tabs are left out, as they
// need no glyph of their own.
std::set<juce::juce_wchar> tableCharacters() {
    std::set<juce::juce_wchar> characters;
    for (const auto& row : appearance::textTable())
        for (const char* text : {row.french, row.english}) {
            // Kept in a variable because the character pointer below walks through this string's
            // own memory.
            const auto decoded = juce::String::fromUTF8(text);
            for (auto p = decoded.getCharPointer(); !p.isEmpty();)
                if (const auto c = p.getAndAdvance(); c != '\n' && c != '\t')
                    characters.insert(c);
        }
    return characters;
}

TEST(Typefaces, EveryFaceHasEveryCharacterOfTheTexts) {
    const auto characters = tableCharacters();
    ASSERT_FALSE(characters.empty());
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    for (int slot = 0; slot < resources::typefaceCount; ++slot) {
        const auto data = resources::typeface(slot);
        FT_Face face = nullptr;
        // FreeType reads from these bytes without copying them, so they must stay in place until
        // FT_Done_Face.
        ASSERT_EQ(FT_New_Memory_Face(library, data.data, static_cast<FT_Long>(data.size), 0, &face), 0) << data.name;
        juce::String missing;
        // Glyph index 0 means that the face lacks the character. The plain space and the two
        // no-break spaces, U+00A0 and U+202F, are not asked for. Gaps are collected, so one
        // failure names them all.
        for (const auto c : characters)
            if (c != ' ' && c != 0x202f && c != 0xa0 && FT_Get_Char_Index(face, static_cast<FT_ULong>(c)) == 0)
                missing << juce::String::toHexString(static_cast<int>(c)) << " ";
        EXPECT_TRUE(missing.isEmpty()) << data.name << " lacks " << missing;
        // Tabular digits: one advance for all ten.
        std::set<FT_Pos> advances;
        for (char d = '0'; d <= '9'; ++d) {
            // No size was set on the face. FT_LOAD_NO_SCALE gives advances in font units, which
            // compare exactly, without rounding.
            ASSERT_EQ(FT_Load_Char(face, static_cast<FT_ULong>(d), FT_LOAD_NO_SCALE), 0);
            advances.insert(face->glyph->advance.x);
        }
        EXPECT_EQ(advances.size(), 1u) << data.name;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    // The first slot past the end answers with null data.
    EXPECT_EQ(resources::typeface(6).data, nullptr);
}

TEST(Typefaces, LookAndFeelHoldsTheSixSlotsWiderForTheExpandedFace) {
    auto& look = look_tests::startGui();
    for (int slot = 0; slot < 6; ++slot)
        ASSERT_NE(look.typeface(slot), nullptr) << slot;
    EXPECT_EQ(look.typeface(6), nullptr);
    EXPECT_EQ(look.typeface(-1), nullptr);
    const juce::String word = "Harbelle";
    // One word at one height for every slot, so only the face can change the width.
    const auto width = [&](int slot) { return juce::Font(look.typeface(slot)).withHeight(20.0f).getStringWidthFloat(word); };
    EXPECT_LT(width(0), width(4));  // heavier is wider
    EXPECT_GT(width(5), width(4) * 1.1f);  // expanded
}

}  // namespace
