// Whole runs of the updater program ("--apply") on a complete installation:
// plug-in requests under grants the test writes as the agent does, and the
// program updates and restores.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "common/base/sha256_hex.h"
#include "common/grants/grant.h"
#include "common/grants/pending_names.h"
#include "common/packages/update_package.h"
#include "tests/updater/installation_fixture.h"
#include "tests/common/plugin_engine/plugin_test_support.h"
#include "platform/base/win_path.h"
#include "platform/security/security_standin.h"
#include "support/account_worker.h"
#include "support/as_account.h"
#include "support/pe_image_writer.h"

namespace {

using namespace install_testing;
namespace grant = torva::nexory::updates::grant;
using plugin_testing::Holder;

const std::string pendingFolder = updatesFolder + "\\pending";
const std::string authorizedFolder = updatesFolder + "\\authorized";
const std::string removedFolder = updatesFolder + "\\removed";
const std::string vst3Place = "C:\\Program Files\\Common Files\\VST3";
const std::string vst2Place = "C:\\Program Files\\Steinberg\\VstPlugins";

std::vector<std::uint8_t> toBytes(const std::string& text) { return {text.begin(), text.end()}; }

class ProgramRunTest : public InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        completeInstallation();
    }

    // A plug-in binary carrying its identity record, signed by the signer.
    std::vector<std::uint8_t> plugin(const std::string& product, const std::string& version, const std::string& format,
                                     const std::string& signer = "maker-signer") {
        const auto file = machine.root() / ("fixture-" + std::to_string(fixtures_++) + ".bin");
        const auto image = ts::pluginImage(product, version, "b1", format);
        ts::writeHostFile(file, std::string(image.begin(), image.end()));
        EXPECT_TRUE(ts::signWithTestSigner(file, signer));
        return toBytes(ts::readHostFile(file));
    }

    void request(const std::string& name, const std::vector<std::uint8_t>& content = {}) {
        ts::writeHostFile(machine.host(pendingFolder + "\\" + name), std::string(content.begin(), content.end()));
    }

    // Writes the grant as the agent does: its text under a fresh grant file name.
    void writeGrant(grant::Grant g) {
        g.issued = static_cast<std::int64_t>(std::time(nullptr));
        ASSERT_TRUE(g.isWellFormed()) << g.text();
        const std::string stem = grant::grantFileStem(0x01dc000000000000ull + grants_, 4242, grants_);
        ++grants_;
        ASSERT_EQ(platform::writeFileReplacing(authorizedFolder + "\\" + stem + std::string(grant::grantSuffix), g.text()),
                  platform::winerr::success);
    }

    static grant::Grant installGrant(const std::string& requestName, const std::vector<std::uint8_t>& bytes,
                                     const std::string& product, const std::string& version) {
        grant::Grant g;
        g.kind = grant::Kind::install;
        g.name = requestName;
        g.product = product;
        g.build = "b1";
        g.version = version;
        g.format = requestName.substr(8, requestName.find('-', 8) - 8);
        g.binary = torva::nexory::sha256Hex(bytes);
        g.archive = g.binary;
        return g;
    }

    void writeRemoveGrant(const std::string& requestName) {
        grant::Grant g;
        g.kind = grant::Kind::remove;
        g.name = requestName;
        writeGrant(g);
    }

    // A copy as an earlier install left it in the usual place of its format.
    void installedPlugin(const std::string& formatId, const std::string& fileName,
                         const std::vector<std::uint8_t>& bytes) {
        const auto& format = *torva::nexory::plugins::formatById(formatId);
        const std::string target = platform::joinPath(torva::nexory::plugins::usualFolders(formatId), fileName);
        ts::writeHostFile(machine.host(torva::nexory::plugins::binaryPath(target, format)),
                          std::string(bytes.begin(), bytes.end()));
    }

    std::vector<std::string> tree(const std::string& folder) { return plugin_testing::treeOf(machine.host(folder)); }
    std::vector<std::string> pending() {
        auto names = tree(pendingFolder);
        std::erase(names, ".keep");
        return names;
    }

    // Alice and bob, each with a uid of their own, who reach the machine.
    void addUsers() {
        std::filesystem::permissions(machine.root(), std::filesystem::perms(0755));
        ASSERT_TRUE(platform::addInteractiveUser("alice"));
        ASSERT_TRUE(platform::addInteractiveUser("bob"));
    }
    // Drops a file into "pending" as `account` would, under its own uid.
    void dropAs(const std::string& account, const std::string& name, const std::vector<std::uint8_t>& content) {
        const auto file = machine.host(pendingFolder + "\\" + name);
        ASSERT_EQ(ts::asAccount(account,
                                [&] {
                                    ts::writeHostFile(file, std::string(content.begin(), content.end()));
                                    return std::filesystem::exists(file) ? platform::winerr::success
                                                                         : platform::winerr::accessDenied;
                                }),
                  platform::winerr::success);
    }

    VerbRun apply() { return runUpdater({"--apply"}); }

