// The panel's faces rendered at the window's size, compact and wide, in
// both palettes and both languages, saved as PNG in build/renders/ for a
// person to look at, with the card's bounds checked against the layout's
// numbers.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/look/fonts.h"
#include "app/look/look_and_feel.h"
#include "app/look/text_lookup.h"
#include "support/temp_machine.h"
#include "tests/app/panel/panel_rig.h"
#include "tests/app/look/render_files.h"

namespace {

using namespace panel_testing;
namespace ts = testing_support;
using ui::Text;

// One combination of theme, language and layout. name() ends the PNG's file name and also becomes
// the test's name: dark, French and not wide gives "compact-dark-fr".
struct Case {
    bool dark;
    appearance::Language language;
    bool wide;
    std::string name() const {
        return std::string(wide ? "wide" : "compact") + (dark ? "-dark" : "-light") +
               (language == appearance::Language::french ? "-fr" : "-en");
    }
};

// The rig starts without a panel, because theme, language and display size have to be in place
// before one is built. The tests then drive the panel through the rig and compare its layout with
// the numbers of the case.
class PanelRenders : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        look_tests::startGui();
        appearance::applyStudioTheme(GetParam().dark);
        console::LookAndFeel::current()->applyColours();
        appearance::currentLanguage = GetParam().language;
        // Width alone does not decide the layout: 1280 × 640 is expected to give the compact one
        // here, while 1280 × 800 gives the wide one in the status line test.
        rig.display = GetParam().wide ? juce::Rectangle<int>(0, 0, 1920, 1080) : juce::Rectangle<int>(0, 0, 1280, 640);
        rig.make();
    }
    void TearDown() override {
        // The panel goes before the globals change under it. Theme and language are shared by the
        // whole process, so they are put back to dark and French for whatever test runs next.
        rig.panel.reset();
        appearance::applyStudioTheme(true);
        console::LookAndFeel::current()->applyColours();
        appearance::currentLanguage = appearance::Language::french;
    }

    // The panel as it shows now, saved under the face's name.
    juce::Image save(const std::string& face) {
        auto& p = *rig.panel;
        // The layout is settled before the size is read, so the image has the size of the face it
        // shows. Checks of bounds made after save() rely on this too.
        p.refreshLayout();
        juce::Image image(juce::Image::ARGB, p.getWidth(), p.getHeight(), true);
        {
            // The inner block ends the drawing context before the image is written to disk.
            juce::Graphics g(image);
            // Anything the panel leaves unpainted shows the theme's background instead of
            // transparency.
            g.fillAll(appearance::colours().app);
            p.paintEntireComponent(g, false);
        }
        EXPECT_TRUE(look_tests::saveRender(image, "panel-" + face + "-" + GetParam().name()));
        return image;
    }

    // Call it after save(), which refreshes the layout these bounds come from.
    void checkCard() {
        const auto& p = *rig.panel;
        const auto card = p.cardArea();
        EXPECT_EQ(p.wideLayout(), GetParam().wide);
        if (GetParam().wide) {
            // Centred on (32 + 1056 / 2, 20 + 652 / 2) in 1120 × 720.
            EXPECT_EQ(card, juce::Rectangle<int>(560 - 450, 346 - 330, 900, 660));
            // The card spans 110 to 1010 across and 16 to 676 down. The link starts at 944 and is
            // 38 wide, so it ends at 982, 28 inside the card's right edge.
            EXPECT_EQ(p.closeLink->getBounds(), juce::Rectangle<int>(560 + 384, 16 + 17, 38, 38));
            EXPECT_EQ(p.versionLabel.getBounds(), juce::Rectangle<int>(560 - 388, 16 + 613, 372, 18));
        } else {
            // 440 wide around 560 puts the card from 340 to 780. The title's 360 then leaves 40 on
            // each side.
            EXPECT_EQ(card.getWidth(), 440);
            EXPECT_EQ(card.getCentreX(), 560);
            EXPECT_EQ(p.closeLink->getBounds(), juce::Rectangle<int>(card.getRight() - 46, card.getY() + 14, 32, 32));
            EXPECT_EQ(p.titleLabel.getBounds(), juce::Rectangle<int>(card.getX() + 40, card.getY() + 114, 360, 34));
            // The compact card's height follows its content, so it is compared with the panel's
            // own figure; Faces pins the number for the methods face.
            EXPECT_EQ(card.getHeight(), p.cardHeight());
        }
    }

    PanelRig rig{false};
};

