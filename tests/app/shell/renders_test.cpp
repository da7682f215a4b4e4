// The chrome with its bell panel open, a narrow chrome, the question card
// and the migration screen set aside, rendered at 1280 × 800 (760 wide for
// the narrow one) in both themes and both languages. The sheets go to
// build/renders/ for a person to look at; a few pixels and bounds are
// checked where the chrome puts them.
#include "tests/app/look/theme_cases.h"
#include "tests/app/shell/shell_rig.h"

#include "app/core/service_hooks.h"
#include "app/look/language.h"
#include "app/look/look_and_feel.h"
#include "app/look/text_lookup.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "support/temp_machine.h"
#include "tests/app/look/render_files.h"

namespace shell_testing {
namespace {

using Case = look_tests::ThemeCase;

testing::AssertionResult near(juce::Colour a, juce::Colour b, int tolerance = 6) {
    const auto d = [](int x, int y) { return std::abs(x - y); };
    if (d(a.getRed(), b.getRed()) <= tolerance && d(a.getGreen(), b.getGreen()) <= tolerance &&
        d(a.getBlue(), b.getBlue()) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << a.toDisplayString(true) << " is not " << b.toDisplayString(true);
}

ui::Session creatorWithNotices() {
    auto session = threeProducts(0);
    session.displayName = "Ana";
    session.mayPreviewPreparations = true;
    session.hasAppearanceDraft = true;
    return session;
}

class ShellRenders : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        look_tests::useThemeCase(GetParam());
    }
    void TearDown() override {
        appearance::applyStudioTheme(true);
        console::LookAndFeel::current()->applyColours();
        appearance::currentLanguage = appearance::Language::french;
    }

    juce::Image render(juce::Component& c) {
        juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g(image);
        c.paintEntireComponent(g, false);
        return image;
    }

    void save(const juce::Image& image, const std::string& what) {
        ASSERT_TRUE(look_tests::saveRender(image, "shell-" + what + "-" + GetParam().name()));
    }
};

TEST_P(ShellRenders, ChromeWithTheBellOpen) {
    ShellRig rig;
    rig.inventory->installed = olderCopiesOf({"a", "b"});
    // The application's update message and plug-ins moved a minute ago.
    updateNoticeTexts() = ui::text(ui::Text::nexoryUpdateWaiting);
    rig.shell->movedNoticeSetting({*rig.clock / 1000 - 60, true, false});
    rig.take(creatorWithNotices());
    updateNoticeTexts() = {};
    auto& shell = *rig.shell;
    auto* bellButton = shell.bellButtonComponent();
    ASSERT_NE(bellButton, nullptr);
    dynamic_cast<juce::Button*>(bellButton)->onClick();
    ASSERT_TRUE(shell.bellPanel().isVisible());
    const auto image = render(shell);
    save(image, "chrome-bell");

    const auto& c = appearance::colours();
    // The dividers under the top bar and over the admin bar.
    EXPECT_TRUE(near(image.getPixelAt(640, 43), image.getPixelAt(640, 42).overlaidWith(c.divider), 3));
    EXPECT_TRUE(near(image.getPixelAt(300, 800 - 38), image.getPixelAt(300, 800 - 40).overlaidWith(c.divider), 3));
    // Four notices: update message, moved plug-ins, two updates.
    EXPECT_EQ(shell.bellPanel().shown().size(), 4u);
    EXPECT_EQ(shell.bellPanel().rowCount(), 4);
    // The panel's card ends with the bell button's right edge, 480 wide.
    const auto panel = shell.bellPanel().getBounds();
    EXPECT_EQ(panel.getX() + 40 + 480, bellButton->getRight());
    EXPECT_EQ(panel.getY(), 44 + 8 - 16);
    EXPECT_EQ(panel.getWidth(), 560);
    // The badge: accent at the button's top right.
    const auto badge = bellButton->getBounds();
    EXPECT_TRUE(near(image.getPixelAt(badge.getRight() - 4, badge.getY() + 6), c.accent, 30));
    // The unreleased switch: off as a new account starts, accent once switched on.
    ui::Clickable* unreleased = nullptr;
    for (auto* child : shell.getChildren())
        if (auto* toggle = dynamic_cast<ui::Clickable*>(child);
            toggle != nullptr && toggle->getName() == ui::text(ui::Text::adminPreparationTitle))
            unreleased = toggle;
    ASSERT_NE(unreleased, nullptr);
    const auto b = unreleased->getBounds();
    EXPECT_EQ(b.getHeight(), 38);
    EXPECT_EQ(b.getY(), 800 - 38);
    const juce::Point<int> track{b.getRight() - 36, b.getCentreY()};  // the track, left of the knob
    EXPECT_TRUE(near(image.getPixelAt(track.x, track.y), c.toggleOff, 10));
    unreleased->setToggleState(true, juce::dontSendNotification);
    unreleased->onClick();
    const auto after = render(shell);
    EXPECT_TRUE(near(after.getPixelAt(track.x, track.y), c.accent, 10));
}

// A wide picture every product's cover address answers.
std::string coverPng() {
    juce::Image image(juce::Image::RGB, 320, 180, true);
    {
        juce::Graphics g(image);
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff3b6cf0), 0, 0, juce::Colour(0xfff0a13b), 320, 180, false));
        g.fillAll();
    }
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    return std::string(static_cast<const char*>(out.getData()), out.getDataSize());
}

