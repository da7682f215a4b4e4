#pragma once
// Field encodings of TVRC: little-endian numbers, counted texts and byte fields.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tvrc {

using Bytes = std::vector<std::uint8_t>;

// Largest payload of a frame, and largest encoded reply.
inline constexpr std::size_t maxPayload = 8388608;
inline constexpr std::size_t frameHeaderSize = 16;
// Where the header counts the payload: after "TVRC", the version, the op and the request id.
inline constexpr std::size_t frameLengthOffset = 12;
inline constexpr std::size_t maxFrame = frameHeaderSize + maxPayload;

// Writers append to the vector and throw std::length_error on a limit.
void putU16(Bytes& out, std::uint16_t value);
void putU32(Bytes& out, std::uint32_t value);
void putU64(Bytes& out, std::uint64_t value);
// "TVRC string limit" when the text is longer than the limit or holds a NUL;
// "TVRC payload limit" when the vector would pass maxPayload bytes.
void putText(Bytes& out, std::string_view text, std::size_t limit);

// Reads fields from a byte span; throws the codec's errors when the bytes
// are cut short or break a field's rule.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::uint64_t u64();
    // A u32 count and that many bytes.
    Bytes bytes();
    // A u16 count and that many bytes of text, at most `limit`, without NUL.
    std::string text(std::size_t limit);
    // Exactly `length` raw bytes into `target`.
    void raw(std::uint8_t* target, std::size_t length);
    // "TVRC trailing data" when bytes remain.
    void expectEnd() const;

    std::size_t remaining() const noexcept { return bytes_.size() - position_; }
    std::size_t position() const noexcept { return position_; }

private:
    const std::uint8_t* take(std::size_t length);

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

} // namespace tvrc
