/*
 * Searches the raw body for the first "code" key and copies the quoted word found after the next
 * colon.
 */
#include "app/core/server_error_code.h"

namespace torva::nexory {

std::string serverErrorCode(std::string_view body) {
    constexpr std::string_view key = "\"code\"";
    constexpr std::size_t longest = 64;
    if (body.size() <= 5) return {};
    const std::size_t at = body.find(key);
    if (at == std::string_view::npos) return {};
    const std::size_t colon = body.find(':', at + key.size());
    if (colon == std::string_view::npos) return {};
    const std::size_t quote = body.find('"', colon + 1);
    if (quote == std::string_view::npos) return {};
    std::string code;
    // A character outside the set voids the whole word: "Not_Found" gives an empty result at its
    // first "o". Reaching 64 characters or the body's end keeps what was read.
    for (std::size_t i = quote + 1; i < body.size() && body[i] != '"' && code.size() < longest; ++i) {
        const char c = body[i];
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!allowed) return {};
        code += c;
    }
    return code;
}

}  // namespace torva::nexory
