// The notices a session gives rise to, in the bell's order, what each
// notice's action does, the application update's texts, and the bell's
// rows and the shell's listener.
#include "tests/app/shell/shell_rig.h"

#include "app/look/text_lookup.h"
#include "app/pages/home/notices.h"
#include "app/actions/open_link.h"
#include "app/look/fonts.h"
#include "app/look/text_drawing.h"
#include "app/pages/cards/update_buttons.h"
#include "tests/app/support/support_test_support.h"

namespace shell_testing {
namespace {

// The version is what the tests vary: the build id is "b-2" whatever is passed in, so a copy
// counts as older through its version. The path is put together from product and format, so
// installed("a", "1.0") lies at C:\VST3\a.vst3, and two formats of one product would get different
// paths.
ui::InstalledCopy installed(const char* product, const char* version, const char* format = "vst3") {
    ui::InstalledCopy copy;
    copy.productId = product;
    copy.buildId = "b-2";
    copy.version = version;
    copy.format = format;
    copy.path = juce::String("C:\\VST3\\") + product + "." + format;
    copy.placed = true;
    return copy;
}

// Offers version 2.0 of the product in the given formats. The record's installation entry is
// replaced by a descriptor wrapped round the build, so the formats listed here are the ones an
// installed product is measured against. The raw DynamicObject is handed to a juce::var, which
// counts references and frees it.
juce::var withFormats(const juce::String& id, const juce::StringArray& formats) {
    auto record = productRecord(id);
    auto* build = new juce::DynamicObject();
    build->setProperty("productId", id);
    build->setProperty("version", "2.0");
    juce::Array<juce::var> list;
    for (const auto& f : formats)
        list.add(f);
    build->setProperty("formats", list);
    record.getDynamicObject()->setProperty("installation", store_testing::descriptorOf(juce::var(build)));
    return record;
}

// Every kind of notice at once.
ui::Session busySession() {
    auto session = threeProducts(0);
    // d is offered in two formats and e in three, while both are installed below as VST3 alone and
    // already at 2.0. Their notices therefore come from missing formats, one for d and two for e,
    // and not from an older version.
    session.products.push_back({"D", "d", withFormats("d", {"vst3", "clap"}), true});
    session.products.push_back({"E", "e", withFormats("e", {"vst3", "clap", "aax"}), true});
    session.products[0].product.getDynamicObject()->setProperty("coverPath", "/covers/a");
    session.installed.known = true;
    // a, b and c are behind at 1.0, yet a alone gets an ordinary update notice. b is held back by
    // its entry among the restored products below, c by its beta build.
    session.installed.copies = {installed("a", "1.0"), installed("b", "1.0"), installed("c", "1.0"),
                                installed("d", "2.0"), installed("e", "2.0")};
    session.updateNotice = ui::text(ui::Text::nexoryUpdateBusy);
    session.migrationPutOff = true;
    session.migration.state = 7;
    session.migration.restored.push_back({"former-b", "b", true});
    session.migration.restored.push_back({"former-x", "x", true});  // a product the session lacks
    session.movedNoticeRecent = true;
    session.replies.push_back({"t1", "Crackles in my DAW", "/covers/a"});
    session.notificationsOn = true;
    // c runs its beta build: no update notice for it.
    session.products[2].product.getDynamicObject()->setProperty("onBetaBuild", true);
    return session;
}

// Each entry is written as kind, colon, key. The notices about the application as a whole have an
// empty key, hence "5:" or "4:"; the others carry a thread, product or former product id. Joining
// them into one string checks order, count and keys at once, and the fixed indexes used below rely
// on that order.
TEST(CollectNotices, OrderAndKinds) {
    const auto list = ui::collectNotices(busySession());
    juce::StringArray seen;
    for (const auto& n : list)
        seen.add(juce::String(n.kind) + ":" + n.key);
    EXPECT_EQ(seen.joinIntoString(" "), "5: 8: 9: 7:t1 2:a 2:d 2:e 6:former-b 6:former-x 4:");

    // Index 4 is "2:a", the plain update: an older copy with no format missing, so incomplete
    // stays false and the action is a full install. The picture is the product's coverPath, and
    // both versions are kept apart as well as in the detail.
    const auto& update = list[4];
    EXPECT_EQ(update.title, "A");
    EXPECT_EQ(update.picture, "/covers/a");
    EXPECT_EQ(update.from, "1.0");
    EXPECT_EQ(update.to, "2.0");
    EXPECT_EQ(update.detail, ui::textWith(ui::Text::updatesFromTo, {{"from", "1.0"}, {"to", "2.0"}}));
    EXPECT_EQ(update.action, ui::text(ui::Text::installUpdate));
    EXPECT_FALSE(update.incomplete);

    const auto& one = list[5];  // d lacks its CLAP copy
    EXPECT_TRUE(one.incomplete);
    EXPECT_EQ(one.action, ui::text(ui::Text::installPartial));
    // The detail has its placeholders filled in, so it is compared with the raw text up to the
    // first brace. Were a text to begin with its placeholder, that prefix would be empty and match
    // anything; the comparison of the two details further down still tells one missing format from
    // several.
    EXPECT_TRUE(one.detail.startsWith(ui::text(ui::Text::productIncompleteOne).upToFirstOccurrenceOf("{", false, false)));
    const auto& many = list[6];  // e lacks two
    EXPECT_TRUE(many.detail.startsWith(ui::text(ui::Text::productIncompleteMany).upToFirstOccurrenceOf("{", false, false)));
    EXPECT_NE(one.detail, many.detail);

    EXPECT_EQ(list[3].title, ui::text(ui::Text::requestsReplied));
    EXPECT_EQ(list[3].detail, "Crackles in my DAW");
    EXPECT_EQ(list[7].detail, ui::textWith(ui::Text::migrationRetryDetail, {{"product", "b"}}));
    // former-x points at product x, which the session does not hold, so there is no cover to take.
    // The notice is listed all the same, with an empty picture.
    EXPECT_TRUE(list[8].picture.isEmpty());
    EXPECT_EQ(list[9].action, ui::text(ui::Text::bellAllowAction));
}

TEST(CollectNotices, RestoredAndSetAsideMigrations) {
    auto session = busySession();
    // The restored entry now gives "A", the product's name, where the session's id is "a". The
    // match has to work on either, or a product being restored would also be offered as an update.
    session.migration.restored[0].productId = "A";  // restored by name: no update notice for a
    session.migration.state = 4;
    session.migration.cause = 8;
    auto list = ui::collectNotices(session);
    bool updateOfA = false;
    for (const auto& n : list)
        updateOfA = updateOfA || (n.kind == ui::Notice::update && n.key == "a");
    EXPECT_FALSE(updateOfA);
    // Index 1 is the place of the migration's notice, right after the application update's. With
    // state 4 and cause 8 it asks for a reinstall in its title and moves the waiting text down to
    // the detail.
    EXPECT_EQ(list[1].title, ui::text(ui::Text::nexoryUpdateReinstallTitle));
    EXPECT_EQ(list[1].detail, ui::text(ui::Text::migrationWaitingTitle));

    // State 2 is the one whose answer depends on the items: with its single item still pending the
    // notice shows, with that item done it does not. States 3, 5 and 8 show it with nothing
    // pending, 6 and 0 do not. The migration is put off in each case, so the state and the item
    // decide.
    const struct {
        int state;
        bool pendingItem;
        bool shown;
    } cases[] = {{2, true, true}, {2, false, false}, {3, false, true}, {5, false, true}, {6, false, false},
                 {8, false, true}, {0, false, false}};
    for (const auto& c : cases) {
        ui::Session s;
        s.migrationPutOff = true;
        s.migration.state = c.state;
        s.migration.items.push_back({"former-a", "a", !c.pendingItem, false});
        const auto notices = ui::collectNotices(s);
        // A session with no notice gives an empty list, so emptiness is tested before the first
        // element is read. The session is new for each case and holds little else, which is why
        // the migration's notice is looked for at the front.
        EXPECT_EQ(!notices.empty() && notices[0].kind == ui::Notice::migrationWaiting, c.shown) << c.state;
    }
}

TEST(AppUpdateTexts, ByTheUpdateMessage) {
    using ui::Text;
    // The function receives the message as text in the current language, not as an enumerator, and
    // has to recognise it by comparing texts. The link matters for nexoryUpdateFailed: with one
    // the user is sent to reinstall, without one the update counts as pending and will be retried.
    // The note goes with the reinstall title and is empty with the pending one.
    const struct {
        Text message;
        bool link;
        Text title;
        Text detail;
        bool note;
    } cases[] = {
        {Text::nexoryUpdateServiceStopped, false, Text::nexoryUpdateReinstallTitle, Text::nexoryUpdateCauseBlocked, true},
        {Text::nexoryUpdateFeedSilence, false, Text::nexoryUpdateReinstallTitle, Text::nexoryUpdateCauseUnchecked, true},
        {Text::nexoryUpdateComponentBehind, false, Text::nexoryUpdateReinstallTitle, Text::nexoryUpdateComponentBehind, true},
        {Text::nexoryUpdateServiceTooOld, false, Text::nexoryUpdateReinstallTitle, Text::nexoryUpdateCauseTooOld, true},
        {Text::nexoryUpdateRefused, false, Text::nexoryUpdateReinstallTitle, Text::nexoryUpdateRefused, true},
        {Text::nexoryUpdateFailed, true, Text::nexoryUpdateReinstallTitle, Text::nexoryUpdateCauseFailing, true},
        {Text::nexoryUpdateFailed, false, Text::nexoryUpdatePendingTitle, Text::nexoryUpdateCauseRetry, false},
        {Text::nexoryUpdateWaiting, false, Text::nexoryUpdatePendingTitle, Text::nexoryUpdateCauseDaw, false},
        {Text::nexoryUpdateBusy, false, Text::nexoryUpdatePendingTitle, Text::nexoryUpdateCauseBusy, false},
    };
    for (const auto& c : cases) {
        const auto texts = ui::appUpdateTexts(ui::text(c.message), c.link);
        EXPECT_EQ(texts.title, ui::text(c.title)) << static_cast<int>(c.message);
        EXPECT_EQ(texts.detail, ui::text(c.detail)) << static_cast<int>(c.message);
        EXPECT_EQ(texts.note, c.note ? ui::text(Text::nexoryUpdateKept) : juce::String()) << static_cast<int>(c.message);
    }
    // A message that matches none of the known texts is passed through unchanged as the detail
    // under the pending title, so an explanation from elsewhere still reaches the user.
    const auto other = ui::appUpdateTexts("Serveur injoignable", false);
    EXPECT_EQ(other.title, ui::text(Text::nexoryUpdatePendingTitle));
    EXPECT_EQ(other.detail, "Serveur injoignable");
}

TEST(RunAction, EachKindDoesItsOwnThing) {
    look_tests::startGui();
    juce::StringArray calls;
    // Each handler writes its name and argument into one list, so a case checks the order of the
    // calls as well as which were made. The handlers hold the list by reference and must not
    // outlive this test.
    ui::Actions actions;
    actions.show = [&calls](ui::Page page, const juce::String& argument) {
        calls.add("show " + juce::String(static_cast<int>(page)) + " " + argument);
    };
    actions.install = [&calls](const juce::String& id) { calls.add("install " + id); };
    actions.notify = [&calls] { calls.add("notify"); };
    actions.checkForUpdates = [&calls] { calls.add("check"); };
    actions.retryMigration = [&calls](const juce::String& item) { calls.add("retry " + item); };
    actions.resumeMigration = [&calls] { calls.add("resume"); };
    actions.dismissMoved = [&calls] { calls.add("dismiss"); };
    ui::openLinkHook() = [&calls](const juce::String& url, const char* purpose) {
        calls.add("open " + url + " " + purpose);
    };
    // The from field serves two purposes. An update keeps its installed version there, but for
    // appUpdate and migrationWaiting it holds a link: when filled, the link is opened as
    // "installer", when empty, the check or the resume runs instead. grouped drops the page
    // switch, so an update run among several gives "install a" without "show 1 a" before it.
    const struct {
        int kind;
        const char* key;
        const char* from;
        bool grouped;
        const char* did;
    } cases[] = {
        {ui::Notice::update, "a", "", false, "show 1 a,install a"},
        {ui::Notice::update, "a", "", true, "install a"},
        {ui::Notice::dawOpen, "a", "", false, "show 1 a"},
        {ui::Notice::reply, "t1", "", false, "show 10 t1"},
        {ui::Notice::notifications, "", "", false, "notify"},
        {ui::Notice::appUpdate, "", "https://get.example.test", false, "open https://get.example.test installer"},
        {ui::Notice::appUpdate, "", "", false, "check"},
        {ui::Notice::restored, "former-b", "", false, "retry former-b"},
        {ui::Notice::migrationWaiting, "", "https://site.example.test", false, "open https://site.example.test installer"},
        {ui::Notice::migrationWaiting, "", "", false, "resume"},
        {ui::Notice::pluginsMoved, "", "", false, "dismiss"},
    };
    for (const auto& c : cases) {
        calls.clear();
        ui::Notice n;
        n.kind = c.kind;
        n.key = c.key;
        n.from = c.from;
        ui::runAction(n, actions, c.grouped);
        EXPECT_EQ(calls.joinIntoString(","), c.did) << c.kind;
    }
    // This pass has no expectation to compare: it succeeds by returning. An empty std::function
    // throws when called, so runAction has to get past a missing handler for each kind. from stays
    // empty here, which keeps the two link kinds away from the link hook.
    ui::Actions none;  // unset members do nothing
    for (const auto& c : cases) {
        ui::Notice n;
        n.kind = c.kind;
        ui::runAction(n, none, false);
    }
    // The hook is shared by the whole process and its lambda refers to this test's list, so it is
    // cleared before that list goes out of scope.
    ui::openLinkHook() = nullptr;
}

TEST(ShellNotices, TheBellAloneShowsProductsHeldByADaw) {
    ShellRig rig;
    // The rig's clock counts milliseconds and the setting takes seconds, hence the division; 60
    // seconds ago is recent enough for the moved notice to show. That notice is wanted so that the
    // listener has one thing to be told.
    rig.shell->movedNoticeSetting({*rig.clock / 1000 - 60, true, false});
    rig.take(threeProducts(0));
    std::vector<ui::Notice> told;
    rig.shell->noticesChanged = [&told](const std::vector<ui::Notice>& list) { told = list; };
    {
        // The installer's progress is shared with other threads, so it is written under its mutex.
        // The block ends the lock before the timer callback runs, since a std::mutex cannot be
        // taken twice by the same thread.
        std::lock_guard<std::mutex> lock(rig.installer->mutex);
        rig.installer->progress.subject = "a";
        rig.installer->progress.operation = "op-a";
        rig.installer->progress.succeeded = true;
        rig.installer->progress.reopenDaw = true;
    }
    // The timer is stopped and its callback called by hand, so exactly one tick sees the finished
    // install and no tick from the message loop adds to what is checked.
    rig.shell->stopTimer();
    rig.shell->timerCallback();
    const auto& shown = rig.shell->bellPanel().shown();
    // The bell holds two notices, the moved plug-ins and then the product waiting for its DAW to
    // be reopened. The listener gets the first alone, because dawOpen is left out of what it is
    // told.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].kind, ui::Notice::dawOpen);
    EXPECT_EQ(shown[1].action, ui::text(ui::Text::libraryView));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, ui::Notice::pluginsMoved);
}

TEST(ShellNotices, UnreadRepliesOfTheInboxBecomeNotices) {
    // The rig is made without its shell, so that the inbox and its threads are in place when
    // make() builds it. The last argument of addThread marks a thread as unread: threads 1 and 3
    // should give notices, thread 2 should not.
    ShellRig rig(false);
    rig.withInbox = true;
    const juce::String t1 = support_testing::threadId(1), t3 = support_testing::threadId(3);
    rig.inbox->addThread(t1, "Crackles", "a", true);
    rig.inbox->addThread(support_testing::threadId(2), "Licence", "", false);
    rig.inbox->addThread(t3, "Invoice", "", true);
    rig.make();
    auto session = threeProducts(0);
    // The reply's picture is found through the thread's product: thread 1 names a, whose cover is
    // set here. Thread 3 names no product.
    session.products[0].product.getDynamicObject()->setProperty("coverPath", "/covers/a");
    rig.take(session);
    rig.shell->show(ui::Page::help, "plugin");
    const auto built = rig.pages->built.size();
    rig.shell->inboxChanged(inbox::replyChanged);  // not about the threads
    EXPECT_TRUE(rig.shell->currentSession().replies.empty());
    rig.inbox->tell(inbox::listChanged);  // the shell listens to the inbox
    const auto& replies = rig.shell->currentSession().replies;
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].thread, t1);
    EXPECT_EQ(replies[0].title, "Crackles");
    EXPECT_EQ(replies[0].picture, "/covers/a");
    EXPECT_EQ(replies[1].thread, t3);
    EXPECT_EQ(rig.shell->bellPanel().shown()[0].kind, ui::Notice::reply);
    // A rebuild would happen later on the message loop, so the loop is run before counting.
    // Without it the count would stay the same even if a rebuild had been asked for.
    pump(10);
    EXPECT_EQ(rig.pages->built.size(), built);  // a help page with a topic stays

    rig.shell->show(ui::Page::home, {});
    rig.inbox->accepted = false;  // reading blocked: no reply to tell
    rig.shell->inboxChanged(inbox::gatesChanged);
    EXPECT_TRUE(rig.shell->currentSession().replies.empty());
    pump(10);
    // One page more for the switch to home and one for the rebuild, which comes because two
    // replies became none.
    EXPECT_EQ(rig.pages->built.size(), built + 2);  // home is rebuilt
}


