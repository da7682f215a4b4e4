// The catalogue pages rendered from the store double's sample catalogue at
// two window widths, in both themes and both languages, the plug-ins
// catalogue in its grid and its list, saved as PNG files in
// build/renders/catalogue/ for a person to look at, with the colours the
// painters promise sampled where they put them.
#include <gtest/gtest.h>

#include "app/pages/catalogue/library_blocks.h"

#include "app/actions/page_metrics.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "app/pages/catalogue/block_pages.h"
#include "app/pages/catalogue/plugins_catalogue.h"
#include "app/pages/cards/button_painters.h"
#include "app/pages/product/product_header.h"
#include "tests/app/look/theme_cases.h"
#include "tests/app/pages/catalogue_rig.h"
#include "tests/app/look/layout_checks.h"
#include "tests/app/look/render_files.h"

namespace catalogue_testing {
namespace {

using Case = look_tests::ThemeCase;

// Each test runs once per theme and language case. SetUp fills the rig with the sample catalogue
// and a mix of installed copies, each test builds its pages from that, and render() draws and
// saves them. The state the pages share across the process is cleared between tests, so no case
// sees another's choices.
class CatalogueRenders : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        // Comes first so that everything built afterwards is in the theme and language of this
        // case.
        look_tests::useThemeCase(GetParam());
        auto& s = rig.session;
        s.products = sampleProducts();
        s.origin = storeOrigin;
        s.displayName = "Camille";
        // Aurelia Verb one version behind, Dune Delay current, Gilded Tape
        // current with a copy of a former edition beside it.
        for (const char* format : {"vst3", "clap"}) s.installed.copies.push_back(copyOf("aurelia-verb", "2.0.0", format));
        for (const char* format : {"vst3", "clap"}) s.installed.copies.push_back(copyOf("dune-delay", "3.0.1", format));
        for (const char* format : {"vst3", "aax", "clap"}) s.installed.copies.push_back(copyOf("gilded-tape", "1.2.0", format));
        // The empty version keeps this copy from matching the catalogue build in the loop below,
        // so it retains its own build id.
        auto former = copyOf("gilded-tape", "", "vst2");
        former.excluded = true;
        former.placed = false;
        s.installed.copies.push_back(former);
        // copyOf() makes up a build id from product and version, which need not be the one the
        // sample catalogue uses. Copies at the catalogue's version take the catalogue's id, so
        // they count as that build; Aurelia Verb's 2.0.0 copies are left as they are.
        for (auto& copy : s.installed.copies)
            if (const auto* p = ui::findProduct(s, copy.productId); p != nullptr && copy.version == p->installation()["version"].toString())
                copy.buildId = p->installation()["buildId"].toString();
        loadPictures(s);
        // The view state outlives the screens, so it is reset here as well as in TearDown, and a
        // test starts from the defaults even if other code ran before it.
        ui::catalogueViewState(false) = {};
    }
    // These values are process-wide and would otherwise carry over into whichever test runs next.
    // The colours are applied after the theme, because the look takes them from the palette.
    void TearDown() override {
        appearance::applyStudioTheme(true);
        console::LookAndFeel::current()->applyColours();
        appearance::currentLanguage = appearance::Language::french;
        ui::pageViewportWidth = 0;
        ui::catalogueViewState(false) = {};
        ui::ProductHeaderBlock::openDetails(false) = {};
    }

    // Lays a page out as if it stood in a window of the given width, draws it into an image
    // without opening one, saves the image and returns it for sampling. A failed save is reported
    // but does not stop the test, so the caller still gets the picture.
    juce::Image render(ui::Screen& screen, int width, const std::string& what) {
        // Set before arrange(), so that the layout is worked out for this width.
        ui::pageViewportWidth = width;
        // The height is a placeholder: the page needs its width first, and arrange() then returns
        // the height it wants. That is raised to at least 1, since an image cannot have zero
        // height.
        screen.setSize(width, 10);
        screen.setSize(width, std::max(screen.arrange(width), 1));
        look_tests::pump(5);
        juce::Image image(juce::Image::ARGB, width, screen.getHeight(), true);
        juce::Graphics g(image);
        // The page is drawn over the application's background colour, so parts it leaves unpainted
        // do not come out transparent.
        g.fillAll(appearance::colours().app);
        screen.paintEntireComponent(g, false);
        EXPECT_TRUE(look_tests::saveRender(image, "catalogue/" + what + "-" + std::to_string(width) + "-" + GetParam().name()));
        look_tests::expectShowsItsPage(screen, image, what + " " + std::to_string(width));
        return image;
    }

