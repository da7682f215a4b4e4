/*
 * Builds small binaries in memory and checks which processor names binaryArchitectures reads from
 * their headers. The parser gets its bytes through a callback, so each test wraps a byte vector in
 * a reader and compares the list that comes back. An empty list is the answer for input that is
 * cut short, damaged or of an unknown kind.
 */
#include "app/diagnostic/probes/binary_architectures.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/pe_image_writer.h"

namespace {

namespace d = torva::nexory::diagnostic;
using Bytes = std::vector<std::uint8_t>;

// The reader keeps a reference to `bytes`, so it must not outlive them. archOf uses it within one
// expression, which is why it can be handed a temporary.
d::Reader readerOf(const Bytes& bytes) {
    return [&bytes](std::uint64_t offset, std::uint8_t* buffer, std::uint64_t size) {
        // Testing the offset first keeps the unsigned subtraction from wrapping. With 64 bytes,
        // offset 60 and size 8, the 4 bytes left are too few and the read is refused whole.
        if (offset > bytes.size() || bytes.size() - offset < size) return false;
        std::memcpy(buffer, bytes.data() + offset, size);
        return true;
    };
}

// Fat headers are big-endian whatever the processor, so the highest byte goes first; the vector
// grows when the value would not fit.
void putBe32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    if (bytes.size() < at + 4) bytes.resize(at + 4);
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// A universal file: the fat header and one entry per CPU type.
Bytes universal(std::uint32_t magic, const std::vector<std::uint32_t>& cpus, std::uint32_t declared = 0) {
    // An entry is longer with the second magic, but its CPU type comes first in both layouts.
    const std::size_t stride = magic == 0xCAFEBABE ? 20 : 32;
    Bytes bytes(8 + stride * cpus.size() + 64, 0);
    putBe32(bytes, 0, magic);
    // A nonzero `declared` lets the header claim more entries than it has.
    putBe32(bytes, 4, declared != 0 ? declared : static_cast<std::uint32_t>(cpus.size()));
    for (std::size_t i = 0; i < cpus.size(); ++i) putBe32(bytes, 8 + i * stride, cpus[i]);
    return bytes;
}

Bytes peOf(std::uint16_t machine) {
    testing_support::PeImage image;
    image.machine = machine;
    image.sections.push_back({".text", Bytes(64, 0x90), std::nullopt});
    return testing_support::buildPeImage(image);
}

std::vector<std::string> archOf(const Bytes& bytes) { return d::binaryArchitectures(readerOf(bytes)); }

using Names = std::vector<std::string>;

TEST(BinaryArchitectures, PortableExecutables) {
    EXPECT_EQ(archOf(peOf(0x8664)), Names{"x64"});
    EXPECT_EQ(archOf(peOf(0x014C)), Names{"x86"});
    EXPECT_EQ(archOf(peOf(0xAA64)), Names{"arm64"});
    EXPECT_EQ(archOf(peOf(0x01C4)), Names{"other"});

    Bytes pastTheEnd = peOf(0x8664);
    pastTheEnd[60] = 0xF0;  // the header offset points past the file
    pastTheEnd[61] = 0xFF;
    EXPECT_TRUE(archOf(pastTheEnd).empty());
    Bytes tooFar = peOf(0x8664);
    tooFar[62] = 0x20;  // beyond the 1 MiB the reader follows
    EXPECT_TRUE(archOf(tooFar).empty());
    Bytes notPe = peOf(0x8664);
    // The two low bytes of the header offset are enough for so small an image; the next line
    // spoils the third byte of the signature found there.
    const std::uint32_t at = notPe[60] | notPe[61] << 8;
    notPe[at + 2] = 'X';
    EXPECT_TRUE(archOf(notPe).empty());
}

TEST(BinaryArchitectures, MachOFiles) {
    EXPECT_EQ(archOf(universal(0xCAFEBABE, {0x01000007, 0x0100000C})), (Names{"intel", "apple-silicon"}));
    EXPECT_EQ(archOf(universal(0xCAFEBABF, {0x0100000C, 0x00000012})), (Names{"apple-silicon", "other"}));
    EXPECT_TRUE(archOf(universal(0xCAFEBABE, {0x01000007}, 9)).empty());  // a count above 8: a Java class, say

    Bytes thin(64, 0);
    // The last four bytes, read as little-endian, give 0x0100000C, the CPU type also used for the
    // universal files above.
    const std::uint8_t header[] = {0xCF, 0xFA, 0xED, 0xFE, 0x0C, 0x00, 0x00, 0x01};
    std::memcpy(thin.data(), header, sizeof header);
    EXPECT_EQ(archOf(thin), Names{"apple-silicon"});
}

TEST(BinaryArchitectures, ShortAndUnknownFiles) {
    EXPECT_TRUE(archOf(Bytes(10, 'M')).empty());
    EXPECT_TRUE(archOf(Bytes(4096, 0)).empty());
    Bytes cut = universal(0xCAFEBABE, {0x01000007, 0x0100000C});
    cut.resize(8 + 20 + 10);  // the second entry is cut off: the first still counts
    cut.resize(std::max<std::size_t>(cut.size(), 32));
    EXPECT_EQ(archOf(cut), Names{"intel"});
    EXPECT_TRUE(d::binaryArchitectures({}).empty());
}

}  // namespace
