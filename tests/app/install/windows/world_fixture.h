#pragma once
// Fixtures of the Windows install world's tests: a fresh machine that trusts
// the test roots, the maker's plug-ins of the current and former editions
// placed as files or bundles, a delivery of "Sonwick", and a Ground whose
// service, placement and DAW test the test answers itself.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "app/core/data_folders.h"
#include "app/install/windows/ground.h"
#include "app/install/windows/win_world.h"
#include "common/plugin_engine/plugin_engine.h"
#include "platform/base/known_folders.h"
#include "platform/base/machine_standin.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "support/former_releases.h"
#include "support/pe_image_writer.h"
#include "support/temp_machine.h"
#include "support/test_pki.h"

namespace world_testing {

using namespace torva::nexory;
using Bytes = std::vector<std::uint8_t>;

inline std::string in(const std::string& folder, const std::string& name) { return platform::joinPath(folder, name); }
inline std::string usual(const std::string& format) { return plugins::usualFolders(format); }
inline std::string accountFolder(const char* format) {
    return in(platform::knownFolderPath(platform::KnownFolderId::localAppData), std::string("Programs\\Common\\") + format);
}

inline catalogue::Build sonwickBuild(const std::vector<std::pair<std::string, std::int64_t>>& artifacts = {{"vst3", 1000}}) {
    catalogue::Build build;
    build.productId = "Sonwick";
    build.version = "2.0.0";
    build.buildId = "b2";
    for (const auto& [format, size] : artifacts) {
        catalogue::Artifact artifact;
        artifact.format = juce::String(format);
        artifact.size = static_cast<juce::int64>(size);
        build.artifacts.push_back(artifact);
        build.formats.addIfNotAlreadyThere(artifact.format);
    }
    return build;
}

class WorldTest : public testing_support::MachineTest {
public:
    void SetUp() override {
        testing_support::trustTestRoots();
        for (const char* format : {"vst3", "vst2", "clap", "aax"})
            ASSERT_EQ(platform::createFolders(usual(format)), 0u);
        ground.reserveFolder = in(userDataFolder(), "Anciennes versions\\account");
        ground.dataFolder = userDataFolder();
        ground.formerPlaces = legacywin::servicePlaces({}, {});
        ground.dawTest = [this] { return dawRunning; };
        ground.serviceCallback = [this](const std::string& request) {
            asked.push_back(request);
            return serviceAnswer ? serviceAnswer(request) : std::string();
        };
        ground.notes = &notes;
    }

    // The n-th known release of a former edition ("sonwick", "sonwick-beta").
    static Bytes known(const std::string& product, const std::string& format, int n = 0) {
        return testing_support::formerReleaseImage(product, format, testing_support::formerReleaseVersion(n));
    }
    // An image without identity that no table knows.
    static Bytes unknownBuild() { return testing_support::formerReleaseImage("sonwick", "vst3", "9.9.9-private"); }

    Bytes signedBy(const Bytes& bytes, const std::string& signer) {
        const auto file = machine.root() / ("signing-" + std::to_string(fixtures++) + ".bin");
        testing_support::writeHostFile(file, std::string(bytes.begin(), bytes.end()));
        EXPECT_TRUE(testing_support::signWithTestSigner(file, signer));
        const std::string text = testing_support::readHostFile(file);
        return {text.begin(), text.end()};
    }
    // A current edition, signed by the maker unless told otherwise.
    Bytes current(const std::string& format, const std::string& version = "2.0.0", const std::string& build = "b2",
                  const std::string& product = "Sonwick", const std::string& signer = "maker-signer") {
        const auto* row = plugins::formatById(format);
        return signedBy(testing_support::pluginImage(product, version, build, std::string(row->displayName)), signer);
    }

    void put(const std::string& winPath, const Bytes& bytes) {
        ASSERT_EQ(platform::createFolders(platform::parentPath(winPath)), 0u) << winPath;
        ASSERT_EQ(platform::writeFileReplacing(winPath, std::string(bytes.begin(), bytes.end())), 0u) << winPath;
    }
    // A plug-in as a bundle (vst3, aax) or a file (clap, vst2); its path.
    std::string placePlugin(const std::string& folder, const std::string& name, const std::string& format,
                            const Bytes& bytes) {
        const auto* row = plugins::formatById(format);
        const std::string entry = in(folder, name);
        put(row->isBundle() ? plugins::binaryPath(entry, *row) : entry, bytes);
        return entry;
    }

    WinWorld world(std::vector<std::string> formats, catalogue::Build build = sonwickBuild()) {
        return WinWorld(ground, std::move(build), std::move(formats), &cancelled, [](const juce::String&, int) {},
                        {});
    }

    Ground ground;
    juce::StringArray notes;
    std::atomic<bool> cancelled{false};
    bool dawRunning = false;
    std::function<std::string(const std::string&)> serviceAnswer;
    std::vector<std::string> asked;
    int fixtures = 0;
};

}  // namespace world_testing
