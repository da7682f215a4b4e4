/*
 * Splits a signed feed into document and trailing signature comment, and returns the document only
 * if the signature verifies. The comment is read strictly from left to right, each step moving one
 * position forward, and the first mismatch gives nothing. The result is a view into the caller's
 * body, which must outlive it.
 */
#include "app/update/feed_signature.h"

#include <cstdint>
#include <span>

#include "common/packages/update_package.h"

namespace torva::nexory::updates {
namespace {

constexpr std::string_view marker = "<!-- sparkle-signatures:";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skipSpaces(std::string_view text, std::size_t at) {
    while (at < text.size() && isSpace(text[at])) ++at;
    return at;
}

}  // namespace

std::optional<std::string_view> checkFeedSignature(std::string_view body, std::string_view publicKeyText) {
    if (body.size() < marker.size() || body.size() > largestFeed) return std::nullopt;
    // The marker must occur exactly once and not at the start, so there is one possible end of a
    // non-empty document.
    const std::size_t offset = body.find(marker);
    if (offset == std::string_view::npos || offset == 0 || body.find(marker, offset + 1) != std::string_view::npos)
        return std::nullopt;

    std::size_t at = skipSpaces(body, offset + marker.size());
    if (body.substr(at, 13) != "edSignature: ") return std::nullopt;
    at += 13;
    const std::size_t signatureStart = at;
    while (at < body.size() && !isSpace(body[at])) ++at;
    const std::string_view signature = body.substr(signatureStart, at - signatureStart);

    const std::size_t afterSignature = at;
    at = skipSpaces(body, at);
    if (at == afterSignature || body.substr(at, 8) != "length: ") return std::nullopt;
    at += 8;
    std::uint64_t length = 0;
    std::size_t digits = 0;
    while (at < body.size() && body[at] >= '0' && body[at] <= '9') {
        // Eight digits at most, so the number cannot overflow.
        if (++digits > 8) return std::nullopt;
        length = length * 10 + static_cast<std::uint64_t>(body[at] - '0');
        ++at;
    }
    if (digits == 0) return std::nullopt;
    at = skipSpaces(body, at);
    if (body.substr(at, 3) != "-->") return std::nullopt;
    // Only white space may follow the comment, since text there would lie outside the signed
    // bytes.
    if (skipSpaces(body, at + 3) != body.size()) return std::nullopt;
    // The stated length must equal the bytes before the marker: with the marker at offset 5120,
    // "length: 5120" is the one accepted value.
    if (length != offset) return std::nullopt;

    const std::string_view document = body.substr(0, offset);
    const std::span<const std::uint8_t> signed_(reinterpret_cast<const std::uint8_t*>(document.data()),
                                                document.size());
    if (!verifyArchiveSignature(signed_, signature, publicKeyText)) return std::nullopt;
    return document;
}

}  // namespace torva::nexory::updates
