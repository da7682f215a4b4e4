#pragma once
// What the installer's tests share: carrying a package and the pictures as
// the program's resources, a signed-in user with a profile, and the
// extraction folders left in it.
#include <sodium.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/security/accounts.h"
#include "platform/files/files.h"
#include "platform/base/machine_standin.h"
#include "platform/processes/program_resources.h"
#include "platform/registry/registry.h"
#include "platform/security/security_standin.h"
#include "support/temp_machine.h"

namespace installer_testing {

// Bytes that live as long as the test program, as resources do.
inline platform::ResourceBytes keep(std::vector<std::uint8_t> bytes) {
    static std::deque<std::vector<std::uint8_t>> kept;
    kept.push_back(std::move(bytes));
    return platform::ResourceBytes(kept.back().data(), kept.back().size());
}

inline std::vector<std::uint8_t> hostBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string sha256Hex(platform::ResourceBytes bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes.data(), bytes.size());
    char hex[2 * sizeof digest + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

// RCDATA 12 and 13: the package, and the hash text given (its own by default).
inline void carryPackage(std::vector<std::uint8_t> package, std::string hashText = {}) {
    const auto bytes = keep(std::move(package));
    if (hashText.empty()) hashText = sha256Hex(bytes);
    platform::registerResource(platform::resourceRcData, "#12", bytes);
    platform::registerResource(platform::resourceRcData, "#13",
                               keep(std::vector<std::uint8_t>(hashText.begin(), hashText.end())));
}

// RCDATA 10 and 11: the pictures the build drew.
inline void carryPictures() {
    const auto folder = testing_support::buildDir() / "generated" / "installer-pictures";
    platform::registerResource(platform::resourceRcData, "#10", keep(hostBytes(folder / "welcome-fr.png")));
    platform::registerResource(platform::resourceRcData, "#11", keep(hostBytes(folder / "welcome-en.png")));
}

// An interactive user with a registered profile whose local application
// data folder it owns, as after its first logon.
inline std::string preparedUser(const std::string& name, bool administrator = false) {
    const auto account = platform::addInteractiveUser(name, administrator);
    if (!account) return {};
    platform::reg::registerUserProfile(account->sid, account->name);
    const std::string local = platform::localAppDataFolder(account->fullName());
    platform::createFolders(local);
    if (platform::accountsUseRealUids()) {
        const auto uid = platform::posixUidOf(*account);
        for (std::string folder = local; uid && folder.size() > std::string("C:\\Users").size();
             folder = folder.substr(0, folder.rfind('\\')))
            if (auto host = platform::toHostPath(folder)) (void)::chown(host->c_str(), *uid, *uid);
    }
    return account->fullName();
}

// The "Harbelle-{GUID}" folders in an account's local application data.
inline std::vector<std::string> extractionFolders(const std::string& account) {
    std::vector<std::string> found;
    if (auto entries = platform::listFolder(platform::localAppDataFolder(account), "Harbelle-*"))
        for (const auto& e : *entries) found.push_back(e.name);
    return found;
}

}  // namespace installer_testing
