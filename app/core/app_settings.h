#pragma once
// The desktop application's compiled-in settings of the store: one place for
// the origins and the user agent of its own HTTPS exchanges. The origins are
// the agent's (agent/store/store_settings.h).
namespace torva::nexory::appsettings {

inline constexpr const char* storeOrigin = "https://store.nexory.localtest";
inline constexpr const char* downloadOrigin = "https://download.nexory.localtest";
inline constexpr const char* userAgent = "Harbelle Nexory";

}  // namespace torva::nexory::appsettings