private:
    int fixtures_ = 0;
    std::uint32_t grants_ = 0;
};

TEST_F(ProgramRunTest, AnInstallRequestWithItsGrantPlacesTheBundle) {
    const auto bytes = plugin("Foo", "1.0", "VST3");
    request("install-vst3-Foo.vst3", bytes);
    writeGrant(installGrant("install-vst3-Foo.vst3", bytes, "Foo", "1.0"));

    const VerbRun run = apply();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines, std::vector<std::string>{"install-vst3 installed Foo 1.0"});
    EXPECT_EQ(ts::readHostFile(machine.host(vst3Place + "\\Foo.vst3\\Contents\\x86_64-win\\Foo.vst3")),
              std::string(bytes.begin(), bytes.end()));
    EXPECT_TRUE(pending().empty());
    EXPECT_TRUE(tree(authorizedFolder).empty());  // the grant served once
    auto result = platform::readTextFile(updatesFolder + "\\last-result.txt", 4096);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "install-vst3 installed Foo 1.0\n");
}

// Every run leaves its own answer; a run whose answer is the last one's
// again leaves the file as it is.
// The application waits for a run's answer by the file's change, so a run
// that says what the last one said writes it anew all the same.
TEST_F(ProgramRunTest, EachRunsAnswerReplacesTheLastEvenWhenItIsTheSame) {
    const std::string resultPath = updatesFolder + "\\last-result.txt";
    const auto bytes = plugin("Foo", "1.0", "VST3");
    request("install-vst3-Foo.vst3", bytes);
    writeGrant(installGrant("install-vst3-Foo.vst3", bytes, "Foo", "1.0"));
    ASSERT_EQ(apply().exitCode, 0);
    EXPECT_EQ(*platform::readTextFile(resultPath, 4096), "install-vst3 installed Foo 1.0\n");

    const VerbRun idle = apply();
    ASSERT_EQ(idle.exitCode, 0);
    std::string expected;
    for (const auto& line : idle.lines) expected += line + "\n";
    EXPECT_EQ(*platform::readTextFile(resultPath, 4096), expected);
    const auto first = platform::fileInfo(resultPath);
    ASSERT_TRUE(first);

    EXPECT_EQ(apply().lines, idle.lines);
    const auto again = platform::fileInfo(resultPath);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->id == first->id);  // a new file moved into place
    EXPECT_EQ(*platform::readTextFile(resultPath, 4096), expected);
}

TEST_F(ProgramRunTest, InstallRequestsWithoutTheirOwnGrantChangeNothing) {
    const auto bytes = plugin("Foo", "1.0", "VST3");
    auto changed = bytes;
    changed.back() ^= 0x01;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> content;
        std::vector<grant::Grant> grants;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"no grant", bytes, {}, "install-vst3 rejected unauthorized"},
        {"a grant for another file", bytes, {installGrant("install-vst3-Bar.vst3", bytes, "Foo", "1.0")},
         "install-vst3 rejected unauthorized"},
        {"a binary changed after its grant", changed, {installGrant("install-vst3-Foo.vst3", bytes, "Foo", "1.0")},
         "install-vst3 rejected unauthorized"},
        {"another version than granted", bytes, {installGrant("install-vst3-Foo.vst3", bytes, "Foo", "1.1")},
         "install-vst3 rejected unauthorized"},
    };
    for (const auto& c : cases) {
        request("install-vst3-Foo.vst3", c.content);
        for (const auto& g : c.grants) writeGrant(g);
        const VerbRun run = apply();
        EXPECT_EQ(run.exitCode, 0) << c.what;
        EXPECT_EQ(run.lines, std::vector<std::string>{c.line}) << c.what;
        EXPECT_TRUE(tree(vst3Place).empty()) << c.what;
        EXPECT_TRUE(pending().empty()) << c.what;  // a rejected request is consumed, never retried
        for (const auto& name : tree(installFolder))
            EXPECT_FALSE(name.ends_with(".incoming")) << c.what << ": " << name;
        // No grant fitted, so none was used up: each waits for its own file.
        EXPECT_EQ(tree(authorizedFolder).size(), c.grants.size()) << c.what;
        for (const auto& name : tree(authorizedFolder)) std::filesystem::remove(machine.host(authorizedFolder + "\\" + name));
    }
}

