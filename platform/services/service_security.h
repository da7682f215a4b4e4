#pragma once
// Access lists of services in SDDL text ("D:(A;;CCLCSWRPWPDTLOCRRC;;;SY)..."),
// and the access check the service manager makes against them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct AccessEntry {
    bool allow = true;          // "A" allows, "D" denies
    std::string flags;          // entry flags as written ("", "OICI", ...), kept but not used
    std::uint32_t mask = 0;     // rights, generic rights mapped to service rights
    std::string sid;            // SID text; aliases ("SY", "BA", "IU", ...) resolved
};

struct AccessList {
    std::string controlFlags;   // after "D:": "", "P", "PAI", ...
    std::vector<AccessEntry> entries;
};

// Parses the access-list part ("D:...") of an SDDL text. Owner, group and
// audit parts are refused. Rights: service letters (CC DC LC SW RP WP DT LO
// CR SD RC WD WO), generic letters (GA GR GW GX), or a hexadecimal number.
std::optional<AccessList> parseServiceSddl(std::string_view sddl);

// Renders an access list as the system writes it: rights letters in bit
// order, well-known SIDs by their aliases. Parse and render give one text
// for equal lists, so texts compare exactly.
std::string renderServiceSddl(const AccessList& list);

// parse + render; empty when the text does not parse.
std::string normalizeServiceSddl(std::string_view sddl);

// Maps generic rights (GA GR GW GX) onto service rights.
std::uint32_t mapGenericServiceRights(std::uint32_t mask);

// The rights of `desired` that the list grants to a caller carrying
// `callerSids`; maximumAllowed asks for everything granted. Entries are
// walked in order: a deny entry that names a right still wanted refuses it.
std::uint32_t grantedRights(const AccessList& list, const std::vector<std::string>& callerSids,
                            std::uint32_t desired);
bool accessAllowed(const AccessList& list, const std::vector<std::string>& callerSids, std::uint32_t desired);

// The list a new service gets: LocalSystem may query, start, stop, pause,
// interrogate and send user controls; Administrators everything; interactive
// users query, start, interrogate and user controls but not stop; service
// logons query, interrogate and user controls.
inline constexpr const char* defaultServiceSddl =
    "D:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)(A;;CCLCSWRPLOCRRC;;;IU)(A;;CCLCSWLOCRRC;;;SU)";

// The service manager's own list: every authenticated caller may connect,
// enumerate and query the lock; Administrators and LocalSystem everything.
inline constexpr const char* managerSddl = "D:(A;;0x20015;;;AU)(A;;0xf003f;;;BA)(A;;0xf003f;;;SY)";

}  // namespace platform
