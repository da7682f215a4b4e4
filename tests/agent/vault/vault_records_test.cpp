/*
 * Checks how vault records are kept on disk: one protected file per key, in a private folder under
 * the service account's profile. The tests write, read and remove through the vault functions,
 * then look at or alter the same files from outside through machine.host, which gives the host
 * path for a Windows path. Failures are compared by their exact message, so a test can tell a
 * refused size, a refused folder and failed unprotection apart. A record is tied to its key and to
 * the account that wrote it.
 */
#include "agent/vault/internal/vault_records.h"

#include <sodium.h>
#include <sys/stat.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "agent/vault/internal/vault_account.h"
#include "common/names/names.h"
#include "platform/files/files.h"
#include "platform/base/win_path.h"
#include "support/temp_machine.h"
#include "tests/agent/vault/vault_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace vault_testing;
namespace vault = torva::vault;

const std::u16string key = u"store.torva.nexory.localtest.agent.vault.v1/account";
// Spelled out here instead of taken from the vault code, so a change of location there makes the
// tests fail.
const std::string vaultFolder = std::string("C:\\Windows\\ServiceProfiles\\") + torva::nexory::names::agentService + "\\AppData\\Local\\" + torva::nexory::names::localDataFolderNames + "\\Vault";

class VaultRecordsTest : public testing_support::MachineTest {
protected:
    // Sets the account the vault code runs as for the length of a test; a second ScopedAccount in
    // a test takes its place.
    ScopedAccount agent{agentAccount};
};

std::vector<std::uint8_t> bytes(std::size_t size, std::uint8_t fill) { return std::vector<std::uint8_t>(size, fill); }

