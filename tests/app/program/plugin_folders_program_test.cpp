// What one operation on Sonwick's copies leaves, the next must find, in the
// program as it is composed with the real agent, updater and store double:
// a folder chosen and then given up, a format ticked again after an install
// without it, a copy another account of this computer took away.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "app/actions/install_progress.h"
#include "app/look/text_lookup.h"
#include "app/pages/cards/offer_buttons.h"
#include "app/pages/catalogue/library_blocks.h"
#include "app/shell/shell.h"
#include "app/store/catalogue/offer_state.h"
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

namespace ts = testing_support;
using namespace torva::nexory;
using install_testing::answerWith;
using ui::Text;

const std::string usualVst3 = "C:\\Program Files\\Common Files\\VST3";
const std::string chosenVst3 = "D:\\Audio\\VST3";
const std::string fixture = "D:\\Audio\\Fixture";

std::filesystem::path host(const std::string& winPath) { return *platform::toHostPath(winPath); }
std::string bundleBinary(const std::string& folder) {
    return folder + "\\Sonwick.vst3\\Contents\\x86_64-win\\Sonwick.vst3";
}
std::string signedFile(const char* format) { return fixture + "\\plugin-2.0.0-" + format + ".bin"; }

class PluginFoldersProgramTest : public program_tests::InProgramTest {
protected:
    void installServices() override {
        ASSERT_EQ(administrator({"install-updater", (ts::buildDir() / "TorvaNexoryUpdater").string(),
                                 (ts::sourceDir() / "updater" / "data").string()}),
                  0);
    }
    // Outside: a drive of alice's own and the maker-signed build the tests place.
    void prepare() {
        platform::addDrive('D');
        ASSERT_EQ(platform::createFolders(fixture), 0u);
        ASSERT_EQ(platform::createFolders(chosenVst3), 0u);
        for (const char* format : {"VST3", "CLAP"}) {
            const auto image = ts::pluginImage("sonwick", "2.0.0", "b2", format);
            ts::writeHostFile(host(signedFile(format)), std::string(image.begin(), image.end()));
            ASSERT_TRUE(ts::signWithTestSigner(host(signedFile(format)), "maker-signer"));
        }
        const auto alice = platform::lookupAccountName("alice");
        ASSERT_TRUE(alice && alice->uid);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(host("D:\\Audio")))
            ASSERT_EQ(::chown(entry.path().c_str(), *alice->uid, *alice->uid), 0);
        ASSERT_EQ(::chown(host("D:\\Audio").c_str(), *alice->uid, *alice->uid), 0);
    }

    // ---- inside, before the program starts ------------------------------
    // Sonwick 2.0.0 in her library with the given formats; the VST3 archive
    // served once.
    void sellSonwick(const std::vector<std::string>& formats = {"vst3"}) {
        binary = ts::readHostFile(host(signedFile("VST3")));
        archive = install_testing::vst3ArchiveOf(binary);
        std::string artifacts;
        for (const auto& format : formats) {
            if (!artifacts.empty()) artifacts += ", ";
            const std::string path = format == "vst3" ? install_testing::sonwickDownloadPath
                                                      : "/api/nexory/download/sonwick-2-0-0-" + format + "-0123456789abcdef0123456789abcdef0123";
            artifacts += R"({"format": ")" + format + R"(", "sha256": ")" + sha256Hex(archive) + R"(", "size": )" +
                         std::to_string(archive.size()) + R"(, "path": ")" + path + "\"}";
        }
        const std::string block =
            R"({"schemaVersion": 1, "productId": "sonwick", "buildId": "b2", "version": "2.0.0", "artifacts": [)" +
            artifacts + "]}";
        juce::String issue;
        const juce::var delivery = parseInstallation(juce::JSON::parse(juce::String(block)), "sonwick",
                                                     "https://download.invalid", issue);
        ASSERT_TRUE(delivery.isObject()) << issue;
        const juce::var document = program_tests::catalogueSellingSonwick(delivery, "2.0.0");
        ASSERT_TRUE(document.isObject());
        storeControl("POST", "/catalogue", juce::JSON::toString(document, true).toStdString());
        storeControl("POST", "/queue",
                     "{\"path\":\"" + install_testing::sonwickDownloadPath + "\",\"answers\":" + answerWith(archive) + "}");
    }
    // An earlier run of the program placed Sonwick in the VST3 folder she chose.
    void placedInTheChosenFolder() {
        ts::writeHostFile(host(bundleBinary(chosenVst3)), binary);
        ts::writeHostFile(host(userFile("install-folders.json")),
                          R"({"version": 1, "enabled": true, "folders": {"vst3": "D:\\Audio\\VST3"}})");
    }

    // ---- inside, once signed in ------------------------------------------
    void startSignedIn() {
        startProgram();
        signIn();
        ASSERT_TRUE(pumpUntil([this] { return shell().currentSession().installed.known; }, 20000));
    }
    int stateOfSonwick() {
        const auto* product = ui::findProduct(shell().currentSession(), "sonwick");
        return product != nullptr ? ui::installState(shell().currentSession().installed, product->installation()).state
                                  : -1;
    }
    ui::FoldersView::Row vst3Row() {
        for (const auto& row : shell().actions.folders().rows)
            if (row.format == "vst3") return row;
        return {};
    }
    // Runs the loop until an operation on the subject other than `before` has
    // ended and the shell's tick has taken the end in.
    InstallProgress endOf(const juce::String& subject, const juce::String& before = {}) {
        InstallProgress now;
        const bool ended = pumpUntil(
            [&] {
                now = shell().actions.progressNow();
                return !now.busy && now.subject == subject && (before.isEmpty() || now.operation != before) &&
                       now.text.isNotEmpty() &&
                       shell().actions.queueNow().products.isEmpty();
            },
            60000);
        EXPECT_TRUE(ended) << "no end of " << subject << ": " << now.text;
        return now;
    }
    static platform::EntryKind kind(const std::string& path) { return platform::entryKind(path); }

    std::string binary, archive;
};