// One panel is walked through its faces in order, each step starting from the state the previous
// one left, so moving a step changes what the later renders show.
TEST_P(PanelRenders, Faces) {
    auto& p = *rig.panel;
    save("spinner");
    rig.toConsole();
    save("methods");
    checkCard();
    if (!GetParam().wide) {
        const auto card = p.cardArea();
        // The methods start 170 below the card's top: the title's top at 114, its height of 34 and
        // a gap of 22.
        EXPECT_EQ(p.signInOptions.getBounds(), juce::Rectangle<int>(card.getX() + 40, card.getY() + 114 + 34 + 22, 360, 168));
        // 442 in all, of which 148 is the title's bottom edge, 114 + 34.
        EXPECT_EQ(card.getHeight(), 148 + 224 + 70);
    } else {
        // That is x 172 and y 306, with the same left edge and width as the version label in
        // checkCard().
        EXPECT_EQ(p.signInOptions.getBounds(), juce::Rectangle<int>(560 - 388, 16 + 184 + 82 + 24, 372, 168));
    }

    p.chooseSignIn("password");
    p.passwordSignIn();  // both fields empty: the message line says so
    save("password");
    checkCard();
    if (GetParam().wide) {
        // The message stands 12 below the title, at the form's text size.
        EXPECT_EQ(p.statusLabel.getY(), p.productNameLabel.getBottom() + 12);
        EXPECT_FLOAT_EQ(p.statusLabel.getFont().getHeight(), ui::proseFont(0, 15.0f).getHeight());
        EXPECT_GE(p.emailEditor.getY(), p.statusLabel.getBottom() + 10);
    }

    p.chooseSignIn("email-code");
    save("email-code");
    // The step as the store's answers move it: a code sent, then a check
    // the store wants done on its site.
    const auto answerWith = [&](int status, const char* body) {
        // The stub is called after answerWith() has returned, so it holds copies of the status and
        // the pointer. The pointer stays valid because the bodies passed in are string literals.
        p.emailCode.exchange = [status, body](const supporthttp::Request&, const std::atomic<bool>&) {
            supportsend::Answer a;
            a.status = status;
            a.body = body;
            return a;
        };
    };
    // Waits at most five seconds for the stubbed answer, then has the step take it through tick().
    // If no answer comes, the loop still ends and the expectation after it fails instead of the
    // test hanging.
    const auto settleStep = [&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (p.emailCode.inFlight() && !p.emailCode.answerReady() && std::chrono::steady_clock::now() < end)
            look_tests::pump(5);
        p.emailCode.tick();
    };
    answerWith(200, "CODE_SENT");
    p.emailCode.emailField.setText("ada@example.test");
    // post(false) asks for a code to be sent to the address; post(true) below submits the code
    // typed.
    p.emailCode.post(false);
    settleStep();
    EXPECT_TRUE(p.emailCode.codeSent());
    save("email-code-sent");
    answerWith(403, "MFA_REQUIRED");
    p.emailCode.codeField.setText("123456");
    p.emailCode.post(true);
    settleStep();
    EXPECT_TRUE(p.emailCode.browserOnly());
    save("email-code-website");

    p.chooseSignIn("site");
    save("site-waiting");
    // Leaves the wait for the site through the same entry that chose it, before the account status
    // is asked.
    p.chooseSignIn("cancel");

    // An agent that does not answer must leave the panel rechecking with its retry button, not
    // simply signed out.
    rig.agent.script = [](const Call&) { return answer(ReplyStatus::timeout); };
    p.submit(MessageType::accountStatus, {});
    rig.settle();
    // The toast is hidden so that it does not cover the face being rendered.
    p.toast.setVisible(false);
    save("rechecking");
    EXPECT_TRUE(p.rechecking());
    EXPECT_TRUE(p.retryButton.isVisible());

    // The agent can no longer read the sign-in it saved: the status line says so.
    rig.agent.script = [](const Call&) { return answer(ReplyStatus::storageError, "COFFRE_INDISPONIBLE"); };
    p.submit(MessageType::accountStatus, {});
    rig.settle();
    p.toast.setVisible(false);
    save("saved-sign-in-lost");

    // The notice is set before the next status answer arrives, so the render shows what remains of
    // it afterwards. No sign-in has succeeded in this test, so the standard script answers
    // needsLogin.
    p.updateNoticeInto(ui::text(Text::nexoryUpdateFailed), "https://store.nexory.localtest/download");
    rig.agent.script = [&](const Call& c) { return rig.agent.standard(c); };
    p.submit(MessageType::accountStatus, {});
    rig.settle();
    save("held-message");
}

