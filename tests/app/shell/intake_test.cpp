// Session intake: a reading of the same catalogue merged in place with its
// picture paths kept for 480 s, a changed one applied in full, another
// account starting over, and the facts the bell reads beside the catalogue.
#include "tests/app/shell/shell_rig.h"

#include "app/core/service_hooks.h"
#include "app/core/settings_hooks.h"
#include "app/look/text_lookup.h"
#include "support/as_account.h"
#include "support/temp_machine.h"

namespace shell_testing {
namespace {

// Gives every product a cover path of its own and a creator whose cover path is the same for all:
// a cover ending in old gives old-a for product a, and old-creator for each creator, while the
// creator ids differ (cr-a, cr-b). An empty cover empties both paths. The records are changed in
// place, through the object the var refers to.
void setPictures(ui::Session& session, const juce::String& cover) {
    for (auto& product : session.products) {
        auto* record = product.product.getDynamicObject();
        record->setProperty("coverPath", cover.isEmpty() ? juce::String() : cover + "-" + product.key());
        auto* creator = new juce::DynamicObject();
        creator->setProperty("creatorId", "cr-" + product.key());
        creator->setProperty("coverPath", cover.isEmpty() ? juce::String() : cover + "-creator");
        record->setProperty("creator", juce::var(creator));
    }
}

// The reading's copy, as a new reading would hand over the same catalogue.
ui::Session readAgain(const juce::String& cover, std::int64_t readAt) {
    auto session = threeProducts(readAt);
    setPictures(session, cover);
    return session;
}

TEST(ShellIntake, PicturePathsOfAnUnchangedCatalogueServeFor480Seconds) {
    const struct {
        std::int64_t after;
        bool kept;
    } cases[] = {{479999, true}, {480000, false}, {-1, false}};
    for (const auto& c : cases) {
        ShellRig rig;
        const std::int64_t first = *rig.clock;
        rig.shell->applySession(readAgain("/api/nexory/catalog-media/old", first));
        // The rig sees the loader through a weak pointer, so it has to be locked, and the test
        // stops here if the shell holds none.
        const auto loader = rig.picturesSeen->loader.lock();
        ASSERT_NE(loader, nullptr);
        ASSERT_EQ(loader->keyFor("/api/nexory/catalog-media/old-a"), "a/cover");

        // False means the reading was merged. That holds in all three cases: the age of the paths
        // decides which ones are kept, not whether the catalogue counts as changed.
        EXPECT_FALSE(rig.shell->takeSession(readAgain("/api/nexory/catalog-media/new", first + c.after))) << c.after;
        const auto& product = rig.shell->currentSession().products[0];
        const juce::String cover = product.field("coverPath");
        const juce::String creatorCover = product.product["creator"]["coverPath"].toString();
        EXPECT_EQ(cover, c.kept ? "/api/nexory/catalog-media/old-a" : "/api/nexory/catalog-media/new-a") << c.after;
        EXPECT_EQ(creatorCover, c.kept ? "/api/nexory/catalog-media/old-creator" : "/api/nexory/catalog-media/new-creator")
            << c.after;
        // The time of reading moves on even when the old paths stay, so keeping pictures does not
        // make the catalogue look older than it is.
        EXPECT_EQ(rig.shell->currentSession().readAt, first + c.after) << c.after;
        // New paths are named again, under the product's and the creator's keys.
        EXPECT_EQ(loader->keyFor("/api/nexory/catalog-media/new-a") == "a/cover", !c.kept) << c.after;
        // Only the end of the key is compared, because the three creators share this path under
        // different ids and the key can carry just one of them.
        EXPECT_EQ(loader->keyFor("/api/nexory/catalog-media/new-creator").endsWith("/creator-cover"), !c.kept) << c.after;
    }
}

TEST(ShellIntake, AnEmptyPathTakesTheNewOneWithinTheTime) {
    ShellRig rig;
    rig.shell->applySession(readAgain({}, *rig.clock));
    // One second later is well within the time, yet there is nothing worth keeping in an empty
    // path, so the new one goes in.
    rig.shell->takeSession(readAgain("/api/nexory/catalog-media/new", *rig.clock + 1000));
    EXPECT_EQ(rig.shell->currentSession().products[0].field("coverPath"), "/api/nexory/catalog-media/new-a");
}

TEST(ShellIntake, AMergeEndsTheWaitForAReadingAndTellsTheNotices) {
    ShellRig rig;
    rig.take(threeProducts(0));
    int told = 0;
    rig.shell->noticesChanged = [&told](const std::vector<ui::Notice>&) { ++told; };
    rig.advance(300000);  // the catalogue is too old: the install waits
    rig.shell->actions.install("a");
    ASSERT_TRUE(rig.started().isEmpty());
    const auto built = rig.pages->built.size();
    // Set back to zero because the waiting install may have told the notices already; the count
    // below is then the merge's own.
    told = 0;
    // The same catalogue with a current time: it is merged, and its freshness is what lets the
    // install of a start after the pump.
    EXPECT_FALSE(rig.shell->takeSession(threeProducts(*rig.clock)));
    EXPECT_EQ(rig.pages->built.size(), built);  // a merge rebuilds no page
    EXPECT_EQ(told, 1);
    pump(10);
    EXPECT_EQ(rig.started(), juce::StringArray{"a"});
}

TEST(ShellIntake, AChangedCatalogueIsAppliedInFull) {
    ShellRig rig;
    auto session = threeProducts(*rig.clock);
    rig.shell->applySession(session);
    session.draftShown = true;  // one flag of the signature
    EXPECT_TRUE(rig.shell->takeSession(session));
    EXPECT_TRUE(rig.shell->currentSession().draftShown);

    auto fewer = threeProducts(*rig.clock);
    // One product fewer, and no flag touched compared with a plain reading: the list of products
    // counts towards a change as well.
    fewer.products.pop_back();
    EXPECT_TRUE(rig.shell->takeSession(fewer));
    EXPECT_EQ(rig.shell->currentSession().products.size(), 2u);
}

TEST(ShellIntake, AnotherAccountStartsOverAtHome) {
    ShellRig rig;
    auto session = threeProducts(0);
    session.mayPreviewPreparations = true;
    rig.take(session);
    rig.shell->show(ui::Page::library, {});
    rig.shell->searchField().setText("pulse", juce::dontSendNotification);
    auto* toggle = dynamic_cast<ui::Clickable*>(rig.shell->findChildWithID("nexory-public-account"));
    toggle->triggerClick();
    pump(20);
    ASSERT_NE(rig.shell->openPublicView(), nullptr);
    rig.helpState().message.setText("a message of the first account", juce::dontSendNotification);
    rig.helpState().agentKnown = true;
    const auto tokenBefore = rig.helpState().token;
    const int cancels = rig.installer->cancels;

    auto other = threeProducts(0);
    other.account = "bo@example.test";
    // The second account may preview too, so the public view closes because the account changed
    // and not because a right was lost.
    other.mayPreviewPreparations = true;
    rig.take(other);
    EXPECT_EQ(rig.shell->openPublicView(), nullptr);
    EXPECT_TRUE(rig.shell->isVisible());
    EXPECT_EQ(rig.shell->currentPage(), ui::Page::home);
    EXPECT_TRUE(rig.shell->searchField().getText().isEmpty());
    EXPECT_TRUE(rig.shell->currentSession().search.isEmpty());
    // The help flow of the first account is gone, its support token with it.
    EXPECT_TRUE(rig.helpState().message.isEmpty());
    EXPECT_FALSE(rig.helpState().agentKnown);
    EXPECT_NE(rig.helpState().token, tokenBefore);
    // Exactly one cancel for the change of account.
    EXPECT_EQ(rig.installer->cancels, cancels + 1);

    // Signed out: the queue and what waits for a reading go.
    rig.installer->refuse = true;
    rig.shell->actions.installAll({"a", "b"});
    // The function handed over fails the test if it ever runs, so the pump after signing out
    // proves that it was dropped and not merely delayed.
    rig.shell->afterFreshRead(true, [] { FAIL() << "ran after signing out"; }, false);
    rig.take(ui::Session{});
    pump(10);
    EXPECT_TRUE(rig.queue().products.isEmpty());
    EXPECT_FALSE(rig.shell->working());
}

TEST(ShellIntake, ProductsHeldByADawStayOnlyForTheSameAccount) {
    ShellRig rig;
    auto session = threeProducts(0);
    rig.take(session);
    {
        // An update that a running DAW may still hold in its old version.
        std::lock_guard<std::mutex> lock(rig.installer->mutex);
        rig.installer->progress.subject = "a";
        rig.installer->progress.operation = "op-a";
        rig.installer->progress.succeeded = true;
        rig.installer->progress.reopenDaw = true;
    }
    rig.shell->timerCallback();
    ASSERT_EQ(rig.shell->currentSession().heldByDaw, juce::StringArray{"a"});
    // The changed flag makes this more than a merge: the session is applied in full, and the held
    // product has to be carried over into it.
    session.draftShown = true;
    rig.take(session);
    EXPECT_EQ(rig.shell->currentSession().heldByDaw, juce::StringArray{"a"});
    // The same catalogue under another account: a product held for the first one must not show as
    // held for the second.
    session.account = "bo@example.test";
    rig.take(session);
    EXPECT_TRUE(rig.shell->currentSession().heldByDaw.isEmpty());
}

TEST(ShellIntake, TheBellsFactsBesideTheCatalogue) {
    ShellRig rig;
    // The clock runs in milliseconds, while the moved record keeps seconds.
    const std::int64_t seconds = *rig.clock / 1000;
    // The notice lasts 2592000 s, which is 30 days of 86400: one second less is shown, the full
    // count is not. The third case is 10 s old but dismissed, and the fourth records no move at
    // all.
    const struct {
        MovedNotice moved;
        bool shown;
    } cases[] = {{{seconds - 2591999, true, false}, true},
                 {{seconds - 2592000, true, false}, false},
                 {{seconds - 10, true, true}, false},
                 {{0, false, false}, false}};
    updateNoticeTexts() = ui::text(ui::Text::nexoryUpdateWaiting);
    for (const auto& c : cases) {
        rig.shell->movedNoticeSetting(c.moved);
        rig.take(threeProducts(0));
        EXPECT_EQ(rig.shell->currentSession().movedNoticeRecent, c.shown) << c.moved.movedAt;
        EXPECT_EQ(rig.shell->currentSession().updateNotice, ui::text(ui::Text::nexoryUpdateWaiting));
        EXPECT_TRUE(rig.shell->currentSession().updateNoticeDownload.isEmpty());
    }
    // The texts are shared beyond this rig, so they are emptied again for whatever runs next.
    updateNoticeTexts() = {};

    // The bell's dismiss keeps the record dismissed for the next reading.
    rig.shell->movedNoticeSetting({seconds - 10, true, false});
    rig.take(threeProducts(0));
    ASSERT_TRUE(rig.shell->currentSession().movedNoticeRecent);
    rig.shell->actions.dismissMoved();
    EXPECT_TRUE(rig.shell->movedNotice().dismissed);
    rig.take(threeProducts(0));
    EXPECT_FALSE(rig.shell->currentSession().movedNoticeRecent);

    auto& setting = notificationsSetting();
    bool on = true;
    // These functions refer to the local variable on, so the setting has to be emptied before the
    // test returns; otherwise it would keep references to a variable that is gone.
    setting.get = [&on] { return on; };
    setting.set = [&on](bool value) { on = value; };
    const int permission = notificationPermission().load();
    notificationPermission() = 0;
    rig.take(threeProducts(0));
    EXPECT_TRUE(rig.shell->currentSession().notificationsOn);
    on = false;
    rig.take(threeProducts(0));
    EXPECT_FALSE(rig.shell->currentSession().notificationsOn);
    // The permission is shared too, and gets back the value read before the test changed it.
    notificationPermission() = permission;
    setting = {};
}

TEST(ShellIntake, TheMovedNoticeRecordLivesInItsFile) {
    testing_support::TempMachine machine;
    testing_support::ScopedAccount ana("ana");
    ShellRig rig(false);
    rig.settingsFolder = "C:\\Users\\ana\\AppData\\Roaming\\Harbelle Nexory";
    rig.make();
    Gestures gestures;
    rig.shell->movedNoticeSetting({1700000000, true, false});
    const auto file = machine.host(rig.settingsFolder + "\\plugins-moved.txt");
    // The line holds the time, then the two flags as 1 or 0, the last being dismissed. A save that
    // works records no gesture, as checked below.
    EXPECT_EQ(testing_support::readHostFile(file), "1700000000 1 0\n");
    EXPECT_EQ(rig.shell->movedNotice().movedAt, 1700000000);
    EXPECT_TRUE(gestures.written.empty());

    // Written by another hand meanwhile: the file is what counts.
    testing_support::writeHostFile(file, "1700000100 0 1\n");
    EXPECT_TRUE(rig.shell->movedNotice().dismissed);

    // A file that cannot be replaced: said, and the record read back from the file.
    std::filesystem::remove(file);
    // A folder now stands where the file should be, so the record cannot be written. The file is
    // removed first, because a folder cannot be made over it.
    std::filesystem::create_directories(file);
    rig.shell->movedNoticeSetting({1700000200, false, false});
    ASSERT_FALSE(gestures.written.empty());
    EXPECT_EQ(gestures.written.back().result, "not-saved");
    EXPECT_EQ(gestures.written.back().detail, rig.settingsFolder + "\\plugins-moved.txt");
}

TEST(ShellIntake, AReadingThatEndsWithAMessage) {
    ShellRig rig;
    rig.take(threeProducts(0));
    // The holder two levels above the screen: its top edge tells whether a notice strip has pushed
    // the page down. It stays at 44 in both cases.
    auto* view = rig.shell->currentScreen()->getParentComponent()->getParentComponent();
    rig.shell->readFinished({});
    // The problem is noted even without a message; the text decides only whether the strip is
    // shown.
    EXPECT_TRUE(rig.shell->currentSession().readProblem);
    EXPECT_EQ(view->getY(), 44);  // no text: no strip
    EXPECT_FALSE(rig.shell->findChildWithID("nexory-read-notice")->isVisible());
    rig.shell->readFinished(ui::text(ui::Text::loginRechecking));
    EXPECT_EQ(view->getY(), 44);  // the strip lies over the page's margin
    ASSERT_NE(rig.shell->findChildWithID("nexory-read-notice"), nullptr);
    EXPECT_TRUE(rig.shell->findChildWithID("nexory-read-notice")->isVisible());
    EXPECT_EQ(rig.shell->currentSession().readMessage, ui::text(ui::Text::loginRechecking));
}

}  // namespace
}  // namespace shell_testing
