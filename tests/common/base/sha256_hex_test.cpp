/*
 * Checks SHA-256 against known digests, in one call and in pieces, and the hex form of bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/base/sha256_hex.h"

namespace {

using namespace torva::nexory;

TEST(Sha256Hex, KnownDigestsWholeAndInPieces) {
    EXPECT_EQ(sha256Hex(std::string_view()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex(std::string_view("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::string text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    Sha256 pieces;
    // The 56 bytes go in as eight pieces of 7. At 56 bytes the padding and length no longer fit
    // into the first 64-byte block, so finishing has to run a second one.
    for (std::size_t at = 0; at < text.size(); at += 7) {
        const std::string part = text.substr(at, 7);
        pieces.update(std::span(reinterpret_cast<const std::uint8_t*>(part.data()), part.size()));
    }
    EXPECT_EQ(pieces.finishHex(), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(sha256Hex(text), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Sha256Hex, HexOfBytesIsLowerCase) {
    EXPECT_EQ(hexOf(std::vector<std::uint8_t>{0x00, 0xAB, 0x7F}), "00ab7f");
    EXPECT_EQ(hexOf(std::vector<std::uint8_t>{}), "");
}

}  // namespace
