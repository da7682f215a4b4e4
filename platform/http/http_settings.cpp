// The machine's host table and trusted roots, as the HTTPS layer reads them.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <mutex>

#include "platform/http/http.h"
#include "platform/http/internal/http_settings.h"
#include "platform/base/machine_standin.h"
#include "platform/base/win_path.h"
#include "platform/signing/code_signing.h"

namespace fs = std::filesystem;

namespace platform::http {
namespace {

// Held by both functions that write settings, so additions made from several threads of this
// process run one after another.
std::mutex settingsMutex;

fs::path hostsFile() { return facilityFolder("network") / "hosts"; }

// Append mode keeps earlier entries, so the table stays in the order of adding, which lookUpHost
// relies on when several lines fit.
void appendLine(const fs::path& file, const std::string& line) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::app | std::ios::binary);
    out << line << '\n';
}

}  // namespace

fs::path trustedRootsFolder() { return facilityFolder("certificates") / "root"; }

void addHostEntry(std::string_view name, std::uint16_t port, std::uint16_t loopbackPort) {
    std::lock_guard lock(settingsMutex);
    appendLine(hostsFile(), std::string(name) + ":" + std::to_string(port) + " 127.0.0.1:" + std::to_string(loopbackPort));
}

void addTrustedRoot(std::string_view fileName, std::string_view pem) {
    std::lock_guard lock(settingsMutex);
    const fs::path folder = trustedRootsFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path target = folder / std::string(fileName);
    // The text goes to a neighbouring file first and takes its final name by rename; meanwhile
    // "ca.pem.tmp" has the extension ".tmp", which trustedRootsPem passes over.
    const fs::path temp = target.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << pem;
    }
    fs::rename(temp, target, ec);
}

std::optional<std::pair<std::string, std::uint16_t>> lookUpHost(std::string_view name, std::uint16_t port) {
    std::ifstream in(hostsFile());
    std::string line;
    std::optional<std::pair<std::string, std::uint16_t>> anyPort;
    while (std::getline(in, line)) {
        const auto space = line.find(' ');
        if (space == std::string::npos) continue;
        std::string key = line.substr(0, space);
        const std::string target = line.substr(space + 1);
        const auto colon = target.rfind(':');
        if (colon == std::string::npos) continue;
        const std::string address = target.substr(0, colon);
        // Only loopback targets: the stand-in never reaches another machine.
        if (address != "127.0.0.1") continue;
        unsigned long targetPort = 0;
        // stoul throws on text without a leading number or on overflow; catching it here drops
        // this one line and lets the search go on.
        try {
            targetPort = std::stoul(target.substr(colon + 1));
        } catch (...) {
            continue;
        }
        // Checked while still an unsigned long, because the casts below would turn 65536 into 0.
        if (targetPort == 0 || targetPort > 65535) continue;
        std::optional<std::uint16_t> keyPort;
        if (const auto keyColon = key.rfind(':'); keyColon != std::string::npos) {
            try {
                keyPort = static_cast<std::uint16_t>(std::stoul(key.substr(keyColon + 1)));
            } catch (...) {
                continue;
            }
            // The port is cut off only after it was read, leaving the bare name for the
            // comparison.
            key.resize(keyColon);
        }
        if (!equalsIgnoreCase(key, name)) continue;
        if (keyPort && *keyPort == port) return std::make_pair(address, static_cast<std::uint16_t>(targetPort));
        if (!keyPort && !anyPort) anyPort = std::make_pair(address, static_cast<std::uint16_t>(targetPort));
    }
    return anyPort;
}

std::string trustedRootsPem() {
    // The store's own rule, as code signing reads it: a root another account
    // could have written is none.
    std::string pem;
    for (const auto& file : trustedRootFiles()) {
        const auto extension = asciiLower(file.path.extension().string());
        if (extension != ".pem" && extension != ".crt" && extension != ".cer") continue;
        pem += file.text;
        // Keeps one file's END line apart from the next file's BEGIN line when a file lacks a
        // final line end.
        pem.push_back('\n');
    }
    return pem;
}

}  // namespace platform::http