// The status line as the label draws it: wrapped at the card's text width,
// never squeezed narrower, every line inside its box, above what follows.
TEST_P(PanelRenders, TheStatusLineWrapsInsteadOfSqueezing) {
    const auto drawn = [](const juce::Label& label) {
        // What the look and feel's label painter lays out.
        const juce::Font font = label.getFont();
        const auto area = label.getLocalBounds();
        juce::GlyphArrangement glyphs;
        // The line limit is the number of whole font heights that fit the box, at least one: a box
        // 40 high with a font 15 high allows 2 lines.
        glyphs.addFittedText(font, label.getText(), 0.0f, 0.0f, static_cast<float>(area.getWidth()),
                             static_cast<float>(area.getHeight()), label.getJustificationType(),
                             juce::jmax(1, static_cast<int>(static_cast<float>(area.getHeight()) / font.getHeight())),
                             label.getMinimumHorizontalScale());
        return glyphs;
    };
    // Spaces are left out because wrapping changes them at line ends. What remains sums to the
    // same width on one line or several, unless glyphs were narrowed or dropped.
    const auto inkWidth = [](juce::GlyphArrangement& glyphs) {
        float sum = 0.0f;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            if (!glyphs.getGlyph(i).isWhitespace()) sum += glyphs.getGlyph(i).getBounds().getWidth();
        return sum;
    };
    const struct {
        const char* name;
        bool password;  // the wrong password on its form, else a browser sign-in that ended
    } faces[] = {{"wrong-password", true}, {"site-failed", false}};
    // These sizes replace the case's own layout: 900 × 560 is compact and 1280 × 800 wide in every
    // case. The "wide" or "compact" in the file name still comes from the case; the number before
    // it tells the size.
    for (const auto size : {juce::Point<int>(900, 560), juce::Point<int>(1280, 800)}) {
        for (const auto& face : faces) {
            SCOPED_TRACE(std::string(face.name) + " " + size.toString().toStdString());
            rig.panel.reset();
            rig.display = {0, 0, size.x, size.y};
            rig.make();
            auto& p = *rig.panel;
            p.setBounds(0, 0, size.x, size.y);
            rig.toConsole();
            if (face.password) {
                p.chooseSignIn("password");
                p.emailEditor.setText("ada@example.test");
                // The scripted agent accepts only "right", so this is answered with
                // ACCOUNT_BAD_CREDENTIALS.
                p.passwordEditor.setText("wrong");
                p.passwordSignIn();
                rig.settle();
            } else {
                p.chooseSignIn("site");
                // The browser sign-in's end is handed to the panel directly, so no real wait is
                // needed.
                p.codeSignIn("", "", "timeout");
                p.toast.setVisible(false);
            }
            p.refreshLayout();
            save(std::string("status-") + face.name + "-" + std::to_string(size.x));
            const auto& line = p.statusLabel;
            ASSERT_TRUE(line.isVisible() && line.getText().isNotEmpty());
            EXPECT_EQ(p.wideLayout(), size.x == 1280);

            auto glyphs = drawn(line);
            juce::GlyphArrangement natural;
            // The same text on a single line at its natural width is the reference for the squeeze
            // check.
            natural.addLineOfText(line.getFont(), line.getText(), 0.0f, 0.0f);
            // Neither narrowed nor cut short with an ellipsis.
            EXPECT_NEAR(inkWidth(glyphs), inkWidth(natural), 0.5f) << "squeezed: " << line.getText();
            // A count of -1 takes in all glyphs to the end, and true includes the whitespace.
            const auto ink = glyphs.getBoundingBox(0, -1, true);
            EXPECT_GE(ink.getX(), 0.0f);
            EXPECT_LE(ink.getRight(), static_cast<float>(line.getWidth()) + 0.5f) << line.getText();
            EXPECT_LE(ink.getBottom(), static_cast<float>(line.getHeight()) + 0.5f) << "clipped: " << line.getText();

            // Its box fits its text, in the card, apart from the title and
            // from the control under it.
            EXPECT_TRUE(p.cardArea().contains(line.getBounds())) << line.getBounds().toString();
            // The cast gives both branches of the conditional one common type.
            const juce::Component& title = p.wideLayout() ? static_cast<const juce::Component&>(p.productNameLabel)
                                                          : p.titleLabel;
            // The wide layout keeps a gap of 12; the compact one only has to avoid an overlap.
            EXPECT_GE(line.getY(), title.getBottom() + (p.wideLayout() ? 12 : 0));
            const juce::Component& next = face.password ? static_cast<const juce::Component&>(p.emailEditor)
                                                        : p.signInOptions;
            EXPECT_GE(next.getY(), line.getBottom() + (p.wideLayout() ? 10 : 0)) << next.getBounds().toString();
        }
    }
}