TEST_P(ShellRenders, BellWithPicturesAndUpdateAll) {
    ShellRig rig;
    rig.picturesSeen->body = coverPng();
    rig.inventory->installed = olderCopiesOf({"a", "b"});
    rig.shell->movedNoticeSetting({*rig.clock / 1000 - 60, true, false});
    auto session = creatorWithNotices();
    for (auto& product : session.products)
        product.product.getDynamicObject()->setProperty(
            "coverPath", "/api/nexory/catalog-media/" + product.key() + "-cover-" + juce::String::repeatedString("0a", 20));
    rig.take(session);
    auto& shell = *rig.shell;
    dynamic_cast<juce::Button*>(shell.bellButtonComponent())->onClick();
    auto& bell = shell.bellPanel();
    ASSERT_TRUE(bell.isVisible());
    ASSERT_NE(bell.updateAllControl(), nullptr);
    // The rows' pictures come from the shell's loader.
    const auto visualAt = [&](const juce::Image& image, int row) {
        const float y = 16.0f + 60.0f + 68.0f * static_cast<float>(row) + (68.0f - 28.0f) / 2.0f;
        return image.getPixelAt(40 + 22 + 26, static_cast<int>(y) + 14);
    };
    juce::Image image;
    int updateRow = -1;
    for (int i = 0; i < bell.rowCount(); ++i)
        if (bell.shown()[static_cast<std::size_t>(i)].kind == ui::Notice::update && updateRow < 0) updateRow = i;
    ASSERT_GE(updateRow, 0);
    look_tests::pumpUntil([&] {
        image = render(bell);
        return !near(visualAt(image, updateRow), appearance::colours().placeholder, 2);
    }, 5000);
    save(image, "bell");
    EXPECT_FALSE(near(visualAt(image, updateRow), appearance::colours().placeholder, 2)) << "the product's picture";
    EXPECT_FALSE(near(visualAt(image, updateRow), appearance::colours().field, 2));
}

TEST_P(ShellRenders, NarrowChrome) {
    ShellRig rig;
    rig.take(threeProducts(0));
    rig.shell->setSize(760, 800);
    rig.shell->searchField().setText("pulse", false);
    rig.shell->actions.show(ui::Page::library, {});
    pump(5);
    save(render(*rig.shell), "chrome-narrow");
    // Too narrow for the brand words: the links shrink to a later preset.
    EXPECT_LT(rig.shell->navigationFontSize(), 16.5f);
    const auto& links = rig.shell->navigation();
    for (std::size_t i = 1; i < links.size(); ++i)
        EXPECT_EQ(links[i].button->getX(), links[i - 1].button->getRight() + 2);
    EXPECT_GE(rig.shell->searchField().getWidth(), 75);
    EXPECT_LE(rig.shell->searchField().getWidth(), 300);
}

