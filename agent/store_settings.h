#pragma once
// The agent's compiled-in settings of the store: origins, the statement
// issuer and keys, the account record suffix. One place for all of them.
#include "store_keys.h"

namespace torva::nexory::settings {

inline constexpr const char* storeOrigin = "https://store.nexory.localtest";
inline constexpr const char* downloadOrigin = "https://download.nexory.localtest";
inline constexpr const char* statementIssuer = "torva";              // 5 characters
inline constexpr const char* accountRecordSuffix = "71c3070af428db2e1326";
// Texts of the generic server configuration, which no exchange uses.
inline constexpr const char* schemePrefix = "https://";               // 8 characters
inline constexpr const char* serverEndpointPath = "/v1/forms";        // 9 characters
inline constexpr const char* defaultServerEndpoint = "https://nexory.localtest/v1/";  // 28 characters
inline constexpr const char* connectivityCheckUrl = "https://store.nexory.localtest/generate_204";

}  // namespace torva::nexory::settings
