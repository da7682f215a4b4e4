// Cards, covers and card buttons rendered at the sizes of their Parts in
// both themes and both languages, saved as PNG sheets in build/renders/ to
// be looked at, with pixels sampled where the painters put them: a queued
// card, one installing at 37 %, one for sale, one on promotion, banner and
// floating covers, portraits in normal and tall boxes, compact covers, and
// the update, beta and action buttons.
#include <gtest/gtest.h>

#include "app/look/colour_rules.h"
#include "app/look/icons.h"
#include "app/look/text_lookup.h"
#include "app/look/theme_palettes.h"
#include "app/pages/cards/button_painters.h"
#include "app/pages/cards/card_buttons.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/pages/cards/cover_painter.h"
#include "app/pages/cards/product_card.h"
#include "app/pages/cards/update_buttons.h"
#include "support/store_double.h"
#include "support/temp_machine.h"
#include "tests/app/look/theme_cases.h"
#include "tests/app/pages/cards_rig.h"
#include "tests/app/look/render_files.h"

namespace cards_testing {
namespace {

namespace ts = testing_support;

testing::AssertionResult near(juce::Colour a, juce::Colour b, int tolerance = 4) {
    const auto d = [](int x, int y) { return std::abs(x - y); };
    if (d(a.getRed(), b.getRed()) <= tolerance && d(a.getGreen(), b.getGreen()) <= tolerance &&
        d(a.getBlue(), b.getBlue()) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << a.toDisplayString(true) << " is not " << b.toDisplayString(true);
}

using Case = look_tests::ThemeCase;

// The sample catalogue's pictures as the store double serves them.
const std::map<juce::String, juce::String>& pictureFiles() {
    static const std::map<juce::String, juce::String> files = [] {
        std::map<juce::String, juce::String> found;
        for (const auto& entry : std::filesystem::directory_iterator(ts::catalogueMediaFolder()))
            found[juce::String(entry.path().stem().string())] = juce::String(entry.path().string());
        return found;
    }();
    return files;
}

juce::String pathOf(const char* prefix) {
    for (const auto& [id, file] : pictureFiles())
        if (id.startsWith(prefix)) return "/api/nexory/catalog-media/" + id;
    return {};
}

class CardRenders : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        look_tests::startGui();
        ASSERT_TRUE(std::filesystem::is_directory(ts::catalogueMediaFolder())) << "the build draws the pictures";
        appearance::applyStudioTheme(GetParam().dark);
        console::LookAndFeel::current()->applyColours();
        appearance::currentLanguage = GetParam().language;
        // The loader over the double's picture files.
        auto fetch = [](const std::string& url, const std::atomic<bool>&) {
            const juce::String id = juce::String(url).fromLastOccurrenceOf("/", false, false);
            const auto found = pictureFiles().find(id);
            if (found == pictureFiles().end()) return ui::CatalogueImages::Fetched{404, true, ""};
            juce::MemoryBlock bytes;
            juce::File(found->second).loadFileAsData(bytes);
            return ui::CatalogueImages::Fetched{200, true,
                                                std::string(static_cast<const char*>(bytes.getData()), bytes.getSize())};
        };
        rig.session.images = std::make_shared<ui::CatalogueImages>([this] { ++arrived; }, [] {}, 100663296, fetch,
                                                                   ui::PictureStore::Clock{});
        rig.session.images->reset(rig.session.origin);
        sheet = juce::Image(juce::Image::ARGB, 1400, 840, true);
        juce::Graphics(sheet).fillAll(appearance::colours().app);
    }
    void TearDown() override {
        rig.session.images.reset();
        appearance::currentLanguage = appearance::Language::french;
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_TRUE(look_tests::saveRender(sheet, "cards-" + test.substr(0, test.find('/')) + "-" + GetParam().name()));
        restoreLook();
    }

