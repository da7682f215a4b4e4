// The nexory section over the application's own files, written by their
// owners' writers: settings, gestures, the migration journal and attempts,
// the logs' tails and the agent facts.
#include <gtest/gtest.h>

#include "app/core/gesture.h"
#include "app/diagnostic/sections/sections.h"
#include "app/install/placement_journal.h"
#include "app/store/folders/folder_settings.h"
#include "app/store/formats/plugin_formats_file.h"
#include "tests/app/diagnostic/probe_test_support.h"

namespace {

using namespace diagnostic_tests;
namespace nx = torva::nexory;

const std::string appData = "C:\\Users\\alice\\AppData\\Roaming\\Harbelle Nexory\\";

class NexorySection : public ProbeTest {
protected:
    // VST2 has two places here on purpose: the user folder is listed first, yet the destination
    // expected later is the system one, so list order alone must not decide. The kept folder
    // labelled `migration-store-computer` is the base from which the journal test expects its
    // `keptAt` paths.
    void SetUp() override {
        env.appData = d::File(appData.substr(0, appData.size() - 1));
        env.pluginFolders = {{d::File("C:\\VST3"), "vst3", "system-folder", ""},
                             {d::File("C:\\VST2"), "vst2", "user-folder", ""},
                             {d::File("C:\\VST2 system"), "vst2", "system-folder", ""},
                             {d::File("C:\\CLAP"), "clap", "system-folder", ""},
                             {d::File("C:\\AAX"), "aax", "system-folder", ""}};
        env.keptFolders = {{d::File("C:\\Store"), "migration-store-computer"}};
    }

    // Returns a deep copy taken under the section's lock, so a result already held does not change
    // when the same test runs the section again. The fixture's one section is reused by such
    // loops, and a run must therefore not leave behind properties that only the previous run had.
    juce::var run(const d::AttemptsReader& attempts = {}) {
        d::nexory(env, section, attempts);
        const std::lock_guard guard(section.lock);
        return section.data.clone();
    }

