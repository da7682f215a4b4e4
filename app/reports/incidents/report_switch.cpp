#include "app/reports/incidents/report_switch.h"

#include <cstdlib>

#include "app/core/user_files.h"
#include "platform/base/win_path.h"

namespace torva::nexory::reports {

bool reportsMarkerPresent(const std::string& folder) {
    return markerPresent(platform::joinPath(folder, "no-update-reports"));
}

bool reportsAllowedWithoutMarker(std::string_view serverBase) {
    if (!serverBase.starts_with("https://")) return false;
    const char* off = std::getenv("HARBELLE_NEXORY_NO_REPORT");
    return off == nullptr || std::string_view(off) != "1";
}

bool reportsAllowed(const std::string& folder, std::string_view serverBase) {
    return !reportsMarkerPresent(folder) && reportsAllowedWithoutMarker(serverBase);
}

}  // namespace torva::nexory::reports
