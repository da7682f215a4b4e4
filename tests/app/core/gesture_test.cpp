/*
 * Checks the gesture journal from the single line up to the file on disk: how a gesture becomes a
 * JSON line, which lines a trim keeps, and when a trim runs. The journal's folder is state shared
 * by all gestures, set through useFolder, which also does the start-up trim. Later writes append,
 * and trim again once the file is too large or an hour has passed. Times are passed in, so no test
 * waits for the clock.
 */
#include "app/core/gesture.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/base/json_reader.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "support/as_account.h"
#include "support/temp_machine.h"

namespace {

namespace ts = testing_support;
using namespace torva::nexory;

constexpr std::int64_t now = 1767225600000;  // 2026-01-01T00:00:00Z
constexpr std::int64_t day = 86400000;
const std::string folder = "C:\\Users\\alice\\AppData\\Roaming\\Harbelle Nexory";

// Builds the line by hand in the member order gestureLine uses, so that it can be compared byte
// for byte. The detail is not escaped: it must hold no quote, backslash or control character.
std::string lineAt(std::int64_t at, const std::string& detail = "x") {
    return "{\"at\":" + std::to_string(at) + ",\"kind\":\"note\",\"detail\":\"" + detail + "\"}";
}

// A final newline opens no extra empty line: "a\nb\n" gives two lines. Text after the last newline
// counts as a line, since substr with npos - start takes all that is left.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

TEST(GestureLine, MembersInOrderOnlyWhenGiven) {
    Gesture note;
    note.kind = "note";
    note.result = "x";
    // The members left unset are absent from the line, not written as empty strings.
    EXPECT_EQ(gestureLine(note, 1234), "{\"at\":1234,\"kind\":\"note\",\"result\":\"x\"}");

    Gesture full;
    full.kind = "install";
    full.from = "product";
    full.product = "aurelia";
    full.version = "2.1.0";
    full.formats = "vst3";
    full.place = "C:\\Program Files\\Common Files\\VST3";
    full.result = "failed";
    full.cause = "held";
    full.step = "place";
    full.code = -3;
    EXPECT_EQ(gestureLine(full, 5),
              "{\"at\":5,\"kind\":\"install\",\"from\":\"product\",\"product\":\"aurelia\",\"version\":\"2.1.0\","
              "\"formats\":\"vst3\",\"place\":\"C:\\\\Program Files\\\\Common Files\\\\VST3\",\"result\":\"failed\","
              "\"cause\":\"held\",\"step\":\"place\",\"code\":-3}");
    full.code = 0;
    // Zero stands for "no code given", so a code of 0 cannot be told from a missing one in the
    // journal.
    EXPECT_EQ(gestureLine(full, 5).find("code"), std::string::npos);
}

TEST(GestureLine, TextsAreCutAndHideTheUsersFolder) {
    Gesture g;
    // 652 bytes in all, with the two-byte é starting at byte 650; the cut at 600 leaves only the
    // plain letters.
    g.detail = std::string(650, 'a') + "\xC3\xA9";
    g.path = "C:\\Users\\Bob\\Music\\x.wav";
    const auto parsed = json::parseStrict(gestureLine(g, 1));
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.value["detail"].toString(), juce::String(std::string(600, 'a')));
    // The user's name goes with the folder: "C:\Users\Bob" becomes "~other", and the rest of the
    // path stays readable.
    EXPECT_EQ(parsed.value["path"].toString(), "~other\\Music\\x.wav");
}

TEST(KeepRecentLines, NewestWithinTheBudgetAndThirtyDays) {
    std::size_t removed = 0;
    const std::vector<std::string> lines{
        lineAt(now - 31 * day),          // too old
        "not json",                      // unreadable: counts as old
        lineAt(now - day, "older-short"),
        "",                              // skipped, not counted
        lineAt(now - 2, std::string(60, 'b')),  // too long for what is left
        lineAt(now - 1, "newest"),
    };
    // Room for the newest line and the short older one, each with its newline, and 10 bytes over.
    // The line with 60 letters is 49 bytes longer than the short one, so it does not fit after the
    // newest.
    const std::size_t budget = lines[5].size() + 1 + lines[2].size() + 1 + 10;
    const auto kept = keepRecentLines(lines, now, budget, removed);
    // A line that does not fit is passed over and the search goes on to older ones. The kept lines
    // come back in file order, not newest first.
    EXPECT_EQ(kept, (std::vector<std::string>{lines[2], lines[5]}));
    EXPECT_EQ(removed, 3u);
}

class GestureJournalTest : public ts::MachineTest {
protected:
    // The folder outlives a Gesture object, so it is cleared on both sides of a test; otherwise
    // one test's folder would take the records of the next.
    void SetUp() override { Gesture::useFolder(""); }
    void TearDown() override { Gesture::useFolder(""); }
    std::filesystem::path file() const { return machine.host(folder + "\\gestures.jsonl"); }
    ts::ScopedAccount alice{"alice"};
};

TEST_F(GestureJournalTest, RecordsWaitForTheFolderThenAppendOneLineEach) {
    Gesture g;
    g.kind = "note";
    // Without a folder the record is dropped, not queued: the file compared below holds only the
    // two later writes.
    g.writeAt(now);
    EXPECT_FALSE(std::filesystem::exists(file()));
    Gesture::useFolder(folder, now);
    g.writeAt(now);
    g.result = "second";
    g.writeAt(now + 1);
    EXPECT_EQ(ts::readHostFile(file()),
              "{\"at\":" + std::to_string(now) + ",\"kind\":\"note\"}\n" +
                  "{\"at\":" + std::to_string(now + 1) + ",\"kind\":\"note\",\"result\":\"second\"}\n");
}

