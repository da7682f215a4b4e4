/*
 * Checks the read marks, first as plain text and then through an engine's file on a temporary
 * machine. The text is an owner line followed by one id:number line per thread, with the latest
 * raised mark first and at most 100 kept. Marks count only when the owner line matches the account
 * asked for; otherwise the result is empty with seed set. The file tests share a fixture that
 * finds the file on the host and gathers the engine's log lines.
 */
#include "app/support/read_marks.h"

#include <gtest/gtest.h>

#include "app/core/data_folders.h"
#include "app/support/application_host.h"
#include "app/support/inbox_engine.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "support/temp_machine.h"
#include "tests/app/support/support_test_support.h"

namespace {

using namespace torva::nexory::inbox;
using support_testing::threadId;

juce::String id(int n) { return threadId(n); }

TEST(ReadMarks, OwnerLine) {
    // hash = hash * 101 + code point, over the lower-cased key.
    EXPECT_EQ(marksOwner(""), "0");
    // The code point of a is 97, which is 61 in hexadecimal.
    EXPECT_EQ(marksOwner("a"), "61");
    // AB is hashed as ab: 97 * 101 + 98 = 9895, written as 26a7.
    EXPECT_EQ(marksOwner("AB"), juce::String::toHexString(static_cast<juce::int64>(97 * 101 + 98)));
    EXPECT_EQ(marksOwner("Ada@Example.TEST"), marksOwner("ada@example.test"));
    // Long keys wrap around 64 bits and are written unsigned.
    const juce::String owner = marksOwner(juce::String::repeatedString("z", 40));
    EXPECT_EQ(owner.length(), 16);
    EXPECT_TRUE(owner.containsOnly("0123456789abcdef"));
    EXPECT_NE(marksOwner("\xC3\xA9"), marksOwner("e"));
}

TEST(ReadMarks, ReadingTheText) {
    const juce::String owner = marksOwner("ada@example.test");
    const juce::String good = owner + "\r\n" + id(1) + ":5\r\n" + id(2) + ":12\r\n";
    // The three kinds of line end must all give the same marks.
    for (const juce::String& text : {good, good.replace("\r\n", "\n"), good.replace("\r\n", "\r")}) {
        const ReadMarks marks = readMarksText(text, owner);
        EXPECT_FALSE(marks.seed);
        ASSERT_EQ(marks.marks.size(), 2u);
        EXPECT_EQ(marks.numberOf(id(1)), 5);
        EXPECT_EQ(marks.numberOf(id(2)), 12);
        // An id without a mark answers 0, the same as a mark whose number is 0.
        EXPECT_EQ(marks.numberOf(id(3)), 0);
    }
    // Another account's file, no file text, no owner: nothing, to be seeded.
    EXPECT_TRUE(readMarksText(good, marksOwner("bob@example.test")).seed);
    EXPECT_TRUE(readMarksText("", owner).seed);
    EXPECT_TRUE(readMarksText(good, "").seed);
    EXPECT_TRUE(readMarksText(good, "").marks.empty());
    EXPECT_TRUE(readMarksText(owner + "\n", owner).marks.empty());
    // An owner line on its own is a valid list with no marks yet, so it is not seeded again.
    EXPECT_FALSE(readMarksText(owner + "\n", owner).seed);
}

TEST(ReadMarks, MalformedLinesAreSkippedOneByOne) {
    const juce::String owner = "abc";
    // Only ids 8, 9 and 10 leave a mark. A sign, a second colon, a missing number or more than 16
    // digits each cost that one line, and the lines after it still count.
    const juce::String text = owner + "\n" + id(1).toUpperCase().replace("4000", "4A00") + ":1\n" +  // capitals
                              id(2) + ":" + juce::String::repeatedString("1", 17) + "\n" +         // 17 digits
                              id(3) + ":-4\n" + id(4) + ":+4\n" + id(5) + ":4:5\n" + id(6) + "\n" + id(7) + ":\n" +
                              "garbage\n" + id(8) + ":" + juce::String::repeatedString("9", 16) + "\n" +
                              id(9) + ":5\n" + id(9) + ":9\n" +   // the first one stands
                              id(10) + ":0\n" + id(10) + ":9\n";  // even when it is 0
    const ReadMarks marks = readMarksText(text, owner);
    EXPECT_FALSE(marks.seed);
    ASSERT_EQ(marks.marks.size(), 3u);
    EXPECT_EQ(marks.numberOf(id(8)), 9999999999999999);
    EXPECT_EQ(marks.numberOf(id(9)), 5);
    // Looked up by position, because numberOf() would answer 0 for a missing mark too.
    EXPECT_EQ(marks.marks[2].id, id(10));
    EXPECT_EQ(marks.marks[2].number, 0);
}

TEST(ReadMarks, AtMostAHundred) {
    juce::String text = "abc\n";
    for (int i = 1; i <= 150; ++i) text << id(i) << ":" << i << "\n";
    const ReadMarks marks = readMarksText(text, "abc");
    ASSERT_EQ(marks.marks.size(), 100u);
    // Reading stops counting after the first hundred lines, so 101 to 150 are dropped. As the
    // latest marks stand first, those are the oldest.
    EXPECT_EQ(marks.marks.back().id, id(100));
}

TEST(ReadMarks, RaisingPutsTheMarkFirstAndDropsTheOldest) {
    ReadMarks marks;
    EXPECT_TRUE(marks.raise(id(1), 4));
    // A new thread may start at 0; the mark is added even though numberOf() answers the same as
    // before.
    EXPECT_TRUE(marks.raise(id(2), 0));
    // For a known thread the number has to grow: the same or a lower one changes nothing, nor does
    // it move the mark.
    EXPECT_FALSE(marks.raise(id(1), 4));
    EXPECT_FALSE(marks.raise(id(1), 3));
    EXPECT_FALSE(marks.raise(id(3), -1));
    EXPECT_FALSE(marks.raise("not a thread", 3));
    EXPECT_TRUE(marks.raise(id(1), 6));
    ASSERT_EQ(marks.marks.size(), 2u);
    // Raising thread 1 from 4 to 6 moves its mark ahead of thread 2 and leaves no second entry.
    EXPECT_EQ(marks.marks[0].id, id(1));
    EXPECT_EQ(marks.marks[0].number, 6);
    // A hundred new marks on top of the two push both old ones out at the end.
    for (int i = 10; i < 110; ++i) marks.raise(id(i), 1);
    EXPECT_EQ(marks.marks.size(), 100u);
    EXPECT_EQ(marks.numberOf(id(1)), 0);
    EXPECT_EQ(marks.marks[0].id, id(109));
}

class MarksFile : public testing_support::MachineTest {
protected:
    Engine::Host host() {
        // These tests only read and write marks, so no token source is given.
        Engine::Host h = applicationHost({});
        h.log = [this](const juce::String& line) { lines.add(line); };
        return h;
    }

