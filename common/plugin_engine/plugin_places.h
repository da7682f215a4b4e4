#pragma once
// Whether a folder may serve as a plug-in place of a mode.
#include <string_view>

#include "common/plugin_engine/plugin_engine.h"

namespace torva::nexory::plugins {

// A plain folder (no link) owned by a trusted account that no untrusted
// account may write. Stands for the run's folder-protection rule until the
// engine is pointed at it.
bool isAdminOnly(std::string_view folder);

// Below the Program Files or Common Files folder, and admin-only on every
// existing level up to it (missing levels are passed over).
bool isProtectedPlace(std::string_view folder);

inline constexpr int placeSuits = 0;
inline constexpr int placeWrongProtection = 1;
inline constexpr int placeNoFolder = 2;

// 0 suits the mode, 1 its protection does not suit it, 2 empty or not a plain
// folder. A missing folder is judged by what it would be created under.
int placeCheck(std::string_view folder, PlaceMode mode);

}  // namespace torva::nexory::plugins
