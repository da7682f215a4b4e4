#include "agent/https/internal/client_auth_key.h"

#include <algorithm>

#include "client_auth_key_setting.h"

namespace torva::nexory {

vault::Secret buildClientAuthKey() {
    vault::Secret key = vault::allocSecret(settings::clientAuthKey.size());
    std::copy(settings::clientAuthKey.begin(), settings::clientAuthKey.end(), key.data());
    return key;
}

}  // namespace torva::nexory