TEST_F(ProgramRunTest, RemoveRequestsMoveTheCopiesIntoAStampedRemovalFolder) {
    installedPlugin("vst3", "Foo.vst3", plugin("Foo", "1.0", "VST3"));
    installedPlugin("vst2", "Foo.dll", plugin("Foo", "1.0", "VST2"));
    installedPlugin("vst2", "Other.dll", plugin("Foo", "1.0", "VST2", "foreign-signer"));
    request("remove-Foo.req");
    writeRemoveGrant("remove-Foo.req");
    request("remove-Bar.req");  // no grant

    const VerbRun run = apply();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines, (std::vector<std::string>{"remove-Bar rejected unauthorized", "remove-Foo removed 2"}));
    auto folders = platform::listFolder(removedFolder);
    ASSERT_TRUE(folders);
    std::vector<std::string> stamps;
    for (const auto& e : *folders)
        if (e.name != "legacy") stamps.push_back(e.name);
    ASSERT_EQ(stamps.size(), 1u);
    EXPECT_EQ(stamps[0].size(), 19u) << stamps[0];  // yyyymmdd-hhmmss-mmm
    const auto moved = tree(removedFolder + "\\" + stamps[0]);
    EXPECT_TRUE(contains(moved, "vst2/Foo.dll"));
    EXPECT_TRUE(contains(moved, "vst3/Foo.vst3/Contents/x86_64-win/Foo.vst3"));
    EXPECT_EQ(tree(vst2Place), std::vector<std::string>{"Other.dll"});
    EXPECT_TRUE(tree(vst3Place).empty());
}

TEST_F(ProgramRunTest, ACopyHeldByADawIsBusy) {
    installedPlugin("vst2", "Foo.dll", plugin("Foo", "1.0", "VST2"));
    const std::string held = vst2Place + "\\Foo.dll";
    Holder daw(held, platform::accessRead, platform::shareNone);
    ASSERT_TRUE(daw.held());
    request("remove-edition-vst2-Foo.req");
    writeRemoveGrant("remove-edition-vst2-Foo.req");

    const VerbRun run = apply();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines, std::vector<std::string>{"remove-edition-vst2-Foo rejected busy"});
    EXPECT_TRUE(platform::fileExists(held));
}

TEST_F(ProgramRunTest, APassTakesSixteenGrantedInstallRequestsAndTheRestUnanswered) {
    // The first pass answers sixteen granted requests and takes the others
    // unread. Requests without a grant of their name count for nothing.
    for (int i = 0; i < 20; ++i) {
        const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        request("install-vst2-P" + n + ".dll", {1});
        writeGrant(installGrant("install-vst2-P" + n + ".dll", {1}, "P" + n, "1.0"));
    }
    for (int i = 0; i < 20; ++i) request("install-vst2-A" + std::to_string(i) + ".dll", {1});  // listed first
    const VerbRun run = apply();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), "install-vst2 rejected unauthorized"), 20);
    EXPECT_EQ(run.lines.size(), 16u + 20u);
    EXPECT_TRUE(pending().empty());
}

// What other users leave in "pending", as a user of the machine would: they
// may add any file there, so a run must neither be starved by them nor use a
// grant up on their files.
class PendingIntrudersRunTest : public ProgramRunTest {
protected:
    void SetUp() override {
        ProgramRunTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(addUsers());
    }
};

