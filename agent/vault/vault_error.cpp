/*
 * Turns vault failures into thrown Error objects; code 0x80070005 goes through the signed cast and
 * prints as " (Windows -2147024891)".
 */
#include "agent/vault/vault_error.h"

namespace torva::vault {

std::string messageWithCode(const std::string& message, std::uint32_t code) {
    return message + " (Windows " + std::to_string(static_cast<std::int32_t>(code)) + ")";
}

void fail(const char* message) { throw Error(message); }

void failWithCode(const char* message, std::uint32_t code) { throw Error(messageWithCode(message, code)); }

}  // namespace torva::vault
