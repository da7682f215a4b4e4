// A whole run of this build's diagnostic on a substitute root: the report
// holds what the root's tree says and, of the live machine around it, only
// the computer's own facts (its system, processor, memory, disk, clock).
#include <gtest/gtest.h>

#include <ctime>

#include "app/diagnostic/report/run.h"
#include "app/migration/migration_attempts.h"
#include "platform/base/machine_standin.h"
#include "platform/eventlog/event_log_standin.h"
#include "platform/security/security_standin.h"
#include "support/as_account.h"
#include "support/update_packages.h"
#include "tests/app/diagnostic/probe_test_support.h"

namespace {

using namespace diagnostic_tests;
namespace reg = platform::reg;
namespace ts = testing_support;

// Sets up two sources that disagree: a live machine and a case folder, each with its own paths and
// versions. A value in the report therefore tells which source it was read from. Both tests share
// this setup and differ in whether substituteRoot is set.
class SubstituteRoot : public ProbeTest {
protected:
    void SetUp() override {
        // A live machine with facts of every kind.
        ASSERT_TRUE(platform::addInteractiveUser("alice"));
        // Emplaced here rather than built with the fixture, because the account must first have
        // been added; as a member it then lasts for the whole test.
        account_.emplace("alice");
        // The one planted fact that both tests expect, since the system's name counts as the
        // computer's own.
        setRegistryText(reg::Root::localMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "ProductName",
                        "Windows 10 Pro");
        setRegistryText(reg::Root::localMachine, "SOFTWARE\\VST", "VSTPluginsPath", "D:\\Live VST");
        setRegistryText(reg::Root::localMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\REAPER",
                        "DisplayName", "REAPER (x64)");
        setRegistryText(reg::Root::localMachine, "SOFTWARE\\ASIO\\Live ASIO", "CLSID", "{0}");
        // The report splits this value: the second test expects the output's name to be "Live
        // Speakers", without the leading number.
        platform::setMachineFact("audio.render", "48000 Live Speakers");
        platform::setMachineFactList("monitor", {"1920x1080 1920x1080"});
        platform::evt::writeEvent("Application", "<Event><System><Provider Name='Application Error'/><TimeCreated "
                                                 "SystemTime='2024-03-07T10:00:00.0Z'/></System><EventData><Data "
                                                 "Name='AppName'>live.exe</Data></EventData></Event>");
        // Same setting as in the case's REAPER.ini below but another folder, so the path under
        // customFolders shows which file was read.
        write("C:\\Users\\alice\\AppData\\Roaming\\REAPER\\REAPER.ini", "vstpath64=C:\\Program Files\\VSTPlugins\n");
        write("C:\\Program Files\\TORVA\\Nexory\\TorvaNexory.exe", ts::textOf(ts::imageWithVersion(9, 9, 9)));

        // The case the support team sent.
        const std::string root = "C:\\Cases\\Ticket 4711\\";
        // The case keeps the user's profile under "home", where the live machine has
        // C:\Users\alice.
        write(root + "home\\AppData\\Roaming\\REAPER\\REAPER.ini", "vstpath64=C:\\Program Files\\Common Files\\VST3\n");
        write(root + "Program Files\\TORVA\\Nexory\\TorvaNexoryAgent.exe", ts::textOf(ts::imageWithVersion(1, 0, 9)));
        write(root + "crashes\\event.xml", "<Provider Name='Application Hang'/><Data>FL64.exe</Data>");
        options_.substituteRoot = d::File("C:\\Cases\\Ticket 4711");
        options_.productName = "Harbelle Nexory";
        options_.agentPipe = "store.torva.nexory.localtest.agent";
        options_.storeOrigin = "https://store.nexory.localtest";
        options_.probeServer = false;
    }

