/*
 * Holds a file open with chosen access and share bits and checks which further opens, moves,
 * deletes, writes and reads are refused. Two opens agree only if each one's share bits cover the
 * access of the other, whichever came first. The holder is a handle in this process, a separate
 * process or one of two racing threads, and a hold lasts as long as its object, so scopes and
 * close calls decide when the file is free. Byte-range locks are a second check, made at reads,
 * writes and locks on handles that are already open.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/files.h"
#include "support/file_holder.h"
#include "support/temp_machine.h"

namespace {

using namespace platform;
using testing_support::FileHolder;
using testing_support::readHostFile;
using testing_support::writeHostFile;

class ShareModesTest : public testing_support::MachineTest {};

// One pair of opens on the same file, the first still held when the second is tried; expected is
// the result of the second.
struct ShareCase {
    const char* what;
    unsigned firstAccess, firstShare, secondAccess, secondShare;
    WinCode expected;
};

TEST_F(ShareModesTest, ShareModeCombinations) {
    // Both directions count. In "second denies the read the first holds" the first shares
    // everything, so the write is welcome, but the second shares only write while the first has
    // read, and that is a violation. An access of 0 holds nothing to deny and checks nothing, so
    // even shareNone on both sides passes.
    const ShareCase cases[] = {
        {"readers sharing read", accessRead, shareRead, accessRead, shareRead, winerr::success},
        {"writer after a reader that shares only read", accessRead, shareRead, accessWrite, shareAll, winerr::sharingViolation},
        {"second denies the read the first holds", accessRead, shareAll, accessWrite, shareWrite, winerr::sharingViolation},
        {"mover after a holder sharing delete", accessRead | accessDelete, shareRead | shareDelete, accessDelete, shareAll, winerr::success},
        {"mover after a DAW not sharing delete", accessRead, shareRead | shareWrite, accessDelete, shareAll, winerr::sharingViolation},
        {"reader after an exclusive writer", accessWrite, shareNone, accessRead, shareAll, winerr::sharingViolation},
        {"attributes-only opens never conflict", 0, shareNone, accessRead, shareNone, winerr::success},
        {"reader and writer sharing both", accessRead, shareRead | shareWrite, accessWrite, shareRead | shareWrite, winerr::success},
        {"second denies the write the first holds", accessWrite, shareAll, accessRead, shareRead | shareDelete, winerr::sharingViolation},
        {"reader after a deleter sharing nothing", accessDelete, shareNone, accessRead, shareAll, winerr::sharingViolation},
        {"deleter after a deleter sharing delete", accessDelete, shareDelete, accessDelete, shareDelete, winerr::success},
    };
    const std::string path = "C:\\ProgramData\\shared.bin";
    writeHostFile(machine.host(path), "data");
    // Both handles close at the end of each pass, so no case sees a hold from the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto first = openFile(path, c.firstAccess, c.firstShare, Disposition::openExisting);
        ASSERT_TRUE(first);
        auto second = openFile(path, c.secondAccess, c.secondShare, Disposition::openExisting);
        EXPECT_EQ(second ? winerr::success : second.error(), c.expected);
    }
    // Once the first is closed the file is free again.
    { auto exclusive = openFile(path, accessWrite, shareNone, Disposition::openExisting); ASSERT_TRUE(exclusive); }
    // shareNone succeeds only if no other reader, writer or deleter is left, so this also shows
    // that the exclusive writer above let go.
    EXPECT_TRUE(openFile(path, accessRead, shareNone, Disposition::openExisting));
}

TEST_F(ShareModesTest, AHeldFileRefusesMoveDeleteAndTruncation) {
    const std::string path = "C:\\ProgramData\\Plugin.vst3";
    writeHostFile(machine.host(path), "binary");
    writeHostFile(machine.host("C:\\ProgramData\\new.vst3"), "newer");
    // Sharing only read lets others read, while moving, deleting and rewriting need rights this
    // handle does not share.
    auto held = openFile(path, accessRead, shareRead, Disposition::openExisting);
    ASSERT_TRUE(held);
    EXPECT_EQ(deleteFile(path), winerr::sharingViolation);
    EXPECT_EQ(moveReplacing(path, "C:\\ProgramData\\aside.vst3"), winerr::sharingViolation);
    EXPECT_EQ(moveReplacing("C:\\ProgramData\\new.vst3", path), winerr::sharingViolation);  // the target is held too
    EXPECT_EQ(writeFileReplacing(path, "x"), winerr::sharingViolation);
    // createAlways would empty the file, so the refusal has to come before the truncation; the
    // content check below would show an empty file otherwise.
    EXPECT_EQ(openFile(path, accessWrite, shareAll, Disposition::createAlways).error(), winerr::sharingViolation);
    EXPECT_EQ(readHostFile(machine.host(path)), "binary");
    // A refused replacement leaves no half-made file beside its target.
    EXPECT_EQ(entryKind(path + ".tmp"), EntryKind::missing);
    held->close();
    // The same move as the refused one above, so the earlier attempt must have left its source in
    // place.
    EXPECT_EQ(moveReplacing("C:\\ProgramData\\new.vst3", path), winerr::success);
    EXPECT_EQ(readHostFile(machine.host(path)), "newer");
}

TEST_F(ShareModesTest, ByteRangeLocksGiveLockViolation) {
    const std::string path = "C:\\ProgramData\\ranges.bin";
    writeHostFile(machine.host(path), std::string(100, 'x'));
    // Both handles read, write and share everything, so share modes never interfere and only the
    // locks can refuse.
    auto owner = openFile(path, accessRead | accessWrite, shareAll, Disposition::openExisting);
    auto other = openFile(path, accessRead | accessWrite, shareAll, Disposition::openExisting);
    ASSERT_TRUE(owner && other);
    std::uint8_t buffer[10];
    ASSERT_EQ(owner->lockRange(0, 10, true), winerr::success);
    // Reading 10 bytes from 5 covers 5 to 14 and meets the locked 0 to 9 in 5 to 9; one
    // overlapping byte would be enough. The read at 10 below covers 10 to 19 and misses the lock.
    EXPECT_EQ(other->readAt(5, buffer).error(), winerr::lockViolation);
    // Even a shared lock is refused on bytes another handle has locked exclusively.
    EXPECT_EQ(other->lockRange(5, 2, false), winerr::lockViolation);
    EXPECT_TRUE(other->readAt(10, buffer));  // past the locked range
    EXPECT_TRUE(owner->readAt(0, buffer));   // the owner itself may
    // Unlocks exactly the range that was locked, then takes it again as a shared lock.
    ASSERT_EQ(owner->unlockRange(0, 10), winerr::success);
    ASSERT_EQ(owner->lockRange(0, 10, false), winerr::success);
    EXPECT_TRUE(other->readAt(0, buffer));  // a shared lock lets others read ...
    EXPECT_EQ(other->write("y"), winerr::lockViolation);  // ... but not write
}

TEST_F(ShareModesTest, AFileHeldByAnotherProcessGivesSharingViolation) {
    const std::string path = "C:\\Program Files\\Common Files\\VST3\\Synth.vst3";
    writeHostFile(machine.host(path), "plugin");
    {
        FileHolder daw(path, accessRead, shareRead);  // a DAW holding the plug-in
        // Waiting for the status makes sure the other process has the file open before anything is
        // tried against it; otherwise the refusals below would depend on timing.
        ASSERT_EQ(daw.status(), "held\n");
        EXPECT_EQ(moveReplacing(path, path + ".old"), winerr::sharingViolation);
        EXPECT_EQ(renameNoReplace(path, path + ".old"), winerr::sharingViolation);
        EXPECT_EQ(deleteFile(path), winerr::sharingViolation);
        // Removing the parent folder fails because of the one held file inside it, and the file is
        // still whole afterwards.
        EXPECT_EQ(removeTree("C:\\Program Files\\Common Files\\VST3"), winerr::sharingViolation);
        EXPECT_TRUE(readFile(path, 100));  // reading is shared
        EXPECT_EQ(readHostFile(machine.host(path)), "plugin");
        FileHolder second(path, accessWrite, shareAll);
        // The other process reports the Win32 number, 32 being ERROR_SHARING_VIOLATION.
        EXPECT_EQ(second.status(), "error 32\n");
    }
    {
        // This holder asks for delete access, which the first one did not share, so it can only
        // succeed once the scope above has ended and released the file.
        FileHolder updater(path, accessRead | accessDelete, shareRead | shareDelete);  // holds but lets it move
        ASSERT_EQ(updater.status(), "held\n");
        EXPECT_EQ(renameNoReplace(path, path + ".old"), winerr::success);
    }
    EXPECT_EQ(entryKind(path), EntryKind::missing);
    EXPECT_EQ(readHostFile(machine.host(path + ".old")), "plugin");
}

// Opens that exclude each other, started at the same moment: never both win.
TEST_F(ShareModesTest, RacingExclusiveOpensNeverBothWin) {
    const std::string path = "C:\\ProgramData\\raced.bin";
    writeHostFile(machine.host(path), "data");
    for (int round = 0; round < 300; ++round) {
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        // The handles live outside the threads so that a winner keeps its hold until both have
        // tried. If they closed with their thread, the second open could rightly succeed after the
        // first.
        File held[2];
        std::vector<std::thread> openers;
        for (int i = 0; i < 2; ++i)
            openers.emplace_back([&, i] {
                ++ready;
                // Both threads spin here until the main thread has counted them ready, which
                // brings the two opens as close together as possible.
                while (!go.load()) {
                }
                auto opened = openFile(path, accessRead | accessWrite, shareNone, Disposition::openExisting);
                if (opened) held[i] = std::move(*opened);
            });
        while (ready.load() < 2) {
        }
        go = true;
        for (auto& t : openers) t.join();
        // Only two winners fail the round; one or none is accepted. Joining first makes both slots
        // readable without a lock.
        ASSERT_FALSE(held[0].isOpen() && held[1].isOpen()) << "round " << round;
    }
}

}  // namespace
