/*
 * Checks how a JSON appearance document becomes a page layout: the navigation list, the top bar
 * and the block list of a page. Small helpers flatten a parsed result into a short string, so that
 * a table row can pair JSON with the text expected of it. Most tests go through parseLayout with a
 * whole document, while page() and parseBlock enter lower down, at one page's list or one block.
 * The expectations share one idea: unacceptable input is dropped or replaced by defaults, not
 * reported. The last test also changes the layout in force and puts the default back.
 */
#include "app/look/page_layout.h"

#include <gtest/gtest.h>

#include "app/look/appearance_document.h"

namespace {

using namespace torva::nexory;
using appearance::parseLayout;

// JUCE gives a void value for text that is not JSON, and parseLayout turns void into the defaults.
// A typing slip in a test's JSON therefore shows up as an unexpected default layout, not as a
// parse error.
juce::var json(const std::string& text) { return juce::JSON::parse(juce::String::fromUTF8(text.c_str())); }

// A page's block types, with the sides of "columns" in brackets.
juce::String types(const std::vector<layout::Block>& blocks) {
    juce::StringArray out;
    for (const auto& block : blocks) {
        juce::String item = block.type;
        // Both sides are written even when empty, so a block with "about" on the left and nothing
        // on the right reads "columns(about|)".
        if (block.type == "columns") item << "(" << types(block.left) << "|" << types(block.right) << ")";
        out.add(item);
    }
    return out.joinIntoString(",");
}

juce::String nav(const layout::Config& config) {
    juce::StringArray out;
    // The star marks an entry whose space flag is set: "library*" is the entry library with space
    // true. Labels, addresses and icons are left out, so tests of those read the entries
    // themselves.
    for (const auto& entry : config.nav) out.add(entry.id + (entry.space ? "*" : ""));
    return out.joinIntoString(",");
}

// Returns a reference into the list defaultLayouts() gives, so that list has to outlive the call.
const appearance::PageDefault& pageRow(const char* id) {
    for (const auto& row : appearance::defaultLayouts())
        if (juce::String(row.id) == id) return row;
    // An unknown id, such as a misspelt one in a table row, ends the test with an exception
    // instead of testing some other page.
    throw std::logic_error("no such page");
}

std::vector<layout::Block> page(const char* id, const std::string& blocks) {
    return appearance::parsePageBlocks(json(blocks), pageRow(id));
}

TEST(PageLayout, DefaultsWhenAbsentOrEmpty) {
    // Three ways of saying nothing: no document, an empty one, and one with an empty nav and a
    // pages value that is an array instead of an object.
    for (const juce::var& value : {juce::var(), json("{}"), json(R"({"nav": [], "pages": []})")}) {
        const layout::Config config = parseLayout(value);
        EXPECT_EQ(nav(config), "home,plugins,creators,library*,help*");
        EXPECT_EQ(config.topbar, juce::StringArray({"updates", "search", "bell"}));
        ASSERT_EQ(config.pages.size(), 7u);
        EXPECT_EQ(types(config.pages.at("plugins")), "hero,filters,grid");
        EXPECT_EQ(types(config.pages.at("software")), "hero,filters,grid");
        EXPECT_EQ(types(config.pages.at("product")), "header,story,notes,related");
        EXPECT_EQ(types(config.pages.at("creators")), "title,grid");
        EXPECT_EQ(types(config.pages.at("creator")), "header,about,links,products");
        EXPECT_EQ(types(config.pages.at("library")), "title,filters,table");
        EXPECT_EQ(types(config.pages.at("account")), "title,profile,invoices,requests,preferences,session");
        // Default blocks carry a type and nothing more.
        for (const auto& block : config.pages.at("plugins")) EXPECT_EQ(block.fields.size(), 0);
    }
}

TEST(PageLayout, CompactLists) {
    // The compact notation is the one types() writes, so a list read and written again must come
    // out the same. Commas inside the brackets belong to a side: this text is three blocks, not
    // four.
    const auto blocks = appearance::columnsLayout("title,columns(text,spacer|banner),grid");
    EXPECT_EQ(types(blocks), "title,columns(text,spacer|banner),grid");
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[1].fields["ratio"].toString(), "wide-left");
    // The names a and b come through as they are: the compact reader does not check types, unlike
    // the JSON one.
    EXPECT_EQ(types(appearance::columnsLayout("columns(a|b)")), "columns(a|b)");
    EXPECT_TRUE(appearance::columnsLayout("").empty());
}

