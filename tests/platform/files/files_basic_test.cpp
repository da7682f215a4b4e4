/*
 * Covers the everyday calls on single files: whole writes, appends, bounded reads, metadata, the
 * open dispositions, moving and deleting. Files are written through the layer and checked on the
 * host, or the other way round, so that a fault shared by reading and writing cannot cancel itself
 * out. Paths change case between calls to show that one file is meant throughout. One test
 * measures page faults to bound the memory that a small read touches.
 */
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "platform/files/files.h"
#include "platform/processes/process_heap.h"
#include "support/temp_machine.h"

namespace {

using namespace platform;
using testing_support::readHostFile;
using testing_support::writeHostFile;

class FilesTest : public testing_support::MachineTest {};

// Turns a read result into text for comparison. A failed read becomes "<error N>" with its code,
// so the mismatch message names the error and the missing value is not dereferenced.
std::string text(const Result<std::vector<std::uint8_t>>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<error " + std::to_string(bytes.error()) + ">";
}

TEST_F(FilesTest, WriteReadAppendAndInfoOfAFile) {
    ASSERT_EQ(createFolders("C:\\ProgramData\\Torva\\Logs"), winerr::success);
    ASSERT_EQ(createFolders("c:\\programdata\\torva\\logs"), winerr::success);  // present: fine
    EXPECT_EQ(entryKind("C:\\ProgramData\\Torva\\Logs"), EntryKind::folder);

    const std::string file = "C:\\ProgramData\\Torva\\Logs\\state.json";
    ASSERT_EQ(writeFileReplacing(file, "first"), winerr::success);
    // The second write must replace the content, not add to it, and afterwards no file with .tmp
    // added to the name may be left.
    ASSERT_EQ(writeFileReplacing(file, "second"), winerr::success);
    EXPECT_EQ(readHostFile(machine.host(file)), "second");
    EXPECT_EQ(entryKind(file + ".tmp"), EntryKind::missing);

    // The log does not exist yet, so the first append makes it. This call, the next append and the
    // read each spell the path differently and must reach one file.
    ASSERT_EQ(appendToFile("C:\\PROGRAMDATA\\torva\\LOGS\\agent.log", "a\n"), winerr::success);
    ASSERT_EQ(appendToFile("C:\\ProgramData\\Torva\\Logs\\agent.log", "b\n"), winerr::success);
    EXPECT_EQ(text(readFile("C:\\ProgramData\\Torva\\Logs\\AGENT.LOG", 100)), "a\nb\n");

    const auto info = fileInfo(file);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->kind, EntryKind::file);
    // The six bytes of "second".
    EXPECT_EQ(info->size, 6u);
    EXPECT_EQ(info->hardLinks, 1u);
    EXPECT_FALSE(info->readOnly);
    // File times count 100 ns ticks, so 600e7 of them are 600 seconds: the write time may lie up
    // to ten minutes from now.
    EXPECT_NEAR(static_cast<double>(info->lastWriteTime), static_cast<double>(fileTimeNow()), 600e7);
    EXPECT_EQ(fileInfo("C:\\ProgramData\\missing").error(), winerr::fileNotFound);
}

TEST_F(FilesTest, ReadFileRefusesAFileAboveTheLimit) {
    writeHostFile(machine.host("C:\\ProgramData\\ten.bin"), "0123456789");
    // The limit is inclusive: ten bytes pass with a limit of 10 and are refused with 9, with an
    // error and not a shortened result.
    EXPECT_EQ(text(readFile("C:\\ProgramData\\ten.bin", 10)), "0123456789");
    EXPECT_EQ(readFile("C:\\ProgramData\\ten.bin", 9).error(), winerr::fileTooLarge);
    EXPECT_EQ(readFile("C:\\ProgramData\\none.bin", 9).error(), winerr::fileNotFound);
    // A missing folder on the way gives pathNotFound, where a missing file in an existing folder
    // gives fileNotFound.
    EXPECT_EQ(readFile("C:\\NoSuchFolder\\none.bin", 9).error(), winerr::pathNotFound);
}

// Whole reads give every byte back, whatever the file's size against the
// pieces the read is made of.
TEST_F(FilesTest, ReadFileGivesEveryByteOfFilesOfEverySize) {
    // The sizes are none, one, either side of 4096, 1 MiB and one byte more, and 2621447, which is
    // two and a half MiB plus 7.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{4096},
                                   std::size_t{4097}, std::size_t{1} << 20, (std::size_t{1} << 20) + 1,
                                   (std::size_t{5} << 19) + 7}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
        writeHostFile(machine.host("C:\\ProgramData\\sized.bin"), bytes);
        // Compared inside EXPECT_TRUE, so a failure does not print megabytes of content; the trace
        // above gives the size.
        EXPECT_TRUE(text(readFile("C:\\ProgramData\\sized.bin", size)) == bytes);
        // Size 0 is left out because 0 - 1 wraps round to the largest size_t, which would be no
        // limit at all.
        if (size > 0) EXPECT_EQ(readFile("C:\\ProgramData\\sized.bin", size - 1).error(), winerr::fileTooLarge);
    }
}