TEST_P(PanelRenders, FirstStartChoices) {
    rig.panel.reset();
    // Built again with a language still to choose, which SetUp's panel did not have.
    rig.make(true);
    auto& p = *rig.panel;
    rig.toConsole();
    save("language");
    EXPECT_TRUE(p.frenchButton.isVisible() && p.englishButton.isVisible());

    ts::TempFolder folder;
    p.configureTheme(folder.path().string(), true);
    EXPECT_FALSE(p.themeChooser()->isVisible());  // the language comes first
    (GetParam().language == appearance::Language::english ? p.englishButton : p.frenchButton).triggerClick();
    // triggerClick() only posts the click, so the message loop has to run before the chooser can
    // appear.
    look_tests::pump(20);
    EXPECT_TRUE(p.themeChooser()->isVisible());
    // One fixed size for all cases, so the card's bounds below hold whichever layout SetUp asked
    // for.
    p.setSize(1280, 720);
    save("theme-choice");
    ASSERT_NE(p.themeChooser(), nullptr);
    // The first card ends at 630, 10 short of the middle of the 1280 width.
    EXPECT_EQ(p.themeChooser()->card(0).getBounds(), juce::Rectangle<int>(69, 192, 561, 411));
}

// Four of the eight combinations are enough for each layout to meet both themes and both
// languages, and for each theme to meet both languages.
INSTANTIATE_TEST_SUITE_P(, PanelRenders,
                         ::testing::Values(Case{true, appearance::Language::french, false},
                                           Case{false, appearance::Language::english, false},
                                           Case{true, appearance::Language::english, true},
                                           Case{false, appearance::Language::french, true}),
                         [](const auto& info) {
                             // GoogleTest allows no dashes in a test name, so "wide-dark-en"
                             // becomes "wide_dark_en".
                             std::string name = info.param.name();
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace
