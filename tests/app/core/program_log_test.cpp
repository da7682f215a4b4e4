/*
 * Checks where the program keeps its data and how lines reach its log file. The tests run on a
 * temporary machine as the account alice, call the logging functions, then read the file back
 * through its host path and compare the whole text. A fixed clock makes each line's time stamp
 * predictable, except in the one test that looks at the real clock's format.
 */
#include "app/core/program_log.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/data_folders.h"
#include "platform/files/files.h"
#include "support/as_account.h"
#include "support/temp_machine.h"

namespace {

namespace fs = std::filesystem;
using namespace torva::nexory;
using testing_support::readHostFile;
using testing_support::writeHostFile;

// The fixture's clock as the log prints it, with month, day and time padded to two digits. It is
// 20 characters long, with the closing blank.
const std::string prefix = "2025-03-01 09:05:07 ";

class ProgramLog : public testing_support::MachineTest {
protected:
    void SetUp() override { setLogClock([] { return LocalTime{2025, 3, 1, 9, 5, 7}; }); }
    // The clock is set outside the fixture object and would outlive it, so each test puts the
    // default back.
    void TearDown() override { setLogClock({}); }
    testing_support::ScopedAccount alice_{"alice"};
    fs::path logHost() const { return machine.host("C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory\\Logs\\update.log"); }
};

TEST_F(ProgramLog, Folders) {
    EXPECT_EQ(localDataFolder(), "C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory");
    EXPECT_EQ(userDataFolder(), "C:\\Users\\alice\\AppData\\Roaming\\Harbelle Nexory");
    EXPECT_EQ(localDataFolderText(), L"C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory");
    EXPECT_EQ(programLogFile(), "C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory\\Logs\\update.log");
}

TEST_F(ProgramLog, LinesCreateTheFolderAndCarryTheLocalTime) {
    writeLogLine("inbox: first");
    logLine("usage: second\n");  // the caller's own line feed stays, then the log's
    // The accented letter must reach the file as its two UTF-8 bytes, C3 A9.
    log(juce::String::fromUTF8("agent: caf\xC3\xA9"));
    EXPECT_EQ(readHostFile(logHost()),
              prefix + "inbox: first\n" + prefix + "usage: second\n\n" + prefix + "agent: caf\xC3\xA9\n");
}

TEST_F(ProgramLog, HostClockFormat) {
    setLogClock({});
    writeLogLine("update: x");
    const std::string text = readHostFile(logHost());
    // The time itself is unknown here, so only length and separators are checked: 20 characters of
    // prefix, then "update: x" and its line feed make 10.
    ASSERT_EQ(text.size(), prefix.size() + 10);
    for (std::size_t i : {4u, 7u}) EXPECT_EQ(text[i], '-');
    EXPECT_EQ(text[10], ' ');
    for (std::size_t i : {13u, 16u}) EXPECT_EQ(text[i], ':');
    EXPECT_EQ(text.substr(19), " update: x\n");
}

// The size is looked at before a line is added. A file of exactly programLogLimit bytes still
// grows, and one byte more makes the next line start the file afresh.
TEST_F(ProgramLog, SizeRule) {
    const std::string full(programLogLimit, 'x');
    writeHostFile(logHost(), full);
    writeLogLine("update: kept");
    EXPECT_EQ(readHostFile(logHost()), full + prefix + "update: kept\n");

    writeHostFile(logHost(), full + "y");
    writeLogLine("update: fresh");
    EXPECT_EQ(readHostFile(logHost()), prefix + "update: fresh\n");
}

TEST_F(ProgramLog, WhatIsNoPlainFileIsRemovedNotFollowed) {
    fs::create_directories(logHost());  // an empty folder in the log's place
    writeLogLine("update: after folder");
    EXPECT_EQ(readHostFile(logHost()), prefix + "update: after folder\n");

    const fs::path target = machine.host("C:\\ProgramData\\other.txt");
    writeHostFile(target, "not the log");
    // The link needs the log's name to be free, and the first half has just made a plain file
    // there.
    fs::remove(logHost());
    ASSERT_EQ(platform::createSymbolicLink(programLogFile(), "C:\\ProgramData\\other.txt"), platform::winerr::success);
    writeLogLine("update: after link");
    EXPECT_EQ(readHostFile(target), "not the log");
    EXPECT_FALSE(fs::is_symlink(logHost()));
    EXPECT_EQ(readHostFile(logHost()), prefix + "update: after link\n");
}

// Only the size counts for what is a repeat: the second failure at 16 is dropped though its text
// and error differ. The error 4294967295 must print unsigned, not as -1.
TEST_F(ProgramLog, IconFailureOncePerSize) {
    logIconFailure("load failed", 16, 1813);
    logIconFailure("lookup failed", 16, 2);
    logIconFailure("no icon group", 32, 4294967295u);
    EXPECT_EQ(readHostFile(logHost()), prefix + "notification icon: load failed, size 16, error 1813\n" + prefix +
                                           "notification icon: no icon group, size 32, error 4294967295\n");
}

TEST_F(ProgramLog, UnknownLocalDataFolderDropsTheLine) {
    // Replaces alice for this test. Windows allows no '|' in a file name.
    const testing_support::ScopedAccount badName("bad|name");  // a profile path that names no place
    EXPECT_EQ(localDataFolder(), "");
    EXPECT_EQ(programLogFile(), "");
    writeLogLine("update: lost");
    std::vector<std::string> users;
    for (const auto& entry : fs::directory_iterator(machine.host("C:\\Users"))) users.push_back(entry.path().filename());
    // Neither the bad name nor alice may have got a folder from the dropped line.
    EXPECT_EQ(users, std::vector<std::string>{"Public"});
}

}  // namespace
