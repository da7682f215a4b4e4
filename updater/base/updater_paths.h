#pragma once
// Small helpers for the Windows-form paths the updater works with.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/win_path.h"

namespace torva::nexory::updates {

// folder + "\" + name (no doubled separator).
using platform::joinPath;
// The folder part of a path ("" when it has none).
std::string parentPath(std::string_view path);
// Ordinal comparison with ASCII letters folded.
inline bool equalsIgnoringCase(std::string_view a, std::string_view b) { return platform::equalsIgnoreCase(a, b); }

// Seconds since 1970-01-01 UTC; tests hand in their own.
using UnixClock = std::function<std::int64_t()>;
std::int64_t systemUnixNow();

}  // namespace torva::nexory::updates