TEST_F(GestureJournalTest, StartUpDropsOldLinesAndLeavesAFreshFileAlone) {
    const std::string fresh = lineAt(now - day) + "\n" + lineAt(now - 1) + "\n";
    ts::writeHostFile(file(), fresh);
    Gesture::useFolder(folder, now);
    EXPECT_EQ(ts::readHostFile(file()), fresh) << "nothing to remove: byte for byte the same";

    // The two old lines are 31 and 32 days old, both past the limit of 30 days, so the trim's own
    // note must speak of 2 and come after the lines kept.
    ts::writeHostFile(file(), lineAt(now - 31 * day) + "\n" + lineAt(now - 32 * day) + "\n" + fresh);
    Gesture::useFolder(folder, now);
    const auto lines = linesOf(ts::readHostFile(file()));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], lineAt(now - day));
    EXPECT_EQ(lines[1], lineAt(now - 1));
    const auto note = json::parseStrict(lines[2]);
    ASSERT_TRUE(note.ok);
    EXPECT_EQ(note.value["at"].toString(), juce::String(now));
    EXPECT_EQ(note.value["kind"].toString(), "note");
    EXPECT_EQ(note.value["result"].toString(), "trimmed");
    EXPECT_EQ(note.value["detail"].toString(), "2 older line(s) removed (30 days, 5 MB at most)");
}

TEST_F(GestureJournalTest, ALargeFileIsCutToItsNewestLinesAtTheNextWrite) {
    Gesture::useFolder(folder, now);
    const std::string one = lineAt(now - 1000, std::string(1000, 'z'));
    std::string big;
    // A line with its newline takes 1047 bytes, so 6009 of them come just under 6 MiB, above the
    // budget. The file is written after useFolder, so the start-up trim has not seen it.
    const std::size_t count = (6u << 20) / (one.size() + 1);
    for (std::size_t i = 0; i < count; ++i) big += one + "\n";
    ts::writeHostFile(file(), big);
    Gesture g;
    g.kind = "after";
    g.writeAt(now);  // within the hour of the last trim, but above 5 MB
    const auto lines = linesOf(ts::readHostFile(file()));
    // The last line is the trim's note, which is left out of the budget sum below.
    const std::size_t kept = lines.size() - 1;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < kept; ++i) bytes += lines[i].size() + 1;
    EXPECT_LE(bytes, gestureBudgetBytes);
    // The lower bound shows that the trim does not cut more than it must: less than about one long
    // line of room may stay unused.
    EXPECT_GT(bytes, gestureBudgetBytes - one.size() - 100);
    EXPECT_NE(lines[kept - 1].find("\"kind\":\"after\""), std::string::npos) << "the newest line stays";
    const auto note = json::parseStrict(lines.back());
    ASSERT_TRUE(note.ok);
    // The record just written counts among the lines before the trim, hence count + 1.
    EXPECT_EQ(note.value["detail"].toString(),
              juce::String(count + 1 - kept) + " older line(s) removed (30 days, 5 MB at most)");
}

TEST_F(GestureJournalTest, AnHourAfterTheLastTrimAWriteTrimsAgain) {
    ts::writeHostFile(file(), lineAt(now - 1) + "\n");
    Gesture::useFolder(folder, now);  // the start-up trim: nothing to remove, its time noted
    ts::writeHostFile(file(), lineAt(now - 31 * day) + "\n");
    Gesture g;
    g.kind = "a";
    g.writeAt(now + 1000);
    // The line of 31 days ago is still there: age alone does not start a trim.
    EXPECT_EQ(linesOf(ts::readHostFile(file())).size(), 2u) << "within the hour: appended only";
    // One millisecond and a full hour (3600000 ms) after the start-up trim. The old line goes, and
    // the two written here plus the note make three.
    g.writeAt(now + 3600001);
    const auto lines = linesOf(ts::readHostFile(file()));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[2].find("trimmed"), std::string::npos);
}

TEST_F(GestureJournalTest, AJournalOfAnotherAccountIsNotWrittenInto) {
    if (!platform::accountsUseRealUids()) GTEST_SKIP() << "accounts share one host user";
    ASSERT_TRUE(platform::addInteractiveUser("alice"));
    const auto bob = platform::addInteractiveUser("bob");
    ASSERT_TRUE(bob);
    ts::writeHostFile(file(), lineAt(now - 1, "planted") + "\n");
    const auto uid = platform::posixUidOf(*bob);
    ASSERT_TRUE(uid);
    // Gives the file to bob although it lies in alice's folder. This needs accounts with real host
    // uids, hence the skip above.
    ASSERT_EQ(::chown(file().c_str(), *uid, *uid), 0);
    Gesture::useFolder(folder, now);
    EXPECT_FALSE(std::filesystem::exists(file()));
    Gesture g;
    g.kind = "own";
    g.writeAt(now);
    // One line only: the journal starts anew and the planted line is not carried over.
    EXPECT_EQ(linesOf(ts::readHostFile(file())).size(), 1u);
    EXPECT_NE(ts::readHostFile(machine.host("C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory\\Logs\\update.log"))
                  .find("gestures: gestures.jsonl of another account removed"),
              std::string::npos);
}

}  // namespace
