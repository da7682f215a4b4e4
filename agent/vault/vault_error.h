#pragma once
// The vault's failure: an English message, with the Windows code appended as
// " (Windows <signed decimal>)" where the failing call gave one.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace torva::vault {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "message (Windows code)"; HRESULT and NTSTATUS values print negative.
std::string messageWithCode(const std::string& message, std::uint32_t code);

[[noreturn]] void fail(const char* message);
[[noreturn]] void failWithCode(const char* message, std::uint32_t code);

}  // namespace torva::vault
