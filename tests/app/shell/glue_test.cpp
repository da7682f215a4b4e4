// The shell's side of the help flow, the usage question and the migration
// screen's cross: what it rebuilds, announces, lists and records.
#include "tests/app/shell/shell_rig.h"

#include <thread>

#include "app/actions/open_link.h"
#include "app/look/announce.h"
#include "app/look/text_lookup.h"
#include "app/shell/help_notice.h"
#include "app/support/support_screens.h"

namespace shell_testing {
namespace {

// A help page as the support pages make it, showing the help state's phase.
class TestHelpPage : public ui::HelpScreen {
public:
    // The phase is taken by value, so a page goes on showing the phase it was built with and a new
    // one needs a new page. The status line is shared instead, so a test can change it under a
    // living page.
    TestHelpPage(ui::Actions& a, const ui::Session& s, juce::String topicShown, int phaseShown,
                 std::shared_ptr<juce::String> status)
        : HelpScreen(a, s), shownTopic(std::move(topicShown)), shownPhase(phaseShown), statusLine(std::move(status)) {
        first.setWantsKeyboardFocus(true);
        addAndMakeVisible(first);
    }
    juce::String topic() const override { return shownTopic; }
    int phase() const override { return shownPhase; }
    std::array<juce::Component*, 2> focusTargets() override { return {&first, nullptr}; }
    juce::String sendStatus() const override { return *statusLine; }
    juce::String resultTitle() const override { return juce::String::fromUTF8("Deux problèmes à régler"); }
    // Counts layouts, which lets a test tell a page laid out again in place from a page that was
    // replaced.
    int arrange(int) override {
        ++arranged;
        return 400;
    }
    juce::String shownTopic;
    int shownPhase;
    std::shared_ptr<juce::String> statusLine;
    int arranged = 0;
    juce::Component first;
};

struct HelpRig : ShellRig {
    // The base is told not to make the shell yet, because the page factory has to be in place
    // before make() runs.
    HelpRig() : ShellRig(false) {
        // A copy of the shared pointer goes into the factory, so the pages and the rig read one
        // string. The member already exists here: default member initialisers run before the
        // constructor's body.
        auto status = statusLine;
        pages->make = [this, status](const ui::PageRequest& request, ui::Actions& actions,
                                     const ui::Session& session) -> std::unique_ptr<ui::Screen> {
            // Only the help page gets a test double; for every other page the factory returns
            // null.
            if (request.page != ui::Page::help)
                return nullptr;
            return std::make_unique<TestHelpPage>(actions, session, request.argument, actions.help->phase, status);
        };
        make();
        // The listener is reached through a function, outside the rig, and captures this, which is
        // why the destructor has to clear it before the rig goes.
        ui::announcementListener() = [this](const juce::String& said) { announced.add(said); };
    }
    ~HelpRig() { ui::announcementListener() = nullptr; }
    juce::StringArray announced;
    std::shared_ptr<juce::String> statusLine = std::make_shared<juce::String>();
};

TEST(HelpAnnouncements, ByTopicAndPhase) {
    look_tests::startGui();
    ui::HelpState help;
    const auto sent = ui::text(ui::Text::helpSentTitle) + ". ";
    // A default HelpState has no request number, so the sent phase reads the title, a full stop
    // and the text without a number.
    EXPECT_EQ(ui::helpAnnouncement("plugin", 3, {}, help), sent + ui::text(ui::Text::helpSentNoNumber));
    EXPECT_EQ(ui::helpAnnouncement("plugin", 2, juce::String::fromUTF8("Deux problèmes"), help),
              juce::String::fromUTF8("Deux problèmes"));
    EXPECT_EQ(ui::helpAnnouncement("plugin", 1, {}, help), ui::text(ui::Text::helpRunningPc));
    EXPECT_TRUE(ui::helpAnnouncement("plugin", 0, {}, help).isEmpty());
    // The same phase 3 that speaks for the plugin topic stays silent for account: the topic is
    // weighed as well as the phase.
    EXPECT_TRUE(ui::helpAnnouncement("account", 3, {}, help).isEmpty());

    help.requestNumber = 4812;
    EXPECT_EQ(ui::helpSentText(help), ui::textWith(ui::Text::helpSentBody, {{"n", "4812"}}));
    EXPECT_TRUE(ui::helpSentText(help).contains("4812"));
}

TEST(ShellHelp, ANewPhaseRebuildsTheHelpPageAndSaysWhatItShows) {
    HelpRig rig;
    rig.take(threeProducts(0));
    rig.shell->show(ui::Page::help, "plugin");
    rig.helpState().phase = ui::HelpState::running;
    // The count is taken after show() and after the phase is set, so the one extra page below can
    // only come from helpChanged.
    const auto built = rig.pages->built.size();
    rig.shell->helpChanged(true);
    pump(10);
    EXPECT_EQ(rig.pages->built.size(), built + 1);
    EXPECT_EQ(rig.announced, juce::StringArray{ui::text(ui::Text::helpRunningPc)});

    // The result step is built again on every change; its headline is said
    // when it first shows, a send status line each time it changes.
    rig.announced.clear();
    rig.helpState().phase = ui::HelpState::result;
    rig.shell->helpChanged(true);
    pump(10);
    EXPECT_EQ(rig.announced, juce::StringArray{juce::String::fromUTF8("Deux problèmes à régler")});
    rig.announced.clear();
    const auto before = rig.pages->built.size();
    // The page is built once more while the phase stays at result. The headline was already said,
    // so the list of announcements must stay empty.
    rig.shell->helpChanged(false);
    pump(10);
    EXPECT_EQ(rig.pages->built.size(), before + 1);
    EXPECT_TRUE(rig.announced.isEmpty());
    *rig.statusLine = ui::text(ui::Text::helpSendRateOne);
    // The new status reaches the shell twice, through helpProgressed and then through a change
    // that rebuilds the page. The list below holds it once, so the second pass must recognise a
    // line already said.
    rig.shell->helpProgressed();
    pump(10);
    rig.shell->helpChanged(false);
    pump(10);
    EXPECT_EQ(rig.announced, juce::StringArray{ui::text(ui::Text::helpSendRateOne)});

    // Another topic: the page lays itself out again in place.
    rig.helpState().phase = ui::HelpState::before;
    rig.shell->show(ui::Page::help, "account");
    // This raw pointer lives only as long as the shell keeps the page. The unchanged build count
    // checked below is what makes reading page->arranged afterwards valid.
    auto* page = dynamic_cast<TestHelpPage*>(rig.shell->currentScreen());
    ASSERT_NE(page, nullptr);
    const int arranged = page->arranged;
    const auto count = rig.pages->built.size();
    rig.shell->helpChanged(false);
    rig.shell->helpProgressed();
    pump(10);
    EXPECT_EQ(rig.pages->built.size(), count);
    // Greater than, not an exact number: two calls were made and the test does not fix how many
    // layouts they add up to.
    EXPECT_GT(page->arranged, arranged);

    // Elsewhere the help flow changes no page.
    rig.shell->show(ui::Page::library, {});
    const auto elsewhere = rig.pages->built.size();
    rig.shell->helpChanged(true);
    pump(10);
    EXPECT_EQ(rig.pages->built.size(), elsewhere);
}

TEST(ShellHelp, TheNoticeStripOnTheAccountAndSupportPages) {
    HelpRig rig;
    rig.take(threeProducts(0));
    auto* strip = dynamic_cast<ui::HelpNotice*>(rig.shell->helpNoticeStrip());
    ASSERT_NE(strip, nullptr);
    // A page that did not open.
    rig.help->opens = false;
    // The failed open leaves its address in the help state. That one failure feeds the strip
    // through the rest of this test until the cross clears it.
    EXPECT_FALSE(rig.helpState().open("https://store.example.test/nexory", "nexory"));
    rig.help->opens = true;
    const struct {
        ui::Page page;
        bool shown;
    } cases[] = {{ui::Page::account, true}, {ui::Page::help, true}, {ui::Page::requests, true},
                 {ui::Page::write, true},   {ui::Page::home, false}, {ui::Page::library, false}};
    // The failure stays pending throughout, so the strip hides on home and library because of the
    // page, not because the problem has gone.
    for (const auto& c : cases) {
        rig.shell->show(c.page, {});
        EXPECT_EQ(strip->isVisible(), c.shown) << static_cast<int>(c.page);
    }
    rig.shell->show(ui::Page::help, {});
    EXPECT_EQ(strip->message(), ui::text(ui::Text::helpLinkFailed));
    EXPECT_TRUE(strip->copyButton().isVisible());
    // Over the page's column (1280 − 2 × the page padding, + 24), 14 above the bottom.
    const int padding = appearance::metrics().pagePadding;
    // The second term caps the width at 1248, which leaves 16 on each side. It takes over when the
    // padding is under 28: a padding of 20 would give 1264, cut to 1248, while 40 gives 1224 and a
    // left edge at 28.
    EXPECT_EQ(strip->getWidth(), std::min(1280 - 2 * padding + 24, 1280 - 32));
    EXPECT_EQ(strip->getX(), (1280 - strip->getWidth()) / 2);
    EXPECT_EQ(strip->getBottom(), 800 - 14);
    EXPECT_GE(strip->getHeight(), 58);
    // The cross is 32 square, 10 from the right edge (42 - 32) and centred in height: in a strip
    // 58 high it starts at 29 - 16 = 13 and ends at 45, 13 above the bottom.
    EXPECT_EQ(strip->closeButton().getBounds(),
              juce::Rectangle<int>(strip->getWidth() - 42, strip->getHeight() / 2 - 16, 32, 32));

    // A language switch says it again in the new language.
    const auto before = appearance::currentLanguage.load();
    const auto other = before == appearance::Language::french ? appearance::Language::english : appearance::Language::french;
    appearance::currentLanguage = other;
    rig.shell->appearanceChanged();
    // The strip is looked up again after each appearanceChanged, so the test does not depend on
    // the earlier pointer outliving the switch.
    strip = dynamic_cast<ui::HelpNotice*>(rig.shell->helpNoticeStrip());
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->message(), ui::text(ui::Text::helpLinkFailed));
    EXPECT_EQ(strip->copyButton().getName(), ui::text(ui::Text::helpLinkCopy));
    // The language is shared by the whole process, so it is put back before going on; the texts
    // compared below are then read in the language the test began with.
    appearance::currentLanguage = before;
    rig.shell->appearanceChanged();
    strip = dynamic_cast<ui::HelpNotice*>(rig.shell->helpNoticeStrip());
    ASSERT_NE(strip, nullptr);

