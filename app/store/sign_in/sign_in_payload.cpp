/*
 * Builds the login payload bytes for both sign-in ways, checking the inputs first; a refused code
 * login gives an empty vector, a refused password login nullopt.
 */
#include "app/store/sign_in/sign_in_payload.h"

#include "app/core/text_checks.h"
#include "common/tvrc/tvrc_payloads.h"
#include "common/tvrc/tvrc_wipe.h"

namespace torva::nexory {

std::vector<std::uint8_t> codeLoginPayload(const std::string& code, const std::string& verifier) {
    if (!isHex64(code) || !isHex64(verifier)) return {};
    std::vector<std::uint8_t> out;
    out.reserve(codeLoginSize);
    // The order is fixed: 5 prefix bytes, 64 code digits, 64 verifier digits, 133 bytes in all.
    for (std::uint8_t b : {0xFF, 0xFF, 0x43, 0x42, 0x01}) out.push_back(b);
    out.insert(out.end(), code.begin(), code.end());
    out.insert(out.end(), verifier.begin(), verifier.end());
    return out;
}

std::optional<std::vector<std::uint8_t>> passwordLoginPayload(std::string_view email, std::string_view password) {
    const auto fits = [](std::string_view text, std::size_t limit) {
        // Limits count bytes, not characters, and a text exactly at its limit passes.
        return text.size() <= limit && text.find('\0') == std::string_view::npos;
    };
    if (!fits(email, loginEmailLimit) || !fits(password, loginPasswordLimit)) return std::nullopt;
    return tvrc::loginPayload(email, password);
}

}  // namespace torva::nexory
