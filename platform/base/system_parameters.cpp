#include "platform/base/system_parameters.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/machine_standin.h"
#include "platform/base/system_parameters_standin.h"

namespace fs = std::filesystem;

namespace platform {
namespace {
constexpr const char* animationKey = "client-area-animation=";

fs::path parametersFile() {
    const fs::path root = machineRoot();
    return root.empty() ? fs::path() : root / "machine" / "system-parameters.txt";
}
}  // namespace

std::optional<bool> clientAreaAnimation() {
    const fs::path file = parametersFile();
    if (file.empty())
        return std::nullopt;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(animationKey, 0) == 0)
            return line.substr(std::string(animationKey).size()) != "0";
    }
    return true;
}

bool setClientAreaAnimation(bool on) {
    const fs::path file = parametersFile();
    if (file.empty())
        return false;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    const fs::path temp = file.string() + ".new";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << animationKey << (on ? "1" : "0") << "\n";
        if (!out)
            return false;
    }
    fs::rename(temp, file, ec);
    return !ec;
}

}  // namespace platform