    strip->copyButton().onClick();
    EXPECT_EQ(rig.help->copied, juce::StringArray{"https://store.example.test/nexory"});
    EXPECT_EQ(strip->message(), ui::text(ui::Text::helpLinkCopied));
    // A settings failure now stands beside the failed link, which has not been cleared; the
    // settings message is the one shown.
    rig.helpState().settingsFailed = true;
    rig.shell->show(ui::Page::help, {});
    EXPECT_EQ(strip->message(), ui::text(ui::Text::helpSettingsFailed));
    // Closing clears the help state's failures, so the strip goes.
    strip->closeButton().onClick();
    EXPECT_FALSE(strip->isVisible());
    EXPECT_TRUE(rig.helpState().failedLink.isEmpty());
    EXPECT_FALSE(rig.helpState().settingsFailed);
}

// A link that does not open keeps the page that holds the help notice,
// whichever way the page opened it (its actions, or the process-wide
// open-link service the privacy links use); elsewhere it brings the help page.
TEST(ShellHelp, AFailedLinkFollowsOneRuleOnEveryPage) {
    HelpRig rig;
    rig.take(threeProducts(0));
    rig.help->opens = false;
    const struct {
        ui::Page page;
        ui::Page after;
    } cases[] = {{ui::Page::account, ui::Page::account}, {ui::Page::requests, ui::Page::requests},
                 {ui::Page::write, ui::Page::write},     {ui::Page::home, ui::Page::help},
                 {ui::Page::library, ui::Page::help}};
    for (const bool service : {false, true}) {
        for (const auto& c : cases) {
            // The page is shown again for each case, since a failed link from home or library
            // leaves the shell on the help page. Five pages by two routes make ten runs.
            rig.shell->show(c.page, {});
            const juce::String address = "https://store.example.test/confidentialite";
            if (service)
                ui::openLink(address, "privacy");
            else
                rig.shell->actions.openLink(address, "profile");
            EXPECT_EQ(rig.shell->currentPage(), c.after) << static_cast<int>(c.page) << (service ? " service" : " actions");
        }
    }
}

TEST(ShellUsage, AtMostFourInstalledPluginsOnceTheInventoryIsComplete) {
    ShellRig rig;
    auto session = threeProducts(0);
    for (const char* id : {"d", "e"})
        session.products.push_back({juce::String(id).toUpperCase(), id, productRecord(id), true});
    // A DynamicObject is reference counted; the juce::var made two lines below takes it over, so
    // nothing here deletes it.
    auto* creator = new juce::DynamicObject();
    creator->setProperty("name", "Studio B");
    // Product b alone gets a creator, so the names expected at the end also show that a product
    // without one yields an empty creator, as in A/.
    session.products[1].product.getDynamicObject()->setProperty("creator", juce::var(creator));
    rig.take(session);
    EXPECT_TRUE(rig.shell->usagePlugins().empty());  // the rig's inventory lists nothing
    ui::Installed installed;
    installed.known = false;
    // Each entry tests one filter: the second a is a duplicate, x is no product of the session, c
    // is marked excluded and the empty id names nothing. That leaves a, b, d and e, in the order
    // of the copies.
    for (const char* id : {"a", "a", "x", "b", "c", "", "d", "e"}) {
        ui::InstalledCopy copy;
        copy.productId = id;
        copy.excluded = juce::String(id) == "c";
        installed.copies.push_back(copy);
    }
    installed.revision = 7;
    rig.inventory->installed = installed;
    rig.shell->timerCallback();
    EXPECT_TRUE(rig.shell->usagePlugins().empty());  // not complete yet
    rig.inventory->installed.known = true;
    // The revision moves with the change, 7 and then 8, before timerCallback is run again to take
    // the inventory in.
    rig.inventory->installed.revision = 8;
    rig.shell->timerCallback();
    const auto plugins = rig.shell->usagePlugins();
    juce::StringArray names;
    for (const auto& p : plugins)
        names.add(p.name + "/" + p.creator);
    EXPECT_EQ(names, (juce::StringArray{"A/", "B/Studio B", "D/", "E/"}));
}

TEST(ShellUsage, AQuestionTheReadingMakesMootIsDropped) {
    ShellRig rig;
    rig.take(threeProducts(0));
    rig.shell->askUsage(false, {}, [](bool) {}, [] {});
    ASSERT_NE(rig.shell->usageQuestionScreen(), nullptr);
    rig.shell->dropUsageQuestion();
    EXPECT_EQ(rig.shell->usageQuestionScreen(), nullptr);
    rig.shell->dropUsageQuestion();  // nothing left to drop
}

// juce::JSON::parse reports bad text as a void var, not as an error, so a typo in one of these
// literals would not stop the test here.
juce::var journalOf(const char* text) { return juce::JSON::parse(juce::String::fromUTF8(text)); }

TEST(RetryAfterRestore, EveryPendingItemSawItsCardAfterItsLastInstall) {
    migration::Snapshot snapshot;
    snapshot.state = 2;
    // A former beta with no card of its own does not hold the offer back.
    snapshot.items = {{"former-a", "a"}, {"former-a-beta", "a"}};
    snapshot.items[1].beta = true;
    const struct {
        const char* journal;
        bool offered;
    } cases[] = {
        {R"({"restored": [{"identity": "former-a", "at": 20, "cardSeen": true}],
             "records": [{"identity": "former-a", "state": "installed", "at": 10}]})", true},
        {R"({"restored": [{"identity": "former-a", "at": 5, "cardSeen": true}],
             "records": [{"identity": "former-a", "state": "installed", "at": 10}]})", false},
        {R"({"restored": [{"identity": "former-a", "at": 20, "cardSeen": false}]})", false},
        {R"({"restored": [{"identity": "former-a", "at": 20, "cardSeen": true}],
             "records": [{"identity": "former-a", "state": "failed", "at": 30}]})", true},
        {R"({})", false},
    };
    // The cases in turn: card seen at 20 after an install at 10, offered; restored at 5, before
    // that install, refused; card not seen, refused; a later record at 30 that failed is no
    // install, so still offered; an empty journal, refused.
    for (const auto& c : cases)
        EXPECT_EQ(ui::retryAfterRestore(snapshot, journalOf(c.journal)), c.offered) << c.journal;
    // The journal used here is the one that gave an offer above. With the only item that is not a
    // beta at status 2, the beta left over is not enough to make one.
    snapshot.items[0].status = 2;  // put back, its card not acted on: nothing ready
    EXPECT_FALSE(ui::retryAfterRestore(snapshot, journalOf(cases[0].journal)));
}

