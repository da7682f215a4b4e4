// A move of Sonwick between the computer's folder and a folder of her own,
// the program killed (kill -9) the moment the new copy stands in its new
// place, before the old copy has left its own: the next start finishes the
// move, so exactly one copy remains, where the journal says, and the old
// one is kept in a reserve. Both directions, in the program as composed,
// with the real agent, updater and store double.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/actions/install_progress.h"
#include "app/panel/nexory_panel.h"
#include "app/shell/shell.h"
#include "common/base/sha256_hex.h"
#include "common/catalogue/installation_block.h"
#include "platform/base/machine_standin.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "platform/security/accounts.h"
#include "support/pe_image_writer.h"
#include "support/temp_machine.h"
#include "support/test_pki.h"
#include "tests/app/install/sonwick_archive.h"
#include "tests/app/program/in_program_rig.h"

namespace {

namespace fs = std::filesystem;
namespace ts = testing_support;
using namespace torva::nexory;
using namespace std::chrono_literals;

const std::string usualVst3 = "C:\\Program Files\\Common Files\\VST3";
const std::string chosenVst3 = "D:\\Audio\\VST3";
const std::string fixture = "D:\\Audio\\Fixture";
const std::string usualVst2 = "C:\\Program Files\\Steinberg\\VstPlugins";
const std::string otherVst2 = "C:\\Program Files\\VSTPlugins";

fs::path host(const std::string& winPath) { return *platform::toHostPath(winPath); }
std::string signedFile(const std::string& version, const std::string& format) {
    return fixture + "\\plugin-" + version + "-" + format + ".bin";
}
// The plug-in's binary in a folder, by format; and its entry in the archive.
std::string binaryIn(const std::string& folder, const std::string& format) {
    return format == "vst3" ? folder + "\\Sonwick.vst3\\Contents\\x86_64-win\\Sonwick.vst3" : folder + "\\Sonwick.dll";
}
std::string archiveEntry(const std::string& format) {
    return format == "vst3" ? "Sonwick.vst3/Contents/x86_64-win/Sonwick.vst3" : "Sonwick.dll";
}
std::string copyAt(const std::string& binary) {
    const auto info = platform::fileInfo(binary);
    if (!info || info->kind != platform::EntryKind::file) return {};
    return sha256Hex(ts::readHostFile(host(binary)));
}
std::string textAt(const std::string& winPath) {
    const auto text = platform::readTextFile(winPath, 8 << 20);
    return text ? *text : std::string();
}

// Where the old copy stands and where the move puts the new one.
struct Cut {
    const char* name;
    std::string format;
    std::string from, to;
    // The road: an install of 2.0.0 into her chosen folder over the 1.0.0 in
    // the computer's folder, or the move of her 1.0.0 back to the computer's.
    bool install;
};

void PrintTo(const Cut& cut, std::ostream* out) { *out << cut.name; }

const std::vector<Cut>& cuts() {
    static const std::vector<Cut> table = {
        {"ComputerToAccount", "vst3", usualVst3, chosenVst3, true},
        {"AccountToComputer", "vst3", chosenVst3, usualVst3, false},
        // A VST2 copy in another of the computer's folders: both moves are the service's.
        {"ComputerToComputer", "vst2", otherVst2, usualVst2, true},
    };
    return table;
}

class CutPlacementProgramTest : public program_tests::InProgramTest, public ::testing::WithParamInterface<Cut> {
protected:
    void installServices() override {
        ASSERT_EQ(administrator({"install-updater", (ts::buildDir() / "TorvaNexoryUpdater").string(),
                                 (ts::sourceDir() / "updater" / "data").string()}),
                  0);
    }

    static std::string upper(std::string text) {
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }
    std::string binary(const std::string& folder) const { return binaryIn(folder, GetParam().format); }
    std::string signedBytes(const std::string& version) const {
        return ts::readHostFile(host(signedFile(version, GetParam().format)));
    }

    static std::string phase() {
        const char* value = std::getenv("NEXORY_TEST_PHASE");
        return value != nullptr ? value : "";
    }

