/*
 * Turns a Frame into bytes and back: magic, version, op, request id, then the counted payload.
 * encodeFrame throws on a frame it can't send, while decodeFrame answers false and touches its
 * output only once everything has been checked.
 */
#include "common/tvrc/tvrc_frame.h"

#include <cstring>
#include <stdexcept>

#include "common/tvrc/tvrc_wipe.h"

namespace tvrc {
namespace {

constexpr std::uint16_t protocolVersion = 1;
constexpr std::uint16_t lowestOp = 1;
constexpr std::uint16_t highestOp = 29;
constexpr char magic[4] = {'T', 'V', 'R', 'C'};

bool validOp(std::uint16_t op) { return op >= lowestOp && op <= highestOp; }

} // namespace

Bytes encodeFrame(const Frame& frame)
{
    // Ops 0 and 30 are both refused here, and the size limit also keeps the 32-bit length cast
    // below exact.
    if (!validOp(frame.op) || frame.payload.size() > maxPayload)
        throw std::invalid_argument("Invalid TVRC frame");
    Bytes out;
    out.reserve(frameHeaderSize + frame.payload.size());
    for (const char c : magic)
        out.push_back(static_cast<std::uint8_t>(c));
    putU16(out, protocolVersion);
    putU16(out, frame.op);
    putU32(out, frame.requestId);
    putU32(out, static_cast<std::uint32_t>(frame.payload.size()));
    out.insert(out.end(), frame.payload.begin(), frame.payload.end());
    return out;
}

bool decodeFrame(std::span<const std::uint8_t> bytes, Frame& frame) noexcept
{
    if (bytes.size() < frameHeaderSize || bytes.size() > maxFrame)
        return false;
    Bytes payload;
    try {
        if (std::memcmp(bytes.data(), magic, sizeof magic) != 0)
            return false;
        Reader reader(bytes.subspan(sizeof magic));
        if (reader.u16() != protocolVersion)
            return false;
        const std::uint16_t op = reader.u16();
        if (!validOp(op))
            return false;
        const std::uint32_t requestId = reader.u32();
        payload = reader.bytes();
        // Bytes left after the counted payload make the whole frame invalid.
        reader.expectEnd();

        // Nothing can fail from here on. The former payload is wiped before the move lets go of
        // it, as it may hold a password.
        wipe(frame.payload.data(), frame.payload.size());
        frame.op = op;
        frame.requestId = requestId;
        frame.payload = std::move(payload);
        return true;
    } catch (...) {
        wipeBytes(payload);
        return false;
    }
}

} // namespace tvrc