    Rig rig;
};

constexpr int widths[] = {810, 900, 1440};

// Searches depth first: a child is tested, then everything below it, before the next child. The
// parent itself is not tested. Returns null if nothing matches; the component found still belongs
// to its parent.
template <typename T>
const T* findIn(const juce::Component& parent) {
    for (auto* child : parent.getChildren()) {
        if (auto* found = dynamic_cast<const T*>(child)) return found;
        if (const auto* deeper = findIn<T>(*child)) return deeper;
    }
    return nullptr;
}  // 810: the page at the smallest window

TEST_P(CatalogueRenders, PluginsCatalogueInGridAndList) {
    for (const int width : widths)
        for (const bool list : {false, true}) {
            SCOPED_TRACE(width);
            // Chosen through the shared state before the screen is built, so each screen opens
            // directly in the wanted view.
            ui::catalogueViewState(false).list = list;
            ui::PluginsCatalogue screen(rig.actions, rig.session, {});
            const auto image = render(screen, width, list ? "plugins-list" : "plugins-grid");
            EXPECT_EQ(screen.placedCount(), 7);
            // The chosen view button in its yellow.
            auto chosen = (list ? screen.listControl() : screen.gridControl())->getBounds();
            // The area is drawn in by 3 pixels to keep the button's edge out of the count. The
            // same yellow is expected in both themes.
            EXPECT_GT(look_tests::countColour(image, chosen.reduced(3), juce::Colour(0xffffc326), 12), 200);
        }
}

TEST_P(CatalogueRenders, PluginsCatalogueFiltered) {
    // The filters are written into the shared state before the screen is made, instead of being
    // pressed, and leave one of the seven products.
    auto& state = ui::catalogueViewState(false);
    state.owner = rig.session.account;
    state.status = 1;
    state.creators = {"Studio Lune"};
    ui::PluginsCatalogue screen(rig.actions, rig.session, {});
    const auto image = render(screen, 1440, "plugins-filtered");
    EXPECT_EQ(screen.placedCount(), 1);
    // The chosen options' yellow check boxes.
    const auto owned = screen.statusOption(1).button->getBounds();
    EXPECT_GT(look_tests::countColour(image, owned, juce::Colour(0xffffca29), 12), 40);
}

// The only checks here are those render() makes on each page; the pictures are the result.
TEST_P(CatalogueRenders, SoftwareAndBlockPages) {
    for (const int width : widths) {
        ui::SoftwarePage software(rig.actions, rig.session, {});
        render(software, width, "software");
        ui::PluginsPage plugins(rig.actions, rig.session, {}, false);
        render(plugins, width, "plugins-blocks");
    }
}

TEST_P(CatalogueRenders, ProductPages) {
    for (const int width : widths)
        for (const char* id : {"aurelia-verb", "brisk-comp", "cedar-eq", "gilded-tape", "fable-keys", "harbor-limiter"}) {
            SCOPED_TRACE(id);
            // The details panel is opened for Gilded Tape, the product with a former copy beside
            // the current one. The choice is kept between pages, so it is written in each round,
            // and the empty string closes it for the others.
            ui::ProductHeaderBlock::openDetails(false) = juce::String(id) == "gilded-tape" ? id : "";
            ui::ProductPage page(rig.actions, rig.session, id);
            render(page, width, juce::String("product-" + juce::String(id)).toStdString());
        }
    ui::ProductPage gone(rig.actions, rig.session, "no-such-product");
    render(gone, 900, "product-gone");
}

