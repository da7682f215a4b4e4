#include "agent/account/tvlic_keys.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "agent/store/store_settings.h"
#include "support/temp_machine.h"

namespace {

std::string opensslPublicKey(const std::string& options) {
    testing_support::TempFolder folder;
    const auto priv = folder.path() / "k.pem";
    const auto pub = folder.path() / "p.pem";
    const std::string make = "openssl genpkey -algorithm RSA " + options + " -out '" + priv.string() +
                             "' 2>/dev/null && openssl pkey -in '" + priv.string() + "' -pubout -out '" + pub.string() +
                             "' 2>/dev/null";
    if (std::system(make.c_str()) != 0) return {};
    return testing_support::readHostFile(pub);
}

TEST(PublicKeys, TheCompiledKeysAreRsa3072InTheExpectedForm) {
    for (const char* pem : {torva::nexory::settings::accountStatementKeyPem, torva::nexory::settings::legacyAccountKeyPem}) {
        EXPECT_EQ(std::string(pem).size(), 625u);
        const auto key = tvlic::parsePublicKey(pem);
        ASSERT_TRUE(key.valid);
        EXPECT_EQ(key.modulus.size(), 384u);
        EXPECT_EQ(key.exponent, (std::vector<std::uint8_t>{1, 0, 1}));
    }
}

TEST(PublicKeys, SizeAndExponentRules) {
    EXPECT_FALSE(tvlic::parsePublicKey(opensslPublicKey("-pkeyopt rsa_keygen_bits:1024")).valid);
    EXPECT_TRUE(tvlic::parsePublicKey(opensslPublicKey("-pkeyopt rsa_keygen_bits:2048")).valid);
    EXPECT_TRUE(tvlic::parsePublicKey(opensslPublicKey("-pkeyopt rsa_keygen_bits:2048 -pkeyopt rsa_keygen_pubexp:3")).valid);
    EXPECT_FALSE(tvlic::parsePublicKey("").valid);
    EXPECT_FALSE(tvlic::parsePublicKey("-----BEGIN PUBLIC KEY-----\n-----END PUBLIC KEY-----\n").valid);
}

// PKCS#1 RSAPublicKey DER with a given modulus length and exponent.
std::vector<std::uint8_t> pkcs1(std::size_t modulusBytes, std::vector<std::uint8_t> exponent) {
    std::vector<std::uint8_t> n{0x02, 0x82, static_cast<std::uint8_t>((modulusBytes + 1) >> 8),
                                static_cast<std::uint8_t>((modulusBytes + 1) & 0xFF), 0x00};
    n.push_back(0xC1);
    n.insert(n.end(), modulusBytes - 1, 0x5A);
    std::vector<std::uint8_t> e{0x02, static_cast<std::uint8_t>(exponent.size())};
    e.insert(e.end(), exponent.begin(), exponent.end());
    std::vector<std::uint8_t> body = n;
    body.insert(body.end(), e.begin(), e.end());
    std::vector<std::uint8_t> der{0x30, 0x82, static_cast<std::uint8_t>(body.size() >> 8),
                                  static_cast<std::uint8_t>(body.size() & 0xFF)};
    der.insert(der.end(), body.begin(), body.end());
    return der;
}

TEST(PublicKeys, Pkcs1Table) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> der;
        bool valid;
    };
    auto trailing = pkcs1(256, {1, 0, 1});
    trailing.push_back(0);
    auto shortLength = pkcs1(256, {1, 0, 1});
    shortLength[3] = static_cast<std::uint8_t>(shortLength[3] - 1);
    const std::vector<Case> cases{
        {"2048-bit, 65537", pkcs1(256, {1, 0, 1}), true},
        {"8192-bit", pkcs1(1024, {1, 0, 1}), true},
        {"8200-bit", pkcs1(1025, {1, 0, 1}), false},
        {"2040-bit", pkcs1(255, {1, 0, 1}), false},
        {"exponent 1", pkcs1(256, {1}), false},
        {"exponent even", pkcs1(256, {1, 0, 0}), false},
        {"exponent 3", pkcs1(256, {3}), true},
        {"exponent 9 bytes", pkcs1(256, {1, 0, 0, 0, 0, 0, 0, 0, 1}), false},
        {"exponent zero-padded", pkcs1(256, {0, 3}), false},
        {"byte after the sequence", trailing, false},
        {"sequence length short", shortLength, false},
    };
    for (const auto& c : cases) EXPECT_EQ(tvlic::parsePkcs1RsaKey(c.der).valid, c.valid) << c.what;
}

TEST(DerLengths, LongFormsMustBeMinimal) {
    const std::vector<std::uint8_t> shortInLongForm{0x30, 0x81, 0x05, 1, 2, 3, 4, 5};
    EXPECT_FALSE(tvlic::derReadHeader(shortInLongForm, 0));
    std::vector<std::uint8_t> leadingZero{0x30, 0x82, 0x00, 0x80};
    leadingZero.resize(4 + 0x80);
    EXPECT_FALSE(tvlic::derReadHeader(leadingZero, 0));
    std::vector<std::uint8_t> fine{0x30, 0x81, 0x80};
    fine.resize(3 + 0x80);
    EXPECT_TRUE(tvlic::derReadHeader(fine, 0));
    EXPECT_FALSE(tvlic::derReadInteger(std::vector<std::uint8_t>{0x02, 0x01, 0x00}, 0));
    EXPECT_FALSE(tvlic::derReadInteger(std::vector<std::uint8_t>{0x02, 0x01, 0x80}, 0));
}

}  // namespace
