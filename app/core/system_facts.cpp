/*
 * Passes on what the platform layer tells about the machine, adjusting the name and the
 * architecture.
 */
#include "app/core/system_facts.h"

#include <string_view>

#include "platform/base/machine.h"

namespace torva::nexory {

std::string ui::osName() {
    constexpr std::string_view oldMacPrefix = "Mac OSX ";
    std::string name = platform::osProductName();
    if (std::string_view(name).substr(0, oldMacPrefix.size()) == oldMacPrefix) name.replace(0, oldMacPrefix.size(), "macOS ");
    return name;
}

std::string systemVersion() { return platform::osVersionText(); }

// Whatever is not exactly "arm64" is told as "x64", an empty answer included.
std::string systemArch() { return platform::nativeArchitecture() == "arm64" ? "arm64" : "x64"; }

}  // namespace torva::nexory
