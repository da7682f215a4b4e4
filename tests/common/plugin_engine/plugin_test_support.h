#pragma once
// Plug-in fixtures for the apply engine's tests: signed PE plug-ins written
// into a fresh machine, their grants, and a pending folder over real files.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <map>
#include <string>
#include <vector>

#include "common/base/sha256_hex.h"
#include "common/grants/grant.h"
#include "common/plugins/plugin_format.h"
#include "platform/files/files.h"
#include "platform/base/win_path.h"
#include "support/install_folders.h"
#include "support/pe_image_writer.h"
#include "support/file_holder.h"
#include "support/temp_machine.h"
#include "support/test_pki.h"
#include "common/plugin_engine/plugin_engine.h"

namespace plugin_testing {

using namespace torva::nexory::plugins;
namespace grant = torva::nexory::updates::grant;
using GrantLookup = grant::Lookup;

inline const std::string& programFolder = testing_support::installFolder;
inline const std::string& updatesFolder = testing_support::updatesFolder;
inline const std::string& pendingFolder = testing_support::pendingFolder;
inline const std::string& removedFolder = testing_support::removedFolder;

inline const PluginFormat& fmt(const char* id) { return *formatById(id); }

inline std::string bytesText(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Every entry below a host folder, as sorted relative paths, for before/after comparisons.
inline std::vector<std::string> treeOf(const std::filesystem::path& base) {
    std::vector<std::string> names;
    if (!std::filesystem::exists(base)) return names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(base))
        names.push_back(std::filesystem::relative(e.path(), base).string());
    std::sort(names.begin(), names.end());
    return names;
}

class PluginEngineTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        testing_support::trustTestRoots();
        ASSERT_EQ(platform::createFolders(programFolder), 0u);
        ASSERT_EQ(platform::createFolders(pendingFolder), 0u);
        ASSERT_EQ(platform::createFolders(removedFolder), 0u);
        seams.wait = [this](std::chrono::milliseconds d) { waits.push_back(d); };
        seams.log = [this](std::string_view text, std::uint32_t number) {
            log.push_back(std::string(text) + (number ? " " + std::to_string(number) : std::string()));
        };
    }

    // A PE plug-in image carrying the identity record, signed by the signer ("" unsigned).
    std::vector<std::uint8_t> plugin(const std::string& product, const std::string& version,
                                     const std::string& format, const std::string& signer = "maker-signer",
                                     const std::string& build = "b1") {
        const auto image = testing_support::pluginImage(product, version, build, format);
        const auto file = machine.root() / ("fixture-" + std::to_string(fixtures++) + ".bin");
        testing_support::writeHostFile(file, bytesText(image));
        if (!signer.empty()) {
            EXPECT_TRUE(testing_support::signWithTestSigner(file, signer));
        }
        const std::string signedBytes = testing_support::readHostFile(file);
        return {signedBytes.begin(), signedBytes.end()};
    }

    void put(const std::string& winPath, const std::vector<std::uint8_t>& bytes) {
        testing_support::writeHostFile(machine.host(winPath), bytesText(bytes));
    }
    std::string read(const std::string& winPath) { return testing_support::readHostFile(machine.host(winPath)); }

    // Places a plug-in as an earlier install would have: a bundle or a file in the usual place.
    std::string installed(const char* formatId, const std::string& fileName, const std::vector<std::uint8_t>& bytes) {
        const std::string target = platform::joinPath(usualFolders(formatId), fileName);
        put(binaryPath(target, fmt(formatId)), bytes);
        return target;
    }

    static grant::Grant grantFor(const char* formatId, const std::string& fileName,
                                const std::vector<std::uint8_t>& bytes, const std::string& product,
                                const std::string& version, const std::string& build = "b1") {
        grant::Grant grant;
        grant.kind = grant::Kind::install;
        grant.name = "install-" + std::string(formatId) + "-" + fileName;
        grant.product = product;
        grant.build = build;
        grant.version = version;
        grant.format = formatId;
        grant.binary = torva::nexory::sha256Hex(bytes);
        return grant;
    }

    std::vector<std::string> tree(const std::string& winFolder) { return treeOf(machine.host(winFolder)); }

    // Handed to every engine call: its waits counted and its lines kept.
    EngineSeams seams;
    std::vector<std::chrono::milliseconds> waits;
    std::vector<std::string> log;
    int fixtures = 0;
};

// Grants by kind and name (letter case folded), each used once, by a request it fits.
class GrantBox {
public:
    void add(grant::Kind kind, const grant::Grant& grant) { grants_[{static_cast<int>(kind), key(grant.name)}] = grant; }
    GrantLookup lookup() {
        return [this](grant::Kind kind, const std::string& name, const grant::Fits& fits) -> std::optional<grant::Grant> {
            const auto found = grants_.find({static_cast<int>(kind), key(name)});
            if (found == grants_.end() || (fits && !fits(found->second))) return std::nullopt;
            auto grant = found->second;
            grants_.erase(found);
            return grant;
        };
    }
    std::size_t left() const { return grants_.size(); }

private:
    static std::string key(const std::string& name) { return platform::asciiLower(name); }
    std::map<std::pair<int, std::string>, grant::Grant> grants_;
};

// Another process holding a file through the file layer, as a DAW holds a
// plug-in: build/test-programs/file-holder with the access and share bits.
// A DAW: another process holding a file open through the file layer.
using Holder = testing_support::FileHolder;

}  // namespace plugin_testing