    std::string json(const juce::var& value) { return jsonOf(value); }
};

TEST_F(NexorySection, SettingsFromTheirOwnReaders) {
    // The blank before the code and the line break after it must both be trimmed: the expected
    // value is plain `en`.
    write(appData + "language", " en\n");
    nx::formats::Settings formats;
    formats.choosing = true;
    // Written as clap, vst3 but expected as vst3, clap: the report does not keep the order in
    // which the formats were ticked here.
    formats.ticked = {"clap", "vst3"};
    write(appData + "plugin-formats.json", juce::JSON::toString(nx::formats::toJson(formats)).toStdString());
    nx::folders::Settings folders;
    folders.enabled = true;
    folders.folders["vst3"] = "D:\\Mine\\VST3";
    folders.folders["clap"] = "D:\\Mine\\CLAP";
    write(appData + "install-folders.json", juce::JSON::toString(nx::writeFolderSettings(folders)).toStdString());

    const juce::var settings = run()["settings"];
    // A format with a chosen folder goes there, so vst3 and clap give `custom-folder`, while vst2
    // and aax fall back to their system folder. The comparison is on the whole text, so property
    // names, their order and the order of both lists are part of what is checked: `customFolders`
    // has clap first, `destinations` has vst3 first.
    EXPECT_EQ(json(settings),
              "{\"language\": \"en\", \"choosing\": true, \"ticked\": [\"vst3\", \"clap\"], \"foldersChosenOn\": true, "
              "\"customFolders\": [{\"format\": \"clap\", \"path\": \"D:\\\\Mine\\\\CLAP\", \"used\": true}, "
              "{\"format\": \"vst3\", \"path\": \"D:\\\\Mine\\\\VST3\", \"used\": true}], "
              "\"destinations\": [{\"format\": \"vst3\", \"path\": \"D:\\\\Mine\\\\VST3\", \"place\": \"custom-folder\"}, "
              "{\"format\": \"vst2\", \"path\": \"C:\\\\VST2 system\", \"place\": \"system-folder\"}, "
              "{\"format\": \"clap\", \"path\": \"D:\\\\Mine\\\\CLAP\", \"place\": \"custom-folder\"}, "
              "{\"format\": \"aax\", \"path\": \"C:\\\\AAX\", \"place\": \"system-folder\"}]}");
}

// The language file as the application reads it: a choice, a proposal not
// confirmed yet, or a text that is none.
TEST_F(NexorySection, TheLanguageFileAsTheApplicationReadsIt) {
    // The two refusals differ by cause: 11 letters that name no language give `no-choice`, 64
    // characters give `too-large` whatever they say. A proposal still reports its language and
    // only adds the pending mark.
    const struct {
        std::string content;
        const char* language;  // the JSON of "language"
        bool pending;
    } cases[] = {
        {" en\n", "\"en\"", false},
        {"pending en", "\"en\"", true},
        {"pending fr\n", "\"fr\"", true},
        {"Deutschland", "{\"unreadable\": \"no-choice\"}", false},
        {std::string(64, 'x'), "{\"unreadable\": \"too-large\"}", false},
    };
    for (const auto& c : cases) {
        write(appData + "language", c.content);
        const juce::var settings = run()["settings"];
        EXPECT_EQ(json(settings["language"]), c.language) << c.content;
        // The mark is either there or absent, never written as false. The fourth case follows a
        // pending one on the same section, so a mark left over from the earlier run would fail
        // here.
        EXPECT_EQ(settings.getDynamicObject()->hasProperty("languagePending"), c.pending) << c.content;
    }
}

TEST_F(NexorySection, OversizedOrMissingSettingsGiveTheDefaults) {
    write(appData + "language", "Deutschland");
    std::string big = juce::JSON::toString(nx::writeFolderSettings({true, {{"vst3", "D:\\Mine"}}}), true).toStdString();
    // Spaces go in just before the closing brace, which keeps the JSON valid and brings the file
    // to exactly 16385 bytes, one more than 16 KiB. Only the size can then explain why the folder
    // `D:\Mine` is ignored.
    big.insert(big.size() - 1, std::string(16385 - big.size(), ' '));
    write(appData + "install-folders.json", big);
    const juce::var settings = run()["settings"];
    EXPECT_EQ(json(settings["foldersChosenOn"]), "false");
    EXPECT_EQ(json(settings["customFolders"]), "[]");
    EXPECT_EQ(d::textOf(settings["destinations"][0]["place"]), "system-folder");
    // No formats file was written in this test, and a missing one leaves `ticked` out instead of
    // giving an empty list.
    EXPECT_FALSE(settings.getDynamicObject()->hasProperty("ticked"));
}

// The settings files as the application reads them, whatever they hold: a
// byte order mark is read past, a version past 64 bits or nesting past the
// owners' bound is no settings at all (the framework's parser wrapped the
// one and recursed into the other).
TEST_F(NexorySection, SettingsFilesReadAsTheApplicationReadsThem) {
    const std::string chosen = R"({"version": 1, "enabled": true, "folders": {"vst3": "D:\\Mine"}})";
    const std::string choosing = R"({"version": 1, "choosing": true, "ticked": ["vst3"]})";
    // 18446744073709551617 is 2 to the power 64 plus 1, so a parser that wraps at 64 bits would
    // read it as version 1 and accept the file. The nested arrays sit under an extra key beside
    // valid settings: the file must be refused for its depth, not for what it chooses.
    const struct {
        std::string folders;
        std::string formats;
        bool read;
        const char* what;
    } cases[] = {
        {chosen, choosing, true, "as written"},
        {"\xEF\xBB\xBF" + chosen, "\xEF\xBB\xBF" + choosing, true, "after a byte order mark"},
        {R"({"version": 18446744073709551617, "enabled": true, "folders": {"vst3": "D:\\Mine"}})",
         R"({"version": 18446744073709551617, "choosing": true, "ticked": ["vst3"]})", false, "a version past 64 bits"},
        {R"({"version": 1, "enabled": true, "folders": {"vst3": "D:\\Mine"}, "deep": )" + std::string(6000, '[') +
             std::string(6000, ']') + "}",
         R"({"version": 1, "choosing": true, "ticked": ["vst3"], "deep": )" + std::string(6000, '[') +
             std::string(6000, ']') + "}",
         false, "6000 nested arrays"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write(appData + "install-folders.json", c.folders);
        write(appData + "plugin-formats.json", c.formats);
        const juce::var settings = run()["settings"];
        EXPECT_EQ(json(settings["foldersChosenOn"]), c.read ? "true" : "false");
        EXPECT_EQ(json(settings["choosing"]), c.read ? "true" : "false");
        // The application's own loader is asked about the same file, so the report and the
        // application cannot come to disagree on whether these settings count.
        EXPECT_EQ(nx::folders::load(appData + "install-folders.json").enabled, c.read);
    }
}

TEST_F(NexorySection, GesturesOfTheLastThirtyDays) {
    // Taken once, because the age of both gestures and the expected time text below are worked out
    // from the same moment.
    const std::int64_t now = juce::Time::currentTimeMillis();
    nx::Gesture install;
    install.kind = "install";
    install.product = "sonwick";
    install.result = "failed";
    install.code = 5;
    nx::Gesture old = install;
    old.product = "calvenor";
    // The `LL` is needed: 31 days are 2,678,400,000 ms, more than a 32-bit int holds. The file has
    // four lines, of which one is a gesture inside the thirty days.
    write(appData + "gestures.jsonl", nx::gestureLine(old, now - 31LL * 86400000) + "\n\n" +
                                          nx::gestureLine(install, now - 60000) + "\n" + "not json\n");
    const juce::var data = run();
    ASSERT_EQ(data["gestures"].size(), 1);
    EXPECT_EQ(d::textOf(data["gestures"][0]["product"]), "sonwick");
    EXPECT_EQ(json(data["gestures"][0]["code"]), "5");
    EXPECT_EQ(d::textOf(data["gestures"][0]["at"]), juce::Time(now - 60000).formatted("%Y-%m-%d %H:%M:%S").toStdString());
    // Three lines give no gesture (the old one, the blank one and the one that is not JSON) but
    // the count is 2, so not every skipped line is counted as cut.
    EXPECT_EQ(json(data["gesturesCut"]), "2");

    // 10485761 bytes is one more than 10 MiB. The refusal then stands in `gesturesCut`, while
    // `gestures` remains an empty list that a reader can still walk through.
    write(appData + "gestures.jsonl", std::string(10485761, '\n'));
    d::Section again;
    d::nexory(env, again, {});
    EXPECT_EQ(jsonOf(again.data["gesturesCut"]), "{\"unreadable\": \"too-large\"}");
    EXPECT_EQ(jsonOf(again.data["gestures"]), "[]");
}

TEST_F(NexorySection, MigrationJournalAndAttempts) {
    nx::migration::Journal journal;
    nx::migration::Record plain;
    plain.identity = "calvenor";
    plain.format = "vst2";
    plain.state = "installed";
    plain.at = 1714557600000;
    // Copied from `plain`, so the format and the time stay the same and only the fields that
    // describe a copy set aside are added. `unstamped` then takes the stamp and the path away
    // again, to show what each of them brings to the report.
    nx::migration::Record computer = plain;
    computer.identity = "sonwick";
    computer.state = "aside";
    computer.operation = "op-1";
    computer.kind = "former";
    computer.product = "sonwick";
    computer.where = "computer";
    computer.stamp = "20240501-100000";
    computer.path = "C:\\VST3\\Sonwick.vst3";
    nx::migration::Record unstamped = computer;
    unstamped.stamp = "";
    unstamped.path = "";
    journal.records = {plain, computer, unstamped};
    // Restored copies are kept in a list of their own in the journal, but the report puts them
    // after the records: three records and one restored make the four entries expected.
    journal.restored = {{"quorvel", "client-asked", 1714557600000, false}};
    ASSERT_TRUE(nx::migration::writeJournal(appData.substr(0, appData.size() - 1), journal));

    // Stands in for the reader of past attempts and gives twelve, oldest first, a minute apart.
    // The last one is replaced by a full failure, and the one before it is done yet carries a
    // failure text.
    const auto attempts = [](const d::File&) {
        std::vector<d::MigrationAttempt> list(12);
        for (std::size_t i = 0; i < list.size(); ++i) {
            list[i].at = 1714557600000 + static_cast<std::int64_t>(i) * 60000;
            list[i].outcome = "done";
        }
        list[11] = {1714600000000, "failed", "none", true, 2, "1.0.64", "", {{"sonwick", "", "failed", "vst3"}}};
        list[10].failure = "aside";
        return list;
    };
    const juce::var data = run(attempts);
    const juce::var migration = data["migration"];
    ASSERT_EQ(migration.size(), 4);
    EXPECT_EQ(json(migration[0]), "{\"name\": \"calvenor\", \"format\": \"vst2\", \"state\": \"installed\", \"at\": \"" +
                                      d::localMinutes(1714557600000).toStdString() + "\"}");
    // The journal's short words are translated for the report: `former` becomes `copy-former`,
    // `computer` becomes `reserve-of-computer`.
    EXPECT_EQ(d::textOf(migration[1]["copy"]), "copy-former");
    EXPECT_EQ(d::textOf(migration[1]["reserve"]), "reserve-of-computer");
    EXPECT_EQ(d::textOf(migration[1]["cameFrom"]), "C:\\VST3\\Sonwick.vst3");
    // Built from the kept folder set in `SetUp` and the record's stamp. Without a stamp there is
    // no such folder to name, and without a path no origin, so the next record must leave both
    // properties out.
    EXPECT_EQ(d::textOf(migration[1]["keptAt"]), "C:\\Store\\20240501-100000");
    EXPECT_FALSE(migration[2].getDynamicObject()->hasProperty("keptAt"));
    EXPECT_FALSE(migration[2].getDynamicObject()->hasProperty("cameFrom"));
    EXPECT_EQ(d::textOf(migration[3]["state"]), "restored");
    EXPECT_EQ(d::textOf(migration[3]["reason"]), "client-asked");

    const juce::var tries = data["migrationAttempts"];
    // Twelve attempts are cut to ten and turned round: `tries[0]` is `list[11]` and `tries[1]` is
    // `list[10]`, so the two oldest are the ones dropped.
    ASSERT_EQ(tries.size(), 10);
    EXPECT_EQ(json(tries[0]), "{\"at\": \"" + d::localMinutes(1714600000000).toStdString() +
                                  "\", \"outcome\": \"migration-failed\", \"betasAsked\": true, \"failuresInRow\": 2, "
                                  "\"version\": \"1.0.64\", \"products\": [{\"name\": \"sonwick\", \"format\": \"vst3\", "
                                  "\"state\": \"step-failed\"}]}");
    // This is the attempt whose outcome is done although its failure says `aside`: a failure text
    // is not reported for an attempt that succeeded.
    EXPECT_FALSE(tries[1].getDynamicObject()->hasProperty("failure"));
    EXPECT_FALSE(tries[1].getDynamicObject()->hasProperty("failuresInRow"));
}

TEST_F(NexorySection, LogsAndAgentFacts) {
    write(appData + "language", "fr");  // the folder exists, its logs do not
    env.agentLog = d::File(appData + "agent.log");
    env.updateLog = d::File(appData + "update.log");
    env.serviceLog = d::File("C:\\Nowhere\\service.log");
    // The file `agent.log` does not exist yet, so the lines expected from the agent log can only
    // come from this function.
    env.options.agentLog = [] { return std::string("2024-05-01 10:00:00 line one\n2024-05-01 10:00:01 line two\n"); };
    env.options.agentFacts.emplace();
    env.options.agentFacts->known = true;
    env.options.agentFacts->latestVersion = "1.0.70";
    nx::diagnostic::ProductFacts blocked;
    blocked.key = "sonwick";
    blocked.blockCause = "disk-full";
    blocked.blockTries = 3;
    // The first product has no block cause and must not give a row in `blockedInstalls`; only the
    // second one does.
    env.options.agentFacts->products = {nx::diagnostic::ProductFacts{}, blocked};

    const juce::var data = run();
    EXPECT_EQ(json(data["logs"]["agentLog"]), "[\"2024-05-01 10:00:00 line one\", \"2024-05-01 10:00:01 line two\"]");
    EXPECT_TRUE(data["lastReplies"].isArray());
    EXPECT_EQ(json(data["logs"]["updateLog"]), "{\"unreadable\": \"absent\"}");
    // The two missing logs are told apart: `update.log` is missing from a folder that exists,
    // which is `absent`, while the service log's folder does not exist at all, which is `denied`.
    EXPECT_EQ(json(data["logs"]["serviceLog"]), "{\"unreadable\": \"denied\"}");
    EXPECT_FALSE(data["logs"].getDynamicObject()->hasProperty("lastResult"));
    EXPECT_EQ(json(data["connected"]), "false");
    EXPECT_EQ(d::textOf(data["latestNexory"]), "1.0.70");
    EXPECT_EQ(json(data["blockedInstalls"]), "[{\"product\": \"sonwick\", \"cause\": \"disk-full\", \"tries\": 3}]");

    // A large log: only its end is read, and the lines kept fit their caps.
    std::string big;
    // Grows to at least 1 MiB, some 24,000 numbered lines, so the last line is unlike all others
    // and shows which end of the file was kept.
    for (int i = 0; big.size() < 1048576; ++i) big += "2024-05-01 10:00:00 request " + std::to_string(i) + " answered\n";
    write(appData + "agent.log", big);
    // With no facts at all, `connected` must say `not-asked`, which is another answer than the
    // `false` given above when facts were there.
    env.options.agentFacts.reset();
    d::Section again;
    d::nexory(env, again, {});
    const juce::var lines = again.data["logs"]["agentLog"];
    EXPECT_LE(lines.size(), 600);
    // The inner search starts before the final line break and so finds the one that ends the
    // previous line; the length leaves out both breaks. The function set earlier still returns its
    // two lines, so this also requires that the file, once it exists, wins over it.
    EXPECT_EQ(d::textOf(lines[lines.size() - 1]), big.substr(big.rfind('\n', big.size() - 2) + 1, big.size() - big.rfind('\n', big.size() - 2) - 2));
    EXPECT_EQ(jsonOf(again.data["connected"]), "{\"unreadable\": \"not-asked\"}");
    EXPECT_FALSE(again.data.getDynamicObject()->hasProperty("latestNexory"));
}

// The agent serves every store account that used the machine: the report
// keeps the lines, never an account's identifier.
TEST_F(NexorySection, TheAgentLogNamesNoStoreAccount) {
    env.agentLog = d::File(appData + "agent.log");
    // The four lines cover an identifier in the middle of the traffic, the word `absent` in its
    // place, an identifier followed by a carriage return, and a line with no account.
    env.options.agentLog = [] {
        return std::string(
            "2026-03-01T10:00:00Z accountLogin role=nexory status=ok authorized=1 - ms=12 account=bob-7f3a\n"
            "2026-03-01T10:05:00Z accountStatus role=nexory status=needsLogin authorized=0 - account=absent\n"
            "2026-03-01T11:00:00Z accountLogin role=nexory status=ok authorized=1 - account=alice-91c2\r\n"
            "2026-03-01T11:00:01Z catalog role=nexory status=ok authorized=1 - ms=40\n");
    };
    const juce::var lines = run()["logs"]["agentLog"];
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(d::textOf(lines[0]), "2026-03-01T10:00:00Z accountLogin role=nexory status=ok authorized=1 - ms=12 account=[id]");
    // `absent` says that there was no account, so it is kept as it stands: masking it would make
    // the line look as if someone had been signed in.
    EXPECT_EQ(d::textOf(lines[1]), "2026-03-01T10:05:00Z accountStatus role=nexory status=needsLogin authorized=0 - account=absent");
    // ` account=[id]` is 13 characters long, so the mask must be the very end of the line and the
    // carriage return must be gone.
    EXPECT_EQ(d::textOf(lines[2]).rfind(" account=[id]"), d::textOf(lines[2]).size() - 13);
    EXPECT_EQ(jsonOf(lines).find("bob-7f3a"), std::string::npos);
    EXPECT_EQ(jsonOf(lines).find("alice-91c2"), std::string::npos);
}

}  // namespace
