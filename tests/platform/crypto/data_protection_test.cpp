/*
 * Seals data under a per-account master key and checks when it opens again. Protecting creates the
 * account's key file on first use, and unprotecting needs the same account, machine and entropy
 * and an unchanged blob. The tests switch accounts with scoped objects and look at the key file on
 * the host, where its owner, mode and place are part of the contract. Some of them move the file
 * or loosen its mode between two calls to see how the next call treats it.
 */
#include "platform/crypto/data_protection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "common/names/names.h"
#include "platform/base/machine.h"
#include "support/as_account.h"
#include "support/temp_machine.h"

namespace {

using testing_support::ScopedAccount;
using testing_support::TempMachine;

class DataProtectionTest : public testing_support::MachineTest {};

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

TEST_F(DataProtectionTest, ProtectedDataOpensWithItsEntropyAndGivesBackItsDescription) {
    ScopedAccount agent(torva::nexory::names::agentAccount);
    const auto data = bytesOf("a secret of the agent");
    const auto entropy = bytesOf("entropy");
    const auto blob = platform::protectData(data, entropy, "TORVA Nexory vault record");
    ASSERT_TRUE(blob);
    const std::string text(blob->begin(), blob->end());
    // The plaintext must not show through in the blob.
    EXPECT_EQ(text.find("a secret"), std::string::npos);

    const auto opened = platform::unprotectData(*blob, entropy);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->data, data);
    EXPECT_EQ(opened->description, "TORVA Nexory vault record");

    // The master key belongs to the account alone.
    const auto keyFile = platform::dataProtectionKeyFile("nt service\\torvanexorytestagent");
    // The file must be readable and writable by its owner alone, and the owner must be the
    // identity the process runs under at this point.
    struct stat st {};
    ASSERT_EQ(::stat(keyFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    // It lies in the account's own profile, in a folder no other account may enter.
    EXPECT_EQ(keyFile.parent_path(), machine.host(platform::roamingAppDataFolder(torva::nexory::names::agentAccount) +
                                                  "\\Microsoft\\Protect"));
    // The folder is checked with the wider mask 07777, so a sticky, set-user or set-group bit
    // would fail the test too.
    ASSERT_EQ(::stat(keyFile.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(DataProtectionTest, AKeyOfTheSharedFolderOfEarlierMachinesIsTakenOver) {
    ScopedAccount agent(torva::nexory::names::agentAccount);
    // Protecting first is what creates the key file that is moved below.
    const auto blob = platform::protectData(bytesOf("kept"), {}, "");
    ASSERT_TRUE(blob);
    // As an earlier machine kept it: in "dpapi", and nowhere else.
    const auto keyFile = platform::dataProtectionKeyFile(torva::nexory::names::agentAccount);
    const auto legacy = machine.root() / "dpapi" / keyFile.filename();
    std::filesystem::create_directories(legacy.parent_path());
    // A rename leaves no key in the profile, so the blob can open only if the key is found in the
    // old folder. A new key made in its place could not open it.
    std::filesystem::rename(keyFile, legacy);
    const auto opened = platform::unprotectData(*blob, {});
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(opened->data, bytesOf("kept"));
    // After the call the key is back in the account's own profile.
    EXPECT_TRUE(std::filesystem::exists(keyFile));
}

TEST_F(DataProtectionTest, ProtectedDataRefusesOtherEntropyAccountMachineOrAnyChangedByte) {
    // The blob outlives the first block because the other account and the other machine below try
    // to open the same bytes.
    std::vector<std::uint8_t> blob;
    {
        ScopedAccount agent(torva::nexory::names::agentAccount);
        auto made = platform::protectData(bytesOf("payload"), bytesOf("entropy"), "desc");
        ASSERT_TRUE(made);
        blob = *made;
        // Entropy is compared to the letter: a single changed case is as wrong as none at all, and
        // both give invalidData.
        EXPECT_EQ(platform::unprotectData(blob, bytesOf("entropY")).error(), platform::winerr::invalidData);
        EXPECT_EQ(platform::unprotectData(blob, {}).error(), platform::winerr::invalidData);
        // One bit is flipped in each byte in turn, headers and description included, so no part of
        // the blob may go unchecked.
        for (std::size_t i = 0; i < blob.size(); ++i) {
            auto changed = blob;
            changed[i] ^= 0x01;
            EXPECT_FALSE(platform::unprotectData(changed, bytesOf("entropy"))) << "byte " << i;
        }
        // A blob that lost its last byte is refused as well.
        const std::vector<std::uint8_t> cut(blob.begin(), blob.end() - 1);
        EXPECT_FALSE(platform::unprotectData(cut, bytesOf("entropy")));
    }
    {
        ScopedAccount other("alice");
        EXPECT_EQ(platform::unprotectData(blob, bytesOf("entropy")).error(), platform::winerr::invalidData);
    }
    {
        TempMachine another;  // another machine root, same account name
        ScopedAccount agent(torva::nexory::names::agentAccount);
        EXPECT_EQ(platform::unprotectData(blob, bytesOf("entropy")).error(), platform::winerr::invalidData);
    }
}

TEST_F(DataProtectionTest, MasterKeyNotOwnedByTheAccountAloneIsNotUsed) {
    ScopedAccount agent("alice");
    // The first call makes the key with its proper mode and shows that protection works for this
    // account.
    ASSERT_TRUE(platform::protectData(bytesOf("x"), {}, ""));
    const auto keyFile = platform::dataProtectionKeyFile("alice");
    ASSERT_EQ(::chmod(keyFile.c_str(), 0644), 0);
    // With mode 0644 others could read the key, so the call fails with accessDenied; it neither
    // uses the key nor quietly makes a new one.
    EXPECT_EQ(platform::protectData(bytesOf("x"), {}, "").error(), platform::winerr::accessDenied);
}

}  // namespace
