// The shell's first paint after a sign-in, as the program composes it: the
// backdrop it draws was made while the agent answered, for the size the
// window then gives the shell, a window resized by hand still has its new
// size made ahead, the new native window is drawn whole once, and the new
// shell's pages are laid out only at the size they are first shown at, what
// that first paint does not need waits for it (the shell the sign-in
// replaced goes after it), and a sign-in that fails leaves the card as it was.
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/actions/open_link.h"
#include "app/core/service_hooks.h"
#include "app/look/drawing.h"
#include "app/look/paint_ahead.h"
#include "app/look/palette_picture.h"
#include "app/look/text_lookup.h"
#include "app/panel/nexory_panel.h"
#include "app/program/main_window.h"
#include "app/shell/shell.h"
#include "app/store/sign_in/sign_in_payload.h"
#include "framework/resting_peer.h"
#include "support/temp_machine.h"
#include "tests/app/program/in_program_rig.h"

namespace {

using namespace torva::nexory;

// Every catalogue page of the store takes a while, as on a slow network:
// whatever is made while the agent answers is done by then.
class SignInPaintProgramTest : public program_tests::InProgramTest {
protected:
    void startStore() override {
        InProgramTest::startStore();
        juce::var document = program_tests::sampleCatalogue();
        document.getDynamicObject()->setProperty("pageDelayMs", 600);
        serveCatalogue(document);
    }
};

TEST_F(SignInPaintProgramTest, TheShellsFirstPaintTakesTheBackdropMadeWhileSigningIn) {
    if (ranInside()) return;
    startProgram();
    const int takenBefore = ui::backdropsTakenAhead();
    // The first paint copies the picture made ahead whole, writing none of
    // its rows again from the compact form it is then kept in.
    auto& p = panel();
    std::optional<long> rowsAtFirstPaint;
    const auto layout = p.onLayout;
    ASSERT_TRUE(layout);
    p.onLayout = [&] {
        const bool opening = p.shellShown() && app().mainWindow()->consoleMode();
        const long before = ui::PalettePicture::rowsDrawn();
        layout();
        if (opening && !rowsAtFirstPaint) rowsAtFirstPaint = ui::PalettePicture::rowsDrawn() - before;
    };
    signIn();
    p.onLayout = layout;
    auto& s = shell();
    ASSERT_TRUE(pumpUntil([&] { return s.isShowing() && ui::backdropsTakenAhead() > takenBefore; }, 5000))
        << "the shell's first paint at " << s.getWidth() << "x" << s.getHeight() << " drew a backdrop of its own";
    EXPECT_EQ(ui::backdropsTakenAhead(), takenBefore + 1);
    ASSERT_TRUE(rowsAtFirstPaint.has_value()) << "the window never took the shell's face";
    EXPECT_EQ(*rowsAtFirstPaint, 0) << "the first paint wrote the backdrop's rows again";
    pump(500);
    const float deviceScale = ui::paintScaleOf(s);
    const auto wholePicture = static_cast<std::size_t>(3.0f * s.getWidth() * s.getHeight() * deviceScale * deviceScale);
    EXPECT_LT(ui::backdropBytesKept(), wholePicture) << "the picture made ahead is kept after its first draw";

    auto* window = s.getTopLevelComponent();
    ASSERT_NE(window, nullptr);
    const int taken = ui::backdropsTakenAhead();
    window->setSize(window->getWidth() - 60, window->getHeight() - 40);
    const int width = s.getWidth(), height = s.getHeight();
    const float scale = ui::paintScaleOf(s);
    EXPECT_TRUE(pumpUntil([&] { return ui::backdropReadyAhead(width, height, scale) || ui::backdropsTakenAhead() > taken; },
                          5000))
        << "no backdrop made ahead for " << width << "x" << height << " after a resize by hand";
}

// A start signed in: the status reading opens the shell, and the backdrop
// of the shell's size is asked as soon as the reading is applied, while the
// shell is built: the window's layout that makes the shell's native window
// (and paints it at once) finds it asked already.
TEST_F(SignInPaintProgramTest, AStartSignedInAsksTheShellsBackdropBeforeItsWindowIsPlaced) {
    if (ranInside()) return;
    startProgram();
    signIn();
    startAgain();
    ui::forgetBackdrops();  // a new process keeps none
    auto& p = panel();
    auto& window = *p.getTopLevelComponent();
    int askedInLayout = -1;
    const auto layout = p.onLayout;
    ASSERT_TRUE(layout);
    p.onLayout = [&] {
        const bool opening = p.shellShown() && window.getWidth() < 1000;
        const int before = ui::backdropsAskedAhead();
        layout();
        if (opening && askedInLayout < 0) askedInLayout = ui::backdropsAskedAhead() - before;
    };
    ASSERT_TRUE(pumpUntil([&] { return p.shellShown() && shell().isShowing(); }, 20000)) << "started signed in";
    EXPECT_EQ(askedInLayout, 0) << "the window's layout had to ask for the shell's backdrop itself";
    p.onLayout = layout;
}

// The shell's native window is made and drawn at its size at once. Being
// told it has the keyboard and is active, just after, draws nothing again:
// neither the whole window (what the focus rings would repaint) nor the
// frame's edges (which look the same active or not).
TEST_F(SignInPaintProgramTest, TheShellsNewWindowIsDrawnWholeOnceAndItsFrameEdgesNotAgain) {
    if (ranInside()) return;
    startProgram();
    signIn();
    auto& s = shell();
    ASSERT_TRUE(pumpUntil([&] { return s.isShowing(); }, 5000));
    auto* window = s.getTopLevelComponent();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return window->hasKeyboardFocus(true) && window->getPeer() != nullptr; }, 5000))
        << "the shell's window never took the keyboard";
    pump(1500);
    auto* peer = window->getPeer();
    ASSERT_NE(peer, nullptr);
    const auto whole = window->getLocalBounds();
    auto* frame = dynamic_cast<juce::ResizableWindow*>(window);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->getContentComponent(), nullptr);
    const auto content = frame->getContentComponent()->getBoundsInParent();
    ASSERT_NE(content, whole) << "no frame around the shell";
    int wholes = 0;
    std::vector<juce::Rectangle<int>> edges;
    for (const auto& area : ui::restingPeerRepaints(*peer)) {
        if (area.contains(whole)) ++wholes;
        if (!area.intersects(content)) edges.push_back(area);
    }
    // The X server's exposure of the newly shown window asks for it whole
    // once more (the paint may take both at once); anything past that is ours.
    EXPECT_LE(wholes, 2) << "the shell's window was asked to be drawn whole " << wholes << " times";
    EXPECT_TRUE(edges.empty()) << edges.size() << " repaints of the frame's edges, the first "
                               << (edges.empty() ? juce::String() : edges.front().toString());
}