TEST_F(PendingIntrudersRunTest, NamesOfNoRequestAreRemovedAndHideNoRequest) {
    // More junk than a pass lists, all sorting before "install-".
    ASSERT_EQ(ts::asAccount("bob",
                            [&] {
                                for (int i = 0; i < 1100; ++i)
                                    ts::writeHostFile(machine.host(pendingFolder + "\\aaa-" + std::to_string(i)), "x");
                                return platform::winerr::success;
                            }),
              platform::winerr::success);
    // A file still being written under its temporary name is left to its writer.
    const std::string writing = torva::nexory::updates::pending::temporaryName(platform::fileTimeNow(), 4242, 1);
    dropAs("bob", writing, {1, 2, 3});
    const auto bytes = plugin("Foo", "1.0", "VST3");
    dropAs("alice", "install-vst3-Foo.vst3", bytes);
    writeGrant(installGrant("install-vst3-Foo.vst3", bytes, "Foo", "1.0"));

    const VerbRun run = apply();
    EXPECT_EQ(run.lines, std::vector<std::string>{"install-vst3 installed Foo 1.0"});
    EXPECT_EQ(pending(), std::vector<std::string>{writing});
}

// What bob leaves that no pass could take, however it is made: a tree deeper
// than a removal keeps open, a set's folder holding a folder, names no
// Windows path reaches, a pipe under an install request's name. One run
// leaves nothing but the young folder still being written, and follows no
// link on the way; the next run finds no set of his to take again.
TEST_F(PendingIntrudersRunTest, WhatNoPassCouldTakeGoesWhateverItsDepthNameOrKind) {
    namespace pn = torva::nexory::updates::pending;
    const auto base = machine.host(pendingFolder);
    const std::string set = pn::handOverStem("update", pn::drawAttempt());
    const std::string young = pn::temporaryName(platform::fileTimeNow(), 4242, 9);
    const std::string target = "C:\\ProgramData\\target.txt";
    ASSERT_EQ(platform::createFolders("C:\\ProgramData"), platform::winerr::success);
    ASSERT_EQ(platform::writeFileReplacing(target, "keep me"), platform::winerr::success);
    ASSERT_EQ(ts::asAccount("bob", [&] {
        std::error_code error;
        auto deep = base / "deep";
        for (int level = 0; level < 150; ++level) deep /= "d";
        std::filesystem::create_directories(deep, error);
        ts::writeHostFile(deep / "bottom.txt", "x");
        std::filesystem::create_symlink(machine.host(target), deep / "link", error);
        std::filesystem::create_directories(base / set / "sub" / "inner", error);
        ts::writeHostFile(base / set / "sub" / "inner" / "x.txt", "x");
        ts::writeHostFile(base / set / "update.zip", "his");
        for (const char* odd : {"back\\slash", "co:lon", "new\nline", "dot.", "space ", "install-vst3-a:b.vst3"})
            ts::writeHostFile(base / odd, "x");
        std::filesystem::create_directories(base / "odd:folder" / "in", error);
        ts::writeHostFile(base / "odd:folder" / "in" / "x.txt", "x");
        const std::string fifo = (base / ("install-vst3-" + pn::drawAttempt() + "_Foo.vst3")).string();
        if (::mkfifo(fifo.c_str(), 0600) != 0) return platform::winerr::accessDenied;
        if (::mkfifo((base / "pipe").c_str(), 0600) != 0) return platform::winerr::accessDenied;
        std::filesystem::create_directories(base / young, error);
        ts::writeHostFile(base / young / "part", "being written");
        return error ? platform::winerr::accessDenied : platform::winerr::success;
    }), platform::winerr::success);

    (void)apply();
    EXPECT_EQ(pending(), (std::vector<std::string>{young, young + "/part"}));
    EXPECT_EQ(platform::readTextFile(target, 100).value(), "keep me");
    for (const auto& line : apply().lines) EXPECT_EQ(line.find(set), std::string::npos) << line;
    EXPECT_EQ(pending(), (std::vector<std::string>{young, young + "/part"}));
}

TEST_F(PendingIntrudersRunTest, AFileDroppedUnderAGrantedNameLeavesTheGrantToItsOwnFile) {
    const auto bytes = plugin("Foo", "1.0", "VST3");
    writeGrant(installGrant("install-vst3-Foo.vst3", bytes, "Foo", "1.0"));
    // Bob is first under the name alice's grant names.
    dropAs("bob", "install-vst3-Foo.vst3", {'j', 'u', 'n', 'k'});
    EXPECT_EQ(apply().lines, std::vector<std::string>{"install-vst3 rejected record"});
    EXPECT_EQ(tree(authorizedFolder).size(), 1u);
    dropAs("alice", "install-vst3-Foo.vst3", bytes);
    EXPECT_EQ(apply().lines, std::vector<std::string>{"install-vst3 installed Foo 1.0"});
    EXPECT_TRUE(tree(authorizedFolder).empty());
}

