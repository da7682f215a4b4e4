#pragma once
// What the updater service answered before anything moves, and the plug-in
// binary a placement hands on.
#include <cstdint>
#include <string>
#include <vector>

namespace torva::nexory {

struct ServiceSeen {
    bool answered = false;       // the service answered the question at all
    bool updaterTooOld = false;  // the installed updater program is older than 0.2.43
    bool denied = false;         // the service answered "denied"
    std::int32_t level = 1;      // its "legacy-level" number, 1 when none
    bool diskFull = false;       // the question could not be written: the pending folder's disk is full
};

namespace updates {

struct PluginBinary {
    std::string fileName;  // UTF-8
    std::vector<std::uint8_t> bytes;
};

}  // namespace updates
}  // namespace torva::nexory