TEST(ShellNotices, HomeIsRebuiltOnlyWhenTheInboxRepliesChange) {
    ShellRig rig(false);
    rig.withInbox = true;
    rig.inbox->addThread(support_testing::threadId(1), "Crackles", "", true);
    rig.make();
    rig.take(threeProducts(0));
    rig.shell->show(ui::Page::home, {});
    rig.inbox->tell(inbox::listChanged);
    pump(10);
    // The count starts here because the first list read brings the reply into the session and may
    // itself rebuild home. What follows is measured against a home that already shows that reply.
    const auto built = rig.pages->built.size();
    // The list read again, the same reply: home stays as it is.
    rig.inbox->tell(inbox::listChanged);
    rig.inbox->tell(inbox::gatesChanged);
    pump(10);
    EXPECT_EQ(rig.pages->built.size(), built);
    ASSERT_EQ(rig.shell->currentSession().replies.size(), 1u);
    // A reply more, then a title changed: rebuilt each time.
    rig.inbox->addThread(support_testing::threadId(2), "Licence", "", true);
    rig.inbox->tell(inbox::listChanged);
    pump(10);
    EXPECT_EQ(rig.pages->built.size(), built + 1);
    EXPECT_EQ(rig.shell->currentSession().replies.size(), 2u);
    // The number of replies stays at two and just a title differs, so comparing counts would miss
    // it. The replies have to be compared by their contents.
    rig.inbox->summaries.back().title = "Licence key";
    rig.inbox->tell(inbox::listChanged);
    pump(10);
    EXPECT_EQ(rig.pages->built.size(), built + 2);
    // The account page lists the inbox itself: rebuilt whatever the replies.
    rig.shell->show(ui::Page::account, {});
    const auto account = rig.pages->built.size();
    rig.inbox->tell(inbox::listChanged);
    pump(10);
    EXPECT_GT(rig.pages->built.size(), account);
}

