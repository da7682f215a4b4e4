#pragma once
// What a product's installation block promises, as an install grant is
// checked against it.
#include <map>
#include <string>

namespace torva::nexory {

struct InstallManifest {
    std::string buildId;
    std::string version;
    std::map<std::string, std::string> digests;  // format id -> archive SHA-256 (lower-case hex)
    bool present = false;                        // false: no usable installation, the rest empty
};

}  // namespace torva::nexory
