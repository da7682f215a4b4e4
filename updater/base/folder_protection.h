#pragma once
// Whether a folder is protected against ordinary users: trusted accounts,
// the admin-only test and the protection code of a location.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/files.h"

namespace torva::nexory::updates {

// Write-type rights: any of them held by an untrusted account spoils a folder.
inline constexpr std::uint32_t writeTypeRights = 0x500d0156;
// Rights that let an account rename, delete or re-permission what lies below.
inline constexpr std::uint32_t replacingRights = 0x500d0040;

bool isWellKnownSid(std::string_view sid, std::string_view wellKnown);
// LocalSystem, Administrators, TrustedInstaller and direct members of the
// local Administrators group.
bool isTrustedAccount(std::string_view sid);
// The SID of "NT SERVICE\<serviceName>"; empty when it cannot be looked up.
std::string serviceSid(std::string_view serviceName);

bool isAdminOnly(std::string_view path);

// 0 when the location is protected; 17 no usable absolute path, 16 the
// deepest existing prefix is not admin-only, 10 x (level + 1) + reason for
// the first ancestor that fails (reasons 1 to 5).
unsigned checkLocation(std::string_view path);

// The handle's final path; empty when it cannot be obtained.
std::string finalPathOf(const platform::File& file);

}  // namespace torva::nexory::updates