TEST(MigrationCard, TheCrossTakesBackARetryOrPutsTheMigrationOff) {
    // Both rounds show the same three items and the same card. The journal alone differs: with
    // every item restored and its card seen the cross takes back a retry, with an empty journal it
    // puts the migration off.
    for (const bool retry : {true, false}) {
        ShellRig rig(false);
        rig.withServices = true;
        rig.settingsFolder = "C:\\Users\\ana\\AppData\\Roaming\\Harbelle Nexory";
        rig.make();
        Gestures gestures;
        rig.services->journal = journalOf(retry ? R"({"restored": [
            {"identity": "former-a", "at": 20, "cardSeen": true}, {"identity": "former-b", "at": 20, "cardSeen": true},
            {"identity": "former-c", "at": 20, "cardSeen": true}]})"
                                                : "{}");
        rig.engine->snapshot.state = 2;
        // Set aside by an earlier migration: what is found now came back, a card.
        rig.engine->snapshot.restorables.push_back({"former-a", true});
        rig.engine->snapshot.restored.push_back({"former-a", "a", true});
        // The product id is the text after the last dash, so former-a belongs to a, matching the
        // products that threeProducts gives.
        for (const char* item : {"former-a", "former-b", "former-c"})
            rig.engine->snapshot.items.push_back({item, juce::String(item).fromLastOccurrenceOf("-", false, false)});
        rig.take(threeProducts(0));
        pump(10);
        ASSERT_TRUE(rig.shell->migrationScreen()->isVisible());
        ASSERT_EQ(rig.shell->migrationScreen()->mode(), 1);
        // Whatever the engine was asked while the screen opened is dropped, so the list compared
        // below holds just what the cross causes.
        rig.engine->calls.clear();

        rig.view->cross();
        EXPECT_FALSE(rig.shell->migrationScreen()->isVisible());
        // An assertion that stops the test, because back() on an empty vector is undefined.
        ASSERT_FALSE(gestures.written.empty());
        const auto& last = gestures.written.back();
        if (retry) {
            // One decline for each item, in the order of the snapshot, and a single refresh after
            // the last of them.
            EXPECT_EQ(rig.engine->calls, (juce::StringArray{"decline former-a", "decline former-b", "decline former-c",
                                                            "refresh"}));
            EXPECT_EQ(last.result, "declined");
            for (const auto& n : rig.shell->bellPanel().shown())
                EXPECT_NE(n.kind, ui::Notice::migrationWaiting);
        } else {
            // The 3 is the number of items ready. The same sentence has to reach both the
            // migration log and the detail of the recorded gesture, so rewording it in one place
            // breaks the other check.
            const juce::String line = "Harbelle Nexory: migration screen closed by its cross (card, 3 product(s) "
                                      "ready); nothing changed, back at the next launch";
            EXPECT_EQ(rig.services->migrationLog, juce::StringArray{line});
            EXPECT_EQ(last.result, "closed");
            EXPECT_EQ(last.detail, line.toStdString());
            // Putting off, unlike declining, leaves a trace in the session, and the bell lists the
            // waiting migration first.
            EXPECT_TRUE(rig.shell->currentSession().migrationPutOff);
            EXPECT_EQ(rig.shell->bellPanel().shown().at(0).kind, ui::Notice::migrationWaiting);
        }
    }
}

