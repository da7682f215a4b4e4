#pragma once
// The address rules of the update feed and its downloads: https addresses of
// printable ASCII with a plain authority, and archive addresses whose path
// ends in a ".zip" file name.
#include <string_view>

namespace torva::nexory::updates {

// 9 to 2048 bytes beginning "https://" (any letter case), every byte
// printable ASCII and none of '"', '#', '<', '>', '\'; its authority passes
// acceptAuthority.
bool acceptAddress(std::string_view address);

// A host of letters, digits, '-', '.' and '_', or a bracketed IPv6 literal,
// then optionally ':' and a port 1..65535 of at most 5 digits.
bool acceptAuthority(std::string_view authority);

// acceptAddress, a path after the authority, and a last path segment of at
// least 5 characters ending in ".zip" (any letter case); the query is not
// part of the path.
bool zipName(std::string_view address);

// The authority of an accepted address: from byte 8 up to the first '/' or
// '?', or the end.
std::string_view authorityOf(std::string_view address);

}  // namespace torva::nexory::updates
