// The migration's glue in the program as app/program/ composes it: the real
// engine over a former edition placed on alice's stand-in machine, the real
// migration screen and pages, the help state and its notice. No agent runs:
// the migration may start but its install fails, which is all these steps
// need.
#include <gtest/gtest.h>

#include "app/look/text_lookup.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/shell/help_notice.h"
#include "app/shell/shell.h"
#include "platform/base/machine.h"
#include "platform/files/files.h"
#include "support/former_releases.h"
#include "support/running_daw.h"
#include "tests/app/program/program_in_process.h"

namespace {

namespace ts = testing_support;
using namespace torva::nexory;
using look_tests::pump;
using look_tests::pumpUntil;

constexpr const char* sonwickCover = "/api/nexory/catalog-media/sonwick-cover-7c2e94b0a5d1f36e8b4c0d9a2e7f15b3c6d8a041";

class MigrationInTheProgram : public program_tests::ProgramInProcessTest {
protected:
    // A known former release in alice's own VST3 folder, as a bundle.
    void placeFormer(const std::string& identity, const std::string& fileName) {
        const auto image = ts::formerReleaseImage(identity, "vst3", ts::formerReleaseVersion(4));
        const std::string bundle = platform::localAppDataFolder("alice") + "\\Programs\\Common\\VST3\\" + fileName +
                                   ".vst3\\Contents\\x86_64-win\\" + fileName + ".vst3";
        ts::writeHostFile(machine.host(bundle), std::string(image.begin(), image.end()));
    }

    // The program started and signed in with a catalogue that sells Sonwick;
    // back once the engine's first look is in the shell.
    ui::Shell& signedIn() {
        app->initialise("--login");
        app->ready(false);
        EXPECT_NE(panel(), nullptr);
        auto& shell = *panel()->shellView();
        ui::Session session;
        session.account = "ada@example.test";
        session.origin = "https://store.nexory.localtest";
        auto* record = new juce::DynamicObject();
        record->setProperty("productId", "sonwick");
        record->setProperty("name", "Sonwick");
        record->setProperty("coverPath", sonwickCover);
        record->setProperty("installation", juce::JSON::parse(R"({"productId": "sonwick", "version": "2.0.3",
            "buildId": "sonwick-2.0.3-b77", "artifacts": [{"format": "vst3", "size": 1000,
            "sha256": "0000000000000000000000000000000000000000000000000000000000000000",
            "path": "/api/nexory/download/sonwick-2-0-3-vst3-3f8a1c6e0b9d4275e1a8c3b6f0d2e49a7c51b8d3"}]})"));
        session.products.push_back({"Sonwick", "sonwick", juce::var(record), true});
        shell.applySession(std::move(session));
        EXPECT_TRUE(pumpUntil([&] { return shell.currentSession().migration.state == 2; }, 20000))
            << "the engine finds the former edition";
        pump(600);  // the shell's own ticks after the look
        return shell;
    }

    static void openHelpFromTheScreen(ui::Shell& shell) {
        auto* help = dynamic_cast<ui::Clickable*>(shell.findChildWithID("nexory-nav-help"));
        ASSERT_NE(help, nullptr);
        help->onClick();
        pump(50);
        ASSERT_EQ(shell.currentPage(), ui::Page::help);
    }
};

TEST_F(MigrationInTheProgram, TheScreenItsCoverHelpAndTheTipsThatBringItBack) {
    placeFormer("sonwick", "Sonwick");
    auto& shell = signedIn();
    auto* screen = shell.migrationScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isVisible()) << "a product ready to move: the full-window screen";

    // The row's cover is asked of the shell's picture loader.
    {
        juce::Image image(juce::Image::ARGB, screen->getWidth(), screen->getHeight(), true);
        juce::Graphics g(image);
        screen->paintEntireComponent(g, false);
    }
    ASSERT_NE(shell.currentSession().images, nullptr);
    EXPECT_NE(shell.currentSession().images->stateOf(sonwickCover), ui::CatalogueImages::absent);

    // Help from the screen: the screen set aside, the page in view, and a
    // link that did not open told there.
    openHelpFromTheScreen(shell);
    EXPECT_FALSE(screen->isVisible());
    auto& help = *shell.actions.help;
    EXPECT_FALSE(help.open("http://not-a-store.example/page", "installer"));
    shell.resized();
    auto* notice = dynamic_cast<ui::HelpNotice*>(shell.helpNoticeStrip());
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->copyButton().isVisible());

    // "Back to the migration" brings the screen back over the page.
    ASSERT_TRUE(shell.actions.resumeMigration);
    shell.actions.resumeMigration();
    EXPECT_TRUE(screen->isVisible());
    EXPECT_FALSE(notice->isVisible());

    // "Replace the old one" from Help starts the migration; its screen comes.
    openHelpFromTheScreen(shell);
    ASSERT_TRUE(shell.actions.startMigration);
    EXPECT_TRUE(shell.actions.startMigration());
    EXPECT_TRUE(pumpUntil([&] { return shell.currentSession().migration.state >= 5; }, 20000));
    pump(300);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_FALSE(shell.migrationSetAside());
}

TEST_F(MigrationInTheProgram, FormerBetasAloneDoNotTakeTheWindow) {
    placeFormer("sonwick-beta", "Sonwick_beta");
    auto& shell = signedIn();
    ASSERT_EQ(shell.currentSession().migration.items.size(), 1u);
    EXPECT_TRUE(shell.currentSession().migration.items[0].beta);
    auto* screen = shell.migrationScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->isVisible()) << "former betas alone: the pages stay";
    EXPECT_EQ(shell.currentPage(), ui::Page::home);
    // Showing the migration (a help tip) brings it, with the betas' box.
    shell.actions.resumeMigration();
    EXPECT_TRUE(screen->isVisible());
}

// A DAW that may hold the plug-in holds the migration back until it closes.
TEST_F(MigrationInTheProgram, AMigrationWaitsWhileADawRuns) {
    placeFormer("sonwick", "Sonwick");
    auto& shell = signedIn();
    const std::string held = "C:\\Users\\Public\\song.rpp";
    ASSERT_EQ(platform::writeFileReplacing(held, "song"), 0u);
    ts::RunningDaw reaper("reaper.exe", held, platform::accessRead, platform::shareAll);
    ASSERT_TRUE(reaper.held()) << reaper.status();
    EXPECT_TRUE(shell.actions.startMigration());
    EXPECT_TRUE(pumpUntil([&] { return shell.currentSession().migration.state == 3; }, 5000)) << "waiting for the DAW";
    EXPECT_TRUE(shell.migrationScreen()->isVisible());
    reaper.quit();
    EXPECT_TRUE(pumpUntil([&] { return shell.currentSession().migration.state >= 5; }, 20000)) << "goes on once it closed";
}

}  // namespace
