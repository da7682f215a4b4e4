#pragma once
// The plain records of a plug-in replacement that leave the installer: a copy
// found on the computer, something a run left as it was, and the user's
// answer about copies that nothing proves to be the maker's.
#include <cstdint>
#include <string>

namespace torva::nexory::replace {

enum class Answer : std::int32_t { none = 0, replace = 1, keep = 2 };

struct Copy {
    std::string product;    // product id of the delivery whose copies were sought
    std::string format;     // "vst3", "vst2", "clap", "aax"
    std::string path;       // the plug-in file or bundle folder
    std::string scope;      // "computer", "chosen", "found"
    std::string placeName;  // "standard", or the label of the scan that found it
    std::string kind;       // "harbelle" for the current edition; "former", "beta", "unknown", ...
    std::string identity;   // the known former release it matches
    std::string bundle;
    std::string version;
    std::int32_t status = 0;  // 0 proven the maker's, 1 nothing proves it
    std::int32_t mover = 0;   // 0 the account, 1 the updater service, 2 nobody
    std::string reason;
    bool atPlace = false;
    bool currentAtPlace = false;
    bool sameBuild = false;
    bool strayed = false;
};

struct Note {
    std::string format;
    std::string cause;
    std::string place;
    std::string detail;
    std::int32_t code = 0;
    std::string folder;
};

}  // namespace torva::nexory::replace
