// The help page: the step its topic and phase give, the store site's form
// address, where writing goes, the keyboard order and the visible focus,
// the home's columns and the result step's send form.
#include <gtest/gtest.h>

#include "app/migration/engine.h"
#include "app/pages/help/help_page.h"
#include "app/look/text_lookup.h"
#include "app/store/catalogue/session.h"
#include "tests/app/pages/help/support_rig.h"

namespace pages_testing {
namespace {

using help_testing::tip;
using ui::Text;

// A press as the user's: the button acts through the message loop.
void press(juce::Button* button) {
    // A null button fails the test here but ends only this helper: the lines after the call in the
    // test still run.
    ASSERT_NE(button, nullptr);
    button->triggerClick();
    look_tests::pump(5);
}

// An empty list gives an empty string, so a check on an address that was never opened fails as a
// plain mismatch.
juce::String last(const juce::StringArray& lines) { return lines.isEmpty() ? juce::String() : lines[lines.size() - 1]; }

TEST(HelpPageForm, TheFormAddressCarriesItsPartsEncoded) {
    SupportRig rig;
    // With no product and no version, nothing stands between the kind and "&os=". The rest of the
    // address is left out of the comparison.
    EXPECT_EQ(ui::support::formUrl(3, {}, {}).upToFirstOccurrenceOf("&os=", false, false),
              "https://store.nexory.localtest/mon-compte/support/nouveau?source=nexory&kind=other");
    // Each character here would break the address if it went in raw: "&" would start a new
    // parameter and "+" may be read as a space. The accented letter becomes its two UTF-8 bytes,
    // %C3%A9.
    const auto url = ui::support::formUrl(0, "sonwick beta&co", look_tests::utf8("2.1 ré+v"));
    EXPECT_TRUE(url.contains("?source=nexory&kind=technical&product=sonwick%20beta%26co&os=")) << url;
    EXPECT_TRUE(url.endsWith("&plugin=2.1%20r%C3%A9%2Bv&nexory=1.0.64")) << url;
    EXPECT_TRUE(ui::support::formUrl(1, {}, {}).contains("kind=machine"));
    EXPECT_TRUE(ui::support::formUrl(2, {}, {}).contains("kind=billing"));
    // A part with no value is left out together with its name, not sent empty.
    EXPECT_FALSE(ui::support::formUrl(2, {}, {}).contains("product="));
    EXPECT_FALSE(ui::support::formUrl(2, {}, {}).contains("plugin="));
    // A version of more than 100 characters is cut.
    const auto longer = ui::support::formUrl(0, "p", juce::String::repeatedString("9", 150));
    // "&nexory=" right behind the nines pins the length: with 99 or 101 of them the text would not
    // match.
    EXPECT_TRUE(longer.contains("&plugin=" + juce::String::repeatedString("9", 100) + "&nexory="));
}

TEST(HelpPageSteps, TheTopicAndThePhaseChooseTheStep) {
    SupportRig rig;
    // The phase matters to the plug-in topic alone, which has its back button at phase 0 and loses
    // it at 1 and 3. The account step keeps its own at phase 1, and a topic the page does not know
    // gives the home, whose topic is empty.
    const struct {
        const char* topic;
        int phase;
        const char* shown;
        bool back;
    } cases[] = {{"", 0, "", false},          {"misspelt", 2, "", false}, {"account", 1, "account", true},
                 {"plugin", 0, "plugin", true}, {"plugin", 1, "plugin", false}, {"plugin", 3, "plugin", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(juce::String(c.topic) + " " + juce::String(c.phase));
        rig.help->phase = static_cast<ui::HelpState::Phase>(c.phase);
        ui::HelpPage page(rig.actions, rig.session, c.topic);
        rig.show(page, 1280, 700);
        EXPECT_EQ(page.topic(), c.shown);
        EXPECT_EQ(page.backControl() != nullptr, c.back);
    }
    rig.help->phase = ui::HelpState::sent;
    rig.help->requestNumber = 4207;
    ui::HelpPage sent(rig.actions, rig.session, "plugin");
    rig.show(sent, 1280, 700);
    EXPECT_TRUE(help_testing::spokenTexts(sent).contains(ui::textWith(Text::helpSentBody, {{"n", "4207"}})));
    // Leaving the sent step must also put the phase back to before. If it stayed at sent, opening
    // the "plugin" topic again would show the old request number instead of a new start.
    press(sent.secondaryControl());
    EXPECT_EQ(rig.seen.shown.back(), std::make_pair(ui::Page::help, juce::String()));
    EXPECT_EQ(rig.help->phase, ui::HelpState::before);
}

TEST(HelpPageRouting, WritingGoesToTheWritePageOnlyWhileTheInboxTakesIt) {
    // The first row meets all three conditions: an inbox, an account and a store that has not
    // closed writing. Each later row breaks exactly one, and that alone sends the writing to the
    // site.
    const struct {
        bool inbox, account, closed;
        bool inApp;
    } cases[] = {{true, true, false, true}, {false, true, false, false}, {true, false, false, false}, {true, true, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(juce::String(c.inbox ? "inbox" : "none") + (c.account ? " account" : "") + (c.closed ? " closed" : ""));
        SupportRig rig;
        if (!c.inbox) rig.actions.support->inbox = nullptr;
        if (!c.account) rig.box.accountKey.clear();
        // Counted from the box's own clock, not from the machine's time, so the refusal is 60000
        // ms old on the clock the box keeps.
        if (c.closed) rig.box.writeClosedAt = rig.box.clock - 60000;  // the store refused a minute ago
        ui::HelpPage home(rig.actions, rig.session, {});
        rig.show(home, 1280, 700);
        EXPECT_EQ(home.writesInApp(), c.inApp);
        press(home.writeControl());
        if (c.inApp) {
            EXPECT_EQ(rig.seen.shown.back(), std::make_pair(ui::Page::write, juce::String()));
            EXPECT_TRUE(rig.services.record->opened.isEmpty());
        } else {
            ASSERT_EQ(rig.services.record->opened.size(), 1);
            // The recorded line has the address first and then a bar. With the bar in the prefix,
            // an address that only begins like the form's, with more parameters behind it, does
            // not pass.
            EXPECT_TRUE(rig.services.record->opened[0].startsWith(ui::support::formUrl(3, {}, {}) + "|"));
        }

        // The account step's purchase question: the write page with "billing", or the site's form.
        ui::HelpPage account(rig.actions, rig.session, "account");
        rig.show(account, 1280, 700);
        // This has to stop the test, because the third row is taken by its index on the next line.
        ASSERT_EQ(account.accountRows().size(), 3u);
        press(account.accountRows()[2]);
        // On the site route the record already holds the form opened from the home, of kind 3. So
        // the last line is the one to look at, and it carries kind 2.
        if (c.inApp)
            EXPECT_EQ(rig.seen.shown.back(), std::make_pair(ui::Page::write, juce::String("billing")));
        else
            EXPECT_TRUE(last(rig.services.record->opened).startsWith(ui::support::formUrl(2, {}, {}) + "|"));
    }
}

TEST(HelpPageFocus, TabVisitsTheLeftColumnThenTheRightThenTheUsageLink) {
    SupportRig rig;
    rig.actions.usageSaidNo = [] { return true; };
    rig.actions.askUsageAgain = [] {};
    // With 0 the home has an updates row that says no check was ever made; with -1 it would have
    // no such row. TheShortcutsFollowWhatIsThereAndTheWindowsSize checks both.
    rig.help->lastUpdateCheck = 0;
    rig.thread(support_testing::threadId(1).c_str(), "One");
    ui::HelpPage home(rig.actions, rig.session, {});
    rig.show(home, 1280, 700);
    // JUCE visits lower focus orders first and, among equal ones, goes by position from top to
    // bottom. One number for a whole column therefore keeps Tab inside it until its end; without
    // the numbers Tab would jump between columns row by row.
    EXPECT_EQ(home.primaryControl()->getExplicitFocusOrder(), 1);
    for (auto* row : home.shortcutRows()) EXPECT_EQ(row->getExplicitFocusOrder(), 1);
    EXPECT_EQ(home.allRequestsRow()->getExplicitFocusOrder(), 2);
    EXPECT_EQ(home.writeControl()->getExplicitFocusOrder(), 2);
    ASSERT_EQ(home.recentRows().size(), 1u);
    EXPECT_EQ(home.recentRows()[0]->getExplicitFocusOrder(), 2);
    ASSERT_NE(home.usageControl(), nullptr);
    EXPECT_EQ(home.usageControl()->getExplicitFocusOrder(), 3);

    // The result step with its form in the right column: the tips first.
    rig.help->phase = ui::HelpState::result;
    // The result is put into the state by hand, without a run, so what the page reads about the
    // agent has to be set here as well.
    rig.help->advice = {{tip(8), tip(6)}, false, {}};
    rig.help->agentKnown = true;
    rig.help->agentPresent = true;
    // This version lets the application send by itself. With "0.2.69" the page leads to the site's
    // form instead and has no send button, as ThroughTheSiteTheMessageIsCopiedFirst shows.
    rig.session.agentVersion = "0.2.70";
    ui::HelpPage result(rig.actions, rig.session, "plugin");
    rig.show(result, 1280, 700);
    // The orders below are those of a form in a right column, so the test stops if the page has
    // none at this size.
    ASSERT_GT(result.rightColumn(), 0.0f);
    for (auto* button : result.tipControls()) EXPECT_EQ(button->getExplicitFocusOrder(), 1);
    ASSERT_NE(result.sendControl(), nullptr);
    EXPECT_EQ(result.sendControl()->getExplicitFocusOrder(), 2);
    // The message field belongs to the help state, and the page only shows it. That is why its
    // text outlives a page that is built again.
    EXPECT_EQ(rig.help->message.getExplicitFocusOrder(), 2);
}

TEST(HelpPageFocus, AFocusedControlIsScrolledIntoViewWithTenPixelsToSpare) {
    SupportRig rig;
    rig.help->phase = ui::HelpState::result;
    rig.help->advice = {{tip(8), tip(6), tip(7), tip(20)}, false, {}};
    ui::HelpPage page(rig.actions, rig.session, "plugin");
    rig.show(page, 900, 400);
    ASSERT_GT(page.getHeight(), 450);  // taller than its viewport
    // Looks for the visible control that reaches lowest on the page, as that one needs the most
    // scrolling.
    juce::Component* low = nullptr;
    for (auto* child : page.getChildren())
        if (dynamic_cast<ui::Clickable*>(child) != nullptr && child->isVisible() &&
            (low == nullptr || child->getBottom() > low->getBottom()))
            low = child;
    ASSERT_NE(low, nullptr);
    // A control that ends within the first 400 pixels would already be in view and would prove
    // nothing about scrolling.
    ASSERT_GT(low->getBottom(), 400);
    // The focus callback is called directly, so the test does not depend on a window that holds
    // the real keyboard focus.
    page.globalFocusChanged(low);
    // The view moves just far enough to show the control and ten pixels below it. A control ending
    // at 600 in a view 400 high gives 600 + 10 - 400 = 210.
    EXPECT_EQ(rig.viewport.getViewPositionY(), low->getBottom() + 10 - rig.viewport.getViewHeight());
    auto* high = page.backControl();
    // Starts with the top five pixels of the back button cut off. Scrolling up leaves ten pixels
    // above it but stops at the page's top: a button at 6 gives 0, not -4.
    rig.viewport.setViewPosition(0, high->getY() + 5);
    page.globalFocusChanged(high);
    EXPECT_EQ(rig.viewport.getViewPositionY(), std::max(high->getY() - 10, 0));
}

TEST(HelpPageHome, TwoRecentRequestsAndTheSiteWithoutAnInbox) {
    SupportRig rig;
    for (int i = 1; i <= 3; ++i) rig.thread(support_testing::threadId(i).c_str(), "Request " + juce::String(i));
    rig.box.summaries[0].lastReply = 9;  // a reply not read yet
    ui::HelpPage home(rig.actions, rig.session, {});
    rig.show(home, 1280, 700);
    ASSERT_EQ(home.recentRows().size(), 2u);
    press(home.recentRows()[0]);
    EXPECT_EQ(rig.actions.support->freshThreadId, support_testing::threadId(1).c_str());
    EXPECT_EQ(rig.seen.shown.back(), std::make_pair(ui::Page::requests, juce::String(support_testing::threadId(1).c_str())));
    press(home.allRequestsRow());
    EXPECT_EQ(rig.seen.shown.back(), std::make_pair(ui::Page::requests, juce::String()));

    // The three requests are still in the box; taking the inbox away is enough to empty the home's
    // list and turn its rows towards the site.
    rig.actions.support->inbox = nullptr;
    ui::HelpPage alone(rig.actions, rig.session, {});
    rig.show(alone, 1280, 700);
    EXPECT_TRUE(alone.recentRows().empty());
    EXPECT_TRUE(help_testing::spokenTexts(alone).contains(ui::text(Text::requestsOnSite)));
    EXPECT_TRUE(static_cast<bool>(alone.writeControl()->getProperties()["external"]));
    press(alone.allRequestsRow());
    EXPECT_EQ(last(rig.services.record->opened), "https://store.nexory.localtest/mon-compte/support|");
}

TEST(HelpPageHome, TheShortcutsFollowWhatIsThereAndTheWindowsSize) {
    SupportRig rig;
    rig.actions.restore = [](const juce::String&, migration::RestoreReason) { return migration::RestoreResult{}; };
    // juce::Time counts months from 0, so these two days are 1 March and 1 June. The shortcut is
    // expected to name March.
    rig.session.migration.restorables = {{"a", true, juce::Time(2031, 2, 1, 12, 0).toMilliseconds()},
                                         {"b", false, juce::Time(2031, 5, 1, 12, 0).toMilliseconds()}};
    // A last check of -1 leaves the updates row out, 0 shows it with the text for never, and a
    // real time shows it too. French writes the first of a month as "1er", English as a plain 1.
    const struct {
        appearance::Language language;
        std::int64_t lastCheck;
        int rows;
        const char* day;
    } cases[] = {{appearance::Language::french, -1, 2, "1er mars"},
                 {appearance::Language::english, 0, 3, "1 March"},
                 {appearance::Language::english, 1900000000, 3, "1 March"}};
    for (const auto& c : cases) {
        appearance::currentLanguage = c.language;
        rig.help->lastUpdateCheck = c.lastCheck;
        ui::HelpPage home(rig.actions, rig.session, {});
        rig.show(home, 1280, 700);
        ASSERT_EQ(static_cast<int>(home.shortcutRows().size()), c.rows);
        // The restore row is at index 1 in every case, because the updates row, when there is one,
        // comes after it.
        EXPECT_TRUE(home.shortcutRows()[1]->spokenValue().contains(look_tests::utf8(c.day)))
            << home.shortcutRows()[1]->spokenValue();
        if (c.lastCheck == 0)
            EXPECT_EQ(home.shortcutRows()[2]->spokenValue(), ui::text(Text::helpUpdatesNever));
    }
    // The language is global, so it is put back here; otherwise the sizes below and the tests that
    // run later would get English texts.
    appearance::currentLanguage = appearance::Language::french;

    // The row height depends on both sides of the window. At a height of 560 the wider window has
    // the lower rows, 60 against 69, and at a width of 1000 the taller one has the higher rows, 76
    // against 69.
    const struct {
        int width, height, rowHeight;
    } sizes[] = {{1000, 560, 69}, {1000, 700, 76}, {1280, 560, 60}, {1500, 800, 90}};
    for (const auto& s : sizes) {
        ui::HelpPage home(rig.actions, rig.session, {});
        rig.show(home, s.width, s.height);
        EXPECT_EQ(home.shortcutRows()[0]->getHeight(), s.rowHeight) << s.width << "x" << s.height;
    }
}

// Brings the help state to its result step through a run of its own instead of setting the phase
// by hand. The answer must be given to the services before the run starts. Without a report they
// answer with the bare tips.
struct ResultRig : SupportRig {
    ResultRig(std::vector<diagnostic::ClientAdvice> tips, bool report = true) {
        session.agentVersion = "0.2.70";
        if (report) services.resultIs(help_testing::resultWith(tips));
        else services.resultIs(diagnostic::Result{tips, false, {}});
        help->startAllPlugins();
        // The run ends through the message loop, so the constructor pumps it until the result is
        // there and a test can build its page at once.
        help_testing::pumpUntil([this] { return help->phase == ui::HelpState::result; });
    }
};

TEST(HelpPageResult, ThreeTipsTheFirstInFrontTheOthersListed) {
    ResultRig rig({tip(8), tip(6), tip(12, "q", "Quorvel")});
    // Marked before the page is built, as the page names the tip's button from this state: a tip
    // already acted on offers to check again.
    rig.help->markActed(rig.help->advice.clientAdvice[1]);
    ui::HelpPage page(rig.actions, rig.session, "plugin");
    rig.show(page, 1280, 700);
    EXPECT_EQ(page.resultTitle(), ui::textWith(Text::helpSeveral, {{"n", "3"}}));
    // The list has one entry per tip, null for a tip without a button, so an index here is also
    // the index of the tip.
    ASSERT_EQ(page.tipControls().size(), 3u);
    EXPECT_EQ(page.primaryControl(), page.tipControls()[0]);
    EXPECT_TRUE(static_cast<bool>(page.tipControls()[0]->getProperties()["primaryAction"]));
    EXPECT_EQ(page.tipControls()[1]->getName(), ui::text(Text::helpCheckAgain));  // acted on
    EXPECT_EQ(page.tipControls()[2], nullptr);  // no action
    // Beside its texts at the left column's right end.
    EXPECT_LT(page.tipControls()[1]->getRight(), static_cast<int>(page.rightColumn()));
    EXPECT_GT(page.tipControls()[1]->getX(), page.tipControls()[0]->getRight());
    // The send button is secondary beside a tip button.
    ASSERT_NE(page.sendControl(), nullptr);
    // A property that was never set reads as false, so this holds whether the page clears the mark
    // or never sets it.
    EXPECT_FALSE(static_cast<bool>(page.sendControl()->getProperties()["primaryAction"]));
    EXPECT_EQ(page.sendControl()->getName(), ui::text(Text::helpSendReport));
}

TEST(HelpPageResult, OfflineKeepsTheMessageAndOffersNoSend) {
    // This tip is what makes the page count as offline: the rig's agent version could send, and
    // with other tips the send button is there.
    ResultRig rig({tip(5)});
    ui::HelpPage page(rig.actions, rig.session, "plugin");
    rig.show(page, 1280, 700);
    EXPECT_EQ(page.sendControl(), nullptr);
    EXPECT_EQ(page.siteWriteControl(), nullptr);
    // A component is showing only inside a window on the screen, which a test page need not have,
    // so being a child of the page counts as well.
    EXPECT_TRUE(rig.help->message.isShowing() || rig.help->message.getParentComponent() == &page);
    EXPECT_TRUE(help_testing::spokenTexts(page).contains(ui::text(Text::helpOfflineKept)));
}

TEST(HelpPageResult, TheStatusLineOfEachFailure) {
    ResultRig rig({});
    // The wait is in seconds and is told in minutes, rounded up: 90 seconds give 2, while 30 fall
    // within one minute and have a text of their own. A cancelled send says nothing.
    const struct {
        int kind;
        int retryAfter;
        juce::String line;
    } cases[] = {
        {supportsend::rateLimited, 90, ui::textWith(Text::helpSendRate, {{"n", "2"}})},
        {supportsend::rateLimited, 30, ui::text(Text::helpSendRateOne)},
        {supportsend::diagnosticRefused, 0, ui::text(Text::helpSendTooLarge)},
        {supportsend::signInNeeded, 0, ui::text(Text::helpSendAccount)},
        {supportsend::closed, 0, ui::text(Text::helpSendClosed)},
        {supportsend::failed, 0, ui::text(Text::helpSendFailed)},
        {supportsend::cancelled, 0, {}},
    };
    for (const auto& c : cases) {
        rig.help->lastError = supportsend::Result{c.kind, 0, {}, c.retryAfter, {}};
        // The end of the wait is a point on JUCE's millisecond counter, so 90 seconds become now +
        // 90000. Zero means there is no wait.
        rig.help->retryUntil = c.retryAfter > 0 ? juce::Time::getMillisecondCounter() + static_cast<std::uint32_t>(c.retryAfter) * 1000u : 0;
        ui::HelpPage page(rig.actions, rig.session, "plugin");
        rig.show(page, 1280, 700);
        EXPECT_EQ(page.sendStatus(), c.line) << c.kind;
    }
    // A refused send turns the form into the site route.
    rig.help->lastError = supportsend::Result{supportsend::refused, 0, {}, 0, {}};
    rig.help->retryUntil = 0;
    ui::HelpPage refused(rig.actions, rig.session, "plugin");
    rig.show(refused, 1280, 700);
    EXPECT_TRUE(refused.routedToSite());
    ASSERT_NE(refused.siteWriteControl(), nullptr);
    EXPECT_EQ(refused.sendControl(), nullptr);
}

TEST(HelpPageResult, ThroughTheSiteTheMessageIsCopiedFirst) {
    ResultRig rig({});
    rig.session.agentVersion = "0.2.69";  // no sending from the application
    {
        ui::HelpPage page(rig.actions, rig.session, "plugin");
        rig.show(page, 1280, 700);
        ASSERT_TRUE(page.routedToSite());
        press(page.siteWriteControl());  // nothing typed: the form opens, the clipboard is left alone
        EXPECT_TRUE(rig.services.record->copied.isEmpty());
        ASSERT_EQ(rig.services.record->opened.size(), 1);
        EXPECT_TRUE(rig.services.record->opened[0].startsWith(ui::support::formUrl(3, {}, {})));
    }
    rig.help->message.setText("It still crashes.", juce::dontSendNotification);
    // Without a copy function the copying fails, and the press must then stop before it opens the
    // form: the user would arrive there with nothing to paste.
    help::services().copyText = nullptr;
    {
        ui::HelpPage page(rig.actions, rig.session, "plugin");
        rig.show(page, 1280, 700);
        press(page.siteWriteControl());
        EXPECT_TRUE(rig.help->messageCopyFailed);
        // The one address is still that of the first page's press.
        EXPECT_EQ(rig.services.record->opened.size(), 1);  // nothing more opened
        EXPECT_TRUE(rig.services.record->logged.contains("help: the message could not be copied (message)"));
    }
}

TEST(HelpPageResult, TheChooserTheDawChipsAndATooShortMessage) {
    ResultRig rig({tip(8)});
    rig.help->advice.dawChoices = {{"live", "Live"}, {"reaper", "REAPER"}};
    rig.help->helpPlugins = [] {
        ui::HelpPlugins plugins;
        plugins.ready = true;
        plugins.products = {{"calvenor", "Calvenor", {}}, {"quorvel", "Quorvel", {}}};
        return plugins;
    };
    ui::HelpPage page(rig.actions, rig.session, "plugin");
    rig.show(page, 1280, 700);
    ASSERT_NE(page.chooserControl(), nullptr);
    // The products follow the menu's first entry in their own order, so 3 is the second of them,
    // quorvel. Entry 1 sets the kind to 0.
    page.pluginPicked(3);
    EXPECT_EQ(rig.help->about.productId, "quorvel");
    page.pluginPicked(9);  // outside the menu: ignored
    EXPECT_EQ(rig.help->about.productId, "quorvel");
    page.pluginPicked(1);
    EXPECT_EQ(rig.help->about.kind, 0);

    ASSERT_EQ(page.dawControls().size(), 2u);
    press(page.dawControls()[1]);
    EXPECT_EQ(rig.help->daw, "reaper");
    press(page.dawControls()[1]);  // the same chip again: no DAW
    EXPECT_TRUE(rig.help->daw.empty());

    rig.help->message.setText("Ouch", juce::dontSendNotification);
    press(page.sendControl());
    look_tests::pump(10);
    EXPECT_TRUE(rig.help->tooShort);
    // The length is checked before anything is prepared: a message of four letters sets the flag
    // and leaves no draft behind.
    EXPECT_EQ(rig.services.drafts(), 0u);
}

// The help state may build the page again before the send pressed on it
// runs: the send runs all the same.
TEST(HelpPageResult, ASendPressedAsThePageIsBuiltAgainStillRuns) {
    ResultRig rig({});
    // Held by pointer so that the page can be destroyed while its send is still waiting in the
    // message loop.
    auto page = std::make_unique<ui::HelpPage>(rig.actions, rig.session, "plugin");
    rig.show(*page, 1280, 700);
    ASSERT_NE(page->sendControl(), nullptr);
    rig.help->message.setText("Ouch", juce::dontSendNotification);
    // Calls the handler directly. A triggered click would itself wait in the message loop and be
    // lost with the button, so the send would never have been asked for.
    page->sendControl()->onClick();
    page.reset();
    look_tests::pump(10);
    EXPECT_TRUE(rig.help->tooShort) << "the send ran and found the message too short";
}

TEST(HelpPageResult, DontSendForgetsTheRunAndSaysNothingWasSent) {
    ResultRig rig({});
    ui::HelpPage page(rig.actions, rig.session, "plugin");
    rig.show(page, 1280, 700);
    press(page.dontSendControl());
    EXPECT_EQ(rig.help->phase, ui::HelpState::before);
    EXPECT_EQ(rig.seen.shown.back(), std::make_pair(ui::Page::help, juce::String()));
    // The whole list is compared, so the notice must be said once and nothing else with it.
    EXPECT_EQ(rig.seen.said, std::vector<juce::String>{ui::text(Text::helpNotSent)});
}

}  // namespace
}  // namespace pages_testing
