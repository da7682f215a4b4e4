// Another account's hold on a file: what a file made in a folder every user
// adds to lets others do, and which share marks a service's open
// (flagWritersMarksOnly) still meets. The holders are real host users, each
// in a process of its own that keeps its descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/files/files.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "support/account_worker.h"
#include "support/as_account.h"
#include "support/temp_machine.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;
namespace ts = testing_support;

class ForeignMarks : public ts::MachineTest {
protected:
    void SetUp() override {
        if (!accountsUseRealUids()) GTEST_SKIP() << "needs root: the holders must be other host users";
        ASSERT_TRUE(addInteractiveUser("alice"));
        ASSERT_TRUE(addInteractiveUser("bob"));
        fs::permissions(machine.root(), fs::perms(0755));
        ASSERT_EQ(createFolders("C:\\Shared"), winerr::success);
        ASSERT_EQ(createFolders("C:\\Program"), winerr::success);
        ASSERT_EQ(::chmod(machine.host("C:\\Shared").c_str(), 01777), 0);
        ASSERT_EQ(createFolders("C:\\Open"), winerr::success);
        ASSERT_EQ(::chmod(machine.host("C:\\Open").c_str(), 0777), 0);
        ts::writeHostFile(machine.host("C:\\Program\\client.exe"), "program");
        ASSERT_EQ(::chmod(machine.host("C:\\Program\\client.exe").c_str(), 0755), 0);
    }

    static WinCode serviceOpen(const char* path, unsigned flags) {
        const auto opened = openFile(path, accessRead | accessDelete, shareRead, Disposition::openExisting, flags);
        return opened ? winerr::success : opened.error();
    }
};

