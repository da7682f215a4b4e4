#pragma once
// The one switch that update reports and incidents obey: the user's marker
// "no-update-reports" in the per-user data folder, a store address that
// begins with "https://", and the environment variable
// "HARBELLE_NEXORY_NO_REPORT" not set to "1". Usage statistics obey the last
// two alone.
#include <string>
#include <string_view>

namespace torva::nexory::reports {

bool reportsMarkerPresent(const std::string& folder);
bool reportsAllowedWithoutMarker(std::string_view serverBase);
bool reportsAllowed(const std::string& folder, std::string_view serverBase);

}  // namespace torva::nexory::reports