TEST_F(PendingIntrudersRunTest, AmongGrantsOfOneNameTheOneForTheBytesIsUsed) {
    const auto earlier = plugin("Foo", "0.9", "VST3");
    const auto bytes = plugin("Foo", "1.0", "VST3");
    writeGrant(installGrant("install-vst3-Foo.vst3", earlier, "Foo", "0.9"));  // of an attempt never dropped
    writeGrant(installGrant("install-vst3-Foo.vst3", bytes, "Foo", "1.0"));
    dropAs("alice", "install-vst3-Foo.vst3", bytes);
    EXPECT_EQ(apply().lines, std::vector<std::string>{"install-vst3 installed Foo 1.0"});
    EXPECT_EQ(tree(authorizedFolder).size(), 1u);  // the other waits for its file, or its window's end
}

// Bob marks the pending folder and her request (as an older application
// left it, readable by all) as shared with nobody, through the file layer
// and with raw locks on every marker byte: the pass still takes it.
TEST_F(PendingIntrudersRunTest, AnotherUsersMarksOnTheFolderAndHerRequestHoldNothingBack) {
    const auto bytes = plugin("Foo", "1.0", "VST3");
    dropAs("alice", "install-vst3-Foo.vst3", bytes);
    ASSERT_EQ(::chmod(machine.host(pendingFolder + "\\install-vst3-Foo.vst3").c_str(), 0644), 0);
    writeGrant(installGrant("install-vst3-Foo.vst3", bytes, "Foo", "1.0"));
    const std::string folderHost = machine.host(pendingFolder).string();
    const std::string requestHost = machine.host(pendingFolder + "\\install-vst3-Foo.vst3").string();
    ts::AccountWorker bob("bob", [&] {
        static std::vector<platform::File> kept;  // the worker's until it ends
        auto folder = platform::openFolder(pendingFolder, platform::accessRead, platform::shareNone);
        auto request = platform::openFile(pendingFolder + "\\install-vst3-Foo.vst3", platform::accessRead,
                                          platform::shareNone, platform::Disposition::openExisting);
        if (!folder || !request) return platform::winerr::accessDenied;
        kept.push_back(std::move(*folder));
        kept.push_back(std::move(*request));
        for (const std::string& host : {folderHost, requestHost}) {
            const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
            struct ::flock l {};
            l.l_type = F_RDLCK;
            l.l_whence = SEEK_SET;
            l.l_start = std::int64_t{1} << 62;
            if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &l) != 0) return platform::winerr::lockViolation;
        }
        return platform::winerr::success;
    });
    ASSERT_EQ(bob.setupResult(), platform::winerr::success);
    EXPECT_EQ(apply().lines, std::vector<std::string>{"install-vst3 installed Foo 1.0"});
    EXPECT_TRUE(pending().empty());
}

class ProgramUpdateRunTest : public ProgramRunTest {
protected:
    // A program image of a version, signed by the maker.
    ts::Bytes signedImage(std::uint16_t major, std::uint16_t minor, std::uint16_t patch) {
        ts::TempFolder folder;
        const auto file = folder.path() / "image";
        ts::writeHostFile(file, ts::textOf(ts::imageWithVersion(major, minor, patch)));
        EXPECT_TRUE(ts::signWithTestSigner(file, "maker-signer"));
        return ts::bytesOf(ts::readHostFile(file));
    }
    void dropPackage(const std::string& stem, std::string_view entryName, const ts::Bytes& entry,
                     const std::string& version = {}) {
        const ts::Bytes package = ts::storedPackage(entryName, entry);
        ts::writeHostFile(machine.host(pendingFolder + "\\" + stem + ".zip"), ts::textOf(package));
        ts::writeHostFile(machine.host(pendingFolder + "\\" + stem + ".sig"), ts::packageSignature(package) + "\r\n");
        if (!version.empty()) ts::writeHostFile(machine.host(pendingFolder + "\\" + stem + ".version"), version);
    }
    std::string inInstall(const std::string& name) const { return installFolder + "\\" + name; }
};