// Reading a small file touches memory of about its size: the program reads
// its small settings and markers many times over, and a buffer the heap
// maps afresh (over 1 MiB, as the programs' heap rules have it) costs every
// read hundreds of page faults.
TEST_F(FilesTest, ReadingASmallFileTouchesNoLargeBuffer) {
    useWindowsHeapRules();
    writeHostFile(machine.host("C:\\ProgramData\\small.txt"), "10 10 1400 900");
    ASSERT_EQ(text(readFile("C:\\ProgramData\\small.txt", 400)), "10 10 1400 900");
    const auto faults = [] {
        // RUSAGE_THREAD counts this thread alone, so faults of other threads do not blur the
        // figure. ru_minflt counts the faults served without disk access, as fresh heap pages are.
        struct rusage usage {};
        ::getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_minflt;
    };
    // The heap's free pages are given back before each read, so what an
    // earlier test left free does not hide a large buffer.
    constexpr int reads = 64;
    long faulted = 0;
    for (int i = 0; i < reads; ++i) {
        // Done before the counter is read, so the faults of the clean-up itself are not charged to
        // the read.
        compactProcessHeap();
        const long before = faults();
        ASSERT_TRUE(readFile("C:\\ProgramData\\small.txt", 400));
        faulted += faults() - before;
    }
    // The allowance is 64 * 32 = 2048 faults in total, an average of 32 per read. With 4 KiB
    // pages, touching a 1 MiB buffer costs 256 faults, eight times that. Summing lets one dearer
    // read pass among cheap ones.
    EXPECT_LT(faulted, reads * 32) << faulted << " page faults in " << reads << " reads of a 14-byte file";
}

TEST_F(FilesTest, OpenDispositions) {
    const std::string path = "C:\\ProgramData\\d.txt";
    // Neither openExisting nor truncateExisting makes a missing file, so createNew below still
    // finds the name free.
    EXPECT_EQ(openFile(path, accessRead, shareAll, Disposition::openExisting).error(), winerr::fileNotFound);
    EXPECT_EQ(openFile(path, accessWrite, shareAll, Disposition::truncateExisting).error(), winerr::fileNotFound);
    {
        // The block closes the handle before the file is opened again.
        auto made = openFile(path, accessWrite, shareAll, Disposition::createNew);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->write("hello"), winerr::success);
        EXPECT_EQ(made->openedPath(), path);
    }
    EXPECT_EQ(openFile(path, accessWrite, shareAll, Disposition::createNew).error(), winerr::fileExists);
    {
        // openAlways on a file that exists must keep its content, unlike createAlways at the end.
        auto opened = openFile(path, accessRead, shareAll, Disposition::openAlways);
        ASSERT_TRUE(opened);
        EXPECT_EQ(text(opened->readAll(100)), "hello");
        EXPECT_EQ(opened->write("x"), winerr::accessDenied);  // opened for reading only
    }
    // The handle is dropped at once and nothing is written; opening with createAlways is by itself
    // enough to empty the file.
    ASSERT_TRUE(openFile(path, accessWrite, shareAll, Disposition::createAlways));
    EXPECT_EQ(readHostFile(machine.host(path)), "");
}

TEST_F(FilesTest, MoveReplacingAndDelete) {
    writeHostFile(machine.host("C:\\ProgramData\\a.txt"), "A");
    writeHostFile(machine.host("C:\\ProgramData\\b.txt"), "B");
    ASSERT_EQ(moveReplacing("C:\\ProgramData\\A.TXT", "C:\\ProgramData\\b.txt"), winerr::success);
    EXPECT_EQ(entryKind("C:\\ProgramData\\a.txt"), EntryKind::missing);
    EXPECT_EQ(readHostFile(machine.host("C:\\ProgramData\\b.txt")), "A");
    // The source was moved away just above, so the same name now fails, and b.txt is not moved
    // back or changed.
    EXPECT_EQ(moveReplacing("C:\\ProgramData\\a.txt", "C:\\ProgramData\\c.txt"), winerr::fileNotFound);

    EXPECT_EQ(deleteFile("C:\\programdata\\B.txt"), winerr::success);
    EXPECT_EQ(entryKind("C:\\ProgramData\\b.txt"), EntryKind::missing);
    EXPECT_EQ(deleteFile("C:\\ProgramData\\b.txt"), winerr::fileNotFound);
    EXPECT_EQ(deleteFile("C:\\ProgramData"), winerr::accessDenied);  // a folder is not a file
}

}  // namespace