    // A product of the sample catalogue with the cover of that prefix.
    ui::ProductState& sample(const char* id, const char* name, const char* cover, bool inLibrary) {
        auto& p = rig.add(product(id, name, inLibrary));
        p.product.getDynamicObject()->setProperty("coverPath", pathOf(cover));
        return p;
    }
    // Asks for every cover until all have come, as paints would.
    void loadCovers() {
        const auto all = [this] {
            bool done = true;
            for (const auto& p : rig.session.products)
                done = rig.session.images->request(p.field("coverPath")).isValid() && done;
            return done;
        };
        ASSERT_TRUE(look_tests::pumpUntil(all, 5000));
    }
    juce::Image paintAt(juce::Component& c, int x, int y) {
        juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        {
            juce::Graphics g(image);
            g.fillAll(appearance::colours().app);
            c.paintEntireComponent(g, false);
        }
        juce::Graphics(sheet).drawImageAt(image, x, y);
        return image;
    }
    // A card 412 wide (394 + 18) and 380 high, its button where the grid
    // puts it: under the status line.
    juce::Image card(const ui::ProductState& p, int x, int y, juce::Component* button = nullptr, bool hover = false) {
        juce::Component frame;
        frame.setSize(412, 380);
        auto c = ui::catalogueCard(p, rig.session, [] {});
        frame.addAndMakeVisible(*c);
        c->setBounds(frame.getLocalBounds());
        if (hover) c->setState(juce::Button::buttonOver);
        if (button != nullptr) {
            frame.addAndMakeVisible(*button);
            const int width = std::min(static_cast<int>(button->getProperties()["width"]), 412 - 30);
            button->setBounds(15, 380 - 48, width, 30);
        }
        return paintAt(frame, x, y);
    }
    juce::Image cover(const ui::ProductState& p, juce::Rectangle<int> box, bool compact, bool tall, int x, int y) {
        juce::Image image(juce::Image::ARGB, box.getWidth() + 20, box.getHeight() + 20, true);
        {
            juce::Graphics g(image);
            g.fillAll(appearance::colours().app);
            ui::paintCover(g, rig.session, p, box.toFloat().withPosition(10.0f, 10.0f), compact, false, tall);
        }
        juce::Graphics(sheet).drawImageAt(image, x, y);
        return image;
    }
    juce::Colour tintedBackground(const ui::ProductState& p) {
        const juce::Image picture = rig.session.images->request(p.field("coverPath"));
        return appearance::colours().app.interpolatedWith(ui::pluginTint(rig.session, p, picture),
                                                          GetParam().dark ? 0.49f : 0.62f);
    }