TEST_F(ProgramUpdateRunTest, AnApplicationUpdateIsInstalledAndTheEntryRepairedAfterIt) {
    const ts::Bytes newer = signedImage(1, 4, 3);
    dropPackage("update", torva::nexory::updates::applicationProgramName, newer, "1.4.3\r\n");

    const VerbRun run = apply();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines, (std::vector<std::string>{"update installed 1.4.3", "repair programs-version changed"}));
    EXPECT_EQ(ts::bytesOf(ts::readHostFile(machine.host(inInstall("TorvaNexory.exe")))), newer);
    EXPECT_FALSE(exists(inInstall("TorvaNexory.update.exe")));
    EXPECT_FALSE(exists(inInstall("TorvaNexory.previous.exe")));  // nothing runs from it
    EXPECT_TRUE(pending().empty());
}

// Bob, with his own uid, leaves sets under the fixed names and under an
// attempt of his: each set is taken whole under its own stem, and hers,
// named by her attempt, replaces the program and is answered under it.
TEST_F(ProgramUpdateRunTest, EachSetIsTakenUnderItsOwnAttemptWhateverAnotherUserLeaves) {
    ASSERT_NO_FATAL_FAILURE(addUsers());
    namespace pn = torva::nexory::updates::pending;
    const std::string hers = pn::handOverStem("update", pn::drawAttempt());
    const std::string his = pn::handOverStem("update", pn::drawAttempt());
    const std::string hisAgent = pn::handOverStem("agent", pn::drawAttempt());
    const ts::Bytes junk = {'h', 'i', 's'};
    for (const std::string& stem : {std::string("update"), his, hisAgent})
        for (const char* extension : {".zip", ".sig", ".version"})
            if (stem != hisAgent || std::string_view(extension) != ".version") dropAs("bob", stem + extension, junk);
    const ts::Bytes newer = signedImage(1, 4, 3);
    const ts::Bytes package = ts::storedPackage(torva::nexory::updates::applicationProgramName, newer);
    dropAs("alice", hers + ".zip", package);
    dropAs("alice", hers + ".sig", ts::bytesOf(ts::packageSignature(package)));
    dropAs("alice", hers + ".version", ts::bytesOf("1.4.3\n"));

    const VerbRun run = apply();
    auto lines = run.lines;
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> expected = {hisAgent + " rejected installation", "repair programs-version changed",
                                         "update rejected signature", his + " rejected signature",
                                         hers + " installed 1.4.3"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(ts::bytesOf(ts::readHostFile(machine.host(inInstall("TorvaNexory.exe")))), newer);
    EXPECT_TRUE(pending().empty()) << "every set taken";
}

// Her set as the folder of her attempt, private to her; bob leaves folders
// of every kind (a tree, links out of the folder, a young folder under a
// temporary name) and loose files under her set's stem: her set replaces
// the program, every folder but the young one goes, and nothing a link
// named is touched.
TEST_F(ProgramUpdateRunTest, ASetsFolderIsTakenWholeAndEveryOtherFolderLeftThereGoes) {
    ASSERT_NO_FATAL_FAILURE(addUsers());
    namespace pn = torva::nexory::updates::pending;
    const std::string hers = pn::handOverStem("update", pn::drawAttempt());
    const ts::Bytes newer = signedImage(1, 4, 3);
    const ts::Bytes package = ts::storedPackage(torva::nexory::updates::applicationProgramName, newer);
    const std::string signature = ts::packageSignature(package);
    const auto set = machine.host(pendingFolder + "\\" + hers);
    ASSERT_EQ(ts::asAccount("alice", [&] {
        if (::mkdir(set.c_str(), 0700) != 0) return platform::winerr::accessDenied;
        ts::writeHostFile(set / "update.zip", ts::textOf(package));
        ts::writeHostFile(set / "update.sig", signature);
        ts::writeHostFile(set / "update.version", "1.4.3\n");
        return platform::winerr::success;
    }), platform::winerr::success);
    const auto agentImage = machine.host(inInstall("TorvaNexoryAgent.exe"));
    const std::string agentBefore = ts::readHostFile(agentImage);
    const std::string young = pn::temporaryName(platform::fileTimeNow(), 4242, 9);
    const auto base = machine.host(pendingFolder);
    ASSERT_EQ(ts::asAccount("bob", [&] {
        std::error_code error;
        std::filesystem::create_directories(base / "junk" / "deeper" / "deepest", error);
        ts::writeHostFile(base / "junk" / "deeper" / "deepest" / "x.txt", "x");
        std::filesystem::create_directories(base / "links", error);
        std::filesystem::create_symlink(agentImage, base / "links" / "agent.exe", error);
        std::filesystem::create_directory_symlink(machine.host(installFolder), base / "links" / "install", error);
        std::filesystem::create_directory_symlink(machine.host(installFolder), base / "jump", error);
        std::filesystem::create_directories(base / young, error);
        ts::writeHostFile(base / young / "part", "being written");
        ts::writeHostFile(base / (hers + ".zip"), "his");
        return error ? platform::winerr::accessDenied : platform::winerr::success;
    }), platform::winerr::success);

    const VerbRun run = apply();
    EXPECT_EQ(run.lines, (std::vector<std::string>{hers + " installed 1.4.3", "repair programs-version changed"}));
    EXPECT_EQ(ts::bytesOf(ts::readHostFile(machine.host(inInstall("TorvaNexory.exe")))), newer);
    EXPECT_EQ(pending(), (std::vector<std::string>{young, young + "/part"}));
    EXPECT_EQ(ts::readHostFile(agentImage), agentBefore) << "nothing is followed";
    EXPECT_TRUE(exists(inInstall("TorvaNexoryUpdater.exe")));
}

// Bob, who may only read the installed programs, holds each of them open
// sharing nothing: the run still reads the installed program's version and
// answers that the program is held ("busy", never "installation"); once bob
// lets go, her next set replaces it.
TEST_F(ProgramUpdateRunTest, AReadersMarksOnTheInstalledProgramsAreSaidAsAHoldNeverAsAnUnreadableInstallation) {
    ASSERT_NO_FATAL_FAILURE(addUsers());
    const ts::Bytes newer = signedImage(1, 4, 3);
    const std::string before = ts::readHostFile(machine.host(inInstall("TorvaNexory.exe")));
    {
        ts::AccountWorker bob("bob", [&] {
            static std::vector<platform::File> kept;  // the worker's until it ends
            for (const char* name : {"TorvaNexory.exe", "TorvaNexoryAgent.exe", "TorvaNexoryUpdater.exe"}) {
                if (platform::entryKind(inInstall(name)) == platform::EntryKind::missing) continue;
                auto file = platform::openFile(inInstall(name), platform::accessRead, platform::shareNone,
                                               platform::Disposition::openExisting);
                if (!file) return file.error();
                kept.push_back(std::move(*file));
            }
            return platform::winerr::success;
        });
        ASSERT_EQ(bob.setupResult(), platform::winerr::success) << "bob may read the programs";
        dropPackage("update", torva::nexory::updates::applicationProgramName, newer, "1.4.3\n");
        const VerbRun run = apply();
        EXPECT_EQ(run.lines.front(), "update rejected busy") << testing::PrintToString(run.lines);
        EXPECT_EQ(ts::readHostFile(machine.host(inInstall("TorvaNexory.exe"))), before);
    }
    dropPackage("update", torva::nexory::updates::applicationProgramName, newer, "1.4.3\n");
    const VerbRun run = apply();
    EXPECT_EQ(run.lines.front(), "update installed 1.4.3") << testing::PrintToString(run.lines);
    EXPECT_EQ(ts::bytesOf(ts::readHostFile(machine.host(inInstall("TorvaNexory.exe")))), newer);
}

TEST_F(ProgramUpdateRunTest, AMissingApplicationIsRestoredFromItsNewestCopyFirst) {
    const std::string program = inInstall("TorvaNexory.exe");
    const std::string old = ts::readHostFile(machine.host(program));
    ASSERT_EQ(platform::renameNoReplace(program, inInstall("TorvaNexory.previous-2.exe")), platform::winerr::success);
    ts::writeHostFile(machine.host(inInstall("TorvaNexory.previous.exe")), ts::textOf(ts::imageWithVersion(1, 3, 9)));

    const VerbRun run = apply();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines, std::vector<std::string>{"repair interface restored"});
    EXPECT_EQ(ts::readHostFile(machine.host(program)), old);
    EXPECT_EQ(apply().lines, std::vector<std::string>{"nothing-pending"});
}

}  // namespace
