#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "platform/base/machine.h"
#include "platform/base/host_state_file.h"
#include "platform/base/machine_standin.h"
#include "platform/files/drive_space_standin.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

fs::path spaceFile() {
    const fs::path root = machineRoot();
    return root.empty() ? fs::path() : root / "machine" / "drive-space.txt";
}

char upper(char letter) { return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter; }

std::map<char, std::uint64_t> readSpaces(const fs::path& file) {
    std::map<char, std::uint64_t> spaces;
    const auto text = hoststate::readWhole(file);
    if (!text) return spaces;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string letter;
        std::uint64_t bytes = 0;
        if (fields >> letter >> bytes && letter.size() == 1) spaces[upper(letter[0])] = bytes;
    }
    return spaces;
}

}  // namespace

std::optional<std::uint64_t> recordedFreeSpace(char letter) {
    const fs::path file = spaceFile();
    if (file.empty()) return std::nullopt;
    const auto spaces = readSpaces(file);
    const auto found = spaces.find(upper(letter));
    return found == spaces.end() ? std::nullopt : std::optional<std::uint64_t>(found->second);
}

bool setDriveFreeSpace(char letter, std::uint64_t bytes) {
    letter = upper(letter);
    const fs::path file = spaceFile();
    if (file.empty() || letter < 'A' || letter > 'Z' || !driveExists(letter)) return false;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    hoststate::FileLock lock(file.string() + ".lock");
    auto spaces = readSpaces(file);
    spaces[letter] = bytes;
    std::string text;
    for (const auto& [drive, value] : spaces) text += std::string(1, drive) + " " + std::to_string(value) + "\n";
    return hoststate::writeReplacing(file, text);
}

}  // namespace platform