// The new shell's pages are laid out at the width the window shows them
// at, never at the card's nor at the sizes the window passes through.
TEST_F(SignInPaintProgramTest, TheNewShellsPagesAreLaidOutOnlyAtTheSizeTheyAreShownAt) {
    if (ranInside()) return;
    startProgram();
    signIn();
    auto& s = shell();
    ASSERT_TRUE(pumpUntil([&] { return s.isShowing(); }, 5000));
    const auto& widths = s.widthsLaidOutBeforePaint();
    ASSERT_FALSE(widths.empty());
    std::string seen;
    for (int w : widths) seen += std::to_string(w) + " ";
    EXPECT_EQ(std::set<int>(widths.begin(), widths.end()).size(), 1u) << "laid out at " << seen;
    EXPECT_EQ(s.getBounds(), panel().getLocalBounds());
    EXPECT_GT(widths.back(), s.getWidth() - 40) << "laid out at " << seen << "for a shell " << s.getWidth() << " wide";
}

// What the shell's first paint does not need is done once the new window
// has been made and drawn: the wide card's picture and the compact card's
// shadow are freed, and the installation link (its file reads, its thread)
// starts, once, for the account signed in.
TEST_F(SignInPaintProgramTest, TheCardsPictureAndTheInstallationLinkWaitForTheShellsFirstPaint) {
    if (ranInside()) return;
    startProgram();
    auto& p = panel();
    auto* window = app().mainWindow();
    ASSERT_TRUE(pumpUntil([&] { return p.firstReadDone() && !p.busy() && !p.isAccountKnown(); }));
    ASSERT_TRUE(pumpUntil([&] { return p.wideLayout() && p.holdsCardPicture(); }, 5000)) << "the wide card drawn";

    const auto drawn = [&] {
        return !window->consoleMode() && window->isOnDesktop() && p.shellView() != nullptr &&
               p.shellView()->isShowing();
    };
    struct Link {
        juce::String account;
        bool afterPaint = false;
    };
    std::vector<Link> links;
    auto& hook = linkInstallationHook();
    const auto earlier = hook;
    hook = [&, earlier](const juce::String& email, const std::string& version) {
        links.push_back({email, drawn()});
        if (earlier) earlier(email, version);
    };
    std::optional<bool> pictureAtLayout;
    const auto layout = p.onLayout;
    ASSERT_TRUE(layout);
    p.onLayout = [&] {
        if (p.shellShown() && window->consoleMode() && !pictureAtLayout) pictureAtLayout = p.holdsCardPicture();
        layout();
    };
    const bool shadowBefore = p.holdsCardShadow();
    signIn();
    p.onLayout = layout;
    hook = earlier;

    ASSERT_TRUE(pictureAtLayout.has_value()) << "the window never took the shell's face";
    EXPECT_TRUE(*pictureAtLayout) << "the card's picture was freed before the shell's window was drawn";
    EXPECT_FALSE(p.holdsCardPicture()) << "the card's picture is kept under the shell";
    EXPECT_TRUE(shadowBefore) << "the card's shadow was never made";
    EXPECT_FALSE(p.holdsCardShadow()) << "the card's shadow is kept under the shell";
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].account, juce::String(account.email));
    EXPECT_TRUE(links[0].afterPaint) << "the installation link started before the shell's window was drawn";
}