    // ---- outside: the maker-signed builds, and the old copy in its place.
    void prepare() {
        platform::addDrive('D');
        ASSERT_EQ(platform::createFolders(fixture), 0u);
        ASSERT_EQ(platform::createFolders(chosenVst3), 0u);
        for (const auto& [version, build] : {std::pair{"1.0.0", "b1"}, std::pair{"2.0.0", "b2"}}) {
            const auto image = ts::pluginImage("sonwick", version, build, upper(GetParam().format));
            const fs::path file = host(signedFile(version, GetParam().format));
            ts::writeHostFile(file, std::string(image.begin(), image.end()));
            ASSERT_TRUE(ts::signWithTestSigner(file, "maker-signer"));
        }
        ts::writeHostFile(host(binaryIn(GetParam().from, GetParam().format)),
                          ts::readHostFile(host(signedFile("1.0.0", GetParam().format))));
        const auto alice = platform::lookupAccountName("alice");
        ASSERT_TRUE(alice && alice->uid);
        for (const auto& entry : fs::recursive_directory_iterator(host("D:\\Audio")))
            ASSERT_EQ(::chown(entry.path().c_str(), *alice->uid, *alice->uid), 0);
        ASSERT_EQ(::chown(host("D:\\Audio").c_str(), *alice->uid, *alice->uid), 0);
    }

    // ---- inside: Sonwick at a version in the catalogue, its VST3 archive
    // at the download server.
    void sell(const std::string& version, const std::string& build) {
        const std::string& format = GetParam().format;
        const std::string bytes = signedBytes(version);
        juce::ZipFile::Builder builder;
        builder.addEntry(new juce::MemoryInputStream(bytes.data(), bytes.size(), true), 0, archiveEntry(format),
                         juce::Time());
        juce::MemoryOutputStream out;
        builder.writeToStream(out, nullptr);
        archive = std::string(static_cast<const char*>(out.getData()), out.getDataSize());
        std::string dashed = version;
        std::replace(dashed.begin(), dashed.end(), '.', '-');
        archivePath = "/api/nexory/download/sonwick-" + dashed + "-" + format + "-" + sha256Hex(archive).substr(0, 36);
        const std::string block = R"({"schemaVersion": 1, "productId": "sonwick", "buildId": ")" + build +
                                  R"(", "version": ")" + version + R"(", "artifacts": [{"format": ")" + format +
                                  R"(", "sha256": ")" +
                                  sha256Hex(archive) + R"(", "size": )" + std::to_string(archive.size()) +
                                  R"(, "path": ")" + archivePath + "\"}]}";
        juce::String issue;
        const juce::var delivery = parseInstallation(juce::JSON::parse(juce::String(block)), "sonwick",
                                                     "https://download.invalid", issue);
        ASSERT_TRUE(delivery.isObject()) << issue;
        const juce::var document = program_tests::catalogueSellingSonwick(delivery, juce::String(version));
        ASSERT_TRUE(document.isObject());
        storeControl("POST", "/catalogue", juce::JSON::toString(document, true).toStdString());
    }
    void serveArchive() {
        storeControl("POST", "/queue",
                     "{\"path\":\"" + archivePath + "\",\"answers\":" + install_testing::answerWith(archive) + "}");
    }

    // Outside: the updater's log and what stands in the new copy's folder.
    std::string serviceAccount() const {
        std::string said;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(machine->root(), error))
            if (entry.path().filename() == "service.log")
                said += "--- " + entry.path().string() + "\n" + ts::readHostFile(entry.path()) + "\n";
        const fs::path folder = host(GetParam().to);
        for (const auto& entry : fs::recursive_directory_iterator(folder, error))
            said += entry.path().string().substr(folder.string().size()) + "\n";
        return said;
    }

    std::string archive, archivePath;
};

