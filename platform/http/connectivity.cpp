#include "platform/http/connectivity.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/base/machine_standin.h"

namespace platform::http {
namespace {

std::filesystem::path connectivityFile() { return facilityFolder("network") / "connectivity"; }

}  // namespace

Result<std::uint32_t> networkConnectivity() {
    std::ifstream in(connectivityFile());
    if (!in) return ipv4Internet | ipv6Internet;
    std::string text;
    std::getline(in, text);
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
    try {
        std::size_t used = 0;
        const unsigned long value = std::stoul(text, &used, 0);
        if (used == text.size() && value <= 0xFFFFFFFFul) return static_cast<std::uint32_t>(value);
    } catch (...) {
    }
    return Result<std::uint32_t>::failure(queryFailed);
}

}  // namespace platform::http