    Rig rig;
    int arrived = 0;
    juce::Image sheet;
};

TEST_P(CardRenders, CardsInEachState) {
    const auto& c = appearance::colours();
    auto& queued = sample("aurelia-verb", "Aurelia Verb", "aurelia-verb-cover-", true);
    auto& installing = sample("dune-delay", "Dune Delay", "dune-delay-cover-", true);
    installing.product.getDynamicObject()->setProperty("tint", "#7a4b2a");
    auto& forSale = sample("brisk-comp", "Brisk Comp", "brisk-comp-cover-", false);
    forSale.product.getDynamicObject()->setProperty("price", "29 EUR");
    forSale.product.getDynamicObject()->setProperty("buyPath", "/products/brisk-comp/acheter");
    forSale.product.getDynamicObject()->setProperty("tint", "#3a6ea5");
    auto& onSale = sample("brisk-sale", "Brisk Comp", "brisk-comp-cover-", false);
    onSale.product.getDynamicObject()->setProperty("price", "29 EUR");
    onSale.product.getDynamicObject()->setProperty("buyPath", "/products/brisk-comp/acheter");
    onSale.product.getDynamicObject()->setProperty("promo", promo(25, "2099-01-31T23:59:59Z", "Winter"));
    auto& update = sample("cedar-eq", "Cedar EQ", "cedar-eq-cover-", true);
    update.product.getDynamicObject()->setProperty("stage", "beta_public");
    rig.installed("cedar-eq", "2.0.0");
    // Installed again after the migration put its former edition back.
    auto& installed = sample("aurelia-done", "Aurelia Verb", "aurelia-verb-cover-", true);
    rig.installed("aurelia-done", "2.1.0");
    rig.session.migration.restored.push_back({"Aurelia Verb (former edition)", "aurelia-done", false});
    loadCovers();

    rig.queue.add("other");
    rig.queue.add("aurelia-verb");
    rig.queue.headUnderWay = true;
    rig.running("dune-delay", 37);

    // Row one: queued, 37 %, for sale.
    auto queuedButton = ui::cardButton(rig.actions, rig.session, queued, 11.5f, 7.0f, false);
    auto runningButton = ui::cardButton(rig.actions, rig.session, installing, 11.5f, 7.0f, false);
    EXPECT_EQ(ui::cardButton(rig.actions, rig.session, forSale, 11.5f, 7.0f, false), nullptr);
    ASSERT_NE(queuedButton, nullptr);
    ASSERT_NE(runningButton, nullptr);
    const juce::Image a = card(queued, 20, 20, queuedButton.get());
    const juce::Image b = card(installing, 470, 20, runningButton.get());
    const juce::Image s = card(forSale, 920, 20);

    // The cover is 210 high on a card 412 wide; the page shows below it.
    const int coverBottom = 9 + ui::cardCoverHeight(412);
    EXPECT_EQ(ui::cardCoverHeight(412), 210);
    EXPECT_FALSE(near(a.getPixelAt(206, coverBottom - 2), c.app, 2));
    EXPECT_TRUE(near(a.getPixelAt(206, coverBottom + 2), c.app, 1));
    // The cut corner at the cover's lower right.
    EXPECT_TRUE(near(a.getPixelAt(410, coverBottom - 2), c.app, 1));
    // A banner-shaped cover without a tint fills its box to the edge; a
    // tinted one floats on its tinted box.
    EXPECT_FALSE(near(a.getPixelAt(2, 120), c.app, 8));
    EXPECT_TRUE(near(b.getPixelAt(4, 120), tintedBackground(installing), 3));
    EXPECT_FALSE(near(b.getPixelAt(206, 120), tintedBackground(installing), 8));

    // The queued button: its fill, its label, no icon on its right; the
    // running one: the accent bar over 37 % of its width.
    const auto qb = queuedButton->getBounds();
    const juce::Colour chip = GetParam().dark ? juce::Colour(0xff333332) : c.text;
    EXPECT_TRUE(near(a.getPixelAt(qb.getX() + 3, qb.getCentreY()), chip, 2));
    EXPECT_TRUE(near(a.getPixelAt(qb.getRight() - 14, qb.getCentreY()), chip, 2));
    const auto rb = runningButton->getBounds();
    const int bar = juce::roundToInt(rb.getWidth() * 0.37f);
    EXPECT_TRUE(near(b.getPixelAt(rb.getX() + bar - 2, rb.getBottom() - 1), c.accent, 3));
    EXPECT_FALSE(near(b.getPixelAt(rb.getX() + bar + 2, rb.getBottom() - 1), c.accent, 12));
    EXPECT_TRUE(runningButton->spokenValue().contains("37"));

    // The status line sits 74 above the card's bottom.
    const auto rowHasInk = [&](const juce::Image& image, int y, int from, int to) {
        for (int x = from; x < to; ++x)
            if (!near(image.getPixelAt(x, y), c.app, 10)) return true;
        return false;
    };
    // The price stands at the right of the name line, no button below.
    const int nameY = coverBottom + 16 + 10;
    EXPECT_TRUE(rowHasInk(s, nameY, 330, 397));
    EXPECT_FALSE(rowHasInk(s, 380 - 33, 15, 397));

    // Row two: on sale, update of a public beta, installed with its mark.
    const juce::Image d = card(onSale, 20, 430);
    const juce::Image u = card(update, 470, 430);
    const juce::Image i = card(installed, 920, 430, nullptr, true);
    // The percent badge 8 inside the cover's top-left corner, in `text`.
    EXPECT_TRUE(near(d.getPixelAt(8 + 2, 17 + 4), c.text, 3));
    EXPECT_FALSE(near(d.getPixelAt(8 - 3, 17 + 4), c.text, 3));
    // The stage tag right-aligned 8 inside the card.
    EXPECT_TRUE(near(u.getPixelAt(412 - 8 - 2, 17 + 4), juce::Colour(0xffffca25), 3));
    EXPECT_FALSE(near(u.getPixelAt(412 - 8 + 2, 17 + 4), juce::Colour(0xffffca25), 3));
    bool updateInk = false;
    for (int y = 380 - 74; y < 380 - 74 + 18; ++y) updateInk = updateInk || rowHasInk(u, y, 15, 300);
    EXPECT_TRUE(updateInk);
    EXPECT_FALSE(rowHasInk(u, 380 - 74 - 4, 15, 300));
    // The installed card's check mark in the readable accent, at the status line's
    // left, its text 19 further.
    bool mark = false;
    for (int y = 380 - 74; y < 380 - 56; ++y)
        for (int x = 15; x < 28; ++x) mark = mark || near(i.getPixelAt(x, y), appearance::readableAccent(), 40);
    EXPECT_TRUE(mark);
    bool words = false;
    for (int y = 380 - 74; y < 380 - 56; ++y) words = words || rowHasInk(i, y, 15 + 19, 15 + 19 + 60);
    EXPECT_TRUE(words);
    // The hovered card's top rule is stronger.
    EXPECT_FALSE(near(i.getPixelAt(100, 0), a.getPixelAt(100, 0), 2));
}

TEST_P(CardRenders, CoversBannerFloatingPortraitTallAndCompact) {
    auto& banner = sample("aurelia-verb", "Aurelia Verb", "aurelia-verb-cover-", true);
    auto& floating = sample("aurelia-tinted", "Aurelia Verb", "aurelia-verb-cover-", true);
    floating.product.getDynamicObject()->setProperty("tint", "#2f7d6d");
    auto& portrait = sample("cedar-eq", "Cedar EQ", "cedar-eq-cover-", true);
    auto& square = sample("brisk-comp", "Brisk Comp", "brisk-comp-cover-", true);
    loadCovers();
    // One whose picture the store does not have.
    auto& missing = rig.add(product("gone", "Gone", true));
    missing.product.getDynamicObject()->setProperty("coverPath",
                                                    "/api/nexory/catalog-media/gone-" + juce::String::repeatedString("0", 40));
    const auto& c = appearance::colours();

    const juce::Rectangle<int> box(0, 0, 360, 200);
    const juce::Image fill = cover(banner, box, false, false, 20, 20);
    const juce::Image floats = cover(floating, box, false, false, 420, 20);
    const juce::Image tallBox = cover(portrait, {0, 0, 300, 420}, false, true, 820, 20);
    const juce::Image cut = cover(portrait, box, false, false, 20, 260);
    const juce::Image squared = cover(square, box, false, false, 420, 260);
    const juce::Image none = cover(missing, box, false, false, 820, 480);
    cover(banner, {0, 0, 72, 48}, true, false, 20, 500);
    const juce::Image compact = cover(portrait, {0, 0, 72, 48}, true, false, 120, 500);
    cover(square, {0, 0, 72, 48}, true, false, 220, 500);

    // Box at (10, 10) in each picture.
    EXPECT_FALSE(near(fill.getPixelAt(12, 110), tintedBackground(banner), 6));  // edge to edge
    EXPECT_TRUE(near(floats.getPixelAt(14, 110), tintedBackground(floating), 2));
    // Floating at 86 % of the width (or 83 % of the height): here the height.
    const float o = std::min(360.0f * 0.86f / (1280.0f / 720.0f), 200.0f * 0.83f);
    const float shift = std::clamp(200.0f * 0.04f, 2.0f, 9.0f);
    EXPECT_FALSE(near(floats.getPixelAt(190, juce::roundToInt(10 + 100 - o / 2 + shift + 3)), tintedBackground(floating), 6));
    EXPECT_TRUE(near(floats.getPixelAt(190, juce::roundToInt(10 + 100 - o / 2 + shift - 12)), tintedBackground(floating), 3));
    // A portrait in a normal box is 1.52 × its height from 7.5 % below the
    // top, cut at the bottom; in a tall box it is centred and fits.
    const float top = 10 + 200 * 0.075f + shift;
    EXPECT_TRUE(near(cut.getPixelAt(190, juce::roundToInt(top) - 12), tintedBackground(portrait), 3));
    EXPECT_FALSE(near(cut.getPixelAt(190, juce::roundToInt(top) + 4), tintedBackground(portrait), 6));
    EXPECT_FALSE(near(cut.getPixelAt(190, 10 + 198), tintedBackground(portrait), 6));
    const float tallO = std::min(300.0f * 0.86f / 0.75f, 420.0f * 0.83f);
    const float tallShift = std::clamp(420.0f * 0.04f, 2.0f, 9.0f);
    EXPECT_TRUE(near(tallBox.getPixelAt(160, juce::roundToInt(10 + 210 + tallO / 2 + tallShift + 12)), tintedBackground(portrait), 3));
    EXPECT_FALSE(near(tallBox.getPixelAt(160, juce::roundToInt(10 + 210 + tallO / 2 + tallShift - 4)), tintedBackground(portrait), 6));
    // Tall boxes allow a larger cut: 300 × 0.045 = 13.5 here.
    EXPECT_TRUE(near(tallBox.getPixelAt(10 + 300 - 4, 10 + 420 - 4), c.app, 1));
    // No picture: the placeholder colour inside the cut corners.
    EXPECT_TRUE(near(none.getPixelAt(190, 110), c.placeholder, 1));
    EXPECT_TRUE(near(none.getPixelAt(10 + 360 - 3, 10 + 200 - 3), c.app, 1));
    // Compact: a small cut (72 × 0.1 = 7.2).
    EXPECT_TRUE(near(compact.getPixelAt(10 + 72 - 2, 10 + 48 - 2), c.app, 1));
    EXPECT_FALSE(near(compact.getPixelAt(10 + 72 - 9, 10 + 48 - 2), c.app, 1));
    (void)squared;
    EXPECT_FLOAT_EQ(ui::coverCut(100, false, false), 9.0f);
    EXPECT_FLOAT_EQ(ui::coverCut(600, false, false), 20.0f);
    EXPECT_FLOAT_EQ(ui::coverCut(600, false, true), 27.0f);
}

TEST_P(CardRenders, UpdateBetaAndActionButtons) {
    const auto& c = appearance::colours();
    auto& beta = sample("aurelia-verb", "Aurelia Verb", "aurelia-verb-cover-", true);
    juce::DynamicObject::Ptr release = new juce::DynamicObject();
    release->setProperty("version", "2.2.0");
    beta.product.getDynamicObject()->setProperty("betaRelease", juce::var(release.get()));
    rig.installed("aurelia-verb", "2.1.0");

    std::vector<ui::Notice> notices(3);
    const char* keys[] = {"a", "b", "c"};
    for (int n = 0; n < 3; ++n) {
        notices[static_cast<std::size_t>(n)].kind = ui::Notice::update;
        notices[static_cast<std::size_t>(n)].key = keys[n];
        notices[static_cast<std::size_t>(n)].title = keys[n];
        notices[static_cast<std::size_t>(n)].action = ui::text(ui::Text::updatesAction);
    }
    // Progress buttons flash when first seen; the sheet shows them settled.
    look_tests::ManualClock clock;
    const auto place = [this, &clock](juce::Component& button, int x, int y, int w, int h) {
        juce::Component frame;
        frame.setSize(w, h);
        frame.addAndMakeVisible(button);
        button.setBounds(frame.getLocalBounds());
        juce::Image first(juce::Image::ARGB, w, h, true);
        juce::Graphics g(first);
        frame.paintEntireComponent(g, false);
        clock.advance(400);
        return paintAt(frame, x, y);
    };
    // Idle: accent update button and update-all with its arrow.
    auto idle = ui::updateButton(notices[0], rig.actions, 12.5f, true);
    const juce::Image accent = place(*idle, 20, 20, 200, 34);
    EXPECT_TRUE(near(accent.getPixelAt(4, 17), c.accent, 2));
    EXPECT_TRUE(near(accent.getPixelAt(198, 32), c.app, 1));  // the cut corner
    auto all = ui::updateAllButton(notices, rig.actions);
    ASSERT_NE(all, nullptr);
    place(*all, 240, 20, 220, 34);

    // A batch of three: the first runs at 40 %, the second waits.
    rig.queue.add("a");
    rig.queue.add("b");
    rig.queue.add("c");
    rig.queue.headUnderWay = true;
    rig.running("a", 40);
    auto leading = ui::updateButton(notices[0], rig.actions, 12.5f, true);
    auto waiting = ui::updateButton(notices[1], rig.actions, 12.5f, true);
    auto batch = ui::updateAllButton(notices, rig.actions);
    place(*leading, 20, 70, 200, 34);
    const juce::Image queuedImage = place(*waiting, 240, 70, 200, 34);
    place(*batch, 460, 70, 220, 34);
    EXPECT_EQ(batch->spokenValue(), ui::textWith(ui::Text::updatesAllProgress, {{"done", "1"}, {"total", "3"}}));
    EXPECT_TRUE(near(queuedImage.getPixelAt(4, 17), c.app.overlaidWith(juce::Colours::white.withAlpha(0.09f)), 2));
    // After the batch: a product being checked.
    rig.queue = {};
    rig.progress = {};
    rig.checking.insert("a");
    auto checking = ui::updateButton(notices[0], rig.actions, 12.5f, true);
    place(*checking, 700, 70, 200, 34);

    // The catalogue row's beta button and the home card's beta button.
    rig.checking.clear();
    auto row = ui::betaCardButton(rig.actions, rig.session, beta, 11.5f, 7.0f);
    ASSERT_NE(row, nullptr);
    const juce::Image rowImage = place(*row, 20, 130, row->getProperties()["width"], 32);
    EXPECT_TRUE(near(rowImage.getPixelAt(3, 16), c.accent, 2));
    auto home = ui::cardButton(rig.actions, rig.session, beta, 10.8f, 6.0f, true);
    ASSERT_NE(home, nullptr);
    const juce::Image homeImage = place(*home, 260, 130, home->getProperties()["width"], 28);
    EXPECT_TRUE(near(homeImage.getPixelAt(3, 14), juce::Colour(GetParam().dark ? 0xff292929u : 0xffe9e3dau), 2));

    // The action button's three styles, disabled, and with progress; the
    // queued look, the bell's icon button, the stage tag.
    juce::Image looks(juce::Image::ARGB, 1000, 120, true);
    {
        juce::Graphics g(looks);
        g.fillAll(c.app);
        const juce::String label = ui::text(ui::Text::cardInstall);
        float x = 0;
        for (int style : {0, 1, 2}) {
            ui::paintActionButton(g, {x, 0, 150, 36}, style, label, ui::icons::downloadArrow, false, false, 12.5f, 8.0f, -1, true);
            x += 165;
        }
        ui::paintActionButton(g, {x, 0, 150, 36}, 0, label, ui::icons::downloadArrow, false, false, 12.5f, 8.0f, -1, false);
        x += 165;
        ui::paintActionButton(g, {x, 0, 150, 36}, 0, ui::textWith(ui::Text::installProgress, {{"percent", "60"}}),
                              ui::icons::downloadArrow, true, false, 12.5f, 8.0f, 60, true);
        ui::paintQueuedButton(g, {0, 60, 150, 34}, false, false, 12.5f);
        ui::paintIconButton(g, {170, 60, 34, 34}, true, false);
        ui::paintTag(&g, ui::text(ui::Text::cardStagePublicBeta), 400, 66, ui::cardTagStyle);
        ui::paintCardButton(g, {420, 60, 160, 32}, false, label, ui::icons::downloadArrow, true, false, -1);
    }
    EXPECT_TRUE(near(looks.getPixelAt(3, 18), c.accent, 2));
    EXPECT_TRUE(near(looks.getPixelAt(168, 18), c.app.overlaidWith(c.accentSoft), 3));
    EXPECT_TRUE(near(looks.getPixelAt(333, 18), c.app.overlaidWith(juce::Colours::white.withAlpha(0.09f)), 2));
    EXPECT_TRUE(near(looks.getPixelAt(498, 18), c.app.overlaidWith(c.accent.withMultipliedAlpha(0.5f)), 3));
    EXPECT_TRUE(near(looks.getPixelAt(660 + 88, 35), c.accent, 2));   // 60 % of 150 is 90
    EXPECT_FALSE(near(looks.getPixelAt(660 + 93, 35), c.accent, 12));
    EXPECT_TRUE(near(looks.getPixelAt(423, 76), juce::Colour(0xffffca29), 2));  // hovered card button
    juce::Graphics(sheet).drawImageAt(looks, 20, 200);
}

// Records the shadow's layers (fills of translucent black) and those that
// changed the pixel at the cover's centre.
class ShadowRecorder final : public juce::LowLevelGraphicsSoftwareRenderer {
public:
    ShadowRecorder(const juce::Image& image, juce::Point<int> centre)
        : LowLevelGraphicsSoftwareRenderer(image), image_(image), centre_(centre) {}
    void setFill(const juce::FillType& fill) override {
        shadow_ = fill.isColour() && (fill.colour.getARGB() & 0x00ffffffu) == 0 && fill.colour.getAlpha() > 0 &&
                  fill.colour.getAlpha() < 64;
        LowLevelGraphicsSoftwareRenderer::setFill(fill);
    }
    void fillPath(const juce::Path& path, const juce::AffineTransform& transform) override {
        const juce::Colour before = image_.getPixelAt(centre_.x, centre_.y);
        LowLevelGraphicsSoftwareRenderer::fillPath(path, transform);
        if (!shadow_) return;
        ++layers;
        if (image_.getPixelAt(centre_.x, centre_.y) != before) ++overCentre;
    }
    int layers = 0, overCentre = 0;

private:
    juce::Image image_;
    juce::Point<int> centre_;  // in the image's pixels
    bool shadow_ = false;
};

// A floating picture's soft shadow is drawn around it, not under the
// opaque face of its kept copy that covers it: the same pixels either way,
// at one and two device pixels a point.
TEST_P(CardRenders, AFloatingCoversShadowLeavesOutWhatItsCopyHides) {
    auto& floating = sample("aurelia-tinted", "Aurelia Verb", "aurelia-verb-cover-", true);
    floating.product.getDynamicObject()->setProperty("tint", "#2f7d6d");
    loadCovers();
    const juce::Rectangle<float> box(10.0f, 10.0f, 360.0f, 200.0f);
    for (const float scale : {1.0f, 2.0f}) {
        const auto paint = [&](bool leftOut, int* layers, int* overCentre) {
            ui::setCoverShadowLeftOutUnderCopy(leftOut);
            juce::Image image(juce::Image::ARGB, juce::roundToInt(380 * scale), juce::roundToInt(220 * scale), true,
                              juce::SoftwareImageType());
            ShadowRecorder recorder(image, (juce::Point<float>(190.0f, 110.0f) * scale).roundToInt());
            {
                juce::Graphics g(recorder);
                g.addTransform(juce::AffineTransform::scale(scale));
                g.fillAll(appearance::colours().app);
                ui::paintCover(g, rig.session, floating, box, false, false, false);
            }
            if (layers != nullptr) *layers = recorder.layers;
            if (overCentre != nullptr) *overCentre = recorder.overCentre;
            return image;
        };
        int layers = 0, overCentre = -1;
        const juce::Image leftOut = paint(true, &layers, &overCentre);
        int wholeOverCentre = 0;
        const juce::Image whole = paint(false, nullptr, &wholeOverCentre);
        ui::setCoverShadowLeftOutUnderCopy(true);
        EXPECT_EQ(layers, 5) << scale;
        EXPECT_EQ(wholeOverCentre, 5) << "drawn whole, each layer reaches the centre";
        EXPECT_EQ(overCentre, 0) << "shadow layers drawn under the copy at " << scale;
        int differ = 0;
        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x) differ += whole.getPixelAt(x, y) != leftOut.getPixelAt(x, y);
        EXPECT_EQ(differ, 0) << "pixels the copy left to the shadow at " << scale;
    }
}

INSTANTIATE_TEST_SUITE_P(BothThemesBothLanguages, CardRenders,
                         ::testing::Values(Case{true, appearance::Language::french},
                                           Case{true, appearance::Language::english},
                                           Case{false, appearance::Language::french},
                                           Case{false, appearance::Language::english}),
                         [](const auto& info) {
                             std::string name = info.param.name();
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

}  // namespace
}  // namespace cards_testing
