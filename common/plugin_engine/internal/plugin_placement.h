#pragma once
// Placing a checked plug-in copy at its binary path: the copy arrives under a
// temporary new-name, the former binary steps aside under an old-name, one
// rename puts the new binary in, and on failure the former one goes back.
#include <functional>
#include <string>
#include <string_view>

#include "common/plugins/plugin_format.h"
#include "common/plugins/plugin_identity.h"
#include "platform/base/win_error.h"
#include "common/plugin_engine/plugin_engine.h"

namespace torva::nexory::plugins {

// A foreign target set aside for one install call. Armed by putFormerAside;
// committed by dropSetAside on success, otherwise put back -- at the latest
// when the guard goes out of scope, exceptions included.
class SetAsideGuard {
public:
    SetAsideGuard() = default;
    ~SetAsideGuard();
    SetAsideGuard(const SetAsideGuard&) = delete;
    SetAsideGuard& operator=(const SetAsideGuard&) = delete;

    bool armed() const noexcept { return !aside.empty(); }

    const PluginFormat* format = nullptr;
    std::string target;
    std::string aside;  // empty while nothing is set aside
    bool folder = false;
    PlaceMode mode = PlaceMode::service;
};

// "ok", or "rejected foreign" / "rejected busy" / "rejected write".
std::string putFormerAside(const PluginFormat& format, std::string_view target, PlaceMode mode,
                           SetAsideGuard& guard);
void putBackSetAside(SetAsideGuard& guard);
void dropSetAside(SetAsideGuard& guard);

// Moves the incoming file to binaryPath(target). "installed <productId>
// <version>" or a "rejected ..." answer.
std::string placeIncomingFile(std::string_view incoming, const PluginFormat& format, std::string_view place,
                              std::string_view target, const PluginIdentity& identity, PlaceMode mode,
                              SetAsideGuard& guard);

// The renames of a placement (former binary aside, new binary in, former
// binary back), replaceable so a test can make one fail. Empty: the file
// layer's rename without replacing.
using PlacementRename = std::function<platform::WinCode(std::string_view from, std::string_view to)>;
void setPlacementRename(PlacementRename rename);

}  // namespace torva::nexory::plugins
