// The migration screen's card in the program as it is composed, against the
// real agent and the store double selling Sonwick: a former edition found
// again after a migration had set one aside comes as the card over the
// page, and once the user re-armed it from its retry card the card offers
// to switch back, whatever former beta lies beside it; so does the retry
// notice's "Try again" after a restore, which left nothing set aside.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/install/placement_journal.h"
#include "app/core/data_folders.h"
#include "app/look/text_lookup.h"
#include "app/migration/migration_screen.h"
#include "app/pages/home/notices.h"
#include "app/shell/shell.h"
#include "platform/base/machine.h"
#include "platform/files/files.h"
#include "support/former_releases.h"
#include "support/store_double.h"
#include "tests/app/program/in_program_rig.h"

namespace {

namespace ts = testing_support;
using namespace torva::nexory;

constexpr std::int64_t day = 86400000;
// Sonwick's cover in the store double's catalogue.
constexpr const char* sonwickCover = "/api/nexory/catalog-media/sonwick-cover-7c2e94b0a5d1f36e8b4c0d9a2e7f15b3c6d8a041";

class MigrationCardProgramTest : public program_tests::InProgramTest {
protected:
    void startStore() override {
        InProgramTest::startStore();
        store->control("POST", "/catalogue/products",
                       ts::readHostFile(ts::sourceDir() / "tests" / "servers" / "store" / "catalogue" /
                                        "former-edition-products.json"));
    }

    // A former release in alice's own VST3 folder, as its old setup leaves it.
    static void placeFormer(const std::string& identity, const std::string& fileName) {
        const auto image = ts::formerReleaseImage(identity, "vst3", ts::formerReleaseVersion(4));
        const std::string folder = platform::localAppDataFolder("alice") + "\\Programs\\Common\\VST3\\" + fileName +
                                   ".vst3\\Contents\\x86_64-win";
        ASSERT_EQ(platform::createFolders(folder), platform::winerr::success);
        ASSERT_EQ(platform::writeFileReplacing(folder + "\\" + fileName + ".vst3", std::string(image.begin(), image.end())),
                  platform::winerr::success);
    }

    // Sonwick's former copy was set aside by a migration ten days ago.
    static migration::Journal migratedSonwick() {
        migration::Journal journal;
        migration::Record record;
        record.identity = "sonwick";
        record.format = "vst3";
        record.state = "installed";
        record.stamp = juce::Time(juce::Time::currentTimeMillis() - 10 * day).formatted("%Y%m%d-%H%M%S");
        record.where = "account";
        record.at = juce::Time::currentTimeMillis() - 10 * day;
        journal.records.push_back(record);
        return journal;
    }

    ui::MigrationScreen& shownScreen() {
        auto* screen = dynamic_cast<ui::MigrationScreen*>(shell().migrationScreen());
        EXPECT_NE(screen, nullptr);
        EXPECT_TRUE(pumpUntil([&] { return shell().currentSession().migration.state == 2 && screen->isVisible(); }))
            << "the engine finds the former edition";
        pump(600);
        return *screen;
    }
};

TEST_F(MigrationCardProgramTest, AFormerEditionBackAfterAMigrationIsTheCard) {
    if (ranInside()) return;
    placeFormer("sonwick", "Sonwick");
    ASSERT_TRUE(migration::writeJournal(userDataFolder(), migratedSonwick()));
    startProgram();
    signIn();
    auto& screen = shownScreen();
    EXPECT_EQ(screen.mode(), 1) << "the card, not the full-window screen";
    EXPECT_EQ(screen.title(), ui::text(ui::Text::migrationReturnedOne));
}

TEST_F(MigrationCardProgramTest, ARetriedProductOffersTheWayBackBesideAFormerBeta) {
    if (ranInside()) return;
    placeFormer("sonwick", "Sonwick");
    placeFormer("sonwick-beta", "Sonwick_beta");
    // Put back three days ago, and its retry card pressed since.
    auto journal = migratedSonwick();
    journal.restored.push_back({"sonwick", "sound", juce::Time::currentTimeMillis() - 3 * day, true});
    ASSERT_TRUE(migration::writeJournal(userDataFolder(), journal));
    startProgram();
    signIn();
    auto& screen = shownScreen();
    ASSERT_EQ(shell().currentSession().migration.items.size(), 2u);
    EXPECT_EQ(screen.mode(), 1);
    EXPECT_EQ(screen.title(), ui::text(ui::Text::migrationRetriedTitle)) << "the former beta is not offered back";
}

// Sonwick's former edition was put back yesterday and nothing of it is set
// aside any more: the bell offers to try again, with the product's cover,
// and its "Try again" brings the card that switches back to the Harbelle
// version, not the first-time page.
TEST_F(MigrationCardProgramTest, TryAgainAfterARestoreSwitchesBackToTheHarbelleVersion) {
    if (ranInside()) return;
    placeFormer("sonwick", "Sonwick");
    auto journal = migratedSonwick();
    journal.records[0].state = "restored";
    journal.restored.push_back({"sonwick", "sound", juce::Time::currentTimeMillis() - day, false});
    ASSERT_TRUE(migration::writeJournal(userDataFolder(), journal));
    startProgram();
    signIn();
    ASSERT_TRUE(pumpUntil([&] { return !shell().currentSession().migration.restored.empty(); }))
        << "the engine's look finds the product put back";
    pump(600);

    std::optional<ui::Notice> retry;
    for (const auto& notice : ui::collectNotices(shell().currentSession()))
        if (notice.kind == ui::Notice::restored) retry = notice;
    ASSERT_TRUE(retry.has_value()) << "the bell offers the migration again";
    EXPECT_EQ(retry->picture, juce::String(sonwickCover)) << "the cover Home shows for the same notice";
    EXPECT_EQ(retry->detail, ui::textWith(ui::Text::migrationRetryDetail, {{"product", "Sonwick"}}));

    ui::runAction(*retry, shell().actions, false);
    auto* screen = dynamic_cast<ui::MigrationScreen*>(shell().migrationScreen());
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(pumpUntil([&] {
        const auto& m = shell().currentSession().migration;
        return m.state == 2 && m.count == 1 && screen->isVisible();
    })) << "armed again, the screen comes";
    pump(600);
    EXPECT_EQ(screen->mode(), 1) << "the card, not the first-time page";
    EXPECT_EQ(screen->title(), ui::text(ui::Text::migrationRetriedTitle));
}

}  // namespace
