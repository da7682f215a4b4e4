/*
 * Keeps one number per drive in a text file, keyed by upper-case letter. A write rereads the table
 * under the lock, changes one entry and replaces the file, which carries the other drives' entries
 * over.
 */
#include "platform/base/drive_table.h"

#include <sstream>
#include <string>

#include "platform/base/host_state_file.h"
#include "platform/base/machine_standin.h"

namespace fs = std::filesystem;

namespace platform::detail {

fs::path driveTableFile(const char* name) {
    const fs::path root = machineRoot();
    return root.empty() ? fs::path() : root / "machine" / name;
}

char upperDriveLetter(char letter) {
    return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
}

std::map<char, std::uint64_t> readDriveTable(const fs::path& file) {
    std::map<char, std::uint64_t> table;
    const auto text = hoststate::readWhole(file);
    if (!text) return table;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string letter;
        std::uint64_t value = 0;
        // A first field longer than one character is skipped, and a later line for the same drive
        // wins: "d 5" then "D 7" leaves D at 7.
        if (fields >> letter >> value && letter.size() == 1) table[upperDriveLetter(letter[0])] = value;
    }
    return table;
}

bool writeDriveTableEntry(const fs::path& file, char letter, std::uint64_t value) {
    std::error_code ec;
    // The lock file sits in this same folder, so the folder has to exist before the lock is
    // opened.
    fs::create_directories(file.parent_path(), ec);
    hoststate::FileLock lock(file.string() + ".lock");
    auto table = readDriveTable(file);
    table[upperDriveLetter(letter)] = value;
    std::string text;
    for (const auto& [drive, number] : table) text += std::string(1, drive) + " " + std::to_string(number) + "\n";
    return hoststate::writeReplacing(file, text);
}

}  // namespace platform::detail
