/*
 * Answers which type a drive root has from a table of letters and numbers, after checking the
 * root's form and that the drive exists. A lookup reads the file afresh without a lock;
 * setDriveType takes the lock before it reads, changes and replaces the table. Both go through
 * readTable, which keys by upper-case letter.
 */
#include "platform/base/drive_type.h"

#include <filesystem>
#include <map>
#include <string>

#include "platform/base/host_state_file.h"
#include "platform/base/machine.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

fs::path tableFile() {
    const fs::path root = machineRoot();
    return root.empty() ? fs::path() : root / "machine" / "drive-types.txt";
}

std::map<char, int> readTable() {
    std::map<char, int> table;
    const fs::path file = tableFile();
    if (file.empty()) return table;
    const auto text = hoststate::readWhole(file);
    if (!text) return table;
    std::size_t at = 0;
    while (at < text->size()) {
        std::size_t end = text->find('\n', at);
        if (end == std::string::npos) end = text->size();
        const std::string line = text->substr(at, end - at);
        if (line.size() >= 3 && isLetter(line[0]) && line[1] == '=') {
            try {
                table[upper(line[0])] = std::stoi(line.substr(2));
            } catch (...) {
                // a damaged line names no type
            }
        }
        // Steps past the newline; after a last line without one, end is the text's size, so this
        // ends the loop.
        at = end + 1;
    }
    return table;
}

}  // namespace

DriveType driveType(std::string_view root) {
    const bool rooted = root.size() == 2 || (root.size() == 3 && (root[2] == '\\' || root[2] == '/'));
    // The length test comes first, so that root[0] and root[1] exist when they are read.
    if (!rooted || !isLetter(root[0]) || root[1] != ':' || !driveExists(root[0])) return DriveType::noRootDir;
    const auto table = readTable();
    const auto it = table.find(upper(root[0]));
    if (it == table.end()) return DriveType::fixed;
    // Only 0 to 6 are enumerators, so "D=9" reads as unknown, whereas a drive with no line at all
    // is fixed.
    if (it->second < 0 || it->second > static_cast<int>(DriveType::ramDisk)) return DriveType::unknown;
    return static_cast<DriveType>(it->second);
}

bool setDriveType(char letter, DriveType type) {
    const fs::path file = tableFile();
    if (file.empty() || !isLetter(letter)) return false;
    const hoststate::FileLock lock(file.string() + ".lock");
    auto table = readTable();
    table[upper(letter)] = static_cast<int>(type);
    std::string text;
    for (const auto& [drive, value] : table) text += std::string(1, drive) + "=" + std::to_string(value) + "\n";
    return hoststate::writeReplacing(file, text);
}

}  // namespace platform
