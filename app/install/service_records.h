#pragma once
// What the updater service answered before anything moves, and the plug-in
// binary a placement hands on.
#include <cstdint>
#include <string>

#include "app/install/binary_bytes.h"

namespace torva::nexory {

struct ServiceSeen {
    bool answered = false;       // the service answered the question at all
    bool updaterTooOld = false;  // the installed updater program is older than 0.2.43
    bool denied = false;         // the service answered "denied"
    std::int32_t level = 1;      // its "legacy-level" number, 1 when none
    bool diskFull = false;       // the question could not be written: the pending folder's disk is full
    std::string failure;         // why it was not reached when that is not a missing part ("agent-stopped"...)
};

namespace updates {

struct PluginBinary {
    std::string fileName;  // UTF-8
    BinaryBytes bytes;
};

}  // namespace updates
}  // namespace torva::nexory
