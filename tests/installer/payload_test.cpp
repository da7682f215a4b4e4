// Extraction of the carried package: a new private folder per extraction,
// the file held open for reading and starting only, and nothing left after
// the cleanup.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "installer/payload.h"
#include "installer_test_support.h"
#include "platform/base/machine.h"
#include "support/as_account.h"
#include "support/test_pki.h"

namespace {

using namespace torva::nexory::installer;
using installer_testing::extractionFolders;

class PayloadTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        testing_support::trustTestRoots();
        user_ = installer_testing::preparedUser("alice");
        account_.emplace(user_);
        const auto program = folder_.path() / "package.exe";
        std::filesystem::copy_file(testing_support::buildDir() / "test-programs" / "installer_test_setup", program);
        ASSERT_TRUE(testing_support::signWithTestSigner(program, "maker-signer"));
        package_ = installer_testing::hostBytes(program);
        installer_testing::carryPackage(package_);
    }

    testing_support::TempFolder folder_;
    std::string user_;
    std::optional<testing_support::ScopedAccount> account_;
    std::vector<std::uint8_t> package_;
};

TEST_F(PayloadTest, ThePackageIsHeldInAFolderOnlyItsUserMayEnter) {
    PayloadFile payload;
    ASSERT_TRUE(extractPayload(payload));
    const std::string local = platform::localAppDataFolder(user_);
    EXPECT_EQ(payload.folder.rfind(local + "\\Harbelle-{", 0), 0u) << payload.folder;
    EXPECT_EQ(payload.folder.size(), local.size() + 1 + 9 + 38);
    EXPECT_EQ(payload.file, payload.folder + "\\Harbelle Nexory Installer.exe");
    struct stat st {};
    ASSERT_EQ(::stat(machine.host(payload.folder).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // Held sharing read only: nothing may write, replace or remove it meanwhile.
    EXPECT_TRUE(payload.fileHandle.mayExecute());
    EXPECT_EQ(platform::openFile(payload.file, platform::accessWrite, platform::shareAll,
                                 platform::Disposition::openExisting).error(),
              platform::winerr::sharingViolation);
    EXPECT_NE(platform::deleteFile(payload.file), platform::winerr::success);
    auto reader = platform::openFile(payload.file, platform::accessRead, platform::shareAll, platform::Disposition::openExisting);
    ASSERT_TRUE(reader);
    auto bytes = reader->readAll(1u << 30);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, package_);
    reader->close();

    payload.cleanup();
    EXPECT_TRUE(extractionFolders(user_).empty());
    EXPECT_FALSE(payload.fileHandle.isOpen());
}

TEST_F(PayloadTest, EachExtractionMakesANewFolder) {
    PayloadFile first, second;
    ASSERT_TRUE(extractPayload(first));
    ASSERT_TRUE(extractPayload(second));
    EXPECT_NE(first.folder, second.folder);
    EXPECT_EQ(extractionFolders(user_).size(), 2u);
}

TEST_F(PayloadTest, WithoutItsLocalApplicationDataTheCheckFails) {
    ASSERT_EQ(platform::removeTree(platform::localAppDataFolder(user_)), platform::winerr::success);
    PayloadFile payload;
    EXPECT_FALSE(extractPayload(payload));
}

TEST(PayloadDigest, OnlyTheExactLowerCaseHexadecimalFormMatches) {
    const unsigned char digest[3] = {0x0a, 0xb1, 0xff};
    EXPECT_TRUE(digestMatches(digest, 3, "0ab1ff"));
    EXPECT_FALSE(digestMatches(digest, 3, "0AB1FF"));
    EXPECT_FALSE(digestMatches(digest, 3, "0ab1f"));
    EXPECT_FALSE(digestMatches(digest, 3, "0ab1ff0"));
    EXPECT_FALSE(digestMatches(digest, 3, "0ab1fe"));
}

}  // namespace