TEST_P(CutPlacementProgramTest, TheNextStartFinishesTheMoveWithOneCopyLeft) {
    const Cut& cut = GetParam();
    if (!inside()) {
        ASSERT_NO_FATAL_FAILURE(prepare());
        const auto killed = runInside(std::chrono::seconds(150), {{"NEXORY_TEST_PHASE", "killed"}});
        ASSERT_EQ(killed.exitCode, -1) << "the first run was to be killed\n" << program_tests::endedBy(killed) << killed.output;
        // Looked at before the next start, with the service's own account
        // of the move when the new copy is not where the killed run saw it.
        EXPECT_EQ(copyAt(binary(cut.to)), sha256Hex(signedBytes(cut.install ? "2.0.0" : "1.0.0")))
            << "the killed run's new copy, before the next start\n"
            << serviceAccount();
        const auto next = runInside(std::chrono::seconds(150), {{"NEXORY_TEST_PHASE", "next"}});
        EXPECT_EQ(next.exitCode, 0) << program_tests::endedBy(next) << next.output;
        EXPECT_NE(next.output.find("[  PASSED  ] 1 test"), std::string::npos) << next.output;
        return;
    }
    const std::string version = cut.install ? "2.0.0" : "1.0.0";
    const std::string fresh = sha256Hex(signedBytes(version));
    const std::string old = sha256Hex(signedBytes("1.0.0"));
    if (phase() == "killed") {
        ts::writeHostFile(host(userFile("install-folders.json")),
                          R"({"version": 1, "enabled": true, "folders": {"vst3": "D:\\Audio\\VST3"}})");
        ts::writeHostFile(host(userFile("plugin-formats.json")),
                          R"({"version": 1, "choosing": true, "ticked": [")" + cut.format + R"("], "kept": {}})");
        sell(version, cut.install ? "b2" : "b1");
        startProgram();
        signIn();
        ASSERT_TRUE(pumpUntil([this] { return shell().currentSession().installed.known; }, 20000));
        ASSERT_EQ(copyAt(binary(cut.to)), "");
        // Killed the moment the new copy is whole in its new place.
        std::thread killer([placed = host(binary(cut.to)), size = signedBytes(version).size()] {
            for (;;) {
                std::error_code error;
                if (fs::file_size(placed, error) == size && !error) ::kill(::getpid(), SIGKILL);
                std::this_thread::sleep_for(100us);
            }
        });
        killer.detach();
        auto& actions = shell().actions;
        if (cut.install) {
            serveArchive();
            actions.install("sonwick");
        } else {
            actions.setCustomFolders(false);
            actions.applyFolders(cut.format);
        }
        pump(60000);
        FAIL() << "the road ended without its new copy: " << actions.progressNow().text;
    }
    ASSERT_EQ(phase(), "next");
    ASSERT_EQ(copyAt(binary(cut.to)), fresh) << "the killed run placed the new copy";
    ASSERT_EQ(copyAt(binary(cut.from)), old) << "and was killed before the old one left";
    // Still signed in: the shell comes with the start.
    startProgram();
    const auto oneCopy = [&] { return copyAt(binary(cut.from)).empty(); };
    EXPECT_TRUE(pumpUntil([&] { return panel().shellShown() && shell().currentSession().installed.known; }, 30000));
    EXPECT_TRUE(pumpUntil(oneCopy, 40000)) << "the old copy stays beside the new one\n"
                                           << textAt(userFile("migration.json"));
    // The old copy leaves before the journal records it: the record may
    // follow a moment later on a loaded machine (and a read that fails
    // meanwhile is tried again).
    std::string journal;
    pumpUntil([&] {
        journal = textAt(userFile("migration.json"));
        return journal.find("\"installed\"") != std::string::npos && journal.find("\"started\"") == std::string::npos;
    }, 20000);
    pump(1000);
    EXPECT_EQ(copyAt(binary(cut.to)), fresh) << "the new copy stays where the journal says";
    EXPECT_EQ(copyAt(binary(cut.from)), "");
    EXPECT_EQ(journal.find("\"started\""), std::string::npos) << journal;
    EXPECT_NE(journal.find("\"installed\""), std::string::npos) << "the old copy is kept in a reserve: " << journal;
}

INSTANTIATE_TEST_SUITE_P(Directions, CutPlacementProgramTest, ::testing::ValuesIn(cuts()),
                         [](const ::testing::TestParamInfo<Cut>& info) { return std::string(info.param.name); });

}  // namespace
