#pragma once
// Helpers of the vault tests: running as an account, and catching the
// vault's messages.
#include <cstdlib>
#include <string>

#include "agent/vault_error.h"
#include "platform/machine.h"

namespace vault_testing {

inline constexpr const char* agentAccount = "NT SERVICE\\TorvaNexoryTestAgent";

class ScopedAccount {
public:
    explicit ScopedAccount(const char* name) {
        if (const char* old = std::getenv(platform::accountVariable)) previous_ = old, had_ = true;
        ::setenv(platform::accountVariable, name, 1);
    }
    ~ScopedAccount() {
        if (had_) ::setenv(platform::accountVariable, previous_.c_str(), 1);
        else ::unsetenv(platform::accountVariable);
    }
    ScopedAccount(const ScopedAccount&) = delete;
    ScopedAccount& operator=(const ScopedAccount&) = delete;

private:
    std::string previous_;
    bool had_ = false;
};

// The vault's message of what `f` threw, or "<no error>".
template <typename F>
std::string errorOf(F&& f) {
    try {
        f();
    } catch (const torva::vault::Error& e) {
        return e.what();
    }
    return "<no error>";
}

}  // namespace vault_testing
