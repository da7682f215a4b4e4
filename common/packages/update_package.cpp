/*
 * Checks an update package in two independent ways: that it is a zip archive of exactly one
 * uncompressed entry with the expected name, and that a detached signature matches its bytes. The
 * archive check computes where each record must lie and compares the fields found there, so it
 * never searches. Signature and key arrive as base64 text, and the helper that trims a signature
 * file prepares such text for the strict decoder. Results that are views point into the caller's
 * bytes, which must outlive them.
 */
#include "common/packages/update_package.h"
#include "platform/base/little_endian.h"

#include <sodium.h>

#include <array>

namespace torva::nexory::updates {
namespace {

constexpr std::uint32_t localHeaderSignature = 0x04034B50u;
constexpr std::uint32_t directoryHeaderSignature = 0x02014B50u;
constexpr std::uint32_t endRecordSignature = 0x06054B50u;

// Neither reader checks bounds; the length tests in storedSingleEntry must come first.
std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) { return platform::readLe16(b.data() + at); }
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) { return platform::readLe32(b.data() + at); }

bool nameAt(std::span<const std::uint8_t> b, std::size_t at, std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i)
        if (b[at + i] != static_cast<std::uint8_t>(name[i])) return false;
    return true;
}

// Decodes padded standard base64 of exactly `out.size()` bytes, consuming
// the whole text.
bool decodeExact(std::string_view text, std::span<unsigned char> out) {
    if (text.empty()) return false;
    std::size_t written = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &written, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    // Because an end pointer is passed, libsodium stops at a foreign character without failing.
    // Comparing the end is what refuses trailing text, and comparing the count refuses short data.
    return written == out.size() && end == text.data() + text.size();
}

}  // namespace

// The zip CRC-32, computed bit by bit without a table. "123456789" gives 0xCBF43926, and no bytes
// give 0.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) noexcept {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

std::optional<std::span<const std::uint8_t>> storedSingleEntry(std::span<const std::uint8_t> p,
                                                               std::string_view name) {
    const std::uint64_t length = p.size();
    const std::uint64_t nameLength = name.size();
    // 98 is 30 + 46 + 22, the fixed parts of the local header, directory header and end record;
    // the name is stored twice. This also keeps the subtraction below from wrapping.
    if (name.empty() || nameLength > 0xFFFF || length < 2 * nameLength + 98) return std::nullopt;

    if (u32(p, 0) != localHeaderSignature || u16(p, 6) != 0 || u16(p, 8) != 0 || u16(p, 26) != nameLength ||
        u16(p, 28) != 0 || !nameAt(p, 30, name))
        return std::nullopt;

    const std::uint64_t n = u32(p, 18);
    // Stored data has equal packed and unpacked sizes. The exact total leaves no room for extra
    // bytes: a 5-character name and 100 data bytes need 208.
    if (n == 0 || u32(p, 22) != n || n > length - 2 * nameLength - 98 || length != n + 2 * nameLength + 98)
        return std::nullopt;

    // In that example the directory starts at 135 and the end record at 186, and 186 + 22 = 208.
    const std::size_t c = static_cast<std::size_t>(30 + nameLength + n);
    if (u32(p, c) != directoryHeaderSignature || u16(p, c + 8) != 0 || u16(p, c + 10) != 0 ||
        u32(p, c + 20) != n || u32(p, c + 24) != n || u16(p, c + 28) != nameLength || u16(p, c + 30) != 0 ||
        u16(p, c + 32) != 0 || u32(p, c + 42) != 0 || !nameAt(p, c + 46, name))
        return std::nullopt;

    const std::size_t e = static_cast<std::size_t>(c + 46 + nameLength);
    if (u32(p, e) != endRecordSignature || u16(p, e + 4) != 0 || u16(p, e + 6) != 0 || u16(p, e + 8) != 1 ||
        u16(p, e + 10) != 1 || u32(p, e + 12) != 46 + nameLength || u32(p, e + 16) != c || u16(p, e + 20) != 0)
        return std::nullopt;

    const auto entry = p.subspan(static_cast<std::size_t>(30 + nameLength), static_cast<std::size_t>(n));
    const std::uint32_t crc = crc32(entry);
    // Both headers carry the checksum, and both must match the data.
    if (u32(p, 14) != crc || u32(p, c + 16) != crc) return std::nullopt;
    return entry;
}

bool verifyArchiveSignature(std::span<const std::uint8_t> package, std::string_view signatureText,
                            std::string_view publicKeyText) {
    // A negative result is failure; repeated calls return 1 and are fine.
    if (sodium_init() < 0) return false;
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
    if (!decodeExact(signatureText, signature) || !decodeExact(publicKeyText, key)) return false;
    // The signature covers the whole archive, headers included.
    return crypto_sign_verify_detached(signature.data(), package.data(), package.size(), key.data()) == 0;
}

// Only the end is trimmed; leading blanks stay and make decoding fail.
std::string_view trimSignatureText(std::span<const std::uint8_t> signatureFile) {
    std::string_view text(reinterpret_cast<const char*>(signatureFile.data()), signatureFile.size());
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    return text;
}

}  // namespace torva::nexory::updates
