#pragma once
// Fixtures of the former-edition tests: a fresh machine with the program
// folders, former release binaries (known, unknown, signed by the maker or
// by another publisher) placed as files or bundles, and the service view.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/base/win_path.h"
#include "support/former_releases.h"
#include "support/install_folders.h"
#include "support/pe_image_writer.h"
#include "support/temp_machine.h"
#include "support/test_pki.h"
#include "common/legacy/legacy_places.h"
#include "common/legacy/legacy_probes.h"
#include "common/legacy/legacy_store.h"
#include "common/legacy/legacy_tables.h"
#include "common/plugin_engine/plugin_engine.h"

namespace legacy_testing {

using namespace torva::nexory::legacywin;
using Bytes = std::vector<std::uint8_t>;

inline const std::string& updatesFolder = testing_support::updatesFolder;
inline const std::string& removedFolder = testing_support::removedFolder;
inline const std::string storeFolder = removedFolder + "\\legacy";

// 2025-03-14 10:15:02 UTC.
inline constexpr platform::FileTime testNow = 133864209020000000ull;
inline constexpr platform::FileTime day = 864000000000ull;

class LegacyTest : public testing_support::MachineTest {
public:
    void SetUp() override {
        testing_support::trustTestRoots();
        for (const char* format : {"vst3", "vst2", "clap", "aax"})
            ASSERT_EQ(platform::createFolders(torva::nexory::plugins::usualFolders(format)), 0u);
        ASSERT_EQ(platform::createFolders(removedFolder), 0u);
        setLegacyClock([this] { return now; });
        torva::nexory::plugins::EngineSeams engine;
        engine.wait = [this](std::chrono::milliseconds d) { waits.push_back(d); };
        engine.log = [this](std::string_view text, std::uint32_t) { log.emplace_back(text); };
        places = servicePlaces(removedFolder, engine);
    }
    void TearDown() override { setLegacyClock({}); }

    // The n-th known release of a product and format.
    static Bytes known(const std::string& product, const std::string& format, int n = 0) {
        return testing_support::formerReleaseImage(product, format, testing_support::formerReleaseVersion(n));
    }
    // A former-looking build the table does not know.
    static Bytes unknownBuild(const std::string& product, const std::string& format) {
        return testing_support::formerReleaseImage(product, format, "9.9.9-private");
    }
    // The bytes signed by a test signer.
    Bytes signedBy(const Bytes& bytes, const std::string& signer) {
        const auto file = machine.root() / ("signing-" + std::to_string(fixtures++) + ".bin");
        testing_support::writeHostFile(file, std::string(bytes.begin(), bytes.end()));
        EXPECT_TRUE(testing_support::signWithTestSigner(file, signer));
        const std::string text = testing_support::readHostFile(file);
        return {text.begin(), text.end()};
    }
    // A current edition: identity section, signed by the signer.
    Bytes current(const std::string& product, const std::string& formatDisplay, const std::string& signer = "maker-signer") {
        return signedBy(testing_support::pluginImage(product, "2.0.0", "b1", formatDisplay), signer);
    }

    void put(const std::string& winPath, const Bytes& bytes) {
        testing_support::writeHostFile(machine.host(winPath), std::string(bytes.begin(), bytes.end()));
    }
    std::string read(const std::string& winPath) { return testing_support::readHostFile(machine.host(winPath)); }
    bool exists(const std::string& winPath) { return platform::entryKind(winPath) != platform::EntryKind::missing; }

    static std::string usual(const std::string& format) { return torva::nexory::plugins::usualFolders(format); }
    static std::string in(const std::string& folder, const std::string& name) { return platform::joinPath(folder, name); }

    // A copy as the former setup placed it: a file, or a bundle for vst3 and aax.
    std::string placeFile(const std::string& folder, const std::string& name, const Bytes& bytes) {
        put(in(folder, name), bytes);
        return in(folder, name);
    }
    std::string placeBundle(const std::string& folder, const std::string& name, const Bytes& bytes) {
        const std::string arch = name.ends_with(".vst3") ? "x86_64-win" : "x64";
        put(in(in(in(in(folder, name), "Contents"), arch), name), bytes);
        return in(folder, name);
    }
    void othersMayWrite(const std::string& winPath) {
        ::chmod(machine.host(winPath).c_str(), 0666);
    }

    std::string stampAt(platform::FileTime t) const { return entryStamp(t); }
    std::string nowStamp() const { return entryStamp(now); }

    platform::FileTime now = testNow;
    Places places;
    std::vector<std::chrono::milliseconds> waits;
    std::vector<std::string> log;
    int fixtures = 0;
};

}  // namespace legacy_testing
