// A later sign-in, the account's pictures on disk since the first, as the
// program composes it: the home page's featured cover is read from disk
// while the reading is handed over (before the shell and its loader exist),
// the new loader holds that very decode, and the page's first paint takes
// every hero render made ahead, the large ones drawn in bands side by
// side. A full reading of the account the shell shows already reads
// nothing ahead. What the last home page showed is remembered: the next
// sign-in makes the hero from it before its catalogue is read, and a
// record that does not fit what the page asks (or is no record) is never
// drawn from.
#include <gtest/gtest.h>

#include <vector>

#include "app/look/paint_ahead.h"
#include "app/look/row_bands.h"
#include "app/pages/home/hero_renders.h"
#include "app/pages/home/home_page.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/pages/pictures/picture_file_ahead.h"
#include "app/panel/nexory_panel.h"
#include "app/shell/shell.h"
#include "app/core/service_hooks.h"
#include "app/pages/home/hero_memory.h"
#include "common/names/names.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "tests/app/look/render_files.h"
#include "tests/app/program/in_program_rig.h"

namespace {

using namespace torva::nexory;

class LaterSignInHomeProgramTest : public program_tests::InProgramTest {
protected:
    // The cover a new session's home page features.
    juce::String featuredCover() {
        ui::HomeListMemory fresh;
        const auto list = ui::releaseList(shell().currentSession(), fresh, false);
        const int featured = ui::featuredIndex(list, {});
        return featured < 0 ? juce::String() : list[static_cast<std::size_t>(featured)]->field("coverPath");
    }

    ui::HomePage& home() {
        auto* page = dynamic_cast<ui::HomePage*>(shell().currentScreen());
        if (page == nullptr) throw std::runtime_error("no home page");
        return *page;
    }

    void signOut() {
        juce::Component::SafePointer<ui::Shell> before(&shell());
        shell().actions.signOut();
        ASSERT_TRUE(pumpUntil([&] { return !panel().isAccountKnown() && before == nullptr; })) << "signed out";
        ui::HomePage::forgetHeroPictures();  // a new process keeps none
    }

    // Every catalogue page held back by the store: a reading hands over
    // well after its sign-in's submit.
    void slowCatalogue() {
        juce::var catalogue = program_tests::sampleCatalogue();
        catalogue.getDynamicObject()->setProperty("pageDelayMs", catalogueDelayMs);
        storeControl("POST", "/catalogue", juce::JSON::toString(catalogue, true).toStdString());
    }

    // The password's submit, without waiting for the reading.
    void submitSignIn() {
        auto& p = panel();
        ASSERT_TRUE(pumpUntil([&] { return !p.busy() && !p.isAccountKnown(); })) << "the console";
        p.chooseSignIn("password");
        p.emailEditor.setText(juce::String(account.email));
        p.passwordEditor.setText(juce::String(account.password));
        p.passwordSignIn();
    }

    // Signed in and the home page's first paint over: it asked for the
    // hero's glow and copies (taken or made).
    void awaitFirstPaint(int rendersAsked) {
        ASSERT_TRUE(pumpUntil([&] {
            return panel().isAccountKnown() && shell().isShowing() &&
                   ui::heroRendersTakenAhead() + ui::heroRendersMissedAhead() > rendersAsked;
        })) << "the home page's first paint";
    }

    // The pixels of the page as its first paint left the hero, and as
    // the page draws it with nothing kept or made ahead.
    int pixelsDifferingFromTheOrdinaryHero() {
        const juce::Image first = look_tests::renderOf(home());
        ui::HomePage::forgetHeroPictures();
        const juce::Image own = look_tests::renderOf(home());
        if (first.getBounds() != own.getBounds()) return -1;
        int differing = 0;
        for (int y = 0; y < own.getHeight(); ++y)
            for (int x = 0; x < own.getWidth(); ++x) differing += own.getPixelAt(x, y) != first.getPixelAt(x, y);
        return differing;
    }

    // The pictures besides the cover that the record of the last home page
    // names and the account's folder holds: a later sign-in reads them
    // ahead. Asked once no page paints any more.
    std::vector<juce::String> rememberedOnDisk() {
        std::vector<juce::String> keys;
        if (!ui::heroMemoryWritten(5000)) return keys;
        const auto memory = ui::readHeroMemory();
        if (!memory) return keys;
        const std::string folder = platform::joinPath(visualsFolder(), memory->folderName.toStdString());
        for (const auto& key : memory->pictureKeys)
            if (key != memory->coverKey && platform::fileExists(ui::pictureFileIn(folder, key))) keys.push_back(key);
        return keys;
    }

