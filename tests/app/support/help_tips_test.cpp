// The tips of a finished diagnostic: each code's card, the button's label
// once acted on, the headline of a run, what each action does, and the
// products the plug-in chooser offers.
#include <gtest/gtest.h>

#include "app/actions/actions.h"
#include "app/look/language.h"
#include "app/store/catalogue/session.h"
#include "app/support/help_tips.h"
#include "support/temp_machine.h"
#include "tests/app/support/help_test_support.h"

namespace help_testing {
namespace {

using ui::Text;
using ui::TipAction;

// The text comes in whatever language is current at the moment of the call, so an expected value
// must be built after the test has set its language.
juce::String t(Text number) { return ui::text(number); }

// The installer's wording of a text (French), whatever the interface's language.
juce::String french(Text number) {
    // The language is one global that ui::text reads, so it is switched, the text is taken as a
    // String, and the former value goes back before returning. Without the last step, later
    // expectations of the calling test would be read in French.
    const auto before = appearance::currentLanguage.load();
    appearance::currentLanguage = appearance::Language::french;
    const juce::String said = ui::text(number);
    appearance::currentLanguage = before;
    return said;
}

// Runs in English because several expectations are literal English sentences with the product's
// name or a number filled in. The language has to be set before the table below is built, since
// its t() calls are evaluated right there.
TEST(TipCards, EveryCodeHasItsTitleTextButtonAndAction) {
    Services services;
    appearance::currentLanguage = appearance::Language::english;
    // Gives every code the same facts, so a card shows which of them it uses: code 16 turns "vst2"
    // into "The VST2 format is missing", code 20 turns freeGb 3 into "3 GB left", and code 3 uses
    // neither.
    const auto named = [](int code) {
        auto advice = tip(code, "quorvel", "Quorvel");
        advice.format = "vst2";
        advice.freeGb = 3;
        return advice;
    };
    // An empty label goes with a tip that has no button, as for code 12, whose action is none.
    // Codes that share an action can still differ in label: 4 and 5 both check again, but 5 has a
    // wording of its own.
    const struct {
        diagnostic::ClientAdvice tip;
        juce::String title, text, label;
        TipAction action;
    } cases[] = {
        {named(1), t(Text::nexoryUpdateReinstallTitle), t(Text::migrationServiceAbsent), t(Text::nexoryUpdateDownload),
         TipAction::downloadPage},
        {named(2), t(Text::helpTipServiceOffTitle), t(Text::helpTipServiceOff), t(Text::helpTipSettingsGo),
         TipAction::backgroundSettings},
        {named(3), t(Text::helpTipStoppedTitle), t(Text::helpTipStopped), t(Text::helpTipStoppedGo),
         TipAction::restartAgent},
        {named(4), t(Text::helpTipStaleTitle), t(Text::helpTipStale), t(Text::helpCheckAgain), TipAction::checkAgain},
        {named(5), t(Text::helpTipOfflineTitle), t(Text::helpTipOffline), t(Text::helpTipOfflineGo), TipAction::checkAgain},
        {named(6), t(Text::helpTipFirewallTitle), t(Text::helpTipFirewall), t(Text::helpTipSettingsGo),
         TipAction::firewallSettings},
        {named(7), t(Text::helpTipClockTitle), t(Text::helpTipClock), t(Text::helpTipSettingsGo), TipAction::clockSettings},
        {named(8), t(Text::helpTipNexoryOldTitle), t(Text::helpTipNexoryOld), t(Text::helpTipUpdateGo), TipAction::updateApp},
        {named(9), look_tests::utf8("Quorvel isn’t in Applications"), ui::textWithName(Text::helpTipLogic, "Quorvel"), t(Text::helpCheckAgain),
         TipAction::checkAgain},
        {named(10), ui::textWithName(Text::helpTipMigrationTitle, "Quorvel"), t(Text::helpTipMigration),
         t(Text::helpTipMigrationGo), TipAction::migration},
        {named(11), look_tests::utf8("The old Quorvel is still here"), t(Text::helpTipFormer), t(Text::helpTipFormerGo),
         TipAction::replaceFormer},
        {named(12), ui::textWithName(Text::helpTipUnfinishedTitle, "Quorvel"), t(Text::helpTipUnfinished), {},
         TipAction::none},
        {named(14), look_tests::utf8("Quorvel is damaged"), t(Text::helpTipPluginDamaged), t(Text::helpTipPluginDamagedGo),
         TipAction::reinstall},
        {named(16), look_tests::utf8("Quorvel isn’t fully installed"), look_tests::utf8("The VST2 format is missing. Reinstall Quorvel."),
         look_tests::utf8("Reinstall Quorvel"), TipAction::reinstall},
        {named(19), look_tests::utf8("Quorvel is out of date"), t(Text::helpTipPluginOld), t(Text::helpTipUpdateGo), TipAction::updatePlugin},
        {named(20), t(Text::helpTipDiskTitle), look_tests::utf8("3 GB left. Free up some space, then check again."), t(Text::helpCheckAgain),
         TipAction::checkAgain},
        {named(17), {}, {}, {}, TipAction::checkAgain},  // a code outside the table
    };
    for (const auto& c : cases) {
        // Adds the tip's code to a failure message. The checks are EXPECTs, so one wrong card does
        // not hide the codes after it.
        SCOPED_TRACE(c.tip.code);
        const auto card = ui::tipCard(c.tip, false);
        EXPECT_EQ(card.title, c.title);
        EXPECT_EQ(card.text, c.text);
        EXPECT_EQ(card.actionLabel, c.label);
        EXPECT_EQ(card.action, c.action);
    }
    // The language outlives this test, so it is put back to French for whichever test runs next in
    // the process.
    appearance::currentLanguage = appearance::Language::french;
}

// Here the same code gives different cards depending on the advice's other fields or on the flag
// passed to tipCard. Each block changes one fact at a time and reads the card again.
TEST(TipCards, TheCodesWhoseCardDependsOnTheirFacts) {
    Services services;
    // A damaged application offers its download page only when that address passes the rules.
    EXPECT_EQ(ui::tipCard(tip(0), true).action, TipAction::download);
    EXPECT_EQ(ui::tipCard(tip(0), true).actionLabel, t(Text::helpTipDamagedGo));
    EXPECT_EQ(ui::tipCard(tip(0), false).action, TipAction::checkAgain);
    EXPECT_EQ(ui::tipCard(tip(0), false).actionLabel, t(Text::helpCheckAgain));

    // Code 9 with this flag takes another title, built from helpTipLogicTitle and the product's
    // name; without it the table above expects "isn’t in Applications".
    auto desktop = tip(9, {}, "Cubase");
    desktop.runningFromDesktop = true;
    EXPECT_EQ(ui::tipCard(desktop, false).title, ui::textWithName(Text::helpTipLogicTitle, "Cubase"));

    // With a count of 2, code 10 reports a failed migration and loses its button, whereas the same
    // code without a count offers the migration.
    auto failed = tip(10);
    failed.count = 2;
    EXPECT_EQ(ui::tipCard(failed, false).action, TipAction::none);
    EXPECT_EQ(ui::tipCard(failed, false).title, t(Text::helpTipMigrationFailedTitle));

    // A foreign file in the format's place: with its folder there is a button.
    auto taken = tip(15, "sonwick", "Sonwick");
    // The format is stored in lower case and shown as "AU", and the place picks the sentence that
    // says where the file is. No folder is set yet, so there is nothing to open and the action is
    // none.
    taken.format = "au";
    taken.place = "system-folder";
    const auto withoutFolder = ui::tipCard(taken, false);
    EXPECT_EQ(withoutFolder.action, TipAction::none);
    EXPECT_TRUE(withoutFolder.text.contains("AU"));
    EXPECT_TRUE(withoutFolder.text.contains(ui::textWith(Text::tipFolderSystem, {{"format", "AU"}})));
    taken.folder = "C:\\Program Files\\Common Files\\VST3";
    taken.place = "user";
    const auto withFolder = ui::tipCard(taken, false);
    EXPECT_EQ(withFolder.action, TipAction::showFolder);
    EXPECT_TRUE(withFolder.text.contains(ui::textWith(Text::tipFolderUserWin, {{"format", "AU"}})));

    // A blocked install says what the installer refused, then offers to write.
    auto blocked = tip(13, "calvenor", "Calvenor");
    // The text is two sentences joined by a space: the one chosen by the cause, then the offer to
    // write. "disk-full" gives troubleFull first.
    blocked.cause = "disk-full";
    blocked.format = "vst3";
    EXPECT_EQ(ui::tipCard(blocked, false).text, t(Text::troubleFull) + " " + t(Text::tipBlockedWrite));
    blocked.cause = "system-refused";
    // This cause's sentence carries a {format} placeholder, filled with the format as stored, so
    // "vst3" stays in lower case here, unlike the "AU" of code 15.
    EXPECT_EQ(ui::tipCard(blocked, false).text,
              t(Text::troubleSystemRefused).replace("{format}", "vst3") + " " + t(Text::tipBlockedWrite));
    // A cause with no sentence of its own leaves just the offer to write, with no leading space.
    blocked.cause = "no-such-cause";
    EXPECT_EQ(ui::tipCard(blocked, false).text, t(Text::tipBlockedWrite));
    // The failure's own words, as its row and toast said them, over the
    // reason's general sentence.
    blocked.cause = "security";
    // The failure's words are stored in French whatever the interface shows, while the card is
    // expected to give the same text in the current language.
    blocked.said = french(Text::installerWrongFile).toStdString();
    EXPECT_EQ(ui::tipCard(blocked, false).text, t(Text::installerWrongFile) + " " + t(Text::tipBlockedWrite));
}

// Takes one state through successive results and asks for the headline after each. The advice
// holds the tips first, then whether the run was incomplete.
TEST(TipCards, TheHeadlineOfARun) {
    Services services;
    ui::HelpState state;
    state.advice = {{tip(6)}, false, {}};
    auto summary = ui::helpFacts(state);
    EXPECT_EQ(summary.title, t(Text::helpTipFirewallTitle));
    EXPECT_EQ(summary.text, t(Text::helpTipFirewall));
    EXPECT_TRUE(summary.subtitle.isEmpty());
    ASSERT_NE(summary.tip, nullptr);

    // With three tips the title becomes the count, n = 3, and the first tip's title moves down to
    // the subtitle. The text is still the first tip's, so the order of the tips decides what is
    // shown.
    state.advice = {{tip(6), tip(7), tip(20)}, false, {}};
    summary = ui::helpFacts(state);
    EXPECT_EQ(summary.title, ui::textWith(Text::helpSeveral, {{"n", "3"}}));
    EXPECT_EQ(summary.subtitle, t(Text::helpTipFirewallTitle));
    EXPECT_EQ(summary.text, t(Text::helpTipFirewall));

    // No tip and an incomplete run gives the partial headline; no tip and a complete run, just
    // below, gives the unrecognised one. Neither has a tip to point to.
    state.advice = {{}, true, {}};
    summary = ui::helpFacts(state);
    EXPECT_TRUE(summary.partial);
    EXPECT_EQ(summary.title, t(Text::helpPartial));
    EXPECT_EQ(summary.tip, nullptr);
    state.advice = {{}, false, {}};
    EXPECT_EQ(ui::helpFacts(state).title, t(Text::helpUnrecognised));

    // A fixed firewall says it is fixed, with nothing more.
    state.fixedTip = tip(6);
    // The advice is still the empty, complete one that gave the unrecognised headline above, so
    // this shows that a fixed tip takes precedence over it.
    summary = ui::helpFacts(state);
    EXPECT_EQ(summary.title, t(Text::helpFixed));
    EXPECT_TRUE(summary.text.isEmpty());
}

// Everything needed to press a tip's button. The order of the members matters: services comes
// first, so the GUI is started and the service table filled before the state exists, and the table
// is cleared after the state is gone.
struct Acting {
    Services services;
    ui::HelpState state;
    ui::Actions actions;
    juce::StringArray said, calls;
    bool answers = true;

