/*
 * Checks the reading of the appearance file from disk, on a temporary machine with one signed-in
 * user. A usable file gives its cleaned document and logs nothing, and so does a missing one,
 * which gives void. Any other file gives void and exactly one log line that says why. Each test
 * therefore checks the returned value and the log together.
 */
#include "app/look/appearance_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/program_log.h"
#include "app/look/appearance_document.h"
#include "platform/files/files.h"
#include "support/as_account.h"
#include "support/temp_machine.h"

namespace {

namespace fs = std::filesystem;
using namespace torva::nexory;
using testing_support::readHostFile;
using testing_support::writeHostFile;

// Must match the clock set in SetUp, zero padding and trailing space included, since whole log
// lines are compared with it.
const std::string stamp = "2025-03-01 09:05:07 ";

class AppearanceFileReading : public testing_support::MachineTest {
protected:
    // The log clock is global to the process; fixing it makes the lines predictable, and TearDown
    // hands it back.
    void SetUp() override { setLogClock([] { return LocalTime{2025, 3, 1, 9, 5, 7}; }); }
    void TearDown() override { setLogClock({}); }

    fs::path file() const { return machine.host(appearance::appearanceFile()); }
    fs::path logFile() const { return machine.host("C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory\\Logs\\update.log"); }
    // Removes the log after reading it, so each call returns only what was written since the last
    // one. Without that, the count of one line per case would fail from the second case on. No log
    // file reads as no lines.
    std::string takeLog() {
        if (!fs::exists(logFile())) return {};
        const std::string text = readHostFile(logFile());
        fs::remove(logFile());
        return text;
    }

    testing_support::ScopedAccount alice_{"alice"};
};

TEST_F(AppearanceFileReading, AValidFileGivesItsCleanedDocument) {
    // The line end after the closing brace must not make the file unusable.
    writeHostFile(file(), R"({"appearanceVersion": 1, "revision": 5, "colors": {"accent": "#3366FF"}, "extra": 1})" "\r\n");
    const juce::var document = appearance::readAppearanceFile();
    ASSERT_TRUE(document.isObject());
    EXPECT_EQ(static_cast<int>(document["revision"]), 5);
    // Shows that the file went through validate, which drops unknown members; the bare parse would
    // still hold it.
    EXPECT_FALSE(document.hasProperty("extra"));
    EXPECT_EQ(takeLog(), "");
}

TEST_F(AppearanceFileReading, NoFileIsNoFault) {
    EXPECT_TRUE(appearance::readAppearanceFile().isVoid());
    EXPECT_EQ(takeLog(), "");
}

TEST_F(AppearanceFileReading, UnusableFilesAreRefusedWholeWithOneLine) {
    const std::string valid = R"({"appearanceVersion": 1})";
    std::string deep;
    // Deep enough to exhaust the stack of a parser that recursed without a limit; it has to end as
    // an ordinary refusal.
    for (int i = 0; i < 100000; ++i) deep += "[";
    struct Case {
        std::string bytes;
        std::string line;  // what follows "appearance: appearance.json "
    };
    // The first case is valid JSON padded with spaces, so only its size can refuse it. A lone E9
    // byte is not UTF-8, and a byte order mark is not accepted either. [] parses and fails the
    // checks, whereas an empty file already fails as JSON. The lines ending in a bracket leave the
    // parser's own detail uncompared.
    const Case cases[] = {
        {valid + std::string(appearance::maxAppearanceFileBytes + 1 - valid.size(), ' '), "is larger than 262144 bytes"},
        {R"({"appearanceVersion": 1, "colors": {"accent": "#3366FF")", "is not usable JSON ("},
        {deep, "is not usable JSON ("},
        {"{\"appearanceVersion\": 1, \"texts\": {\"nav.home\": \"caf\xe9\"}}", "is not usable JSON ("},
        {"\xef\xbb\xbf" + valid, "is not usable JSON ("},
        {R"({"appearanceVersion": 1, "colors": ["#3366FF"]})", "was refused by the appearance checks"},
        {R"({"appearanceVersion": "1"})", "was refused by the appearance checks"},
        {R"({"appearanceVersion": 1, "layout": {"a": [[[[[[[[[1]]]]]]]]]}})", "was refused by the appearance checks"},
        {"[]", "was refused by the appearance checks"},
        {"", "is not usable JSON ("},
    };
    for (const auto& c : cases) {
        writeHostFile(file(), c.bytes);
        EXPECT_TRUE(appearance::readAppearanceFile().isVoid()) << c.line;
        const std::string log = takeLog();
        const std::string head = stamp + "appearance: appearance.json " + c.line;
        // Compares only the beginning, because the detail in brackets varies; the end of the line
        // is checked separately below.
        EXPECT_EQ(log.substr(0, head.size()), head) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find(", built-in appearance kept\n"), std::string::npos) << log;
    }
    // Exactly the size limit is read.
    writeHostFile(file(), valid + std::string(appearance::maxAppearanceFileBytes - valid.size(), ' '));
    EXPECT_TRUE(appearance::readAppearanceFile().isObject());
    EXPECT_EQ(takeLog(), "");
}

TEST_F(AppearanceFileReading, WhatIsNoPlainFileIsNotFollowed) {
    // A folder takes the file's name here. It is empty, so the plain remove below can clear the
    // name for the link.
    fs::create_directories(file());
    EXPECT_TRUE(appearance::readAppearanceFile().isVoid());
    EXPECT_EQ(takeLog(), stamp + "appearance: appearance.json is not a plain file, built-in appearance kept\n");

    fs::remove(file());
    // The target is a valid document, so a reader that followed the link would return an object;
    // the refusal can only come from the link itself.
    writeHostFile(machine.host("C:\\ProgramData\\other.json"), R"({"appearanceVersion": 1})");
    ASSERT_EQ(platform::createSymbolicLink(appearance::appearanceFile(), "C:\\ProgramData\\other.json"),
              platform::winerr::success);
    EXPECT_TRUE(appearance::readAppearanceFile().isVoid());
    EXPECT_EQ(takeLog(), stamp + "appearance: appearance.json is not a plain file, built-in appearance kept\n");
}

}  // namespace