TEST(BellRows, SeveralUpdatesGetSmallButtonsNamedByTheirProductAndOneForAll) {
    ShellRig rig;
    rig.inventory->installed = olderCopiesOf({"a", "b"});
    rig.take(threeProducts(0));
    auto& bell = rig.shell->bellPanel();
    // The panel sits inside its component with 40 at the left and 16 at the top: 560 wide less 40
    // on either side gives the 480 of cw. Of the 88 added to the height, 16 lie above the panel
    // and 72 below.
    bell.setBounds(0, 0, 560, bell.preferredHeight() + 88);
    ASSERT_EQ(bell.rowCount(), 2);
    ASSERT_NE(bell.updateAllControl(), nullptr) << "the update-all row";
    EXPECT_TRUE(bell.updateAllControl()->isVisible());
    const int x0 = 40, y0 = 16, cw = 480;
    for (int i = 0; i < 2; ++i) {
        const auto& notice = bell.shown()[static_cast<std::size_t>(i)];
        const auto& button = *bell.rows()[static_cast<std::size_t>(i)];
        EXPECT_EQ(button.getName(), notice.action + " " + notice.title) << "a screen reader hears which product";
        // Rows are 68 high and start 60 below the panel's top, with a 34 square button centred in
        // each. The first button lies at x = 40 + 480 - 34 - 22 = 464 and y = 16 + 60 + 17 = 93,
        // the second at y = 161.
        EXPECT_EQ(button.getBounds(), juce::Rectangle<int>(x0 + cw - 34 - 22, y0 + 60 + 68 * i + (68 - 34) / 2, 34, 34));
    }
    EXPECT_EQ(bell.updateAllControl()->getBounds(), juce::Rectangle<int>(x0 + 22, y0 + 60 + 2 * 68 + 16, cw - 44, 38));
    // The 124 is made of the 60 above the rows, a gap of 16, the 38 of the update-all button and
    // 10 beneath it. Two rows give 136 + 124 = 260.
    EXPECT_EQ(bell.preferredHeight(), 2 * 68 + 124);

    // The small button opens the product and starts its install.
    bell.rows()[0]->triggerClick();
    // triggerClick posts the click instead of running it, so the loop has to run before the page
    // is read.
    pump(20);
    EXPECT_EQ(rig.shell->currentPage(), ui::Page::product);
    EXPECT_EQ(rig.shell->currentArgument(), bell.shown()[0].key);
}