// The shell a reading replaces is taken down once the new shell's window
// has been made and drawn, out of sight meanwhile, and the new shell keeps
// the links it opens: on a later sign-in and on a start signed in.
TEST_F(SignInPaintProgramTest, TheReplacedShellGoesOnceTheNewShellsWindowIsDrawn) {
    if (ranInside()) return;
    startProgram();
    const auto opened = [&](const char* road, const std::function<void()>& open) {
        SCOPED_TRACE(road);
        auto& p = panel();
        auto* window = app().mainWindow();
        juce::Component::SafePointer<ui::Shell> old(p.shellView());
        ASSERT_NE(old, nullptr);
        std::optional<bool> oldKeptUnseen;
        const auto layout = p.onLayout;
        ASSERT_TRUE(layout);
        p.onLayout = [&] {
            const bool opening = p.shellShown() && window->consoleMode();
            layout();
            if (opening && !oldKeptUnseen)
                oldKeptUnseen = old != nullptr && old->getParentComponent() == nullptr && p.shellView() != old &&
                                p.shellView()->isShowing();
        };
        open();
        ASSERT_TRUE(pumpUntil([&] { return p.shellShown() && p.shellView()->isShowing(); }, 20000));
        p.onLayout = layout;
        ASSERT_TRUE(oldKeptUnseen.has_value()) << "the window never took the shell's face";
        EXPECT_TRUE(*oldKeptUnseen) << "the old shell was taken down before the new shell's window was drawn";
        EXPECT_EQ(old, nullptr) << "the old shell outlived the reading";
        EXPECT_TRUE(static_cast<bool>(ui::openLinkHook())) << "the old shell took the new one's links with it";
    };
    ASSERT_TRUE(pumpUntil([&] { return panel().firstReadDone() && !panel().busy() && !panel().isAccountKnown(); }));
    opened("a later sign-in", [&] { signIn(); });
    startAgain();
    opened("a start signed in", [] {});
}