TEST(PageLayout, Navigation) {
    struct Case {
        const char* nav;
        const char* expected;
    };
    // Ids must match exactly, and a repeated page keeps its first entry, while the same link may
    // appear twice. A list left without a page of the program, be it a lone valid link or nothing
    // but unknown ids, gives way to the whole default. The text "yes" does not count as true for
    // space. In the last case each link fails for one reason: http, a blank in the address, a
    // label of 41 characters, a label of white space.
    const Case cases[] = {
        {R"([{"id": "home"}, {"id": "plugins", "space": true}, {"id": "creators"}])", "home,plugins*,creators*"},
        {R"([{"id": "home"}, {"id": "home", "space": true}, {"id": "help"}])", "home,help"},
        {R"([{"id": "link", "label": "Site", "url": "https://example.com"}])", "home,plugins,creators,library*,help*"},
        {R"([{"id": "settings"}, {"id": "HOME"}, {"id": 3}, "home"])", "home,plugins,creators,library*,help*"},
        {R"([{"id": "software", "space": "yes"}, {"id": "link", "label": "Site", "url": "https://a.example"},
             {"id": "link", "label": "Site", "url": "https://a.example"}])", "software,link,link"},
        {R"([{"id": "home"}, {"id": "link", "label": "x", "url": "http://a.example"},
             {"id": "link", "label": "x", "url": "https://a b.example"},
             {"id": "link", "label": "12345678901234567890123456789012345678901", "url": "https://a.example"},
             {"id": "link", "label": " \n ", "url": "https://a.example"}])", "home"},
    };
    for (const auto& c : cases) EXPECT_EQ(nav(parseLayout(json(std::string(R"({"nav": )") + c.nav + "}"))), c.expected) << c.nav;
}

TEST(PageLayout, NavigationKeepsTheFirstTenAcceptable) {
    std::string entries = R"({"id": "nope"})";
    for (const char* id : {"home", "plugins", "software", "creators", "library", "help"}) entries += std::string(R"(, {"id": ")") + id + "\"}";
    for (int i = 0; i < 6; ++i) entries += R"(, {"id": "link", "label": "L)" + std::to_string(i) + R"(", "url": "https://x.example"})";
    const layout::Config config = parseLayout(json(R"({"nav": [)" + entries + "]}"));
    // Twelve entries are acceptable, six pages and six links, and ten are kept: the pages and L0
    // to L3. The refused "nope" takes no place; if it did, the last one would be L2.
    ASSERT_EQ(config.nav.size(), 10u);
    EXPECT_EQ(config.nav[9].label, "L3");
}

TEST(PageLayout, NavigationEntryFields) {
    const layout::Config config = parseLayout(json(
        R"({"nav": [{"id": "home", "icon": "grid"}, {"id": "plugins", "icon": "rocket"},
                    {"id": "link", "label": "  Our\tshop ", "url": "https://shop.example/a?b#c", "icon": "external"}]})"));
    ASSERT_EQ(config.nav.size(), 3u);
    EXPECT_EQ(config.nav[0].icon, "grid");
    // An unknown icon is cleared, but its entry stays.
    EXPECT_EQ(config.nav[1].icon, "");
    EXPECT_EQ(config.nav[2].label, "Our shop");
    EXPECT_EQ(config.nav[2].url, "https://shop.example/a?b#c");
    EXPECT_EQ(config.nav[2].icon, "external");
}