TEST(MigrationCard, NothingHappensBeforeTheSnapshotIsReadyOrWithoutItsCross) {
    ShellRig rig;
    // At state 3 the card is on screen but the cross does nothing: the screen stays and no gesture
    // is recorded.
    rig.engine->snapshot.state = 3;
    rig.take(threeProducts(0));
    pump(10);
    ASSERT_TRUE(rig.shell->migrationScreen()->isVisible());
    Gestures gestures;
    rig.view->cross();
    EXPECT_TRUE(rig.shell->migrationScreen()->isVisible());
    rig.engine->snapshot.state = 2;
    rig.engine->snapshot.items.push_back({"former-a", "a"});
    // The tick comes after the snapshot turns ready, so from here the state no longer holds the
    // cross back; the hidden cross is what does.
    rig.shell->migrationTick();
    rig.view->crossVisible = false;
    rig.view->cross();
    EXPECT_TRUE(rig.shell->migrationScreen()->isVisible());
    EXPECT_TRUE(gestures.written.empty());
}

// The installer the engine drives, as the engine starts: the settings
// folder for the account's reserve, the places scan for the copies found.
TEST(MigrationEngineHost, TheInstallerGetsTheSettingsFolderAndThePlacesScan) {
    ShellRig rig(false);
    rig.settingsFolder = "C:\\Users\\ana\\AppData\\Roaming\\Harbelle Nexory";
    int scans = 0;
    // Set before make(), like the settings folder. It counts its runs, which shows below that
    // handing the function to the installer does not call it.
    rig.places = [&scans] {
        ++scans;
        return std::vector<FoundPlace>{{"D:\\Reaper VST", "vst2 vst3", "reaper"}};
    };
    rig.make();
    EXPECT_TRUE(rig.installer->dataFolder.isEmpty()) << "nothing before an account";
    rig.take(threeProducts(0));
    EXPECT_EQ(rig.installer->dataFolder, juce::String(rig.settingsFolder));
    // Checked first because calling an empty std::function throws.
    ASSERT_TRUE(rig.installer->places);
    EXPECT_EQ(scans, 0) << "scanned by the installer's thread, when it needs the places";
    const auto found = rig.installer->places();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].source, "reaper");
}

