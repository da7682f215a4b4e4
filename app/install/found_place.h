#pragma once
// One place where the places scan found plug-ins on this computer.
#include <string>

namespace torva::nexory {

struct FoundPlace {
    std::string folder;   // Windows path, UTF-8
    std::string formats;  // format words separated by single spaces, "vst2 vst3"
    std::string source;   // the scan's source word, "vst-registry", "former-installer", ...
};

}  // namespace torva::nexory
