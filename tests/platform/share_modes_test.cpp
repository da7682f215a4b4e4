/*
 * Checks that files opened through the platform layer follow Windows sharing rules on a POSIX
 * host, both between handles of one process and between processes. Access and share masks are
 * tried in pairs, then moves, deletes and rewrites against a held file, then byte-range locks. For
 * the case of two processes, Holder starts a helper program that opens the file and reports over a
 * pipe, and keeps it running until release.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/files.h"
#include "support/temp_machine.h"

extern char** environ;

namespace {

using namespace platform;
using testing_support::MachineTest;
using testing_support::readHostFile;
using testing_support::writeHostFile;

struct ShareCase {
    const char* what;
    unsigned firstAccess, firstShare, secondAccess, secondShare;
    WinCode expected;
};

TEST_F(MachineTest, ShareModeCombinations) {
    // The check runs both ways: each open's access must be admitted by the other's share. In the
    // third case the first shares everything, but the second shares only write while the first
    // already holds read, so the second open fails.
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both handles live inside the loop body, so they are closed before the next case opens
        // the same path. A handle left open would spoil the cases after it.
        auto first = openFile(path, c.firstAccess, c.firstShare, Disposition::openExisting);
        ASSERT_TRUE(first);
        auto second = openFile(path, c.secondAccess, c.secondShare, Disposition::openExisting);
        EXPECT_EQ(second ? winerr::success : second.error(), c.expected);
    }
    // Once the first is closed the file is free again.
    { auto exclusive = openFile(path, accessWrite, shareNone, Disposition::openExisting); ASSERT_TRUE(exclusive); }
    EXPECT_TRUE(openFile(path, accessRead, shareNone, Disposition::openExisting));
}

TEST_F(MachineTest, AHeldFileRefusesMoveDeleteAndTruncation) {
    const std::string path = "C:\\ProgramData\\Plugin.vst3";
    writeHostFile(machine.host(path), "binary");
    writeHostFile(machine.host("C:\\ProgramData\\new.vst3"), "newer");
    auto held = openFile(path, accessRead, shareRead, Disposition::openExisting);
    ASSERT_TRUE(held);
    EXPECT_EQ(deleteFile(path), winerr::sharingViolation);
    EXPECT_EQ(moveReplacing(path, "C:\\ProgramData\\aside.vst3"), winerr::sharingViolation);
    EXPECT_EQ(moveReplacing("C:\\ProgramData\\new.vst3", path), winerr::sharingViolation);  // the target is held too
    EXPECT_EQ(writeFileReplacing(path, "x"), winerr::sharingViolation);
    // The shareAll given here does not help, because the holder shares only read. The refusal has
    // to come before createAlways empties the file, which the content check below confirms.
    EXPECT_EQ(openFile(path, accessWrite, shareAll, Disposition::createAlways).error(), winerr::sharingViolation);
    EXPECT_EQ(readHostFile(machine.host(path)), "binary");
    // The refused writeFileReplacing must not leave a temporary file beside the target.
    EXPECT_EQ(entryKind(path + ".tmp"), EntryKind::missing);
    held->close();
    EXPECT_EQ(moveReplacing("C:\\ProgramData\\new.vst3", path), winerr::success);
    EXPECT_EQ(readHostFile(machine.host(path)), "newer");
}

TEST_F(MachineTest, ByteRangeLocksGiveLockViolation) {
    const std::string path = "C:\\ProgramData\\ranges.bin";
    writeHostFile(machine.host(path), std::string(100, 'x'));
    auto owner = openFile(path, accessRead | accessWrite, shareAll, Disposition::openExisting);
    // Both handles share everything, so the opens do not conflict and a later refusal can come
    // only from the range locks.
    auto other = openFile(path, accessRead | accessWrite, shareAll, Disposition::openExisting);
    ASSERT_TRUE(owner && other);
    std::uint8_t buffer[10];
    ASSERT_EQ(owner->lockRange(0, 10, true), winerr::success);
    // The ten-byte buffer makes this read cover bytes 5 to 14, which overlaps the locked 0 to 9 in
    // bytes 5 to 9. A partial overlap is enough to refuse the whole read.
    EXPECT_EQ(other->readAt(5, buffer).error(), winerr::lockViolation);
    EXPECT_EQ(other->lockRange(5, 2, false), winerr::lockViolation);
    EXPECT_TRUE(other->readAt(10, buffer));  // past the locked range
    EXPECT_TRUE(owner->readAt(0, buffer));   // the owner itself may
    ASSERT_EQ(owner->unlockRange(0, 10), winerr::success);
    ASSERT_EQ(owner->lockRange(0, 10, false), winerr::success);
    EXPECT_TRUE(other->readAt(0, buffer));  // a shared lock lets others read ...
    EXPECT_EQ(other->write("y"), winerr::lockViolation);  // ... but not write
}

// A file-holder process holding a file with the given access and share.
class Holder {
public:
    // Returns once the helper has answered or its output has ended, so status() can be read at
    // once and a "held" answer means the file is already open over there. If a pipe or the spawn
    // fails, status() stays empty, which the callers' checks catch.
    Holder(const std::string& path, unsigned access, unsigned share) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // The child must not keep the parent's write end of its own stdin, or closing stdin_ would
        // never give it end of file.
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string program = (testing_support::buildDir() / "test-programs" / "file-holder").string();
        const std::string a = std::to_string(access), s = std::to_string(share);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()), const_cast<char*>(a.c_str()),
                        const_cast<char*>(s.c_str()), nullptr};
        // posix_spawn returns an error number and may leave the pid unspecified, so it is set back
        // to -1 and release() has no process to wait for.
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        // The parent's copy of the write end is closed by now, so a helper that dies without
        // answering gives end of file instead of blocking fgets. The line is kept with its
        // newline, which is why the tests compare with "held\n".
        if (FILE* reply = ::fdopen(out[0], "r")) {
            char line[64] = {};
            if (std::fgets(line, sizeof line, reply) != nullptr) status_ = line;
            std::fclose(reply);
        }
    }
    ~Holder() { release(); }
    // Closing stdin is the signal for the helper to end, so it comes before the wait; the other
    // way round both sides would wait for each other. Resetting both members makes a second call,
    // such as the one from the destructor, do nothing.
    void release() {
        if (stdin_ >= 0) ::close(stdin_);
        stdin_ = -1;
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    const std::string& status() const { return status_; }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    std::string status_;
};

TEST_F(MachineTest, AFileHeldByAnotherProcessGivesSharingViolation) {
    const std::string path = "C:\\Program Files\\Common Files\\VST3\\Synth.vst3";
    writeHostFile(machine.host(path), "plugin");
    {
        Holder daw(path, accessRead, shareRead);  // a DAW holding the plug-in
        ASSERT_EQ(daw.status(), "held\n");
        EXPECT_EQ(moveReplacing(path, path + ".old"), winerr::sharingViolation);
        EXPECT_EQ(renameNoReplace(path, path + ".old"), winerr::sharingViolation);
        EXPECT_EQ(deleteFile(path), winerr::sharingViolation);
        EXPECT_EQ(removeTree("C:\\Program Files\\Common Files\\VST3"), winerr::sharingViolation);
        EXPECT_TRUE(readFile(path, 100));  // reading is shared
        EXPECT_EQ(readHostFile(machine.host(path)), "plugin");
        Holder second(path, accessWrite, shareAll);
        // 32 is the Windows number for a sharing violation: the first holder shares only read, and
        // this one asks to write.
        EXPECT_EQ(second.status(), "error 32\n");
    }
    {
        // The first two holders have ended with their block. This one shares delete, which is what
        // a rename needs, so the rename succeeds while the file is still held.
        Holder updater(path, accessRead | accessDelete, shareRead | shareDelete);  // holds but lets it move
        ASSERT_EQ(updater.status(), "held\n");
        EXPECT_EQ(renameNoReplace(path, path + ".old"), winerr::success);
    }
    EXPECT_EQ(entryKind(path), EntryKind::missing);
    EXPECT_EQ(readHostFile(machine.host(path + ".old")), "plugin");
}

}  // namespace