TEST_F(ForeignMarks, AFileMadeWhereEveryUserAddsFilesIsItsCreatorsAlone) {
    const WinCode made = ts::asAccount("alice", [] {
        for (const char* path : {"C:\\Shared\\request.req", "C:\\Open\\note.txt"}) {
            auto file = openFile(path, accessWrite, shareNone, Disposition::createNew);
            if (!file) return file.error();
        }
        return winerr::success;
    });
    ASSERT_EQ(made, winerr::success);
    struct ::stat st {};
    ASSERT_EQ(::stat(machine.host("C:\\Shared\\request.req").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const auto bobReads = [](const char* path) {
        return ts::asAccount("bob", [path] {
            auto file = openFile(path, accessRead, shareNone, Disposition::openExisting);
            return file ? winerr::success : file.error();
        });
    };
    EXPECT_EQ(bobReads("C:\\Shared\\request.req"), winerr::accessDenied) << "he can neither read nor mark it";
    EXPECT_EQ(bobReads("C:\\Open\\note.txt"), winerr::success) << "elsewhere files stay readable by all";
    EXPECT_EQ(serviceOpen("C:\\Shared\\request.req", 0), winerr::success) << "the administrator reads it";
}

// A reader's marks, set through the layer or with raw locks over every
// marker byte, stop ordinary opens but never a service's; the marks of an
// account that may write the file stop both.
TEST_F(ForeignMarks, OnlyTheMarksOfAnAccountThatCouldWriteTheFileHoldAServiceBack) {
    ASSERT_EQ(ts::asAccount("alice", [] {
        return writeFileReplacing("C:\\Shared\\alice.txt", "hers");
    }), winerr::success);
    ASSERT_EQ(::chmod(machine.host("C:\\Shared\\alice.txt").c_str(), 0644), 0);  // as an older writer left it
    const auto layerHold = [](const char* path) {
        return [path] {
            auto file = openFile(path, accessRead, shareNone, Disposition::openExisting);
            if (!file) return file.error();
            static std::vector<File> kept;  // the worker's until it ends
            kept.push_back(std::move(*file));
            return winerr::success;
        };
    };
    const auto rawHold = [this](const char* path) {
        return [host = machine.host(path)] {
            const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);  // the worker's until it ends
            if (fd < 0) return winerr::accessDenied;
            struct ::flock l {};
            l.l_type = F_RDLCK;
            l.l_whence = SEEK_SET;
            l.l_start = std::int64_t{1} << 62;
            l.l_len = 0;  // every marker byte there is
            return ::fcntl(fd, F_OFD_SETLK, &l) == 0 ? winerr::success : winerr::lockViolation;
        };
    };
    const struct {
        const char* what;
        const char* holder;
        const char* path;
        bool raw;
        WinCode service;
    } cases[] = {
        {"bob marks her file", "bob", "C:\\Shared\\alice.txt", false, winerr::success},
        {"bob locks every marker of her file", "bob", "C:\\Shared\\alice.txt", true, winerr::success},
        {"bob marks the program all run", "bob", "C:\\Program\\client.exe", false, winerr::success},
        {"alice locks every marker of the program", "alice", "C:\\Program\\client.exe", true, winerr::success},
        {"alice holds her own file", "alice", "C:\\Shared\\alice.txt", false, winerr::sharingViolation},
    };
    for (const auto& c : cases) {
        ts::AccountWorker holder(c.holder, c.raw ? std::function<WinCode()>(rawHold(c.path))
                                                 : std::function<WinCode()>(layerHold(c.path)));
        ASSERT_EQ(holder.setupResult(), winerr::success) << c.what;
        EXPECT_EQ(serviceOpen(c.path, 0), winerr::sharingViolation) << c.what << ": an ordinary open meets it";
        EXPECT_EQ(serviceOpen(c.path, flagWritersMarksOnly), c.service) << c.what;
    }
    // And the service's own marks still keep the others out.
    auto held = openFile("C:\\Program\\client.exe", accessRead, shareNone, Disposition::openExisting,
                         flagWritersMarksOnly);
    ASSERT_TRUE(held);
    EXPECT_EQ(ts::asAccount("bob", [] {
        auto file = openFile("C:\\Program\\client.exe", accessRead, shareRead, Disposition::openExisting);
        return file ? winerr::success : file.error();
    }), winerr::sharingViolation);
}

// Bob holds the program every account runs open for reading, sharing
// nothing, as a reader may: alice still reads it whole, however she shares;
// what bob's hold still refuses is writing or deleting it (an administrator's
// replacement meets it as it meets a host holding a plug-in).
TEST_F(ForeignMarks, AReadersMarksNeverKeepAFileUnreadableToAnotherAccount) {
    ts::AccountWorker bob("bob", [] {
        auto file = openFile("C:\\Program\\client.exe", accessRead, shareNone, Disposition::openExisting);
        if (!file) return file.error();
        static std::vector<File> kept;  // the worker's until it ends
        kept.push_back(std::move(*file));
        return winerr::success;
    });
    ASSERT_EQ(bob.setupResult(), winerr::success);
    const auto open = [](unsigned access, unsigned share) {
        auto file = openFile("C:\\Program\\client.exe", access, share, Disposition::openExisting);
        return file ? winerr::success : file.error();
    };
    const struct {
        const char* what;
        bool asAlice;
        unsigned access;
        unsigned share;
        WinCode expected;
    } cases[] = {
        {"alice reads, sharing all", true, accessRead, shareAll, winerr::success},
        {"alice reads, sharing read", true, accessRead, shareRead, winerr::success},
        {"alice reads, sharing nothing", true, accessRead, shareNone, winerr::sharingViolation},  // his read unshared
        {"the administrator reads", false, accessRead, shareRead, winerr::success},
        {"the administrator deletes", false, accessRead | accessDelete, shareRead | shareDelete, winerr::sharingViolation},
        {"the administrator writes", false, accessWrite, shareAll, winerr::sharingViolation},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.asAlice ? ts::asAccount("alice", [&] { return open(c.access, c.share); }) : open(c.access, c.share),
                  c.expected)
            << c.what;
    EXPECT_EQ(ts::asAccount("alice", [] {
        const auto bytes = readFile("C:\\Program\\client.exe", 100);
        return !bytes ? bytes.error() : std::string(bytes->begin(), bytes->end()) == "program" ? winerr::success
                                                                                           : winerr::invalidData;
    }), winerr::success);
}

}  // namespace
