/*
 * Writes a Reply as one flat payload and reads it back in the same field order, so a change to one
 * function needs the same change in the other. Both apply the same status limit, text limits and
 * payload rule. encodeReply throws on a reply that breaks them, decodeReply returns false and
 * leaves the caller's reply alone.
 */
#include "common/tvrc/tvrc_reply_codec.h"

#include <stdexcept>
#include <utility>

#include "common/tvrc/tvrc_wipe.h"

namespace tvrc {
namespace {

using torva::nexory::Reply;
using torva::nexory::ReplyStatus;

constexpr std::uint16_t highestStatus = 16;
constexpr std::size_t codeLimit = 4096;
constexpr std::size_t accountLimit = 512;
constexpr std::size_t labelLimit = 128;
constexpr std::size_t versionLimit = 128;

// A payload only travels with a positive answer.
bool payloadAllowed(const Reply& reply)
{
    // An empty payload goes with any status; a filled one needs both ok and affirmative, so a
    // refusal can't carry data.
    return reply.payload.empty() || (reply.status == ReplyStatus::ok && reply.affirmative);
}

} // namespace

Bytes encodeReply(const Reply& reply)
{
    if (static_cast<std::uint16_t>(reply.status) > highestStatus || !payloadAllowed(reply))
        throw std::invalid_argument("Invalid TVRC reply");
    if (reply.payload.size() > maxPayload)
        throw std::length_error("TVRC payload limit");

    Bytes out;
    try {
        out.reserve(64 + reply.code.size() + reply.account.size() + reply.payload.size());
        putU16(out, static_cast<std::uint16_t>(reply.status));
        out.push_back(reply.affirmative ? 1 : 0);
        putU64(out, reply.validUntil);
        putU64(out, reply.number);
        putU32(out, reply.count);
        putText(out, reply.code, codeLimit);
        putText(out, reply.account, accountLimit);
        putText(out, reply.label, labelLimit);
        putText(out, reply.agentVersion, versionLimit);
        // The nonce's size is taken from the limit, not added to the size, and the check comes
        // before the nonce is written.
        if (out.size() > maxPayload - Reply::nonceSize)
            throw std::length_error("TVRC payload limit");
        out.insert(out.end(), reply.nonce.begin(), reply.nonce.end());
        // The 4 is the payload's own length field. A payload within the limit by itself can still
        // fail here, once the texts before it are counted.
        if (out.size() + 4 + reply.payload.size() > maxPayload)
            throw std::length_error("TVRC payload limit");
        putU32(out, static_cast<std::uint32_t>(reply.payload.size()));
        out.insert(out.end(), reply.payload.begin(), reply.payload.end());
    } catch (...) {
        // The buffer may already hold account data, so it is wiped before the exception leaves.
        wipeBytes(out);
        throw;
    }
    return out;
}

bool decodeReply(std::span<const std::uint8_t> bytes, Reply& reply) noexcept
{
    if (bytes.size() > maxPayload)
        return false;
    // Lives outside the try so that the catch block can still wipe a payload read before the
    // failure.
    Reply decoded;
    try {
        Reader reader(bytes);
        const std::uint16_t status = reader.u16();
        // Checked before the cast, so no number above the limit becomes a ReplyStatus.
        if (status > highestStatus)
            return false;
        decoded.status = static_cast<ReplyStatus>(status);
        const std::uint8_t affirmative = reader.u8();
        // Only 0 and 1 are valid; a 2 is refused, not read as true.
        if (affirmative > 1)
            return false;
        decoded.affirmative = affirmative == 1;
        decoded.validUntil = reader.u64();
        decoded.number = reader.u64();
        decoded.count = reader.u32();
        decoded.code = reader.text(codeLimit);
        decoded.account = reader.text(accountLimit);
        decoded.label = reader.text(labelLimit);
        decoded.agentVersion = reader.text(versionLimit);
        reader.raw(decoded.nonce.data(), decoded.nonce.size());
        decoded.payload = reader.bytes();
        reader.expectEnd();
        // The sender's rule is applied again, as the bytes may not come from encodeReply. The
        // refused payload is wiped before it is dropped.
        if (!payloadAllowed(decoded)) {
            wipeBytes(decoded.payload);
            return false;
        }
        reply = std::move(decoded);
        return true;
    } catch (...) {
        wipeBytes(decoded.payload);
        return false;
    }
}

} // namespace tvrc