    std::string file() const { return platform::joinPath(torva::nexory::userDataFolder(), marksFileName); }
    // Reads the bytes on the host directly, so the tests see what was really written and not what
    // the engine makes of it.
    std::string hostText() const { return testing_support::readHostFile(machine.host(file())); }

    juce::StringArray lines;
};

TEST_F(MarksFile, RoundTripThroughTheFile) {
    Engine engine(host());
    const juce::String owner = marksOwner("ada@example.test");
    EXPECT_TRUE(engine.readMarks(owner).seed);  // no file yet
    ReadMarks marks;
    marks.seed = false;
    marks.raise(id(1), 3);
    marks.raise(id(2), 8);
    ASSERT_TRUE(engine.writeMarks(marksText(owner, marks)));  // the folder is made
    // Thread 2 was raised last and therefore stands first. Lines are written with CR LF.
    EXPECT_EQ(hostText(), (owner + "\r\n" + id(2) + ":8\r\n" + id(1) + ":3\r\n").toStdString());

    // A second engine has nothing in memory from the first, so what it returns must come from the
    // file.
    Engine later(host());
    const ReadMarks read = later.readMarks(owner);
    EXPECT_FALSE(read.seed);
    ASSERT_EQ(read.marks.size(), 2u);
    EXPECT_EQ(read.marks[0].id, id(2));
    EXPECT_EQ(read.numberOf(id(1)), 3);
    // Another account's owner line leaves the file as it is.
    EXPECT_TRUE(later.readMarks(marksOwner("bob@example.test")).seed);
    EXPECT_EQ(hostText(), (owner + "\r\n" + id(2) + ":8\r\n" + id(1) + ":3\r\n").toStdString());
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(MarksFile, LongFilesAreNotRead) {
    Engine engine(host());
    const std::string head = "abc\r\n" + id(1).toStdString() + ":7\r\n";
    // Padded with empty lines, which are skipped, to exactly 16384 bytes: the longest file that is
    // still read. One byte more below and it is treated like a missing file, with a log line.
    testing_support::writeHostFile(machine.host(file()), head + std::string(16384 - head.size(), '\n'));
    EXPECT_EQ(engine.readMarks("abc").numberOf(id(1)), 7);
    EXPECT_TRUE(lines.isEmpty());
    testing_support::writeHostFile(machine.host(file()), head + std::string(16385 - head.size(), '\n'));
    EXPECT_TRUE(engine.readMarks("abc").seed);
    EXPECT_EQ(lines, juce::StringArray("inbox: the read marks were too long, not read"));
}

// Bytes that are no UTF-8 spoil only their own lines: the lines after them
// still count (the framework read such a byte as the end of the text).
TEST_F(MarksFile, BytesThatAreNoUtf8SpoilOnlyTheirLines) {
    Engine engine(host());
    const std::string mark1 = id(1).toStdString() + ":7\r\n";
    const std::string mark2 = id(2).toStdString() + ":8\r\n";
    // C0, E0 and F0 look like the start of sequences of two, three and four bytes, but a line end
    // follows. A decoder that trusted them would swallow it and part of the next line. FF never
    // occurs in UTF-8. The last entry spoils a mark that would otherwise count, so a size of 2
    // shows that it was dropped.
    const std::string bad[] = {"\xC0\r\n", "\xE0\r\n", "\xF0\r\n", "\xFF\xFF\r\n", id(3).toStdString() + ":9\xC0\r\n"};
    for (const std::string& line : bad) {
        SCOPED_TRACE(testing::PrintToString(line));
        // The F0 at the very end is a sequence cut off by the end of the file, with nothing behind
        // it to read.
        testing_support::writeHostFile(machine.host(file()), "abc\r\n" + mark1 + line + mark2 + "\xF0");
        const ReadMarks read = engine.readMarks("abc");
        EXPECT_FALSE(read.seed);
        ASSERT_EQ(read.marks.size(), 2u);
        EXPECT_EQ(read.numberOf(id(2)), 8);
    }
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(MarksFile, AFailedWriteIsLoggedOnceUntilOneSucceeds) {
    Engine engine(host());
    // A folder where the file should be: every write fails.
    ASSERT_EQ(platform::createFolders(file()), platform::winerr::success);
    EXPECT_FALSE(engine.writeMarks("abc\n"));
    EXPECT_FALSE(engine.writeMarks("abc\n"));
    // The second failure in a row stays silent.
    EXPECT_EQ(lines.size(), 1);
    ASSERT_EQ(platform::removeFolder(file()), platform::winerr::success);
    // A write that succeeds makes the next failure worth a line again, which is why the same text
    // is expected twice at the end.
    EXPECT_TRUE(engine.writeMarks("abc\n"));
    // The file has to go before a folder can take its name.
    ASSERT_EQ(platform::deleteFile(file()), platform::winerr::success);
    ASSERT_EQ(platform::createFolders(file()), platform::winerr::success);
    EXPECT_FALSE(engine.writeMarks("abc\n"));
    EXPECT_EQ(lines, juce::StringArray({"inbox: the read marks could not be written, this launch only",
                                        "inbox: the read marks could not be written, this launch only"}));
}

}  // namespace