TEST(PageLayout, TopBar) {
    struct Case {
        const char* topbar;
        juce::StringArray expected;
    };
    // "updates" cannot be removed: it goes in front when missing and keeps its place when given.
    // An empty array is thus a valid choice that leaves "updates" alone, unlike an empty nav,
    // whereas a value that is not an array brings the default bar.
    const Case cases[] = {
        {R"(["bell", "search", "bell"])", {"updates", "bell", "search"}},
        {R"(["bell", "bell"])", {"updates", "bell"}},
        {R"([])", {"updates"}},
        {R"(["search", "updates", "Bell", 1])", {"search", "updates"}},
        {R"("bell")", {"updates", "search", "bell"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseLayout(json(std::string(R"({"topbar": )") + c.topbar + "}")).topbar, c.expected) << c.topbar;
}

TEST(PageLayout, PageListsAreCompletedAndCleaned) {
    struct Case {
        const char* page;
        const char* blocks;
        const char* expected;
    };
    // Cleaning drops types that are unknown or barred from the page, and repeats of some types: a
    // second grid or title goes, a second banner or text stays. If nothing is left, the page's
    // default list is used. Otherwise required blocks are filled in: header first, requests before
    // preferences, session at the end. Blocks inside columns count for both rules, so a header on
    // the left satisfies the page and removes the one on the right. Columns inside columns are
    // dropped.
    const Case cases[] = {
        {"product", R"([{"type": "story"}, {"type": "notes"}])", "header,story,notes"},
        {"account", R"([{"type": "preferences"}, {"type": "title"}])", "requests,preferences,title,session"},
        {"account", R"([{"type": "profile"}, {"type": "preferences"}])", "profile,requests,preferences,session"},
        {"account", R"([{"type": "title"}])", "title,requests,session"},
        {"account", R"([{"type": "session"}, {"type": "requests"}])", "session,requests"},
        {"plugins", R"([{"type": "grid"}, {"type": "grid"}, {"type": "banner"}, {"type": "banner"}])", "grid,banner,banner"},
        {"plugins", R"([{"type": "title"}, {"type": "text"}, {"type": "title"}, {"type": "text"}])", "title,text,text"},
        {"library", R"([{"type": "hero"}, {"type": "table"}])", "table"},
        {"library", R"([{"type": "hero"}, {"type": "nothing"}, 5])", "title,filters,table"},
        {"library", R"({"type": "table"})", "title,filters,table"},
        {"creator", R"([{"type": "columns", "left": [{"type": "header"}, {"type": "columns"}], "right": [{"type": "header"}]}])",
         "columns(header|)"},
        {"creator", R"([{"type": "columns", "left": [{"type": "about"}]}, {"type": "about"}])", "header,columns(about|)"},
        {"product", R"([{"type": "Story"}])", "header,story,notes,related"},
    };
    for (const auto& c : cases) EXPECT_EQ(types(page(c.page, c.blocks)), c.expected) << c.page << " " << c.blocks;
}

TEST(PageLayout, AtMostTwentyFourBlocksPerListAndSide) {
    std::string many;
    for (int i = 0; i < 30; ++i) many += std::string(i ? "," : "") + R"({"type": "spacer"})";
    EXPECT_EQ(page("plugins", "[" + many + "]").size(), 24u);
    // The outer list holds one block here, and each side has its own limit, so one columns block
    // can carry 48.
    const auto columns = page("plugins", R"([{"type": "columns", "left": [)" + many + R"(], "right": [)" + many + "]}]");
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(columns[0].left.size(), 24u);
    EXPECT_EQ(columns[0].right.size(), 24u);
}

TEST(PageLayout, BlockFields) {
    struct Case {
        const char* block;
        const char* field;
        juce::var expected;  // void: the field is not set
    };
    juce::Array<juce::var> twelve;
    std::string twenty;
    for (int i = 0; i < 20; ++i) {
        twenty += std::string(i ? "," : "") + "\"p" + std::to_string(i) + "\"";
        if (i < 12) twelve.add("p" + juce::String(i));
    }
    // Kept in a named variable because the table below stores only its c_str() pointer, which must
    // stay valid until the loop ends.
    const std::string selection = R"({"type": "selection", "products": [)" + twenty + "]}";
    // Numbers are clamped, so height 4 becomes 8 and 500 becomes 160, while a number given as text
    // is refused. A product list skips bad and repeated ids, stops at twelve, and is not set when
    // none remain. A title folds inner white space into single blanks, whereas text is trimmed but
    // keeps its line breaks. A label that is too long is dropped, not cut.
    const Case cases[] = {
        {R"({"type": "spacer", "height": 4})", "height", 8.0},
        {R"({"type": "spacer", "height": 500})", "height", 160.0},
        {R"({"type": "spacer", "height": 12.5})", "height", 12.5},
        {R"({"type": "spacer", "height": "12"})", "height", {}},
        {selection.c_str(), "products", twelve},
        {R"({"type": "selection", "products": ["a", "a", "-b", 3, "c"]})", "products", juce::Array<juce::var>{"a", "c"}},
        {R"({"type": "selection", "products": ["-b"]})", "products", {}},
        {R"({"type": "selection", "products": "a"})", "products", {}},
        {R"({"type": "banner", "buttonUrl": "http://a.example"})", "buttonUrl", {}},
        {R"({"type": "banner", "buttonUrl": "https://a.example/x y"})", "buttonUrl", {}},
        {R"({"type": "banner", "buttonUrl": "https://a.example/x"})", "buttonUrl", "https://a.example/x"},
        {R"({"type": "banner", "buttonPage": ""})", "buttonPage", {}},
        {R"({"type": "banner", "buttonPage": "library"})", "buttonPage", "library"},
        {R"({"type": "banner", "buttonPage": "Library"})", "buttonPage", {}},
        {R"({"type": "banner", "tone": "accent"})", "tone", "accent"},
        {R"({"type": "banner", "title": "  Big\nnews\t "})", "title", "Big news"},
        {R"({"type": "banner", "title": "   "})", "title", {}},
        {R"({"type": "banner", "text": " One\nTwo "})", "text", "One\nTwo"},
        {R"({"type": "banner", "buttonLabel": "12345678901234567890123456789012345678901"})", "buttonLabel", {}},
        {R"({"type": "hero", "product": "9lives"})", "product", "9lives"},
        {R"({"type": "hero", "product": ".hidden"})", "product", {}},
        {R"({"type": "columns", "ratio": "equal"})", "ratio", "equal"},
        {R"({"type": "columns", "ratio": "wide"})", "ratio", {}},
    };
    for (const auto& c : cases) {
        layout::Block block;
        // Which types are accepted depends on the page, so the hero cases are parsed as blocks of
        // a page that takes hero.
        const juce::String page = juce::String(c.block).contains("hero") ? "plugins" : "creators";
        // True is expected for the refused values too: a bad field costs the block that field, not
        // its place on the page.
        ASSERT_TRUE(appearance::parseBlock(json(c.block), page, false, block)) << c.block;
        // Reading a missing name also yields void, so contains() is what proves that nothing was
        // stored.
        if (c.expected.isVoid())
            EXPECT_FALSE(block.fields.contains(c.field)) << c.block;
        else
            EXPECT_EQ(block.fields[c.field], c.expected) << c.block;
    }
    // A field of another type is not taken.
    layout::Block block;
    ASSERT_TRUE(appearance::parseBlock(json(R"({"type": "spacer", "title": "x"})"), "product", false, block));
    EXPECT_EQ(block.fields.size(), 0);
}

// An id has 1 to 64 characters and starts with a letter or digit; hyphen, underscore and dot may
// follow, but blanks and accented letters may not.
TEST(PageLayout, ProductIds) {
    EXPECT_TRUE(appearance::isProductId("dune-delay_2.0"));
    EXPECT_TRUE(appearance::isProductId("9lives"));
    EXPECT_TRUE(appearance::isProductId(juce::String::repeatedString("a", 64)));
    EXPECT_FALSE(appearance::isProductId(juce::String::repeatedString("a", 65)));
    EXPECT_FALSE(appearance::isProductId(""));
    EXPECT_FALSE(appearance::isProductId("_x"));
    EXPECT_FALSE(appearance::isProductId("caf\xc3\xa9"));
    EXPECT_FALSE(appearance::isProductId("a b"));
}

TEST(PageLayout, OnlyTheSevenPagesAreRead) {
    const layout::Config config = parseLayout(json(R"({"pages": {"home": [{"type": "banner"}], "plugins": [{"type": "banner"}]}})"));
    // "home" can stand in the navigation but has no block list, so its entry under pages is
    // ignored.
    EXPECT_EQ(config.pages.count("home"), 0u);
    EXPECT_EQ(types(config.pages.at("plugins")), "banner");
}

TEST(PageLayout, TheLayoutInForceIsReplacedWhole) {
    appearance::installLayout(parseLayout(json(R"({"topbar": ["bell"], "pages": {"plugins": [{"type": "grid"}]}})")));
    EXPECT_EQ(appearance::layout().topbar, juce::StringArray({"updates", "bell"}));
    EXPECT_EQ(types(appearance::layout().pages.at("plugins")), "grid");
    // The installed layout is shared by the whole process, so the default goes back for tests that
    // run later. The checks above use EXPECT, which lets a failed comparison still reach this
    // line.
    appearance::installLayout(appearance::defaultLayoutConfig());
    EXPECT_EQ(types(appearance::layout().pages.at("plugins")), "hero,filters,grid");
}

}  // namespace
