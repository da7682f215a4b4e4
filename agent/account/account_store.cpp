// The account statement's vault record.
#include <algorithm>

#include "agent/account/account_session.h"
#include "common/names/names.h"
#include "agent/vault/vault_backend.h"
#include "agent/vault/vault_error.h"
#include "agent/vault/vault_secret.h"

namespace torva::nexory {

// Both functions hold their own copy of the record name and open the vault anew at each call, so
// the store has no open handle to look after.
AccountStore hardwareAccountStore(std::string recordName) {
    AccountStore store;
    store.load = [recordName]() -> std::string {
        auto vault = vault::openAgentVault(names::agentPipe);
        std::vector<std::uint8_t> sealed = vault->readRecord(recordName);
        // No record is not an error: the session starts without a statement.
        if (sealed.empty()) return {};
        vault::Secret plain = vault::allocSecret(4096);
        try {
            const std::size_t length = vault->unseal(sealed, plain.bytes());
            // The length is capped at the buffer's size, so the copy never reads past it.
            std::string statement(reinterpret_cast<const char*>(plain.data()), std::min(length, plain.size()));
            vault::freeSecret(plain);
            return statement;
        } catch (...) {
            // The buffer is released on this path as well, then the failure goes on to
            // ensureLoaded.
            vault::freeSecret(plain);
            throw;
        }
    };
    store.save = [recordName](const std::string& statement) {
        if (statement.size() > longestStatement) throw vault::Error("Account statement too large");
        auto vault = vault::openAgentVault(names::agentPipe);
        const std::vector<std::uint8_t> sealed = vault->seal(
            std::span(reinterpret_cast<const std::uint8_t*>(statement.data()), statement.size()));
        // Both limits are tested before writing, so an oversized statement leaves the earlier
        // record as it was.
        if (sealed.size() > longestAccountRecord) throw vault::Error("Account record too large");
        vault->writeRecord(recordName, sealed);
    };
    return store;
}

}  // namespace torva::nexory
