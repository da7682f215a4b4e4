#pragma once
// Helpers of the vault tests: running as an account, and catching the
// vault's messages.
#include <string>

#include "agent/vault/vault_error.h"
#include "common/names/names.h"
#include "support/as_account.h"

namespace vault_testing {

inline constexpr const char* agentAccount = torva::nexory::names::agentAccount;

using testing_support::ScopedAccount;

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