// The shell a reading that signs in opens is built while the agent reads
// the catalogue (each page takes a while here) and is the one shown, on a
// later sign-in and on a start signed in; a refused sign-in builds none.
// (The first sign-in after the first start brings the store's appearance,
// which the shell is then built under, after it.)
TEST_F(SignInPaintProgramTest, TheNewShellIsBuiltWhileTheCatalogueIsRead) {
    if (ranInside()) return;
    startProgram();
    signIn();
    juce::Component::SafePointer<ui::Shell> signedIn(&shell());
    shell().actions.signOut();
    auto& p = panel();
    ASSERT_TRUE(pumpUntil([&] { return signedIn == nullptr && !p.busy() && !p.isAccountKnown(); })) << "signed out";
    const auto send = [&](const juce::String& password) {
        p.chooseSignIn("password");
        p.emailEditor.setText(juce::String(account.email));
        p.passwordEditor.setText(password);
        p.passwordSignIn();
    };
    bool builtForRefusal = false;
    send("not-" + juce::String(account.password));
    ASSERT_TRUE(pumpUntil(
        [&] {
            builtForRefusal = builtForRefusal || p.shellBuiltAhead() != nullptr;
            return !p.busy() && !p.loginPending();
        },
        20000));
    EXPECT_FALSE(p.isAccountKnown());
    EXPECT_FALSE(builtForRefusal) << "a shell built for a refused sign-in";

    const auto opened = [&](const char* road, const std::function<void()>& open) {
        SCOPED_TRACE(road);
        open();
        auto& shown = panel();
        const ui::Shell* ahead = nullptr;
        ASSERT_TRUE(pumpUntil(
            [&] {
                if (ahead == nullptr) ahead = shown.shellBuiltAhead();
                return shown.shellShown() && shown.shellView()->isShowing();
            },
            20000));
        ASSERT_NE(ahead, nullptr) << "no shell built while the catalogue was read";
        EXPECT_EQ(shown.shellView(), ahead) << "the shell shown is not the one built ahead";
        EXPECT_EQ(shown.shellBuiltAhead(), nullptr);
        EXPECT_TRUE(static_cast<bool>(ui::openLinkHook())) << "the new shell opens no links";
    };
    opened("a later sign-in", [&] { send(juce::String(account.password)); });
    opened("a start signed in", [&] { startAgain(); });
}

// A password refused, an e-mail code refused and a stopped agent: each
// leaves the sign-in card, its window and the hidden shell under it as a
// refused sign-in always did (nothing of the shell's size ahead kept).
TEST_F(SignInPaintProgramTest, ARefusedSignInLeavesTheCardAsItWas) {
    if (ranInside()) return;
    startProgram();
    auto& p = panel();
    auto* window = app().mainWindow();
    ASSERT_TRUE(pumpUntil([&] { return p.firstReadDone() && !p.busy() && !p.isAccountKnown(); }));
    const auto cardWindow = window->getBounds();

    struct Road {
        const char* name;
        std::function<void()> send;
        juce::String said;
        bool refused = true;  // the card says it was refused
    };
    const Road roads[] = {
        {"a wrong password",
         [&] {
             p.chooseSignIn("password");
             p.emailEditor.setText(juce::String(account.email));
             p.passwordEditor.setText("not-" + juce::String(account.password));
             p.passwordSignIn();
         },
         ui::text(ui::Text::loginBadCredentials)},
        {"an e-mail code refused",
         [&] {
             p.chooseSignIn("email-code");
             ASSERT_TRUE(p.emailCodeMode());
             p.emailCode.onLoginPayload(
                 codeLoginPayload("000000", std::string(43, 'v')));
         },
         {}},
        // The agent is started again and the card asks for the sign-in again.
        {"the agent stopped",
         [&] {
             ASSERT_EQ(administrator({"stop-agent"}), 0);
             p.chooseSignIn("password");
             p.emailEditor.setText(juce::String(account.email));
             p.passwordEditor.setText(juce::String(account.password));
             p.passwordSignIn();
         },
         {},
         false},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        ASSERT_NO_FATAL_FAILURE(road.send());
        ASSERT_TRUE(pumpUntil([&] { return !p.busy() && !p.loginPending(); }, 20000));
        pump(300);
        EXPECT_FALSE(p.isAccountKnown());
        EXPECT_FALSE(p.shellShown());
        EXPECT_TRUE(window->consoleMode());
        EXPECT_EQ(window->getBounds().getWidth(), cardWindow.getWidth());
        ASSERT_NE(p.shellView(), nullptr);
        EXPECT_FALSE(p.shellView()->isVisible());
        EXPECT_EQ(p.shellView()->getBounds(), p.getLocalBounds()) << "the hidden shell keeps the card's size";
        if (road.said.isNotEmpty()) EXPECT_EQ(p.statusLabel.getText(), road.said);
        if (road.refused) EXPECT_TRUE(p.statusIsError() || p.emailCodeMode()) << p.statusLabel.getText();
    }
}

}  // namespace