TEST_P(ShellRenders, QuestionCard) {
    ShellRig rig;
    rig.take(threeProducts(0));
    replace::Copy one, two;
    one.product = "a";
    one.format = "vst3";
    one.path = "C:\\Program Files\\Common Files\\VST3\\Pulse.vst3";
    two.product = "b";
    two.format = "clap";
    two.path = "D:\\Plugins\\CLAP\\Bloom.clap";
    rig.shell->openQuestion({one, two}, {}, {});
    auto* card = rig.shell->openQuestionCard();
    ASSERT_NE(card, nullptr);
    const auto image = render(*rig.shell);
    save(image, "question");
    const auto area = card->cardArea();
    EXPECT_FLOAT_EQ(area.getWidth(), 460.0f);
    EXPECT_TRUE(near(image.getPixelAt(juce::roundToInt(area.getX()) + 12, juce::roundToInt(area.getCentreY())),
                     appearance::colours().block, 10));
}

TEST_P(ShellRenders, MigrationScreenAndItsBackLink) {
    ShellRig rig;
    rig.engine->snapshot.state = 2;
    rig.engine->snapshot.items.push_back({"former-a", "a"});
    rig.take(threeProducts(0));
    pump(10);
    ASSERT_TRUE(rig.shell->migrationScreen()->isVisible());
    save(render(*rig.shell), "migration");
    auto* help = dynamic_cast<ui::Clickable*>(rig.shell->findChildWithID("nexory-nav-help"));
    help->onClick();
    const auto image = render(*rig.shell);
    save(image, "migration-aside");
    EXPECT_FALSE(rig.shell->migrationScreen()->isVisible());
    // The page moves down for the back link under the top bar.
    EXPECT_EQ(rig.shell->currentScreen()->getParentComponent()->getParentComponent()->getY(), 44 + 44);
}

TEST_P(ShellRenders, NoticeStripsAndWindowButtons) {
    ShellRig rig;
    rig.take(threeProducts(0));
    rig.shell->setWindowCallback({[] {}, [] {}, [] {}, [] { return true; }});
    rig.shell->setSnapHover(true);  // the maximise button shows hot
    // A link that did not open is said over the account and support pages
    // (here the account page).
    rig.helpState().failedLink = "https://store.example.test/nexory";
    rig.shell->show(ui::Page::account, {});
    rig.shell->readFinished(ui::text(ui::Text::loginRechecking));
    const auto image = render(*rig.shell);
    save(image, "notices");

    const auto& c = appearance::colours();
    // The catalogue notice: soft error colour over the page's top margin,
    // across the side margins; the page stays where it was.
    EXPECT_TRUE(near(image.getPixelAt(26 + 6, 44 + 14), c.app.overlaidWith(c.errorSoft), 4));
    EXPECT_EQ(rig.shell->currentScreen()->getParentComponent()->getParentComponent()->getY(), 44);
    // The help notice over the page's bottom, its text announced once.
    auto* strip = rig.shell->helpNoticeStrip();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(strip->isVisible());
    EXPECT_TRUE(near(image.getPixelAt(strip->getX() + 8, strip->getBottom() - 8), c.field.overlaidWith(c.errorSoft), 4));
    // The hot maximise button is filled.
    const auto maximise = rig.shell->windowButtonBounds(1);
    EXPECT_TRUE(near(image.getPixelAt(maximise.getX() + 3, maximise.getY() + 3), c.button, 4));
}

INSTANTIATE_TEST_SUITE_P(Themes, ShellRenders,
                         ::testing::Values(Case{true, appearance::Language::french},
                                           Case{true, appearance::Language::english},
                                           Case{false, appearance::Language::french},
                                           Case{false, appearance::Language::english}),
                         [](const auto& info) {
                             auto name = info.param.name();
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace shell_testing
