#pragma once
// The client authentication key, built into guarded memory for one signing.
#include "agent/vault/vault_secret.h"

namespace torva::nexory {

// 32 bytes in a locked vault::Secret; throws the vault's errors. Release
// with vault::freeSecret as soon as the signature is made.
vault::Secret buildClientAuthKey();

}  // namespace torva::nexory
