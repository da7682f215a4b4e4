// The crashes section over report files and events of a case's crash
// folders: the 30-day window, what is read and what is only counted, the
// merge of one fault's repeats and the cut to 24, newest first.
#include <gtest/gtest.h>

#include "app/diagnostic/sections/sections.h"
#include "tests/app/diagnostic/probe_test_support.h"

namespace {

using namespace diagnostic_tests;
namespace ts = testing_support;

std::string fixture(const std::string& name) {
    return ts::readHostFile(ts::sourceDir() / "tests/app/diagnostic/fixtures" / name);
}

std::string day(int daysAgo, const char* separator = "-") {
    const juce::Time at = juce::Time::getCurrentTime() - juce::RelativeTime::days(daysAgo);
    return at.formatted(juce::String("%Y") + separator + "%m" + separator + "%d").toStdString();
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

class CrashesSection : public ProbeTest {
protected:
    void SetUp() override {
        env.options.substituteRoot = d::File("C:\\Case");
        env.crashFolders = {d::File("C:\\Case\\crashes"), d::File("C:\\Case\\absent"), d::File("\\\\server\\crashes")};
    }

    juce::var run() {
        d::crashes(env, section);
        const std::lock_guard guard(section.lock);
        return section.data.clone();
    }

    const std::string folder = "C:\\Case\\crashes\\";
};

TEST_F(CrashesSection, ReportsAndEventsMergedByFault) {
    const std::string report = fixture("Studio One-2024_03_08-093041.crash");
    // One fault twice, days apart; the report's own date is in its text.
    write(folder + "Harbelle Nexory-" + day(3) + "-093041.crash", report);
    write(folder + "Harbelle Nexory-" + day(1) + "-093041.crash", replaced(report, "2024-03-08 09:30", day(1) + " 09:30"));
    write(folder + "Harbelle Nexory-" + day(-1) + "-100000.crash", "not a report");  // tomorrow: kept
    write(folder + "Harbelle Nexory-" + day(31) + "-093041.crash", report);          // too old: not even counted
    write(folder + "VST3Scanner_" + day(2) + "-1015.cpu_resource.diag", "x");        // a host's: counted only
    write(folder + "Harbelle Nexory_" + day(2) + "-1015.cpu_resource.diag", "x");    // the maker's: read
    write(folder + "Notes-" + day(1) + "-093041.crash", report);                     // nothing of interest
    // An Ableton Live crash in the maker's plug-in, twice; an unknown program with and without the maker's module.
    const std::string crash = fixture("application-error.xml");
    write(folder + "event-1.xml", crash);
    write(folder + "event-2.xml", replaced(crash, "2024-03-07T14:15:02", "2024-03-09T10:00:00"));
    write(folder + "event-3.xml", replaced(crash, "Ableton Live 12 Suite.exe</Data>", "odd.exe</Data>"));
    write(folder + "event-4.xml",
          replaced(replaced(replaced(crash, "Ableton Live 12 Suite.exe</Data>", "odd.exe</Data>"), "Sonwick.vst3</Data>",
                            "x.dll</Data>"),
                   "C:\\Program Files\\Common Files\\VST3\\Sonwick.vst3\\Contents\\x86_64-win\\Sonwick.vst3", "C:\\x.dll"));
    write(folder + "event-5.xml", fixture("application-hang.xml"));

    const juce::var data = run();
    EXPECT_EQ(jsonOf(data["unreadableFolders"]), "[{\"unreadable\": \"protected\"}]");
    EXPECT_EQ(jsonOf(data["counted"]),
              "[{\"process\": \"Ableton Live\", \"kind\": \"crash\", \"count\": 2}, "
              "{\"process\": \"Harbelle Nexory\", \"kind\": \"cpu\", \"count\": 1}, "
              "{\"process\": \"Harbelle Nexory\", \"kind\": \"crash\", \"count\": 3}, "
              "{\"process\": \"REAPER\", \"kind\": \"hang\", \"count\": 1}, "
              "{\"process\": \"VST3Scanner\", \"kind\": \"cpu\", \"count\": 1}, "
              "{\"process\": \"odd.exe\", \"kind\": \"crash\", \"count\": 1}]");

    std::vector<std::string> listed;
    for (const auto& item : *data["listed"].getArray())
        listed.push_back(d::textOf(item["process"]) + " " + d::textOf(item["date"]) + " " +
                         (item.getDynamicObject()->hasProperty("count") ? d::textOf(item["count"]) : "1") +
                         (item.getDynamicObject()->hasProperty("content") ? " " + jsonOf(item["content"]) : ""));
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "Harbelle Nexory " + day(-1) + " 10:00 1 {\"unreadable\": \"failed\"}",
                          "Harbelle Nexory " + day(1) + " 09:30 2",
                          "Harbelle Nexory " + day(2) + " 1 {\"unreadable\": \"failed\"}",
                          "Ableton Live (Ableton Live 12 Suite.exe) 2024-03-09 10:00 2",
                          "REAPER (reaper.exe) 2024-03-08 09:30 1",
                          "odd.exe 2024-03-07 14:15 1",
                      }));
}