    std::optional<ts::ScopedAccount> account_;
    d::Options options_;
};

TEST_F(SubstituteRoot, TheReportHoldsOnlyTheTreesFacts) {
    const d::Result result = d::run(options_, nullptr);
    ASSERT_FALSE(result.cancelled);
    const juce::var sections = result.report["sections"];
    // The computer's own facts, but none of the live desktop's screens.
    EXPECT_EQ(d::textOf(sections["computer"]["system"]), "Windows 10 Pro");
    // The property must be missing altogether; an empty or unreadable entry would fail too.
    EXPECT_FALSE(sections["computer"].getDynamicObject()->hasProperty("gpu"));
    EXPECT_FALSE(sections["computer"].getDynamicObject()->hasProperty("screens"));
    EXPECT_EQ(jsonOf(sections["audio"]), "{}");
    // Compares the whole section, so a firewall entry, which the second test does find on the live
    // machine, would fail here.
    EXPECT_EQ(jsonOf(sections["network"]), "{\"https\": {\"unreadable\": \"not-asked\"}}");
    // The application's facts first, then its own files, none of which the case holds.
    EXPECT_EQ(jsonOf(sections["nexory"]).rfind("{\"app\": {\"present\": false}, \"agent\": {\"present\": true, "
                                               "\"version\": \"1.0.9.0\"}, \"service\": {\"present\": false}, "
                                               "\"settings\": {\"choosing\": false",
                                               0),
              0u)
        << jsonOf(sections["nexory"]);
    EXPECT_EQ(jsonOf(sections["nexory"]["connected"]), "{\"unreadable\": \"not-asked\"}");
    // The installed list stays empty although the live registry has an uninstall entry for REAPER;
    // the custom folder comes from the case's own ini file.
    EXPECT_EQ(jsonOf(sections["daws"]),
              "{\"installed\": [], \"customFolders\": [{\"daw\": \"REAPER\", \"path\": \"C:\\\\Program Files\\\\Common Files\\\\VST3\"}]}");
    EXPECT_EQ(jsonOf(sections["systemLog"]), "{\"lines\": {\"unreadable\": \"not-supported\"}}");
    const std::string json = result.json.toStdString();
    for (const char* live : {"Live", "live.exe", "9.9.9", "48000"})
        EXPECT_EQ(json.find(live), std::string::npos) << live << " in " << json;
}

TEST_F(SubstituteRoot, TheLiveMachineWithoutOne) {
    // An empty File means no substitute root. The same machine now has to show up in the report,
    // which proves that the planted facts can be read and that their absence in the first test
    // means something.
    options_.substituteRoot = d::File();
    // The migration's record of an attempt, written by its own writer.
    torva::nexory::migration::Attempt attempt;
    attempt.at = 1700000000000;
    attempt.outcome = "done";
    // The folder is alice's roaming profile plus the productName set in the options; the run has
    // to arrive at the same path to find the record.
    ASSERT_TRUE(torva::nexory::migration::recordAttempt("C:\\Users\\alice\\AppData\\Roaming\\Harbelle Nexory", attempt));
    const d::Result result = d::run(options_, nullptr);
    const juce::var sections = result.report["sections"];
    EXPECT_EQ(d::textOf(sections["computer"]["system"]), "Windows 10 Pro");
    EXPECT_EQ(d::textOf(sections["audio"]["output"]["name"]), "Live Speakers");
    EXPECT_EQ(d::textOf(sections["nexory"]["app"]["version"]), "9.9.9.0");
    EXPECT_EQ(d::textOf(sections["daws"]["customFolders"][0]["path"]), "C:\\Program Files\\VSTPlugins");
    EXPECT_TRUE(sections["network"].getDynamicObject()->hasProperty("firewall"));
    // Asserted rather than expected, because the next line reads element 0. The stored outcome
    // "done" appears there as "migration-done".
    ASSERT_EQ(sections["nexory"]["migrationAttempts"].size(), 1) << jsonOf(sections["nexory"]);
    EXPECT_EQ(d::textOf(sections["nexory"]["migrationAttempts"][0]["outcome"]), "migration-done");
}

}  // namespace