    Acting() {
        actions.say = [this](const juce::String& text) { said.add(text); };
    }
    // Kept out of the constructor so that a test can leave these callbacks empty and see what a
    // press does without them. The ones that return a bool read answers when they are called, so
    // it may be set before or after this.
    void fill() {
        actions.checkForUpdates = [this] { calls.add("update app"); };
        actions.startMigration = [this] {
            calls.add("migrate");
            return answers;
        };
        actions.resumeMigration = [this] { calls.add("show migration"); };
        actions.supportReinstall = [this](const juce::String& id) {
            calls.add("reinstall " + id);
            return answers;
        };
        actions.install = [this](const juce::String& id) { calls.add("update " + id); };
        state.restartAgent = [this] {
            calls.add("restart agent");
            return answers;
        };
    }
};

// Presses each tip once and checks four things: what was called, what was opened, whether the tip
// counts as done and what the user is told. A missing callback or a refused call gives the
// "refused" notice and leaves the tip undone, except for code 10, where a refused start still
// counts.
TEST(TipActions, EachActionAndWhenItCountsAsDone) {
    const juce::String onIt = t(Text::helpOnIt), refused = t(Text::helpAgentRefused);
    const struct {
        int code;
        bool filled, answers;
        const char* call;
        const char* opened;
        bool done;
        int notice;  // 0 none, 1 "on it", 2 "refused"
    } cases[] = {
        {3, true, true, "restart agent", nullptr, true, 0},
        {3, true, false, "restart agent", nullptr, false, 2},
        {3, false, true, nullptr, nullptr, false, 2},
        {7, false, true, nullptr, "ms-settings:dateandtime|", true, 0},
        {6, false, true, nullptr, "control.exe|/name Microsoft.WindowsFirewall /page pageConfigureApps", true,
         0},
        {8, true, true, "update app", nullptr, true, 1},
        {8, false, true, nullptr, nullptr, false, 2},
        {11, true, true, "migrate", nullptr, true, 0},
        {11, true, false, "migrate", nullptr, false, 2},
        {14, true, true, "reinstall q", nullptr, true, 1},
        {14, true, false, "reinstall q", nullptr, false, 2},
        {19, true, true, "update q", nullptr, true, 1},
        {10, true, false, "migrate", nullptr, true, 0},  // then the migration is shown
        {1, false, true, nullptr, "https://store.nexory.localtest/nexory|", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(juce::String(c.code) + (c.filled ? " filled" : "") + (c.answers ? " answers" : ""));
        // A new rig for each case, so calls, notices and acted tips do not carry over to the next.
        Acting rig;
        rig.answers = c.answers;
        if (c.filled) rig.fill();
        const auto advice = tip(c.code, "q", "Q");
        help::actOnTip(rig.state, &rig.actions, advice);
        // Compares the first call alone, because code 10 with a refused start goes on to a second
        // one that shows the migration.
        if (c.call != nullptr) {
            ASSERT_FALSE(rig.calls.isEmpty());
            EXPECT_EQ(rig.calls[0], c.call);
        } else {
            EXPECT_TRUE(rig.calls.isEmpty());
        }
        // The whole list is compared, so a second link would fail too. An entry is
        // "target|arguments", which is why a target without arguments ends in a bar.
        if (c.opened != nullptr) EXPECT_EQ(rig.services.record->opened, juce::StringArray{c.opened});
        EXPECT_EQ(rig.state.isActed(advice), c.done);
        if (c.notice == 0) {
            EXPECT_TRUE(rig.said.isEmpty());
        } else {
            EXPECT_EQ(rig.said, juce::StringArray{c.notice == 1 ? onIt : refused});
        }
    }
}

// Opening settings counts as acting even when it fails: the failure is flagged and logged, and the
// button then offers a new check instead of the settings.
TEST(TipActions, SettingsThatDoNotOpenStillCountAndAnActedTipChecksAgain) {
    Acting rig;
    rig.services.record->opens = false;
    const auto clock = tip(7);
    help::actOnTip(rig.state, &rig.actions, clock);
    EXPECT_TRUE(rig.state.settingsFailed);
    EXPECT_TRUE(rig.state.isActed(clock));
    EXPECT_TRUE(rig.services.record->logged.contains("help: the settings did not open (date)"));
    EXPECT_EQ(ui::tipButtonLabel(rig.state, clock, ui::tipCard(clock, false)), t(Text::helpCheckAgain));

    // Pressed again: the diagnostic runs again with the tips kept.
    rig.state.advice = {{clock}, false, {}};
    // The result is set before the press because the run picks it up from the recorder. It has no
    // tips while the advice before it held code 7, so code 7 ends up as the fixed tip.
    rig.services.resultIs(resultWith({}));
    help::actOnTip(rig.state, &rig.actions, clock);
    // The run's result comes in through the message loop, so right after the press the phase is
    // still running, and pumping is what brings it to the result.
    EXPECT_EQ(rig.state.phase, ui::HelpState::running);
    ASSERT_TRUE(pumpUntil([&] { return rig.state.phase == ui::HelpState::result; }));
    ASSERT_TRUE(rig.state.fixedTip.has_value());
    EXPECT_EQ(rig.state.fixedTip->code, 7);
}

// Unlike settings, a folder or a download page that does not open leaves its tip undone, so the
// button can be pressed again for the same action.
TEST(TipActions, AFolderThatIsGoneAndAPageThatDoesNotOpen) {
    testing_support::TempMachine machine;
    Acting rig;
    auto taken = tip(15, "s", "S");
    taken.folder = "C:\\Users\\Public\\Gone";
    help::actOnTip(rig.state, &rig.actions, taken);
    EXPECT_FALSE(rig.state.isActed(taken));
    EXPECT_TRUE(rig.services.record->logged.contains("help: the folder did not open (folder)"));
    EXPECT_EQ(rig.said, juce::StringArray{t(Text::helpAgentRefused)});

    // Same tip, now with a folder that is accepted: the earlier failure does not stop it from
    // opening and counting as done.
    taken.folder = "C:\\Users";
    help::actOnTip(rig.state, &rig.actions, taken);
    EXPECT_TRUE(rig.state.isActed(taken));
    EXPECT_TRUE(rig.services.record->opened.contains("C:\\Users|"));

    // The download goes through the help state's open: not done when it failed.
    rig.state.installerPage = "https://download.nexory.localtest/setup";
    // Set this late because the folder press above needed links to open. The failed address is
    // then kept in failedLink.
    rig.services.record->opens = false;
    const auto damaged = tip(0);
    help::actOnTip(rig.state, &rig.actions, damaged);
    EXPECT_FALSE(rig.state.isActed(damaged));
    EXPECT_EQ(rig.state.failedLink, "https://download.nexory.localtest/setup");
}

// Seven copies come down to four products: the second p9, the excluded copy and the one without a
// product id are left out.
TEST(HelpPlugins, InstalledProductsOnceEachSortedNaturally) {
    Services services;
    ui::Session session;
    session.account = "ana@example.test";
    session.installed.known = true;
    const auto copy = [](const char* id, const char* path, bool excluded = false) {
        ui::InstalledCopy c;
        c.productId = id;
        c.path = path;
        c.excluded = excluded;
        return c;
    };
    // The labels come from three sources. quorvel takes its catalogue name, p9 and p10 take their
    // file names without the extension, and bare, which has no path, falls back to its id.
    session.installed.copies = {copy("p10", "C:\\VST3\\Echo 10.vst3"), copy("p9", "C:\\VST3\\echo 9.vst3"),
                                copy("p9", "C:\\VST3\\echo 9 again.vst3"), copy("hidden", "C:\\VST3\\Hidden.vst3", true),
                                copy("", "C:\\VST3\\Nobody.vst3"), copy("quorvel", "C:\\VST3\\q.vst3"),
                                copy("bare", "")};
    // The object is reference counted and the juce::var made below takes hold of it, so it must
    // not be deleted here.
    auto* record = new juce::DynamicObject();
    record->setProperty("coverPath", "covers/quorvel.png");
    session.products.push_back({"Quorvel", "quorvel", juce::var(record), true});
    const auto plugins = ui::productsForHelp(session);
    EXPECT_TRUE(plugins.ready);
    juce::StringArray labels;
    for (const auto& p : plugins.products) labels.add(p.label + "=" + p.productId);
    // The order ignores case and compares numbers by value: "echo 9" comes before "Echo 10", which
    // a plain text sort would reverse. p9 keeps the label of its first copy, not "echo 9 again".
    EXPECT_EQ(labels, (juce::StringArray{"bare=bare", "echo 9=p9", "Echo 10=p10", "Quorvel=quorvel"}));
    EXPECT_EQ(plugins.products[3].coverPath, "covers/quorvel.png");

    // Signed out: the catalogue's names are not used.
    session.account.clear();
    // The catalogue entry is still in the session, but without an account the label falls back to
    // the file name, so C:\VST3\q.vst3 gives "q", which still sorts last.
    EXPECT_EQ(ui::productsForHelp(session).products.back().label, "q");
}

}  // namespace
}  // namespace help_testing