// She chose D:\Audio\VST3, Sonwick went there, and she picks the usual
// folder again: the move back is offered as the first choice's move was,
// and it leaves one copy, in the usual folder.
TEST_F(PluginFoldersProgramTest, AFolderGivenUpOffersToMoveItsCopiesBack) {
    if (!inside()) prepare();
    if (ranInside()) return;
    sellSonwick();
    placedInTheChosenFolder();
    startSignedIn();
    ASSERT_EQ(stateOfSonwick(), 2);

    shell().applyFolderChoice("vst3", juce::String(usualVst3));
    ASSERT_TRUE(pumpUntil([this] { return vst3Row().usual && vst3Row().toMove == 1; }, 10000))
        << "the copy left in the folder given up is offered to move: " << vst3Row().toMove;

    shell().actions.applyFolders("vst3");
    const InstallProgress moved = endOf("folders");
    EXPECT_TRUE(moved.succeeded) << moved.text;
    EXPECT_EQ(sha256Hex(ts::readHostFile(host(bundleBinary(usualVst3)))), sha256Hex(binary));
    EXPECT_EQ(kind(chosenVst3 + "\\Sonwick.vst3"), platform::EntryKind::missing);
    EXPECT_TRUE(pumpUntil([this] { return vst3Row().toMove == 0; }, 10000)) << "nothing more to move";
}

// The same folder given up, not moved back: the uninstall takes the copy
// there too, and nothing of Sonwick stays for a DAW to find.
TEST_F(PluginFoldersProgramTest, AnUninstallTakesTheCopiesOfAFolderGivenUp) {
    if (!inside()) prepare();
    if (ranInside()) return;
    sellSonwick();
    placedInTheChosenFolder();
    startSignedIn();
    shell().applyFolderChoice("vst3", juce::String(usualVst3));
    pump(2000);  // the inventory's pass over the new folders

    shell().actions.uninstall("sonwick");
    const InstallProgress removed = endOf("sonwick");
    EXPECT_TRUE(removed.succeeded) << removed.text;
    EXPECT_EQ(kind(chosenVst3 + "\\Sonwick.vst3"), platform::EntryKind::missing);
    EXPECT_TRUE(pumpUntil([this] { return stateOfSonwick() == 1; }, 10000));
}

// Installed as VST3 while CLAP was unticked, then CLAP ticked again: the
// product is installed with a format missing, as the bell says, not "Not
// installed"; the library and the catalogue count it among the installed.
TEST_F(PluginFoldersProgramTest, AFormatTickedAgainLeavesTheProductInstalledWithAFormatToFinish) {
    if (!inside()) prepare();
    if (ranInside()) return;
    sellSonwick({"vst3", "clap"});
    placedInTheChosenFolder();
    ts::writeHostFile(host(userFile("plugin-formats.json")),
                      R"({"version": 1, "choosing": true, "ticked": ["vst3"], "kept": {}})");
    startSignedIn();
    ASSERT_EQ(stateOfSonwick(), 2);

    shell().actions.setFormat("clap", true);
    ASSERT_TRUE(pumpUntil([this] { return stateOfSonwick() == 4; }, 10000)) << stateOfSonwick();
    const ui::Session& session = shell().currentSession();
    const auto* product = ui::findProduct(session, "sonwick");
    ASSERT_NE(product, nullptr);
    const ui::offer::Offer offer = ui::offerState(session, *product, true, false);
    EXPECT_EQ(offer.kind, 7) << "installed, not \"Not installed\"";
    EXPECT_EQ(ui::offerLabel(session, *product, offer, offer.primary), ui::text(Text::installPartial));
    EXPECT_EQ(ui::libraryStatus(shell().actions, session, *product).main, ui::text(Text::cardInstalled));
    EXPECT_EQ(offer.detail, ui::textWith(Text::productIncompleteOne, {{"formats", "CLAP"}}));
}

// Another account of this computer uninstalled Sonwick from the folders
// they share while her page still showed it: her Uninstall says that no
// copy was found, the page follows at once, and a second press says it again.
TEST_F(PluginFoldersProgramTest, AnUninstallOfACopyAlreadyGoneSaysSoAndThePageFollows) {
    if (!inside()) prepare();
    if (ranInside()) return;
    sellSonwick();
    placedInTheChosenFolder();
    startSignedIn();
    ASSERT_EQ(stateOfSonwick(), 2);
    std::error_code gone;
    std::filesystem::remove_all(host(chosenVst3 + "\\Sonwick.vst3"), gone);
    ASSERT_FALSE(gone);

    const juce::String none = ui::text(Text::installerNoCopyComputer);
    shell().actions.uninstall("sonwick");
    const auto said = toastsUntil([this] { return stateOfSonwick() == 1; }, 10000);
    EXPECT_EQ(stateOfSonwick(), 1) << "the page still shows what another account took away";
    EXPECT_NE(std::find(said.begin(), said.end(), none), said.end()) << said.size() << " toasts";
    EXPECT_EQ(shell().actions.failure("sonwick"), none);

    ASSERT_TRUE(pumpUntil([this] { return !shell().currentSession().reading; }, 20000));
    pump(500);
    const int shown = shell().toastBox().generation();
    shell().actions.uninstall("sonwick");  // said at once
    EXPECT_EQ(shell().toastBox().generation(), shown + 1) << "a press that finds nothing says so";
    EXPECT_EQ(shell().toastBox().message(), none);
}

}  // namespace
