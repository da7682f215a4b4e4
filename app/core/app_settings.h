#pragma once
// The desktop application's compiled-in settings of the store: one place for
// the origins and the user agent of its own HTTPS exchanges. The origins are
// the agent's (agent/store/store_settings.h).
#include <string_view>

namespace torva::nexory::appsettings {

inline constexpr const char* storeOrigin = "https://store.nexory.localtest";
inline constexpr const char* downloadOrigin = "https://download.nexory.localtest";
inline constexpr const char* userAgent = "Harbelle Nexory";

// The maker's production store. Reports and usage batches name their
// environment by whether the store they go to is this one.
inline constexpr const char* productionStoreOrigin = "https://store.harbelle.com";
inline constexpr const char* profileOf(std::string_view storeAddress) {
    return storeAddress == productionStoreOrigin ? "production" : "staging";
}

}  // namespace torva::nexory::appsettings
