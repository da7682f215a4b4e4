/*
 * Exercises RSA keys through their CNG full private blob and through OAEP encryption. One 2048-bit
 * key is generated for the suite and shared by its tests, which only read it. Export and
 * encryption both follow the two-call pattern: an empty output asks for the size, and a second
 * call fills a buffer of that size. An imported key is proved equal to the original by decrypting
 * what the original encrypted.
 */
#include "platform/crypto/cng_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Reads a little-endian header field. The caller must leave four bytes from the offset on, since
// nothing is checked here.
std::uint32_t u32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) | (std::uint32_t{b[at + 3]} << 24);
}

class RsaKeyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto made = platform::generateRsaKey(2048);
        ASSERT_TRUE(made);
        key_ = new platform::RsaKey(std::move(made.value()));
    }
    static void TearDownTestSuite() { delete key_; }
    static platform::RsaKey* key_;
};
platform::RsaKey* RsaKeyTest::key_ = nullptr;

TEST_F(RsaKeyTest, FullPrivateBlobHasTheCngLayoutAndImportsBack) {
    const auto size = platform::exportRsaFullPrivateBlob(*key_, {});
    ASSERT_TRUE(size);
    // Six 32-bit header fields take 24 bytes and the exponent 01 00 01 takes 3. The modulus and
    // private exponent take 256 each; the two primes, two CRT exponents and the coefficient take
    // 128 each. Together that is 1179.
    EXPECT_EQ(*size, 24u + 3 + 2 * 256 + 5 * 128);  // e = 65537
    std::vector<std::uint8_t> blob(*size);
    ASSERT_TRUE(platform::exportRsaFullPrivateBlob(*key_, blob));
    EXPECT_EQ(u32At(blob, 0), platform::rsaFullPrivateMagic);
    EXPECT_EQ(u32At(blob, 4), 2048u);
    EXPECT_EQ(u32At(blob, 8), 3u);
    EXPECT_EQ(u32At(blob, 12), 256u);
    EXPECT_EQ(u32At(blob, 16), 128u);
    EXPECT_EQ(u32At(blob, 20), 128u);

    // One byte too few must be reported as an error rather than answered with a cut blob.
    std::vector<std::uint8_t> small(*size - 1);
    EXPECT_EQ(platform::exportRsaFullPrivateBlob(*key_, small).error(), platform::ntstatus::bufferTooSmall);

    auto imported = platform::importRsaFullPrivateBlob(blob);
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->bits(), 2048u);
    // What one encrypts the other decrypts.
    const std::vector<std::uint8_t> plain(190, 0x5A);
    std::vector<std::uint8_t> sealed(256);
    // The plaintext of 190 bytes is the longest that OAEP with SHA-256 can carry in a 256-byte
    // block.
    ASSERT_EQ(platform::rsaOaepEncrypt(*key_, plain, sealed).value(), 256u);
    std::vector<std::uint8_t> out(256);
    const auto n = platform::rsaOaepDecrypt(*imported, sealed, out);
    ASSERT_TRUE(n);
    // The buffer has room for a whole block, so it is cut to the decrypted length before the
    // comparison.
    out.resize(*n);
    EXPECT_EQ(out, plain);
}

TEST_F(RsaKeyTest, DamagedBlobsAreRefused) {
    std::vector<std::uint8_t> blob(platform::exportRsaFullPrivateBlob(*key_, {}).value());
    ASSERT_TRUE(platform::exportRsaFullPrivateBlob(*key_, blob));
    auto badMagic = blob;
    badMagic[0] ^= 1;
    const std::vector<std::uint8_t> shortBlob(blob.begin(), blob.end() - 1);
    auto badPrime = blob;
    // Prime1 starts at 24 + 3 + 256 = 283, after the header, exponent and modulus, so this changes
    // its eleventh byte. The header and all lengths stay right, so only a check of the numbers
    // themselves can refuse it.
    badPrime[24 + 3 + 256 + 10] ^= 0x40;  // inside Prime1
    for (const auto& bad : {badMagic, shortBlob, badPrime, std::vector<std::uint8_t>{}})
        EXPECT_FALSE(platform::importRsaFullPrivateBlob(bad));
}

TEST_F(RsaKeyTest, OaepRefusesOversizePlaintextAndDamagedCiphertext) {
    const std::vector<std::uint8_t> tooLong(191, 1);  // 256 - 2*32 - 2 = 190 at most
    std::vector<std::uint8_t> out(256);
    EXPECT_FALSE(platform::rsaOaepEncrypt(*key_, tooLong, out));
    // With an empty output the answer is the block size, 256, whatever the length of the
    // plaintext.
    EXPECT_EQ(platform::rsaOaepEncrypt(*key_, std::vector<std::uint8_t>(10, 1), {}).value(), 256u);

    const std::vector<std::uint8_t> plain{1, 2, 3};
    std::vector<std::uint8_t> sealed(256);
    ASSERT_TRUE(platform::rsaOaepEncrypt(*key_, plain, sealed));
    sealed[100] ^= 0x01;
    EXPECT_FALSE(platform::rsaOaepDecrypt(*key_, sealed, out));
    // A ciphertext must be exactly as long as the modulus; 255 bytes are refused.
    EXPECT_FALSE(platform::rsaOaepDecrypt(*key_, std::vector<std::uint8_t>(255, 0), out));
}

}  // namespace
