#include "agent/vault/internal/vault_account.h"

#include "agent/vault/vault_error.h"
#include "platform/base/machine.h"
#include "platform/base/win_error.h"
#include "platform/base/win_path.h"

namespace torva::vault {

void requireServiceAccount(std::string_view accountName) {
    // The stand-in machine names accounts rather than giving them SIDs;
    // account names compare ignoring case, as SID lookups resolve them.
    if (accountName.empty()) failWithCode("Vault service account unavailable", platform::winerr::noneMapped);
    const std::string self = platform::currentAccountName();
    if (self.empty()) failWithCode("Vault process identity unavailable", platform::winerr::noneMapped);
    if (!platform::equalsIgnoreCase(self, accountName))
        fail("Vault must run as its dedicated TORVA virtual service account");
}

}  // namespace torva::vault
