#include "agent/vault/vault_backend.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "agent/vault/internal/vault_records.h"
#include "platform/files/files.h"
#include "platform/base/machine.h"
#include "platform/crypto/tpm.h"
#include "support/temp_machine.h"
#include "tests/agent/vault/vault_test_support.h"

namespace {

using namespace vault_testing;
namespace vault = torva::vault;

enum class Kind { software, tpm };

std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> out(size);
    // The bytes start 7, 38, 69 and repeat only after 256, as 31 is odd, so shifted or swapped
    // data does not compare equal.
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return out;
}

// Little-endian, as Windows stores a DWORD: 0x01020304 becomes 04 03 02 01.
std::vector<std::uint8_t> dword(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

class VaultSealingTest : public testing_support::MachineTest, public ::testing::WithParamInterface<Kind> {
protected:
    void SetUp() override {
        if (GetParam() == Kind::tpm) {
            // The TPM has to be there before open is called. A failed ASSERT in SetUp makes
            // GoogleTest skip the test body.
            ASSERT_EQ(platform::installStandInTpm(), platform::winerr::success);
        }
    }
    std::unique_ptr<vault::Backend> open() { return vault::openAgentVault(vault::localTestIdentity); }
    // The TPM message carries a status code and the software one does not, so the tests shared by
    // both backends take the text from here.
    std::string unwrapFailed() const {
        return GetParam() == Kind::tpm ? vault::messageWithCode("TPM unwrap failed", platform::nte::badData)
                                       : "Software unwrap failed";
    }

    ScopedAccount agent{agentAccount};
};

TEST_P(VaultSealingTest, SealedFormsHaveTheirSizesAndOpenAgain) {
    auto backend = open();
    struct Case {
        std::size_t plain, sealed;
    };
    // 190 and 191 lie on either side of the switch between the forms: 190 still fits the single
    // block, 191 gives 191 + 296 = 487. An empty payload also takes a full block. 65536 is the
    // largest payload, at 65832 sealed bytes.
    for (const Case c : {Case{0, 256}, Case{1, 256}, Case{190, 256}, Case{191, 487}, Case{4000, 4296},
                         Case{65536, 65832}}) {
        const auto plain = pattern(c.plain);
        const auto sealed = backend->seal(plain);
        EXPECT_EQ(sealed.size(), c.sealed) << c.plain;
        // Five bytes too many, so the returned length must be that of the payload and not of the
        // buffer.
        std::vector<std::uint8_t> out(c.plain + 5);
        ASSERT_EQ(backend->unseal(sealed, out), c.plain);
        out.resize(c.plain);
        EXPECT_EQ(out, plain) << c.plain;
    }
    EXPECT_EQ(errorOf([&] { backend->seal(pattern(65537)); }), "Sealed payload too large");
    const auto sealed = backend->seal(pattern(500));
    // One byte short of the 500 needed: unseal refuses instead of cutting the data off.
    std::vector<std::uint8_t> small(499);
    EXPECT_EQ(errorOf([&] { backend->unseal(sealed, small); }), "Sealed payload too large for output");
}

TEST_P(VaultSealingTest, AChangedByteAnywhereFailsToOpen) {
    auto backend = open();
    const auto shortForm = backend->seal(pattern(100));
    const auto longForm = backend->seal(pattern(300));
    std::vector<std::uint8_t> out(400);
    for (const std::size_t at : {std::size_t{0}, std::size_t{128}, std::size_t{255}}) {
        auto changed = shortForm;
        changed[at] ^= 0x80;
        EXPECT_EQ(errorOf([&] { backend->unseal(changed, out); }), unwrapFailed()) << "short form byte " << at;
    }
    // The long form is 300 + 296 = 596 bytes. Bytes 0 to 255 are the wrapped key and fail at the
    // unwrap; from 256 on the key opens but authentication fails.
    for (std::size_t at = 0; at < longForm.size(); ++at) {
        auto changed = longForm;
        changed[at] ^= 0x01;
        // Filled with a non-zero value so that wiping can be seen. The check below wants all 400
        // bytes to be zero, not just the 300 the payload would take.
        std::fill(out.begin(), out.end(), 0xAA);
        const std::string error = errorOf([&] { backend->unseal(changed, out); });
        if (at < 256) {
            EXPECT_EQ(error, unwrapFailed()) << "wrapped key byte " << at;
        } else {
            EXPECT_EQ(error, "Sealed payload authentication failed") << "byte " << at;
            // Nothing of a forged plaintext is left behind.
            EXPECT_EQ(std::count(out.begin(), out.end(), 0), static_cast<std::ptrdiff_t>(out.size())) << at;
        }
    }
    // Valid sizes are exactly 256, or 297 to 65832. These four lie just outside: 257 and 296 are
    // the ends of the gap between the two forms.
    for (const std::size_t size : {std::size_t{255}, std::size_t{257}, std::size_t{296}, std::size_t{65833}})
        EXPECT_EQ(errorOf([&] { backend->unseal(std::vector<std::uint8_t>(size, 1), out); }),
                  "Invalid sealed payload size")
            << size;
    // 297 bytes is a long form of one byte: it gets as far as the unwrap.
    EXPECT_EQ(errorOf([&] { backend->unseal(std::vector<std::uint8_t>(297, 1), out); }), unwrapFailed());
}

TEST_P(VaultSealingTest, KeyAndRecordsSurviveARestartOfTheAgent) {
    std::vector<std::uint8_t> sealed;
    {
        auto backend = open();
        sealed = backend->seal(pattern(1000));
        backend->writeRecord("account", sealed);
    }
    // The first backend is gone by now, so the key and the record must both come from storage.
    auto restarted = open();
    const auto record = restarted->readRecord("account");
    ASSERT_EQ(record, sealed);
    std::vector<std::uint8_t> out(1000);
    ASSERT_EQ(restarted->unseal(record, out), 1000u);
    EXPECT_EQ(out, pattern(1000));
    EXPECT_TRUE(restarted->readRecord("other").empty());
    restarted->removeRecord("account");
    // Read through yet another backend, so the removal is seen in storage and not just in the
    // object that did it.
    EXPECT_TRUE(open()->readRecord("account").empty());
}

TEST_P(VaultSealingTest, UnsealingBeforeAnySealFindsNoDeviceKey) {
    auto backend = open();
    std::vector<std::uint8_t> out(256);
    // Unsealing must not create a key: a new one could never open old data, and the error would
    // then hide that the real key is gone.
    const std::string expected =
        GetParam() == Kind::tpm ? vault::messageWithCode("TPM device key unavailable", platform::nte::badKeyset)
                                : std::string("Software device key unavailable");
    // 256 and 400 are valid sizes for the short and the long form, so both get past the size check
    // and stop at the missing key.
    EXPECT_EQ(errorOf([&] { backend->unseal(std::vector<std::uint8_t>(256, 3), out); }), expected);
    EXPECT_EQ(errorOf([&] { backend->unseal(std::vector<std::uint8_t>(400, 3), out); }), expected);
}

TEST_P(VaultSealingTest, OnlyTheAgentAccountAndBuildIdentitiesOpenTheVault) {
    EXPECT_EQ(errorOf([] { vault::openAgentVault("store.torva.nexory.other"); }), "Unsupported vault agent identity");
    // The release identity is a known one, but it belongs to a different service account from the
    // test agent's, so the account check refuses it.
    EXPECT_EQ(errorOf([] { vault::openAgentVault(vault::releaseIdentity); }),
              "Vault must run as its dedicated TORVA virtual service account");
    // Refused before any key or file was touched.
    EXPECT_TRUE(!std::filesystem::exists(machine.root() / "dpapi") || std::filesystem::is_empty(machine.root() / "dpapi"));
    EXPECT_EQ(platform::entryKind(platform::localAppDataFolder(agentAccount)), platform::EntryKind::missing);

    ScopedAccount other("alice");
    EXPECT_EQ(errorOf([] { vault::openAgentVault(vault::localTestIdentity); }),
              "Vault must run as its dedicated TORVA virtual service account");
}

// The name function gives the runs readable endings, TestTpm and Software, in place of index
// numbers.
INSTANTIATE_TEST_SUITE_P(Backends, VaultSealingTest, ::testing::Values(Kind::software, Kind::tpm),
                         [](const ::testing::TestParamInfo<Kind>& param) { return param.param == Kind::tpm ? "TestTpm" : "Software"; });

class VaultTpmTest : public testing_support::MachineTest {
protected:
    ScopedAccount agent{agentAccount};
    // Must equal the name the backend gives its device key. The last test opens the key by this
    // name after a seal, so a mismatch shows up there.
    const std::string keyName = std::string(vault::localTestIdentity) + ".vault.device.v1";
};

TEST_F(VaultTpmTest, ATpmKeyThatCouldBeExportedIsRefused) {
    ASSERT_EQ(platform::installStandInTpm(), platform::winerr::success);
    auto provider = platform::openKeyStorageProvider(platform::platformCryptoProvider);
    ASSERT_TRUE(provider);
    auto planted = provider->createPersistedKey("RSA", keyName);
    ASSERT_TRUE(planted);
    // The export policy has to be set before finalize, which completes the key and stores it under
    // the backend's own key name.
    ASSERT_EQ(planted->setProperty(platform::propertyExportPolicy, dword(platform::allowExportFlag)), 0u);
    ASSERT_EQ(planted->finalize(), 0u);
    auto backend = vault::openAgentVault(vault::localTestIdentity);
    // Opening the vault succeeds with the planted key in place; the seal is what inspects it, and
    // it refuses instead of replacing the key.
    EXPECT_EQ(errorOf([&] { backend->seal(pattern(10)); }), "Exportable or incompatible TPM key refused");
}

TEST_F(VaultTpmTest, TheTpmPathKeepsNoSoftwareKeyAndNeverFallsBack) {
    ASSERT_EQ(platform::installStandInTpm(), platform::winerr::success);
    auto backend = vault::openAgentVault(vault::localTestIdentity);
    backend->seal(pattern(10));
    // The seal above needed a device key, so an empty software record together with the key found
    // in the provider shows where it was made.
    EXPECT_TRUE(vault::readRecord(vault::widen(vault::localTestIdentity) + u".vault.soft.device.v1").empty());
    ASSERT_TRUE(platform::openKeyStorageProvider(platform::platformCryptoProvider)->openKey(keyName));

    // A TPM that is only software is refused rather than used or bypassed.
    ASSERT_EQ(platform::installStandInTpm(false), platform::winerr::success);
    // Refused at opening, so no backend is handed out that could seal with a software key.
    EXPECT_EQ(errorOf([] { vault::openAgentVault(vault::localTestIdentity); }),
              "Hardware TPM provider required; software fallback refused");
}

}  // namespace
