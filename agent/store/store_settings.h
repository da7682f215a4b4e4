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

// Endpoint paths of the store's web API, after the store origin.
inline constexpr const char* accountPath = "/api/nexory/account";
inline constexpr const char* cataloguePath = "/api/nexory/catalog";
inline constexpr const char* installationPath = "/api/v2/nexory/installation";
inline constexpr const char* supportTokenPath = "/api/v2/nexory/support/token";
inline constexpr const char* usageTokenPath = "/api/v2/nexory/usage/token";

// The name the account configuration starts from (the session renames it).
inline constexpr const char* accountProductName = "SonwickPro";
// The identifier of the client authentication key, fixed by the web API.
// The key itself is a build setting (client_auth_key_setting.h, generated).
inline constexpr const char* clientAuthKeyId = "izhaqn-nspxmmqavp-soqk0";

}  // namespace torva::nexory::settings