TEST(MigrationEngineHost, WhatTheEngineAsksOfTheShellFromItsThread) {
    ShellRig rig(false);
    rig.withServices = true;
    rig.make();
    rig.take(threeProducts(0));
    auto& host = rig.engine->host;
    ASSERT_TRUE(host.dawBusy);
    // The answer is true both times; what dawRunning changes is the reason handed to the service,
    // empty at first and then the known name.
    EXPECT_TRUE(host.dawBusy());
    rig.services->dawRunning = true;
    EXPECT_TRUE(host.dawBusy());
    EXPECT_EQ(rig.services->dawBusyReasons, (juce::StringArray{"", "(known name)"}));

    EXPECT_EQ(host.descriptor("b").getProperty("version", {}).toString(), "2.0");
    EXPECT_TRUE(host.descriptor("x").isVoid());
    // The migration asks by the product's name: product "b" is named "B".
    EXPECT_EQ(host.descriptor("B").getProperty("productId", {}).toString(), "b");
    // Its links: a reading up to 300 s old serves without asking for another.
    rig.advance(299999);
    EXPECT_EQ(host.links("b", false, nullptr).getProperty("productId", {}).toString(), "b");
    EXPECT_EQ(rig.readsAsked, 0);
    // An older one is waited for, but not once the migration stops.
    rig.advance(1);
    std::atomic<bool> stop{false};
    juce::var links;
    // The call blocks while it waits for a reading, so it runs on its own thread while this one
    // keeps pumping. The worker writes links and this thread reads it only after join(), which
    // also keeps stop alive for as long as the worker uses it.
    std::thread worker([&] { links = host.links("b", false, &stop); });
    // Waits until the worker has asked for a reading, so that stop is raised during the wait and
    // not before it.
    look_tests::pumpUntil([&] { return rig.readsAsked != 0; }, 3000);
    const auto began = std::chrono::steady_clock::now();
    stop = true;
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(500));
    // Stopping ends the wait without losing the answer: no new reading was handed over, and the
    // links still come from the catalogue already held.
    EXPECT_EQ(links.getProperty("productId", {}).toString(), "b");
}

}  // namespace
}  // namespace shell_testing
