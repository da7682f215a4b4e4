#pragma once
// Request payloads that the codec builds (application side) or decodes (agent side).
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/tvrc/tvrc_wire.h"

namespace tvrc {

// Payload of an updateQuery sent by a plug-in.
struct ProductQuery {
    static constexpr std::size_t nonceSize = 24;
    std::string productId; // at most 96 bytes
    std::string detail;    // at most 96 bytes, required, not read
    std::string version;   // at most 96 bytes
    std::string location;  // at most 4096 bytes: file or bundle path, or format word
    std::array<std::uint8_t, nonceSize> nonce{};
};

// The page alone.
Bytes catalogQueryPayload(std::uint32_t page);
// The page, then the language only when it is exactly "fr" or "en".
Bytes catalogQueryPayload(std::uint32_t page, std::string_view language);
// As above when beta is false; with beta the language must be "fr" or "en"
// (invalid_argument "A beta catalogue page needs its language").
Bytes catalogPagePayload(std::uint32_t page, std::string_view language, bool beta);
// E-mail address (at most 512 bytes), then password (at most 4096 bytes).
Bytes loginPayload(std::string_view first, std::string_view second);

// Decoders never throw and leave their outputs untouched on failure.
bool decodeCatalogPage(std::span<const std::uint8_t> bytes, std::uint32_t& page,
                       std::string& language, bool& beta) noexcept;
bool decodeLogin(std::span<const std::uint8_t> bytes, std::string& first,
                 std::string& second) noexcept;
bool decodeProductQuery(std::span<const std::uint8_t> bytes, ProductQuery& query) noexcept;

} // namespace tvrc
