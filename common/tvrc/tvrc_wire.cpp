#include "common/tvrc/tvrc_wire.h"

#include "platform/base/utf8.h"

#include <cstring>
#include <stdexcept>

#include "platform/base/little_endian.h"

namespace tvrc {
namespace {

void roomFor(const Bytes& out, std::size_t size)
{
    if (out.size() + size > maxPayload)
        throw std::length_error("TVRC payload limit");
}

} // namespace

void putU16(Bytes& out, std::uint16_t value)
{
    roomFor(out, 2);
    platform::putLe16(out, value);
}

void putU32(Bytes& out, std::uint32_t value)
{
    roomFor(out, 4);
    platform::putLe32(out, value);
}

void putU64(Bytes& out, std::uint64_t value)
{
    roomFor(out, 8);
    platform::putLe64(out, value);
}

void putText(Bytes& out, std::string_view text, std::size_t limit)
{
    // The count field is a u16, whatever limit the caller gives.
    if (text.size() > limit || text.size() > 0xFFFF
        || text.find('\0') != std::string_view::npos)
        throw std::length_error("TVRC string limit");
    if (text.size() > maxPayload || out.size() + 2 + text.size() > maxPayload)
        throw std::length_error("TVRC payload limit");
    putU16(out, static_cast<std::uint16_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

const std::uint8_t* Reader::take(std::size_t length)
{
    if (length > remaining())
        throw std::out_of_range("Truncated TVRC");
    const std::uint8_t* p = bytes_.data() + position_;
    position_ += length;
    return p;
}

std::uint8_t Reader::u8() { return *take(1); }
std::uint16_t Reader::u16() { return platform::readLe16(take(2)); }
std::uint32_t Reader::u32() { return platform::readLe32(take(4)); }
std::uint64_t Reader::u64() { return platform::readLe64(take(8)); }

Bytes Reader::bytes()
{
    const std::uint32_t count = u32();
    const std::uint8_t* p = take(count);
    return Bytes(p, p + count);
}

std::string Reader::text(std::size_t limit)
{
    const std::uint16_t count = u16();
    if (count > limit)
        throw std::length_error("TVRC string limit");
    const std::uint8_t* p = take(count);
    if (std::memchr(p, 0, count) != nullptr)
        throw std::invalid_argument("TVRC embedded NUL");
    // A text field is UTF-8: whatever builds a text of it may trust that.
    const std::string_view text(reinterpret_cast<const char*>(p), count);
    if (!platform::isStrictUtf8(text))
        throw std::invalid_argument("TVRC invalid UTF-8");
    return std::string(text);
}

void Reader::raw(std::uint8_t* target, std::size_t length)
{
    const std::uint8_t* p = take(length);
    if (length > 0)
        std::memcpy(target, p, length);
}

void Reader::expectEnd() const
{
    if (remaining() != 0)
        throw std::invalid_argument("TVRC trailing data");
}

} // namespace tvrc
