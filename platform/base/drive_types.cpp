#include "platform/base/drive_types.h"

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "platform/base/drive_types_standin.h"
#include "platform/base/host_state_file.h"
#include "platform/base/machine_standin.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

fs::path typesFile() {
    const fs::path root = machineRoot();
    return root.empty() ? fs::path() : root / "machine" / "drive-types.txt";
}

char upper(char letter) { return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter; }

std::map<char, int> readTypes(const fs::path& file) {
    std::map<char, int> types;
    const auto text = hoststate::readWhole(file);
    if (!text) return types;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string letter;
        int type = 0;
        if (fields >> letter >> type && letter.size() == 1 && type >= 0 && type <= 6) types[upper(letter[0])] = type;
    }
    return types;
}

}  // namespace

DriveType driveType(char letter) {
    letter = upper(letter);
    if (letter < 'A' || letter > 'Z' || !driveExists(letter)) return DriveType::noRootDirectory;
    const fs::path file = typesFile();
    if (file.empty()) return DriveType::fixed;
    const auto types = readTypes(file);
    const auto found = types.find(letter);
    return found == types.end() ? DriveType::fixed : static_cast<DriveType>(found->second);
}

bool setDriveType(char letter, DriveType type) {
    letter = upper(letter);
    const fs::path file = typesFile();
    if (file.empty() || letter < 'A' || letter > 'Z' || !driveExists(letter)) return false;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    hoststate::FileLock lock(file.string() + ".lock");
    auto types = readTypes(file);
    types[letter] = static_cast<int>(type);
    std::string text;
    for (const auto& [drive, value] : types) text += std::string(1, drive) + " " + std::to_string(value) + "\n";
    return hoststate::writeReplacing(file, text);
}

}  // namespace platform