TEST_F(VaultRecordsTest, RecordsRoundTripUnderHashedNamesInAProtectedFolder) {
    // A missing record is not an error: reading gives an empty result and removing does nothing.
    EXPECT_TRUE(vault::readRecord(key).empty());
    EXPECT_NO_THROW(vault::removeRecord(key));

    vault::writeRecord(key, bytes(10, 1));
    vault::writeRecord(key, bytes(20, 2));
    EXPECT_EQ(vault::readRecord(key), bytes(20, 2));

    // The file is named by the SHA-256 of the key's UTF-16LE bytes, and only it is left.
    std::vector<std::uint8_t> utf16;
    // Low byte first, so the letter s goes in as 73 00. Hashing in the other byte order would give
    // a different file name.
    for (char16_t c : key) utf16.insert(utf16.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8)});
    unsigned char hash[32];
    crypto_hash_sha256(hash, utf16.data(), utf16.size());
    // 64 hex digits for the 32 hash bytes and one place for the closing zero.
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    EXPECT_EQ(vault::recordPath(key), std::string(vaultFolder) + "\\" + hex + ".rec");
    std::vector<std::string> names;
    // Listing the whole folder also shows that the two writes left no temporary file behind.
    for (const auto& entry : fs::directory_iterator(machine.host(vaultFolder))) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{std::string(hex) + ".rec"});
    // The content is protected, not the data.
    EXPECT_EQ(testing_support::readHostFile(machine.host(vault::recordPath(key))).find(std::string(20, '\2')),
              std::string::npos);

    // A loosened folder is put right by the next use.
    const fs::path host = machine.host(vaultFolder);
    ::chmod(host.c_str(), 0777);
    // Called for its effect on the folder, not for the data: mode 0777 must be back at 0700
    // afterwards.
    vault::readRecord(key);
    struct stat st {};
    ASSERT_EQ(::stat(host.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    vault::removeRecord(key);
    EXPECT_TRUE(vault::readRecord(key).empty());
}

TEST_F(VaultRecordsTest, SizeLimitsOfDataAndFiles) {
    vault::writeRecord(key, bytes(vault::maxRecordData, 7));
    EXPECT_EQ(vault::readRecord(key).size(), vault::maxRecordData);
    // The limit itself is allowed and one byte more is refused. The refusal comes before the
    // stored record is touched, as the next check shows.
    EXPECT_EQ(errorOf([&] { vault::writeRecord(key, bytes(vault::maxRecordData + 1, 8)); }), "Vault record too large");
    EXPECT_EQ(vault::readRecord(key), bytes(vault::maxRecordData, 7));

    const fs::path file = machine.host(vault::recordPath(key));
    // An empty file and one byte over the file limit are both refused by size alone, which is why
    // the message carries Windows code 0. An empty file is therefore not mistaken for a missing
    // record.
    for (const std::size_t size : {std::size_t{0}, vault::maxRecordFile + 1}) {
        testing_support::writeHostFile(file, std::string(size, 'x'));
        EXPECT_EQ(errorOf([&] { vault::readRecord(key); }), "Vault record size invalid (Windows 0)") << size;
    }
    // 100 bytes is an acceptable size, so this gets as far as unprotection and fails there with
    // 13, the Windows code for invalid data.
    testing_support::writeHostFile(file, std::string(100, 'x'));
    EXPECT_EQ(errorOf([&] { vault::readRecord(key); }), "Vault record unprotection failed (Windows 13)");
}

TEST_F(VaultRecordsTest, AnythingButAPlainFolderOnTheWayIsRefused) {
    const std::string nexory = platform::parentPath(vaultFolder);
    const std::string torva = platform::parentPath(nexory);
    const std::string elsewhere = "C:\\ProgramData\\Elsewhere";
    struct Case {
        const char* what;
        std::string path;
        int form;  // 0 symbolic link, 1 mount point, 2 file
    };
    const Case cases[] = {{"Vault as a link", vaultFolder, 0},
                          {"Vault as a mount point", vaultFolder, 1},
                          {"Vault as a file", vaultFolder, 2},
                          {"Nexory as a mount point", nexory, 1},
                          {"TORVA as a link", torva, 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(platform::createFolders(elsewhere), platform::winerr::success);
        // Shows that the vault works from a clean state in each round, so the errors below come
        // from the obstacle put in its place.
        vault::writeRecord(key, bytes(4, 4));
        ASSERT_EQ(platform::removeTree(torva), platform::winerr::success);
        // Rebuilds plain folders down to the parent, leaving the case's own path as the one wrong
        // step on the way.
        ASSERT_EQ(platform::createFolders(platform::parentPath(c.path)), platform::winerr::success);
        if (c.form == 0) {
            ASSERT_EQ(platform::createSymbolicLink(c.path, elsewhere), platform::winerr::success);
        } else if (c.form == 1) {
            ASSERT_EQ(platform::createMountPoint(c.path, elsewhere), platform::winerr::success);
        } else {
            testing_support::writeHostFile(machine.host(c.path), "x");
        }
        // All three operations must refuse with the same message; none may repair the path or
        // follow it.
        for (const auto& error : {errorOf([&] { vault::readRecord(key); }),
                                  errorOf([&] { vault::writeRecord(key, bytes(1, 1)); }),
                                  errorOf([&] { vault::removeRecord(key); })})
            EXPECT_EQ(error, "Vault folder is not a plain directory") << c.what;
        // Nothing was written through the link or mount point into the folder it leads to.
        EXPECT_TRUE(platform::listFolder(elsewhere)->empty()) << c.what;
        ASSERT_EQ(platform::removeTree(torva), platform::winerr::success);
    }
}

TEST_F(VaultRecordsTest, ARecordOpensOnlyUnderItsOwnKeyAndAccount) {
    const std::u16string otherKey = u"store.torva.nexory.localtest.agent.vault.v1/other";
    vault::writeRecord(key, bytes(32, 9));
    EXPECT_TRUE(vault::readRecord(otherKey).empty());
    // The copy has the right name for the other key, so it is found, but its content was protected
    // for the first key and does not open.
    fs::copy_file(machine.host(vault::recordPath(key)), machine.host(vault::recordPath(otherKey)));
    EXPECT_EQ(errorOf([&] { vault::readRecord(otherKey); }), "Vault record unprotection failed (Windows 13)");

    // The agent's folder taken to another account cannot be read there.
    const fs::path agentFolder = machine.host(vaultFolder);
    // From here recordFolder and recordPath give the other account's paths, so the agent's folder
    // had to be worked out before this line.
    ScopedAccount other("NT SERVICE\\SomethingElse");
    const fs::path otherFolder = machine.host(vault::recordFolder());
    fs::copy(agentFolder, otherFolder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // A missing file would read as empty without an error, so the copy must be in place for the
    // next check to mean anything.
    ASSERT_TRUE(fs::exists(machine.host(vault::recordPath(key))));
    EXPECT_EQ(errorOf([&] { vault::readRecord(key); }), "Vault record unprotection failed (Windows 13)");
}

TEST_F(VaultRecordsTest, ServiceAccountMustBeTheNamedOne) {
    // Windows account names ignore case, so the lower-case spelling passes.
    EXPECT_NO_THROW(vault::requireServiceAccount("nt service\\torvanexorytestagent"));
    EXPECT_EQ(errorOf([] { vault::requireServiceAccount("NT SERVICE\\TorvaNexoryAgent"); }),
              "Vault must run as its dedicated TORVA virtual service account");
    ScopedAccount user("alice");
    // The name asked for is right this time, but the running account is alice. Both have to match.
    EXPECT_EQ(errorOf([] { vault::requireServiceAccount(agentAccount); }),
              "Vault must run as its dedicated TORVA virtual service account");
}

}  // namespace