TEST_F(CrashesSection, ReadsFourteenAndListsTwentyFourWithPriorityFirst) {
    // Twenty reports of the maker's program, each its own fault: all counted, the fourteen newest read.
    const std::string report = fixture("Studio One-2024_03_08-093041.crash");
    for (int i = 0; i < 20; ++i)
        write(folder + "Harbelle Nexory-" + day(i) + "-0930" + (i < 10 ? "0" : "") + std::to_string(i) + ".crash",
              replaced(replaced(report, "2024-03-08 09:30", day(i) + " 09:30"), "(SIGABRT)", "(" + std::to_string(i) + ")"));
    // Sixteen events of an unknown program, newer than all, each its own fault (kept for the maker's module).
    const std::string crash = replaced(fixture("application-error.xml"), "Ableton Live 12 Suite.exe</Data>", "odd.exe</Data>");
    for (int i = 0; i < 16; ++i)
        write(folder + "event-" + std::to_string(i) + ".xml",
              replaced(replaced(crash, "2024-03-07T14:15:02", day(-2) + "T10:00:" + (i < 10 ? "0" : "") + std::to_string(i)),
                       "00000000000a1b2c", "0000000000" + std::to_string(100000 + i)));

    const juce::var data = run();
    EXPECT_EQ(jsonOf(data["counted"][0]), "{\"process\": \"Harbelle Nexory\", \"kind\": \"crash\", \"count\": 20}");
    ASSERT_EQ(data["listed"].size(), 24) << jsonOf(data["listed"]);
    // The fourteen read reports have priority; ten of the sixteen events fill the rest, newest first.
    int studio = 0;
    for (const auto& item : *data["listed"].getArray()) studio += d::textOf(item["process"]) == "Harbelle Nexory" ? 1 : 0;
    EXPECT_EQ(studio, 14);
    EXPECT_EQ(d::textOf(data["listed"][0]["process"]), "odd.exe");
    EXPECT_EQ(d::textOf(data["listed"][0]["date"]), day(-2) + " 10:00");
    EXPECT_EQ(d::textOf(data["listed"][23]["date"]), day(13) + " 09:30");
}

TEST_F(CrashesSection, NothingFound) {
    EXPECT_EQ(jsonOf(run()), "{\"unreadableFolders\": [{\"unreadable\": \"protected\"}], \"counted\": [], \"listed\": []}");
}

TEST_F(CrashesSection, ModulesOfTheMaker) {
    {
        const std::lock_guard guard(env.lock);
        env.ownPluginNames = {"Pellimar Pro"};
    }
    EXPECT_TRUE(d::isOursModule(env, "Pellimar Pro", "/x"));
    EXPECT_TRUE(d::isOursModule(env, "lib", "/Library/Audio/Plug-Ins/VST3/sonwick.vst3/Contents"));
    EXPECT_FALSE(d::isOursModule(env, "lib", "/usr/lib/libc.dylib"));
}

}  // namespace
