// The requests page: its columns and list width, the thread with its reply
// box, a failed reply tried again or edited, the read marks, and sending.
#include <gtest/gtest.h>

#include "app/look/text_lookup.h"
#include "app/pages/help/requests_page.h"
#include "app/support/support_widgets.h"
#include "tests/app/pages/help/support_rig.h"

namespace pages_testing {
namespace {

using ui::Text;

juce::String id(int n) { return juce::String(support_testing::threadId(n)); }

// triggerClick only posts the click, so the loop is pumped before the caller looks at its effect.
// The assertion returns from this helper alone: with a null button the test is marked failed, but
// its next lines still run.
void press(juce::Button* button) {
    ASSERT_NE(button, nullptr);
    button->triggerClick();
    look_tests::pump(5);
}

// listWidth takes 29 percent of the width and holds it between 356 and 420: 1300 gives 377, 1000
// would give 290 and is raised to 356, 2000 would give 580 and is cut to 420. With true as the
// second argument the list gets the whole width, 900 here, past the upper bound.
TEST(RequestsPage, TheListColumnIsAbout29PercentWithinItsBounds) {
    EXPECT_EQ(ui::RequestsPage::listWidth(1000, false), 356.0f);
    EXPECT_EQ(ui::RequestsPage::listWidth(1300, false), 377.0f);
    EXPECT_EQ(ui::RequestsPage::listWidth(2000, false), 420.0f);
    EXPECT_EQ(ui::RequestsPage::listWidth(900, true), 900.0f);

    SupportRig rig;
    rig.thread(id(1), "One");
    const int padding = appearance::metrics().pagePadding;
    // The page takes its padding off both sides before it shares out the width, so twice the
    // padding is added to reach 1000 and 1300 exactly. 2400 needs no such care: 29 percent of it
    // is far above 420.
    const struct {
        int width;
        float list;
    } cases[] = {{1000 + 2 * padding, 356.0f}, {1300 + 2 * padding, 377.0f}, {2400, 420.0f}};
    for (const auto& c : cases) {
        ui::RequestsPage page(rig.actions, rig.session, {});
        rig.show(page, c.width, 800);
        EXPECT_EQ(page.listColumn(), c.list) << c.width;
        // The list view is 6 narrower than its column, so 356 leaves 350, 377 leaves 371 and 420
        // leaves 414.
        EXPECT_EQ(page.listView().getWidth(), static_cast<int>(c.list) - 6) << c.width;
    }
}

// At 1280 the list and the thread stand side by side and the button back to the list is hidden; at
// 1000 the thread takes the page and that button is the way back.
TEST(RequestsPage, WideShowsBothColumnsNarrowOneAtATime) {
    SupportRig rig;
    rig.thread(id(1), "One");
    rig.thread(id(2), "Two");
    rig.loaded(id(1), 3);
    {
        ui::RequestsPage page(rig.actions, rig.session, id(1));
        rig.show(page, 1280, 800);
        EXPECT_TRUE(page.listView().isVisible());
        ASSERT_NE(page.threadView(), nullptr);
        EXPECT_TRUE(page.threadView()->isVisible());
        EXPECT_FALSE(page.requestsControl()->isVisible());
        EXPECT_EQ(page.rowControls().size(), 2u);
    }
    {
        ui::RequestsPage page(rig.actions, rig.session, id(1));
        rig.show(page, 1000, 800);
        EXPECT_FALSE(page.listView().isVisible());
        EXPECT_TRUE(page.requestsControl()->isVisible());
        EXPECT_EQ(page.requestsControl()->getName(), ui::text(Text::helpRequests));
        EXPECT_FALSE(page.supportControl()->isVisible());
    }
}

TEST(RequestsPage, OpeningAThreadRaisesItsMarkAndTheRowKeepsTheNewReplyLook) {
    SupportRig rig;
    auto& summary = rig.thread(id(1), "One");
    summary.lastReply = 4;
    rig.box.marks.raise(id(1), 2);
    rig.loaded(id(1), 5);  // Harbelle wrote 2 and 4
    EXPECT_TRUE(rig.box.fresh(id(1)));
    {
        ui::RequestsPage list(rig.actions, rig.session, "list");
        rig.show(list, 1280, 800);
        press(list.rowControls()[0].get());
        EXPECT_EQ(rig.actions.support->freshThreadId, id(1));
        EXPECT_EQ(rig.seen.shown.back(), std::make_pair(ui::Page::requests, id(1)));
    }
    ui::RequestsPage page(rig.actions, rig.session, id(1));
    rig.show(page, 1280, 800);
    page.setVisible(true);
    look_tests::pump(10);
    // The mark goes to 4, the last reply, and not to 5, the newest message.
    EXPECT_EQ(rig.box.marks.numberOf(id(1)), 4);
    EXPECT_FALSE(rig.box.fresh(id(1)));
    // Still shown as new until the user goes back through the list.
    EXPECT_TRUE(rig.actions.support->freshThreadId == id(1));
    // At 1280 this button is hidden, but triggerClick does not need it on screen. This click is
    // what clears freshThreadId; raising the mark leaves the id in place.
    press(page.requestsControl());
    EXPECT_TRUE(rig.actions.support->freshThreadId.isEmpty());
}

// A row's label falls back step by step. A title is used as it is; without one a licence request
// takes the name of its kind, even with a product set; a technical one takes the product's name
// from the catalogue, then the bare id, then the words for all plug-ins when there is no id.
TEST(RequestsPage, ARequestAboutOnePluginIsNamedAfterIt) {
    SupportRig rig;
    auto* record = new juce::DynamicObject();
    record->setProperty("productId", "aurelia-verb");
    record->setProperty("name", "Aurelia Verb");
    rig.session.products.push_back({"Aurelia Verb", "aurelia-verb", juce::var(record), true});
    const struct {
        int kind;
        const char* productId;
        const char* title;
        juce::String label;
    } cases[] = {
        {inbox::technical, "aurelia-verb", "", "Aurelia Verb"},
        {inbox::technical, "brisk-comp", "", "brisk-comp"},  // not in this catalogue: its id
        {inbox::technical, "", "", ui::text(Text::helpWhichAll)},
        {inbox::technical, "aurelia-verb", "Crackles at 96 kHz", "Crackles at 96 kHz"},
        {inbox::licence, "aurelia-verb", "", ui::text(Text::requestsKindLicence)},
    };
    for (const auto& c : cases) {
        // The rig is shared by the cases, so the former summary is removed first; otherwise the
        // list would have more than the one row whose name is read.
        rig.box.summaries.clear();
        auto& summary = rig.thread(id(1), c.title);
        summary.kind = c.kind;
        summary.productId = c.productId;
        ui::RequestsPage page(rig.actions, rig.session, "list");
        rig.show(page, 1280, 800);
        ASSERT_EQ(page.rowControls().size(), 1u);
        EXPECT_EQ(page.rowControls()[0]->getName(), c.label) << c.productId << " " << c.title;
    }
}

// The failed reply is set up by hand and then leaves that state in two ways: sent again from the
// same outgoing entry, or taken out of it and put back as the draft.
TEST(RequestsPage, AFailedReplyIsTriedAgainOutsideTheWaitOrTakenBackToEdit) {
    SupportRig rig;
    rig.thread(id(1), "One");
    rig.loaded(id(1), 2);
    auto& reply = rig.box.outgoing[id(1)];
    reply.active = false;
    reply.failure = 3;
    reply.minutes = 2;
    reply.text = "My answer";
    rig.box.sendRetryAt = rig.box.clock + 90000;  // the store said to wait 90 s
    {
        ui::RequestsPage page(rig.actions, rig.session, id(1));
        rig.show(page, 1280, 800);
        auto* view = page.messageView();
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->retryButton, nullptr);
        ASSERT_NE(view->editLink, nullptr);
        EXPECT_EQ(page.attachControl(), nullptr);  // nothing attaches while a reply is out
        EXPECT_TRUE(help_testing::spokenTexts(*view).contains(ui::textWith(Text::helpSendRate, {{"n", "2"}})));
        press(view->retryButton);
        EXPECT_TRUE(rig.box.calls.isEmpty());  // within the wait: nothing
        rig.box.sendRetryAt = rig.box.clock - 1;
        press(view->retryButton);
        EXPECT_EQ(rig.box.calls, juce::StringArray{"reply " + id(1)});
        EXPECT_TRUE(rig.box.outgoing[id(1)].active);
        EXPECT_EQ(rig.box.outgoing[id(1)].failure, 0);
    }
    rig.box.outgoing[id(1)].active = false;
    rig.box.outgoing[id(1)].failure = 1;
    // draftThreadId is set as if the shared editor already held this thread's draft. Editing
    // clears it, and the page built afterwards fills the editor from the draft.
    rig.actions.support->draftThreadId = id(1);
    {
        ui::RequestsPage page(rig.actions, rig.session, id(1));
        rig.show(page, 1280, 800);
        press(page.messageView()->editLink);
        EXPECT_EQ(rig.box.outgoing.count(id(1)), 0u);
        EXPECT_EQ(rig.box.draft(id(1)), "My answer");
        EXPECT_TRUE(rig.actions.support->draftThreadId.isEmpty());
    }
    ui::RequestsPage again(rig.actions, rig.session, id(1));
    rig.show(again, 1280, 800);
    EXPECT_EQ(rig.actions.support->replyEditor.getText(), "My answer");
}

TEST(RequestsPage, SendingAReply) {
    SupportRig rig;
    rig.thread(id(1), "One");
    rig.loaded(id(1), 2);
    ui::RequestsPage page(rig.actions, rig.session, id(1));
    rig.show(page, 1280, 800);
    auto& editor = rig.actions.support->replyEditor;
    editor.setText("   ", juce::dontSendNotification);
    press(page.sendControl());
    EXPECT_TRUE(rig.box.calls.isEmpty());

    // Ctrl+Return sends; plain Return is the editor's own.
    editor.setText("Thanks, it works again.", juce::dontSendNotification);
    EXPECT_FALSE(rig.actions.support->replyKeys.keyPressed(juce::KeyPress(juce::KeyPress::returnKey), &editor));
    EXPECT_TRUE(rig.actions.support->replyKeys.keyPressed(
        juce::KeyPress(juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0), &editor));
    // The key only asks for the send, which runs when the loop does, so the calls are read after
    // pumping.
    look_tests::pump(10);
    EXPECT_EQ(rig.box.calls, juce::StringArray{"reply " + id(1)});
    EXPECT_TRUE(editor.isEmpty());
    EXPECT_GE(rig.refreshes, 1);  // the page is built again

    // Too many sends: the wait's minutes under the box.
    rig.box.outgoing.clear();
    // The earlier reply has been cleared from outgoing, so it is the wait that turns this one
    // down. 90000 ms is a minute and a half, which the page tells as 2 minutes.
    rig.box.sendRetryAt = rig.box.clock + 90000;
    editor.setText("Another answer", juce::dontSendNotification);
    rig.actions.support->replyKeys.keyPressed(juce::KeyPress(juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0),
                                              &editor);
    look_tests::pump(10);
    EXPECT_EQ(rig.actions.support->replyRefusal, inbox::waitInForce);
    ui::RequestsPage refused(rig.actions, rig.session, id(1));
    rig.show(refused, 1280, 800);
    EXPECT_TRUE(help_testing::spokenTexts(refused).contains(ui::textWith(Text::helpSendRate, {{"n", "2"}})));
}

// The thread's page built again (a new reply, a picture) before the old one
// goes: the reply box keeps typing into the draft and Ctrl+Return still sends.
TEST(RequestsPage, ThePageBuiltInItsPlaceKeepsTheReplyDraftAndTheKeys) {
    SupportRig rig;
    rig.thread(id(1), "One");
    rig.loaded(id(1), 2);
    auto first = std::make_unique<ui::RequestsPage>(rig.actions, rig.session, id(1));
    rig.show(*first, 1280, 800);
    // The second page ties itself to the shared editor and keys while the first still lives. The
    // first one's destructor runs after that, so it must let go of its own ties only and leave the
    // second's in place.
    ui::RequestsPage second(rig.actions, rig.session, id(1));
    first.reset();
    rig.show(second, 1280, 800);
    auto& editor = rig.actions.support->replyEditor;
    // sendNotification matters here: the draft follows the editor's change message, which setText
    // would not send otherwise. The message is posted, so the loop runs before the draft is read.
    editor.setText("Thanks, it works again.", juce::sendNotification);
    look_tests::pump(10);
    EXPECT_EQ(rig.box.draft(id(1)), "Thanks, it works again.");
    EXPECT_TRUE(rig.actions.support->replyKeys.keyPressed(
        juce::KeyPress(juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0), &editor));
    look_tests::pump(10);
    EXPECT_EQ(rig.box.calls, juce::StringArray{"reply " + id(1)});
}

// Ctrl+Return just after an inbox event asked for the page to be built
// again: the page goes before the send runs, the reply is sent all the same.
// A gate closed at that moment says so under the box, which keeps the text.
TEST(RequestsPage, AReplySentAsItsPageIsBuiltAgainGoesOrIsSaidRefused) {
    SupportRig rig;
    rig.thread(id(1), "One");
    rig.loaded(id(1), 2);
    auto& editor = rig.actions.support->replyEditor;
    // The page is destroyed between the key press and the pumping, so the send that the key asked
    // for runs with no page left. It has to work from what outlives the page, and must not hold on
    // to the page itself.
    const auto sendThenRebuild = [&](const juce::String& typed) {
        auto page = std::make_unique<ui::RequestsPage>(rig.actions, rig.session, id(1));
        rig.show(*page, 1280, 800);
        editor.setText(typed, juce::sendNotification);
        EXPECT_TRUE(rig.actions.support->replyKeys.keyPressed(
            juce::KeyPress(juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0), &editor));
        page.reset();
        look_tests::pump(10);
    };
    sendThenRebuild("Thanks, it works again.");
    EXPECT_EQ(rig.box.calls, juce::StringArray{"reply " + id(1)});
    EXPECT_TRUE(editor.isEmpty());

    // Calls add up over the rig's life and the first reply would still stand in outgoing; both are
    // emptied so that the next checks see the second attempt alone.
    rig.box.outgoing.clear();
    rig.box.calls.clear();
    rig.box.readClosedAt = rig.box.clock;  // the store said reading is closed
    sendThenRebuild("Another answer");
    EXPECT_TRUE(rig.box.calls.isEmpty());
    EXPECT_EQ(editor.getText(), "Another answer");
    ui::RequestsPage refused(rig.actions, rig.session, id(1));
    rig.show(refused, 1280, 800);
    EXPECT_TRUE(help_testing::spokenTexts(refused).contains(ui::text(Text::requestsNotSent)));
}

// Three is the limit for one reply: with three pictures the attach button is not made at all, and
// with one removed a page built again has it.
TEST(RequestsPage, PicturesUpToTheLimitAndTheSizesOfFiles) {
    SupportRig rig;
    rig.thread(id(1), "One");
    rig.loaded(id(1), 2);
    for (int i = 0; i < 3; ++i) rig.box.addPicture(id(1), "C:\\Users\\ana\\Desktop\\shot.png");
    ui::RequestsPage full(rig.actions, rig.session, id(1));
    rig.show(full, 1280, 800);
    EXPECT_EQ(full.chips().size(), 3u);
    EXPECT_EQ(full.attachControl(), nullptr);
    rig.box.removePicture(id(1), rig.box.pictures(id(1))[0].number);
    ui::RequestsPage room(rig.actions, rig.session, id(1));
    rig.show(room, 1280, 800);
    EXPECT_NE(room.attachControl(), nullptr);

    // The language is a global that sizeText reads, and it decides the unit and the decimal sign.
    // Sizes go by 1024: 1500000 bytes is 1.43 MB, shown as 1.4, and 2048 is 2 KB. A size of 0
    // still shows as 1.
    appearance::currentLanguage = appearance::Language::french;
    EXPECT_EQ(ui::support::sizeText(0), "1 Ko");
    EXPECT_EQ(ui::support::sizeText(1500000), "1,4 Mo");
    appearance::currentLanguage = appearance::Language::english;
    EXPECT_EQ(ui::support::sizeText(1500000), "1.4 MB");
    EXPECT_EQ(ui::support::sizeText(2048), "2 KB");
    appearance::currentLanguage = appearance::Language::french;
}

// The list goes through its states in one rig: 1 is being read, 2 read, 3 failed. The button to
// write a request stays hidden while the list is being read and after a stale read, and appears
// once the list is known to be empty.
TEST(RequestsPage, AnEmptyOrFailedListAndAThreadThatIsGone) {
    SupportRig rig;
    rig.box.listState = 1;
    {
        ui::RequestsPage page(rig.actions, rig.session, {});
        rig.show(page, 1280, 800);
        EXPECT_TRUE(help_testing::spokenTexts(page).contains(ui::text(Text::commonChecking)));
        EXPECT_FALSE(page.writeControl()->isVisible());
    }
    rig.box.listState = 3;
    rig.box.listFailure = 1;
    {
        ui::RequestsPage page(rig.actions, rig.session, {});
        rig.show(page, 1280, 800);
        ASSERT_NE(page.listRetryControl(), nullptr);
        EXPECT_TRUE(page.listRetryControl()->isVisible());
        EXPECT_TRUE(help_testing::spokenTexts(page).contains(ui::text(Text::requestsOffline)));
        press(page.listRetryControl());
        EXPECT_TRUE(rig.box.calls.contains("list"));
    }
    // A list read empty, then a read that failed: the failure, not "No
    // requests", and the retry reads again; once read again, "No requests".
    rig.box.calls.clear();
    rig.box.listing = false;  // the read the retry above began has failed
    // listFailure still holds the 1 set above, so the box has an empty list that was read with a
    // later failure beside it. listStale marks that the list can no longer be taken at its word.
    rig.box.listState = 2;
    rig.box.listStale = true;
    {
        ui::RequestsPage page(rig.actions, rig.session, {});
        rig.show(page, 1280, 800);
        ASSERT_NE(page.listRetryControl(), nullptr);
        EXPECT_TRUE(page.listRetryControl()->isVisible());
        EXPECT_FALSE(page.writeControl()->isVisible());
        const auto spoken = help_testing::spokenTexts(page);
        EXPECT_TRUE(spoken.contains(ui::text(Text::requestsOfflineTitle)));
        EXPECT_FALSE(spoken.contains(ui::text(Text::requestsEmptyTitle)));
        press(page.listRetryControl());
        EXPECT_TRUE(rig.box.calls.contains("list"));
    }
    rig.box.listStale = false;
    rig.box.listFailure = 0;
    {
        ui::RequestsPage page(rig.actions, rig.session, {});
        rig.show(page, 1280, 800);
        EXPECT_EQ(page.listRetryControl(), nullptr);
        EXPECT_TRUE(page.writeControl()->isVisible());
        EXPECT_TRUE(help_testing::spokenTexts(page).contains(ui::text(Text::requestsEmptyTitle)));
    }
    rig.thread(id(1), "One");
    rig.box.loads[id(1)].state = 3;
    // Failure 7 is a thread that is gone, where reading again would bring nothing; the page offers
    // no retry, unlike failures 1 and 2 in the next test.
    rig.box.loads[id(1)].failure = 7;
    ui::RequestsPage gone(rig.actions, rig.session, id(1));
    rig.show(gone, 1280, 800);
    EXPECT_EQ(gone.threadRetryControl(), nullptr);
    EXPECT_TRUE(help_testing::spokenTexts(gone).contains(ui::text(Text::requestsGone)));
}

// A list or a thread that failed says why: the Internet only when the
// exchange did not get through, not when its answer could not be read.
TEST(RequestsPage, AFailedReadSaysWhetherTheInternetOrTheAnswerFailed) {
    const struct {
        int kind;
        Text list, thread;
    } rows[] = {
        {1, Text::requestsOffline, Text::requestsOffline},
        {2, Text::requestsUnreadable, Text::requestsThreadUnreadable},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        SupportRig rig;
        rig.box.listState = 3;
        rig.box.listFailure = row.kind;
        {
            ui::RequestsPage page(rig.actions, rig.session, {});
            rig.show(page, 1280, 800);
            const auto spoken = help_testing::spokenTexts(page);
            EXPECT_TRUE(spoken.contains(ui::text(row.list))) << spoken.joinIntoString(" | ");
        }
        // The list is put in order before the thread's turn, so the words found below come from
        // the thread's own failure. For kind 1 the two texts are the same, and a list still failed
        // could make the check pass by itself.
        rig.box.listState = 2;
        rig.box.listFailure = 0;
        rig.thread(id(1), "One");
        rig.box.loads[id(1)] = {};
        rig.box.loads[id(1)].state = 3;
        rig.box.loads[id(1)].failure = row.kind;
        ui::RequestsPage page(rig.actions, rig.session, id(1));
        rig.show(page, 1280, 800);
        const auto spoken = help_testing::spokenTexts(page);
        EXPECT_TRUE(spoken.contains(ui::text(row.thread))) << spoken.joinIntoString(" | ");
        EXPECT_NE(page.threadRetryControl(), nullptr);
    }
}

}  // namespace
}  // namespace pages_testing
