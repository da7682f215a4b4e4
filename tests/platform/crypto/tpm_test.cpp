#include "platform/crypto/tpm.h"

#include <gtest/gtest.h>

#include "support/temp_machine.h"

namespace {

class TpmTest : public testing_support::MachineTest {};

// Gives a number as four bytes, low byte first: 2048 (0x0800) becomes 00 08 00 00.
std::vector<std::uint8_t> dword(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

// Without a TPM the device query and the provider fail with different codes, and callers have to
// expect both.
TEST_F(TpmTest, NewMachineHasNoTpm) {
    EXPECT_EQ(platform::tpmDeviceInfo().error(), platform::tbs::tpmNotFound);
    EXPECT_EQ(platform::openKeyStorageProvider(platform::platformCryptoProvider).error(), platform::nte::deviceNotReady);
}

TEST_F(TpmTest, StandInTpmPersistsKeysWithTheirProperties) {
    ASSERT_EQ(platform::installStandInTpm(), platform::winerr::success);
    ASSERT_TRUE(platform::tpmDeviceInfo());
    auto provider = platform::openKeyStorageProvider(platform::platformCryptoProvider);
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->property(platform::propertyImplType).value(), dword(platform::implHardwareFlag));
    // Opening a key does not create it: an unknown name gives badKeyset.
    EXPECT_EQ(provider->openKey("k").error(), platform::nte::badKeyset);

    auto made = provider->createPersistedKey("RSA", "k");
    ASSERT_TRUE(made);
    // Length and usage have to be set between creation and finalize.
    ASSERT_EQ(made->setProperty(platform::propertyLength, dword(2048)), platform::winerr::success);
    ASSERT_EQ(made->setProperty(platform::propertyKeyUsage, dword(platform::allowDecryptFlag)), platform::winerr::success);
    ASSERT_EQ(made->finalize(), platform::winerr::success);
    // A finalized key refuses further properties, and the refused value leaves no trace: the
    // export policy still reads 0 through the second handle below.
    EXPECT_EQ(made->setProperty(platform::propertyExportPolicy, dword(1)), platform::nte::badKeyState);
    // Key names ignore case, so "K" collides with the existing "k" and also opens it below.
    EXPECT_EQ(provider->createPersistedKey("RSA", "K").error(), platform::nte::exists);

    // Another handle on the same persisted key decrypts what this one sealed.
    std::vector<std::uint8_t> sealed(256);
    ASSERT_TRUE(made->encrypt(std::vector<std::uint8_t>{7, 8, 9}, sealed));
    auto opened = provider->openKey("K");
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->property(platform::propertyExportPolicy).value(), dword(0));
    EXPECT_EQ(opened->property(platform::propertyLength).value(), dword(2048));
    std::vector<std::uint8_t> out(256);
    // The buffer is a whole block, but the returned length is that of the plaintext, 3.
    ASSERT_EQ(opened->decrypt(sealed, out).value(), 3u);
    EXPECT_EQ(out[0], 7);
}

TEST_F(TpmTest, StandInTpmKeepsKeyUsageAndSoftwareImplType) {
    ASSERT_EQ(platform::installStandInTpm(false), platform::winerr::success);
    auto provider = platform::openKeyStorageProvider(platform::platformCryptoProvider);
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->property(platform::propertyImplType).value(), dword(platform::implSoftwareFlag));
    auto key = provider->createPersistedKey("RSA", "sign-only");
    ASSERT_TRUE(key);
    // This usage does not include decryption. Encryption still succeeds, since it needs just the
    // public half, while decrypt fails with perm.
    ASSERT_EQ(key->setProperty(platform::propertyKeyUsage, dword(2)), platform::winerr::success);
    ASSERT_EQ(key->finalize(), platform::winerr::success);
    std::vector<std::uint8_t> sealed(256), out(256);
    ASSERT_TRUE(key->encrypt(std::vector<std::uint8_t>{1}, sealed));
    EXPECT_EQ(key->decrypt(sealed, out).error(), platform::nte::perm);
}

}  // namespace
