// The sign-in console's help card: its controls for each phase of the help
// flow, where it places them, and its failure message.
#include <gtest/gtest.h>

#include "app/look/text_lookup.h"
#include "app/support/help_card.h"
#include "app/support/help_tips.h"
#include "app/support/support_widgets.h"
#include "tests/app/support/help_test_support.h"

namespace help_testing {
namespace {

using ui::Text;

// A card on its own state, with its two callbacks turned into a count and a list. The card is not
// built by the constructor: a test first puts the state in the phase it wants and then calls
// build, and calls it again after each change it wants to see. The services come first, so they
// exist before the state and the card and outlive both.
struct CardRig {
    Services services;
    std::shared_ptr<ui::HelpState> state = std::make_shared<ui::HelpState>();
    std::unique_ptr<ui::HelpCard> card = std::make_unique<ui::HelpCard>(state);
    int closes = 0;
    std::vector<int> acted;

    CardRig() {
        // Both callbacks point back to this rig, so it must stay where it was made.
        card->close = [this] { ++closes; };
        card->act = [this](const diagnostic::ClientAdvice& advice) { acted.push_back(advice.code); };
        card->setSize(440, 10);
    }
    void build() {
        card->build();
        // Same two steps as in real use of the card: build the controls, then ask for the height
        // at the inner width, here 440 - 24 = 416.
        card->setSize(440, card->preferredHeight(440 - 24));
    }
};

TEST(HelpCard, BeforeARunItOffersTheDiagnosticAndTheWayBack) {
    CardRig rig;
    EXPECT_EQ(rig.card->content(nullptr, 400), 0.0f);  // nothing before it is built
    rig.build();
    ASSERT_NE(rig.card->backButton(), nullptr);
    EXPECT_EQ(rig.card->backButton()->getName(), ui::text(Text::loginTitle));
    EXPECT_EQ(rig.card->backButton()->getBounds(),
              juce::Rectangle<int>(5, 0, ui::support::tagWidth(ui::text(Text::loginTitle)), 24));
    ASSERT_NE(rig.card->primaryButton(), nullptr);
    EXPECT_EQ(rig.card->primaryButton()->getName(), ui::text(Text::helpStart));
    EXPECT_EQ(rig.card->primaryButton()->getX(), 12);
    EXPECT_EQ(rig.card->primaryButton()->getWidth(), 440 - 24);
    EXPECT_EQ(rig.card->primaryButton()->getHeight(), 48);
    // The lowest control ends where the card ends, give or take a pixel, which shows that
    // preferredHeight and the placing of the controls agree.
    EXPECT_NEAR(rig.card->primaryButton()->getBottom(), rig.card->getHeight(), 1);
    EXPECT_FALSE(rig.card->copyButton()->isVisible());
    // triggerClick only posts the click, so the message loop has to turn before its effect can be
    // checked.
    rig.card->backButton()->triggerClick();
    look_tests::pump(5);
    EXPECT_EQ(rig.closes, 1);
    // Escape is the way back too, whether the card or one of its controls
    // holds the focus (the key rises from the control to the card).
    EXPECT_TRUE(rig.card->getWantsKeyboardFocus());
    // The key is handed to the card directly, so its effect is there without pumping; the return
    // value tells whether the card used the key. Return is passed on and closes nothing.
    EXPECT_TRUE(rig.card->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(rig.closes, 2);
    EXPECT_FALSE(rig.card->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_EQ(rig.closes, 2);

    // Without the hold the run could be over before the check that it is running.
    rig.services.record->holdRuns = true;
    rig.card->primaryButton()->triggerClick();
    look_tests::pump(5);
    EXPECT_TRUE(rig.state->diagnosticRunning());
}

TEST(HelpCard, WhileRunningOnlyStopAndTheSixParts) {
    CardRig rig;
    rig.services.record->holdRuns = true;
    rig.state->startAllPlugins();
    rig.state->sectionsDone = {"computer", "audio", "network"};
    rig.build();
    EXPECT_EQ(rig.card->backButton(), nullptr);
    EXPECT_EQ(rig.card->primaryButton(), nullptr);
    ASSERT_NE(rig.card->secondButton(), nullptr);
    EXPECT_EQ(rig.card->secondButton()->getName(), ui::text(Text::helpStop));
    // A title line, 18, six rows of 40, 24, then Stop.
    EXPECT_EQ(rig.card->secondButton()->getY(), 34 + 18 + 6 * 40 + 24);
    EXPECT_EQ(rig.card->secondButton()->getHeight(), 44);
    // The parts are spoken with what became of them.
    const auto spoken = spokenTexts(*rig.card);
    EXPECT_EQ(spoken[0], ui::text(Text::helpRunningPc));
    // The computer part is among the sections set as done above; the plug-ins part is not, so it
    // is spoken as waiting.
    EXPECT_TRUE(spoken.contains(ui::text(Text::helpPartComputer) + ", " + ui::text(Text::helpPartDone)));
    EXPECT_TRUE(spoken.contains(ui::text(Text::helpPartPlugins) + ", " + ui::text(Text::helpPartWaiting)));

    rig.card->secondButton()->triggerClick();
    look_tests::pump(5);
    EXPECT_EQ(rig.state->phase, ui::HelpState::before);
}

TEST(HelpCard, TheResultWithOrWithoutATipButton) {
    // Each row gives the advice, whether a primary button is expected, and the label of whichever
    // button comes first. In the second row the tip has no action, so there is no primary button
    // and the sign-in button takes the first place.
    const struct {
        diagnostic::Findings advice;
        bool primary;
        Text primaryLabel;
    } cases[] = {
        {{{tip(8)}, false, {}}, true, Text::helpTipUpdateGo},
        {{{tip(12, "q", "Q")}, false, {}}, false, Text::helpSignIn},  // a tip without action
        {{{}, true, {}}, true, Text::helpRestart},                       // partial, nothing found
        {{{}, false, {}}, false, Text::helpSignIn},
    };
    for (const auto& c : cases) {
        CardRig rig;
        rig.state->phase = ui::HelpState::result;
        rig.state->advice = c.advice;
        rig.build();
        // Names the row by its title when a check in it fails.
        SCOPED_TRACE(ui::helpFacts(*rig.state).title);
        ASSERT_NE(rig.card->secondButton(), nullptr);
        EXPECT_EQ(rig.card->primaryButton() != nullptr, c.primary);
        const auto& shownFirst = c.primary ? *rig.card->primaryButton() : *rig.card->secondButton();
        EXPECT_EQ(shownFirst.getName(), ui::text(c.primaryLabel));
        // The emphasis moves with the primary button: when there is one, the second button is
        // plain; when there is none, the second button carries the property. A property that was
        // never set reads as false.
        EXPECT_EQ(static_cast<bool>(rig.card->secondButton()->getProperties()["primaryAction"]), !c.primary);
        EXPECT_EQ(rig.card->secondButton()->getName(), ui::text(Text::helpSignIn));
        ASSERT_NE(rig.card->siteButton(), nullptr);
        EXPECT_EQ(rig.card->siteButton()->getY(), rig.card->secondButton()->getBottom() + 18);
    }
}

TEST(HelpCard, ATipPressedThenTheCardClosedDoesNothing) {
    CardRig rig;
    rig.state->phase = ui::HelpState::result;
    rig.state->advice = {{tip(8)}, false, {}};
    rig.build();
    rig.card->primaryButton()->triggerClick();
    look_tests::pump(5);
    EXPECT_EQ(rig.acted, std::vector<int>{8});

    // The click is posted and the card destroyed before the loop delivers it, so the list must
    // still hold only the 8 from the first press.
    rig.card->primaryButton()->triggerClick();
    rig.card.reset();
    look_tests::pump(5);
    EXPECT_EQ(rig.acted, std::vector<int>{8});
}

TEST(HelpCard, AFailureMessageWithTheCopyButtonOnlyForALink) {
    CardRig rig;
    rig.build();
    // The height without any message, as the measure for the one with it.
    const int plain = rig.card->getHeight();
    // A failure with no address behind it: the message makes the card taller but there is nothing
    // to copy.
    rig.state->settingsFailed = true;
    rig.build();
    EXPECT_GT(rig.card->getHeight(), plain);
    EXPECT_FALSE(rig.card->copyButton()->isVisible());

    rig.state->settingsFailed = false;
    rig.state->failedLink = "https://store.nexory.localtest";
    rig.build();
    ASSERT_TRUE(rig.card->copyButton()->isVisible());
    // With a link the copy button has become the lowest control, in the place the primary button
    // has on a card without a message.
    EXPECT_NEAR(rig.card->copyButton()->getBottom(), rig.card->getHeight(), 1);
    EXPECT_EQ(rig.card->copyButton()->getHeight(), 38);
    rig.card->copyButton()->triggerClick();
    look_tests::pump(5);
    EXPECT_TRUE(rig.state->linkCopied);
    EXPECT_EQ(rig.services.record->copied, juce::StringArray{"https://store.nexory.localtest"});
}

}  // namespace
}  // namespace help_testing