TEST(BellRows, OneUpdateGetsTheUpdateButtonThatFollowsItsInstall) {
    ShellRig rig;
    rig.inventory->installed = olderCopiesOf({"a"});
    rig.take(threeProducts(0));
    auto& bell = rig.shell->bellPanel();
    bell.setBounds(0, 0, 560, bell.preferredHeight() + 88);
    ASSERT_EQ(bell.rowCount(), 1);
    EXPECT_EQ(bell.updateAllControl(), nullptr);
    // With a single row the update-all button and its gap are gone, which are the 38 + 16 = 54
    // taken off: 68 + 124 - 54 = 138.
    EXPECT_EQ(bell.preferredHeight(), 68 + 124 - 54);
    const auto& notice = bell.shown()[0];
    auto& button = *bell.rows()[0];
    const juce::Font font = ui::proseFont(2, 9.285714f);
    // The button is sized for the widest label it may show, so it keeps its width while the text
    // changes from the action to a percentage or a count. 100 percent and 9 of 9 stand for the
    // widest values. For a widest text of 70.4 the width is ceil(100.4) + 16 = 117, and the button
    // starts at x = 381.
    const float widest =
        std::max({ui::textWidth(font, notice.action),
                  ui::textWidth(font, ui::textWith(ui::Text::installProgress, {{"percent", "100"}})),
                  ui::textWidth(font, ui::textWith(ui::Text::installUpdateProgress, {{"percent", "100"}})),
                  ui::textWidth(font, ui::textWith(ui::Text::updatesAllProgress, {{"done", "9"}, {"total", "9"}}))});
    const int m = static_cast<int>(std::ceil(widest + 30.0f)) + 16;
    EXPECT_EQ(button.getBounds(), juce::Rectangle<int>(40 + 480 - m - 22, 16 + 60 + (68 - 34) / 2, m, 34));
    // This button does not carry the product in its visible label, so its accessible title has to
    // name it for a screen reader.
    auto handler = button.createAccessibilityHandler();
    EXPECT_TRUE(handler->getTitle().contains(notice.title)) << handler->getTitle();

    // Once its update runs, the button says so.
    {
        std::lock_guard<std::mutex> lock(rig.installer->mutex);
        rig.installer->progress.subject = notice.key;
        rig.installer->progress.busy = true;
        rig.installer->progress.percent = 40;
    }
    // The label follows the installer's progress for this product: subject equals the notice's key
    // and busy is set, so the action's text gives way to 40 percent. The lock above has been
    // released by then.
    EXPECT_EQ(ui::updateText(rig.shell->actions, notice.key, notice.action),
              ui::textWith(ui::Text::installUpdateProgress, {{"percent", "40"}}));
}

}  // namespace
}  // namespace shell_testing
