#pragma once
// One incident record as the installer's queue summary hands it to the
// incident hooks: the hook completes the fields it alone knows (its id, the
// host, the attempts, the times).
#include <string>

namespace torva::nexory::incidents {

struct Incident {
    std::string kind;  // "install", "update", "uninstall", "migration"
    std::string product;
    std::string productVersion;
    std::string format;
    std::string cause;
    std::string detail;
};

}  // namespace torva::nexory::incidents