    static constexpr int catalogueDelayMs = 700;
};

TEST_F(LaterSignInHomeProgramTest, TheFeaturedCoverIsReadAheadAndTheFirstPaintMakesNoHeroRender) {
    if (ranInside()) return;
    startProgram();
    signIn();
    const juce::String cover = featuredCover();
    ASSERT_TRUE(cover.isNotEmpty());
    std::shared_ptr<ui::CatalogueImages> images = shell().currentSession().images;
    ASSERT_NE(images, nullptr);
    EXPECT_NE(std::get_deleter<ui::ReleasedOnMessageThread<ui::CatalogueImages>>(images), nullptr)
        << "the hero's painter jobs may let go of the shell's loader last";
    const std::string file = images->diskFileOf(cover);
    ASSERT_TRUE(pumpUntil([&] { return platform::fileExists(ui::CatalogueImages::sourceFileOf(file)); }))
        << "the first sign-in keeps the featured cover on disk";

    // Read again while its shell shows: its loader holds the pictures.
    const int asked = ui::pictureFilesAskedAhead();
    panel().submit(MessageType::accountStatus, {});
    ASSERT_TRUE(pumpUntil([&] { return panel().busy(); }, 5000));
    ASSERT_TRUE(pumpUntil([&] { return !panel().busy(); }));
    EXPECT_EQ(ui::pictureFilesAskedAhead(), asked);

    juce::Component::SafePointer<ui::Shell> before(&shell());
    shell().actions.signOut();
    ASSERT_TRUE(pumpUntil([&] { return !panel().isAccountKnown() && before == nullptr; })) << "signed out";
    images.reset();
    ui::HomePage::forgetHeroPictures();  // a new process keeps none
    const int others = static_cast<int>(rememberedOnDisk().size());
    const int taken = ui::pictureFilesTakenAhead();
    const int rendersTaken = ui::heroRendersTakenAhead(), missed = ui::heroRendersMissedAhead();
    const int bands = ui::rowBandsHandedOff();
    const std::int64_t slabLeftOut = ui::HomePage::slabAreaLeftOutUnderCover();
    signIn();
    ASSERT_TRUE(pumpUntil([&] {
        return shell().isShowing() && ui::heroRendersTakenAhead() + ui::heroRendersMissedAhead() > rendersTaken + missed;
    }, 5000)) << "the home page's first paint";
    EXPECT_EQ(ui::pictureFilesAskedAhead(), asked + 1 + others) << "the cover and the other pictures remembered";
    EXPECT_TRUE(pumpUntil([&] { return ui::pictureFilesTakenAhead() == taken + 1 + others; }))
        << "the new loader decoded a picture read ahead again";
    EXPECT_EQ(ui::heroRendersMissedAhead(), missed) << "renders the first paint made itself";
    EXPECT_EQ(ui::heroRendersTakenAhead(), rendersTaken + 2) << "the glow and the copies";
    EXPECT_GE(ui::rowBandsHandedOff() - bands, 4) << "the cover's copy and the slab, each drawn and copied in two bands";
    EXPECT_GT(ui::HomePage::slabAreaLeftOutUnderCover(), slabLeftOut) << "the slab drawn whole under the cover's face";
    // What the loader holds is the file's picture, as a read of its own gives it.
    const juce::Image held = shell().currentSession().images->held(cover);
    ASSERT_TRUE(held.isValid());
    const ui::PictureFile own = ui::readPictureFile(file);
    ASSERT_TRUE(own.picture.isValid());
    ASSERT_EQ(held.getBounds(), own.picture.getBounds());
    int differing = 0;
    for (int y = 0; y < held.getHeight(); y += 3)
        for (int x = 0; x < held.getWidth(); x += 3) differing += held.getPixelAt(x, y) != own.picture.getPixelAt(x, y);
    EXPECT_EQ(differing, 0);
}

TEST_F(LaterSignInHomeProgramTest, ALaterSignInMakesTheHeroFromTheLastHomeBeforeItsCatalogueIsRead) {
    if (ranInside()) return;
    startProgram();
    signIn();
    ASSERT_TRUE(pumpUntil([] { return ui::heroMemoryWritten(0) && ui::readHeroMemory().has_value(); }))
        << "the hero drawn is remembered";
    // With the page's other pictures its loader held, those on disk read
    // ahead too.
    ASSERT_TRUE(pumpUntil([] { return ui::heroMemoryWritten(0) && ui::readHeroMemory()->pictureKeys.size() >= 3; }))
        << "the cards' covers remembered";
    signOut();
    const std::vector<juce::String> onDisk = rememberedOnDisk();
    ASSERT_GE(onDisk.size(), 3u);
    const std::string folder = platform::joinPath(visualsFolder(), ui::readHeroMemory()->folderName.toStdString());
    slowCatalogue();
    const int asked = ui::heroRendersAskedRemembered(), kept = ui::heroRendersKeptRemembered();
    const int fromRecord = ui::heroRendersTakenRemembered();
    const int taken = ui::heroRendersTakenAhead(), missed = ui::heroRendersMissedAhead();
    const int filesAsked = ui::pictureFilesAskedAhead(), filesTaken = ui::pictureFilesTakenAhead();
    submitSignIn();
    EXPECT_EQ(ui::heroRendersAskedRemembered(), asked + 1) << "asked at the submit";
    EXPECT_EQ(ui::pictureFilesAskedAhead(), filesAsked + 1 + static_cast<int>(onDisk.size())) << "the cover and the rest";
    ASSERT_TRUE(pumpUntil([] { return ui::heroRendersDoneAhead(); }, catalogueDelayMs - 100))
        << "the renders are made while the catalogue is held back";
    for (const auto& key : onDisk) {
        const auto reading = ui::readPictureFileAhead(folder, key);  // the one under way
        ASSERT_NE(reading, nullptr) << key;
        EXPECT_TRUE(reading->peek(300).isValid()) << key << " decoded while the catalogue is held back";
    }
    EXPECT_EQ(ui::pictureFilesAskedAhead(), filesAsked + 1 + static_cast<int>(onDisk.size()));
    EXPECT_FALSE(panel().isAccountKnown()) << "made before the reading was handed over";
    ASSERT_NO_FATAL_FAILURE(awaitFirstPaint(taken + missed));
    EXPECT_TRUE(pumpUntil([&] {
        return ui::pictureFilesTakenAhead() == filesTaken + 1 + static_cast<int>(onDisk.size());
    })) << "the new loader holds every decode read ahead, reading none again";
    EXPECT_EQ(ui::heroRendersKeptRemembered(), kept + 1) << "the page asked the same";
    EXPECT_EQ(ui::heroRendersMissedAhead(), missed) << "renders the first paint made itself";
    EXPECT_EQ(ui::heroRendersTakenAhead(), taken + 2) << "the glow and the copies";
    EXPECT_EQ(ui::heroRendersTakenRemembered(), fromRecord + 2);
    EXPECT_EQ(pixelsDifferingFromTheOrdinaryHero(), 0);

    // A start signed in has no submit: the account's answer begins them.
    ASSERT_TRUE(pumpUntil([] { return ui::heroMemoryWritten(0); }));
    ui::HomePage::forgetHeroPictures();
    const int askedAtStart = ui::heroRendersAskedRemembered(), keptAtStart = ui::heroRendersKeptRemembered();
    const int takenAtStart = ui::heroRendersTakenRemembered();
    const int rendersAsked = ui::heroRendersTakenAhead() + ui::heroRendersMissedAhead();
    startAgain();
    ASSERT_NO_FATAL_FAILURE(awaitFirstPaint(rendersAsked));
    EXPECT_EQ(ui::heroRendersAskedRemembered(), askedAtStart + 1);
    EXPECT_EQ(ui::heroRendersKeptRemembered(), keptAtStart + 1);
    EXPECT_EQ(ui::heroRendersTakenRemembered(), takenAtStart + 2);
    EXPECT_EQ(pixelsDifferingFromTheOrdinaryHero(), 0);
}

// Each a record that the later sign-in's home page does not ask for, or no
// usable record at all: nothing made from it is drawn, and the first paint
// is the page's ordinary one.
TEST_F(LaterSignInHomeProgramTest, ARecordThatDiffersFromThePagesAskIsNeverDrawnFrom) {
    if (ranInside()) return;
    startProgram();
    signIn();
    ASSERT_TRUE(pumpUntil([] { return ui::heroMemoryWritten(0) && ui::readHeroMemory().has_value(); }));
    const ui::HeroMemory shown = *ui::readHeroMemory();
    const std::string record = ui::heroMemoryFile();
    const std::string visuals = visualsFolder();
    const std::string folder = platform::joinPath(visuals, shown.folderName.toStdString());
    // Another product whose cover the first sign-in kept on disk.
    juce::String otherKey, otherPath;
    for (const auto& product : shell().currentSession().products) {
        const juce::String path = product.field("coverPath");
        const std::string file = ui::pictureFileIn(folder, product.key() + "/cover");
        if (path.isNotEmpty() && path != shown.coverPath && platform::fileExists(file)) {
            otherKey = product.key() + "/cover";
            otherPath = path;
            break;
        }
    }
    ASSERT_TRUE(otherKey.isNotEmpty());
    const std::string cover = ui::pictureFileIn(folder, shown.coverKey);
    const ui::PictureFile own = ui::readPictureFile(cover);
    ASSERT_TRUE(own.picture.isValid());
    signOut();

    // The same cover's file in another account's folder, its colours turned.
    const auto plantOtherAccount = [&] {
        const std::string other = platform::joinPath(visuals, "someone-else");
        (void)platform::createFolders(other);
        juce::Image turned = own.picture.createCopy();
        for (int y = 0; y < turned.getHeight(); ++y)
            for (int x = 0; x < turned.getWidth(); ++x) {
                const juce::Colour c = turned.getPixelAt(x, y);
                turned.setPixelAt(x, y, juce::Colour(static_cast<juce::uint8>(255 - c.getRed()), static_cast<juce::uint8>(255 - c.getGreen()), static_cast<juce::uint8>(255 - c.getBlue()), c.getAlpha()));
            }
        juce::MemoryOutputStream png;
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(turned, png));
        const std::string file = ui::pictureFileIn(other, shown.coverKey);
        ASSERT_EQ(platform::writeFileReplacing(file, std::string_view(static_cast<const char*>(png.getData()), png.getDataSize())),
                  platform::winerr::success);
        ASSERT_EQ(platform::writeFileReplacing(ui::CatalogueImages::sourceFileOf(file), shown.coverPath.toStdString()),
                  platform::winerr::success);
    };
    const auto changed = [&](const std::function<void(ui::HeroMemory&)>& change) {
        ui::HeroMemory m = shown;
        change(m);
        return ui::heroMemoryText(m);
    };
    const std::string whole = ui::heroMemoryText(shown);
    const struct {
        const char* what;
        std::string text;
        bool asked;  // made from, then dropped
    } cases[] = {
        {"another account's folder", changed([](ui::HeroMemory& m) { m.folderName = "someone-else"; }), true},
        {"another featured product", changed([&](ui::HeroMemory& m) {
             m.coverKey = otherKey;
             m.coverPath = otherPath;
         }), true},
        {"a wider page", changed([](ui::HeroMemory& m) {
             m.frame.pageWidth += 40;
             m.frame.heroBounds.setWidth(m.frame.heroBounds.getWidth() + 40);
         }), true},
        {"twice the pixels", changed([](ui::HeroMemory& m) { m.pixelScale = 2; }), true},
        {"the light theme", changed([](ui::HeroMemory& m) { m.frame.dark = false; }), true},
        {"a tint of its own", changed([](ui::HeroMemory& m) { m.tintField = "#20e040"; }), true},
        {"cut short", whole.substr(0, whole.size() / 2), false},
        {"a folder outside", changed([](ui::HeroMemory& m) { m.folderName = ".."; }), false},
        {"a key the loader never names", changed([](ui::HeroMemory& m) { m.coverKey = "@" + m.coverKey; }), false},
        {"another build's", [&] {
             juce::String text(whole);
             return text.replace(juce::String("\"build\":\"") + names::version, "\"build\":\"0.0.1-old").toStdString();
         }(), false},
        {"a huge page", [&] {
             juce::String text(whole);
             return text.replace("\"pageWidth\":", "\"pageWidth\":2147483").toStdString();
         }(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "another account's folder") ASSERT_NO_FATAL_FAILURE(plantOtherAccount());
        ASSERT_EQ(platform::writeFileReplacing(record, c.text), platform::winerr::success);
        slowCatalogue();
        const int asked = ui::heroRendersAskedRemembered(), kept = ui::heroRendersKeptRemembered();
        const int fromRecord = ui::heroRendersTakenRemembered();
        const int rendersAsked = ui::heroRendersTakenAhead() + ui::heroRendersMissedAhead();
        submitSignIn();
        EXPECT_EQ(ui::heroRendersAskedRemembered(), asked + (c.asked ? 1 : 0));
        if (c.asked) EXPECT_TRUE(pumpUntil([] { return ui::heroRendersDoneAhead(); }, catalogueDelayMs - 100));
        ASSERT_NO_FATAL_FAILURE(awaitFirstPaint(rendersAsked));
        EXPECT_EQ(ui::heroRendersKeptRemembered(), kept);
        EXPECT_EQ(ui::heroRendersTakenRemembered(), fromRecord) << "drawn from the record";
        EXPECT_EQ(pixelsDifferingFromTheOrdinaryHero(), 0);
        ASSERT_NO_FATAL_FAILURE(signOut());
    }
}

}  // namespace
