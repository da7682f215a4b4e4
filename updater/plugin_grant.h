#pragma once
// The fields of a grant that the plug-in engine checks. The run fills it from
// the grant it looked up and consumed.
#include <string>

namespace torva::nexory::plugins {

enum class GrantKind { install = 0, remove = 1, legacy = 2 };

struct PluginGrant {
    GrantKind kind = GrantKind::install;
    std::string name;     // the request file name the grant was issued for
    std::string product;
    std::string build;
    std::string version;
    std::string format;   // a format id
    std::string binary;   // SHA-256 of the plug-in file, 64 lower-case hex characters
    bool older = false;
    bool replace = false;
};

}  // namespace torva::nexory::plugins
