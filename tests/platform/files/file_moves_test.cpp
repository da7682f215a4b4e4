/*
 * Exercises renaming, moving, copying and deleting files by path and through open handles, along
 * with the attributes and counts that bear on them. The cases turn on three things: whether the
 * target name is taken, whether source and target share a volume, and what an open handle lets
 * others do. Files are often prepared or changed on the host behind the layer's back, so a handle
 * has to find its file as it is now and not as it was opened. Results are read back from the host
 * where content matters.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files/drive_space_standin.h"
#include "platform/files/files.h"
#include "platform/base/machine_standin.h"
#include "support/file_holder.h"
#include "support/temp_machine.h"

namespace {

using namespace platform;
using testing_support::readHostFile;
using testing_support::writeHostFile;

class FileMovesTest : public testing_support::MachineTest {};

TEST_F(FileMovesTest, RenameWithoutReplacingRefusesAnExistingTarget) {
    writeHostFile(machine.host("C:\\ProgramData\\a.txt"), "A");
    writeHostFile(machine.host("C:\\ProgramData\\b.txt"), "B");
    // The target is spelled in capitals but names the existing b.txt, so the clash must be found
    // without regard to case.
    EXPECT_EQ(renameNoReplace("C:\\ProgramData\\a.txt", "C:\\ProgramData\\B.TXT"), winerr::alreadyExists);
    EXPECT_EQ(readHostFile(machine.host("C:\\ProgramData\\b.txt")), "B");

    // accessDelete is what lets this handle rename its file, and shareDelete lets the rename by
    // path further down succeed while the handle is still open.
    auto held = openFile("C:\\ProgramData\\a.txt", accessRead | accessDelete, shareRead | shareDelete,
                         Disposition::openExisting);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->renameTo("C:\\ProgramData\\b.txt", false), winerr::alreadyExists);
    // The refused rename leaves the remembered path alone; it changes once a rename through the
    // handle succeeds.
    EXPECT_EQ(held->openedPath(), "C:\\ProgramData\\a.txt");
    ASSERT_EQ(held->renameTo("C:\\ProgramData\\c.txt", false), winerr::success);
    EXPECT_EQ(held->openedPath(), "C:\\ProgramData\\c.txt");
    EXPECT_EQ(held->finalPath().value(), "C:\\ProgramData\\c.txt");
    // A change of case only is a rename too.
    ASSERT_EQ(renameNoReplace("C:\\ProgramData\\c.txt", "C:\\ProgramData\\C.txt"), winerr::success);
    // This rename went by path and not through the handle, yet finalPath gives the new spelling,
    // so it reports the file's present name.
    EXPECT_EQ(held->finalPath().value(), "C:\\ProgramData\\C.txt");
}

TEST_F(FileMovesTest, MoveAcrossVolumesCopiesAndRemovesTheSource) {
    addDrive('D');
    // 3 MiB plus 17 bytes, 3145745 in all, so a copy made in round pieces has to deal with a short
    // last one.
    std::string content(3 * 1024 * 1024 + 17, '\0');
    // The bytes run 0, 31, 62 and so on up to 248, then 28, and repeat after 251 places. As 251 is
    // no divisor of a power of two, a piece copied to the wrong place would show.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31 % 251);
    const std::string from = "C:\\ProgramData\\big.bin";
    writeHostFile(machine.host(from), content);
    // 123456700 ns is exactly 1234567 ticks of 100 ns, so nothing is rounded away and the stamps
    // can be compared for equality after the move.
    const FileTime stamp = fileTimeFromUnix(1700000000, 123456700);
    ASSERT_EQ(setLastWriteTime(from, stamp), winerr::success);
    ASSERT_EQ(createFolders("D:\\Store"), winerr::success);
    writeHostFile(machine.host("D:\\Store\\big.bin"), "older");

    // The move has to replace the older file, found here by a lower-case path, and carry over both
    // content and write time.
    ASSERT_EQ(moveReplacing(from, "d:\\store\\big.bin"), winerr::success);
    EXPECT_EQ(entryKind(from), EntryKind::missing);
    EXPECT_EQ(readHostFile(machine.host("D:\\Store\\big.bin")), content);
    EXPECT_EQ(fileInfo("D:\\Store\\big.bin")->lastWriteTime, stamp);
    EXPECT_EQ(listFolder("D:\\Store")->size(), 1u);  // no temporary left

    writeHostFile(machine.host("C:\\ProgramData\\x.bin"), "x");
    // The ban on replacing holds across volumes too: the taken name on D: is reported and x.bin
    // stays where it is for the steps below.
    EXPECT_EQ(renameNoReplace("C:\\ProgramData\\x.bin", "D:\\Store\\big.bin"), winerr::alreadyExists);
    EXPECT_EQ(moveReplacing("C:\\ProgramData", "D:\\ProgramData"), winerr::notSameDevice);  // folders stay
    {
        // This handle shares reading but not deleting, so the source could be copied but not
        // removed. The move must then fail as a whole and leave no copy on D:.
        auto daw = openFile("C:\\ProgramData\\x.bin", accessRead, shareRead, Disposition::openExisting);
        ASSERT_TRUE(daw);
        EXPECT_EQ(moveReplacing("C:\\ProgramData\\x.bin", "D:\\Store\\x.bin"), winerr::sharingViolation);
        EXPECT_EQ(entryKind("D:\\Store\\x.bin"), EntryKind::missing);
    }
    // The last argument says whether an existing target may be replaced. The refusal is fileExists
    // here, where renameNoReplace gives alreadyExists for the same situation.
    EXPECT_EQ(copyFile("C:\\ProgramData\\x.bin", "D:\\Store\\big.bin", false), winerr::fileExists);
    EXPECT_EQ(copyFile("C:\\ProgramData\\x.bin", "D:\\Store\\big.bin", true), winerr::success);
    EXPECT_EQ(readHostFile(machine.host("D:\\Store\\big.bin")), "x");
    EXPECT_EQ(readHostFile(machine.host("C:\\ProgramData\\x.bin")), "x");
}

TEST_F(FileMovesTest, AFolderStaysWhileAFileInItIsHeldWithoutSharingDelete) {
    writeHostFile(machine.host("C:\\Plugins\\Sonwick.vst3\\Contents\\x86_64-win\\Sonwick.vst3"), "binary");
    const std::string binary = "C:\\Plugins\\Sonwick.vst3\\Contents\\x86_64-win\\Sonwick.vst3";
    {
        testing_support::FileHolder daw(binary, accessRead, shareRead);
        ASSERT_TRUE(daw.held()) << daw.status();
        // The held file lies three levels below the folder being renamed. The folder itself is not
        // open, and the answer is accessDenied, not sharingViolation.
        EXPECT_EQ(renameNoReplace("C:\\Plugins\\Sonwick.vst3", "C:\\Plugins\\Aside.vst3"), winerr::accessDenied);
        EXPECT_EQ(entryKind(binary), EntryKind::file);
    }
    {
        // A holder that lets others delete does not keep the folder.
        testing_support::FileHolder scanner(binary, accessRead, shareRead | shareDelete);
        ASSERT_TRUE(scanner.held()) << scanner.status();
        // The scanner still holds the file at this point; its shareDelete alone makes the
        // difference from the case above.
        EXPECT_EQ(renameNoReplace("C:\\Plugins\\Sonwick.vst3", "C:\\Plugins\\Aside.vst3"), winerr::success);
    }
    EXPECT_EQ(readHostFile(machine.host("C:\\Plugins\\Aside.vst3\\Contents\\x86_64-win\\Sonwick.vst3")), "binary");
}

TEST_F(FileMovesTest, DeleteThroughAHeldHandleDeletesOnlyTheHeldFile) {
    const std::string path = "C:\\ProgramData\\plugin.dll";
    writeHostFile(machine.host(path), "held");
    auto held = openFile(path, accessRead | accessDelete, shareRead | shareDelete, Disposition::openExisting);
    ASSERT_TRUE(held);
    // The held file goes elsewhere and another file takes its old name.
    std::filesystem::rename(machine.host(path), machine.host("C:\\ProgramData\\elsewhere.dll"));
    writeHostFile(machine.host(path), "other");
    // The host moved the file without the layer knowing, so the path the handle was opened with is
    // out of date and finalPath must look to the held file itself.
    EXPECT_EQ(held->finalPath().value(), "C:\\ProgramData\\elsewhere.dll");
    // Deleting by the remembered path would remove the newcomer "other". The deletion must follow
    // the held file to its new name.
    EXPECT_EQ(held->deleteHeld(), winerr::success);
    EXPECT_EQ(entryKind("C:\\ProgramData\\elsewhere.dll"), EntryKind::missing);
    EXPECT_EQ(readHostFile(machine.host(path)), "other");

    // Held file replaced by a move: its name is gone, the newcomer stays.
    auto second = openFile(path, accessRead | accessDelete, shareRead | shareDelete, Disposition::openExisting);
    ASSERT_TRUE(second);
    writeHostFile(machine.host("C:\\ProgramData\\newer.dll"), "newer");
    ASSERT_EQ(moveReplacing("C:\\ProgramData\\newer.dll", path), winerr::success);
    // The move took away the only name of the held file, so there is no path to report. deleteHeld
    // still succeeds, as its file has no name left to remove, and must not touch "newer".
    EXPECT_EQ(second->finalPath().error(), winerr::fileNotFound);
    EXPECT_EQ(second->deleteHeld(), winerr::success);
    EXPECT_EQ(readHostFile(machine.host(path)), "newer");

    auto reader = openFile(path, accessRead, shareAll, Disposition::openExisting);
    EXPECT_EQ(reader->deleteHeld(), winerr::accessDenied);  // no delete access
}

TEST_F(FileMovesTest, HardLinkCountOfAHandle) {
    const std::string path = "C:\\ProgramData\\linked.bin";
    writeHostFile(machine.host(path), "x");
    auto file = openFile(path, accessRead, shareAll, Disposition::openExisting);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->hardLinkCount().value(), 1u);
    // The second name is added on the host while the handle is open, so the count has to be read
    // afresh on each call: 1 before, 2 after.
    ASSERT_EQ(::link(machine.host(path).c_str(), (machine.host("C:\\ProgramData") / "second").c_str()), 0);
    EXPECT_EQ(file->hardLinkCount().value(), 2u);
    // The id is the same whether the file is asked for by path or through the handle, so it can
    // tell that two references mean one file.
    EXPECT_EQ(fileInfo(path)->id, file->info()->id);
}

TEST_F(FileMovesTest, ReadOnlyAttribute) {
    const std::string path = "C:\\ProgramData\\ro.txt";
    writeHostFile(machine.host(path), "ro");
    ASSERT_EQ(setReadOnly(path, true), winerr::success);
    EXPECT_TRUE(fileInfo(path)->readOnly);
    // The read-only mark stops writing, deleting and being replaced by a move, while reading and
    // renaming go on working.
    EXPECT_EQ(openFile(path, accessWrite, shareAll, Disposition::openExisting).error(), winerr::accessDenied);
    EXPECT_EQ(deleteFile(path), winerr::accessDenied);
    writeHostFile(machine.host("C:\\ProgramData\\other.txt"), "o");
    EXPECT_EQ(moveReplacing("C:\\ProgramData\\other.txt", path), winerr::accessDenied);
    EXPECT_TRUE(readFile(path, 10));
    ASSERT_EQ(renameNoReplace(path, "C:\\ProgramData\\ro2.txt"), winerr::success);  // renaming is allowed
    // The mark stayed with the file through the rename, and has to be cleared before the deletion
    // can succeed.
    ASSERT_EQ(setReadOnly("C:\\ProgramData\\ro2.txt", false), winerr::success);
    EXPECT_EQ(deleteFile("C:\\ProgramData\\ro2.txt"), winerr::success);
}

TEST_F(FileMovesTest, FreeSpaceOfADrive) {
    const auto free = freeSpace("C:\\ProgramData");
    ASSERT_TRUE(free);
    EXPECT_GT(*free, 0u);
    EXPECT_EQ(freeSpace("Q:\\").error(), winerr::pathNotFound);

    // A drive set to play a volume with room reports that room, whatever the
    // host has left; another drive still reports the host's.
    const std::uint64_t room = 750ull << 30;
    // The drive letter is taken in either case. The room is 750 GiB, 805306368000 bytes; a letter
    // the machine lacks is refused with false.
    ASSERT_TRUE(setDriveFreeSpace('c', room));
    EXPECT_FALSE(setDriveFreeSpace('Q', room));
    EXPECT_EQ(freeSpace("C:\\ProgramData").value(), room);
    const auto disk = diskSpace("C:\\");
    ASSERT_TRUE(disk);
    EXPECT_EQ(disk->freeToCaller, room);
    // The total must not fall below the free space that was set, even on a host whose disk is
    // smaller than 750 GiB.
    EXPECT_GE(disk->total, room);
    // D: is not added in this test, so it is compared just when it answers.
    if (const auto other = diskSpace("D:\\")) EXPECT_NE(other->freeToCaller, room);
}

}  // namespace
