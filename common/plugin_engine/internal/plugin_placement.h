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
    const EngineSeams* seams = nullptr;  // those of the call that set the target aside
};

// "ok", or "rejected foreign" / "rejected busy" / "rejected write".
std::string putFormerAside(const PluginFormat& format, std::string_view target, PlaceMode mode,
                           SetAsideGuard& guard, const EngineSeams& seams);
void putBackSetAside(SetAsideGuard& guard);
void dropSetAside(SetAsideGuard& guard);

// Moves the incoming file to binaryPath(target). "installed <productId>
// <version>" or a "rejected ..." answer.
std::string placeIncomingFile(std::string_view incoming, const PluginFormat& format, std::string_view place,
                              std::string_view target, const PluginIdentity& identity, PlaceMode mode,
                              SetAsideGuard& guard, const EngineSeams& seams);

}  // namespace torva::nexory::plugins
