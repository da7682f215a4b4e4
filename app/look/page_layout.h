#pragma once
// The page layouts of the appearance's "layout" section: the side
// navigation, the top bar and the block lists of seven pages, with the
// block schema that says which blocks may stand where and which fields they
// take. Reading never fails: whatever is unusable is dropped and the
// built-in defaults fill the gaps.
#include <map>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

namespace torva::nexory::layout {

struct NavEntry {
    juce::String id;     // "home", "plugins", "software", "creators", "library", "help" or "link"
    juce::String icon;   // one of the eleven icon names, or empty
    juce::String label;  // "link" only
    juce::String url;    // "link" only
    bool space = false;  // belongs to the lower group of the menu (sticky from the first)
};

struct Block {
    juce::String type;
    juce::NamedValueSet fields;  // the accepted fields: text, bool, double, or an array of texts
    std::vector<Block> left;     // "columns" only
    std::vector<Block> right;
};

struct Config {
    std::vector<NavEntry> nav;
    juce::StringArray topbar;
    std::map<juce::String, std::vector<Block>> pages;
};

}  // namespace torva::nexory::layout

namespace torva::nexory::appearance {

enum class FieldKind { text, paragraph, url, choice, flag, number, product, products };

struct BlockField {
    const char* key;
    FieldKind kind;
    const char* label;
    const char* choices = "";  // choice fields: "value:Label|..."
    double minimum = 0;        // number fields
    double maximum = 0;
    int maxLength = 0;         // text and paragraph fields
};

struct BlockType {
    const char* name;
    const char* label;
    const char* pages;  // "*" or page ids joined by ","
    bool required;
    bool repeatable;
    std::vector<BlockField> fields;

    bool allowedOn(const juce::String& page) const;
};

struct PageDefault {
    const char* id;
    const char* title;
    const char* blocks;  // compact list: types joined by ",", "columns(L|R)"
};

inline constexpr int maxNavEntries = 10;
inline constexpr int maxPageBlocks = 24;
inline constexpr int maxSelectionProducts = 12;

// The seven layout pages in their fixed order.
const std::vector<PageDefault>& defaultLayouts();
// The block schema in its fixed order, and one row by exact name.
const std::vector<BlockType>& pageBlockSchema();
const BlockType* blockType(const juce::String& name);

// 1 to 64 of A-Z a-z 0-9 . _ -, the first a letter or a digit.
bool isProductId(const juce::String& text);

// A compact block list; "columns(L|R)" makes a "columns" block of ratio
// "wide-left" with L and R as its sides.
std::vector<layout::Block> columnsLayout(const juce::String& compact);
layout::Config defaultLayoutConfig();

// The "layout" value (already cleaned by validateLayout) read over the defaults.
layout::Config parseLayout(const juce::var& layoutValue);
std::vector<layout::Block> parsePageBlocks(const juce::var& pageValue, const PageDefault& page);
bool parseBlock(const juce::var& blockValue, const juce::String& page, bool insideColumns, layout::Block& out);

// The layout in force (the defaults until an appearance replaces it).
// Message thread only.
const layout::Config& layout();
void installLayout(layout::Config config);

}  // namespace torva::nexory::appearance