// A download that no longer receives anything, then its failure, said on
// the product's own row and on its card; the line sits inside the offer
// panel, under the buttons.
TEST_P(CatalogueRenders, AStalledThenFailedInstallOnItsRow) {
    // Set field by field because Rig::running() has no way to mark the download as stalled.
    rig.progress.subject = "aurelia-verb";
    rig.progress.busy = true;
    rig.progress.percent = 12;
    rig.progress.stalled = true;
    {
        ui::ProductPage page(rig.actions, rig.session, "aurelia-verb");
        render(page, 900, "product-stalled");
        const auto* header = findIn<ui::ProductHeaderBlock>(page);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->rowLineText(), ui::text(ui::Text::installStalledLine));
        EXPECT_TRUE(header->panelBox().contains(header->rowLineArea()));
        EXPECT_EQ(rig.actions.runningLabel("aurelia-verb", 12), ui::textWith(ui::Text::installStalled, {{"percent", "12"}}));
    }
    // The install must no longer be running, or the row would have progress to show as well as a
    // failure.
    rig.progress = {};
    const juce::String failure = ui::text(ui::Text::linksStalled);
    // Captures the text by value, so it stays valid for as long as the callback is installed. An
    // empty string means no failure, which is what the other products get.
    rig.actions.failure = [failure](const juce::String& id) { return id == "aurelia-verb" ? failure : juce::String(); };
    for (const int width : {810, 1440}) {
        ui::ProductPage page(rig.actions, rig.session, "aurelia-verb");
        render(page, width, "product-failed");
        const auto* header = findIn<ui::ProductHeaderBlock>(page);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->rowLineText(), failure);
        EXPECT_TRUE(header->panelBox().contains(header->rowLineArea())) << width;
        // A line area collapsed to nothing would still pass the check that it lies in the panel,
        // so its height is checked too.
        EXPECT_GT(header->rowLineArea().getHeight(), 10.0f);
    }
    ui::LibraryPage library(rig.actions, rig.session);
    render(library, 1440, "library-failed");
    // The row's button holds "Failed · Try again" at the size the cards
    // give it, as wide as there, rather than squeezed smaller.
    const auto* table = findIn<ui::LibraryTableBlock>(library);
    ASSERT_NE(table, nullptr);
    bool seen = false;
    // cells() and actionList() run in parallel: index r is the same row in both.
    for (std::size_t r = 0; r < table->cells().size(); ++r) {
        if (table->cells()[r]->getName() != "Aurelia Verb") continue;
        seen = true;
        const auto& button = *table->actionList()[r];
        // Measured at the button's own height, so the width asked for is the one a card of that
        // height would give this text.
        EXPECT_GE(button.getWidth(), ui::cardButtonTextWidth(ui::text(ui::Text::installFailedRetry),
                                                             static_cast<float>(button.getHeight()), false));
    }
    // Without this the loop would pass even if no row carried the name.
    EXPECT_TRUE(seen);
    rig.actions.failure = {};
}

TEST_P(CatalogueRenders, CreatorsAndCreatorPages) {
    for (const int width : widths) {
        ui::CreatorsPage creators(rig.actions, rig.session, {});
        render(creators, width, "creators");
        for (const char* id : {"studio-lune", "atelier-ondes"}) {
            ui::CreatorPage creator(rig.actions, rig.session, id);
            render(creator, width, "creator-" + std::string(id));
        }
    }
}

TEST_P(CatalogueRenders, LibraryPage) {
    for (const int width : widths) {
        ui::LibraryPage library(rig.actions, rig.session);
        render(library, width, "library");
    }
    // Filtered to what is installed: a chip per state that something is in.
    ui::libraryFilterChoice() = ui::libraryInstalled;
    ui::LibraryPage installed(rig.actions, rig.session);
    render(installed, 1440, "library-installed");
    ui::libraryFilterChoice() = ui::libraryAll;
}

INSTANTIATE_TEST_SUITE_P(BothThemesBothLanguages, CatalogueRenders,
                         ::testing::Values(Case{true, appearance::Language::french},
                                           Case{true, appearance::Language::english},
                                           Case{false, appearance::Language::french},
                                           Case{false, appearance::Language::english}),
                         [](const auto& instance) {
                             // GoogleTest accepts only letters, digits and underscores in
                             // parameter names, so the hyphens are taken out: "a-b" becomes "ab".
                             // The names must still differ from one another afterwards.
                             std::string name = instance.param.name();
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

}  // namespace
}  // namespace catalogue_testing
