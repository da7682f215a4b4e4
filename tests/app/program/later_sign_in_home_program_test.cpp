// A later sign-in, the account's pictures on disk since the first, as the
// program composes it: the home page's featured cover is read from disk
// while the reading is handed over (before the shell and its loader exist),
// the new loader holds that very decode, and the page's first paint takes
// every hero render made ahead, the large ones drawn in bands side by
// side. A full reading of the account the shell shows already reads
// nothing ahead.
#include <gtest/gtest.h>

#include "app/look/paint_ahead.h"
#include "app/look/row_bands.h"
#include "app/pages/home/hero_renders.h"
#include "app/pages/home/home_page.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/pages/pictures/picture_file_ahead.h"
#include "app/panel/nexory_panel.h"
#include "app/shell/shell.h"
#include "platform/files/files.h"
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
    const int taken = ui::pictureFilesTakenAhead();
    const int rendersTaken = ui::heroRendersTakenAhead(), missed = ui::heroRendersMissedAhead();
    const int bands = ui::rowBandsHandedOff();
    const std::int64_t slabLeftOut = ui::HomePage::slabAreaLeftOutUnderCover();
    signIn();
    ASSERT_TRUE(pumpUntil([&] {
        return shell().isShowing() && ui::heroRendersTakenAhead() + ui::heroRendersMissedAhead() > rendersTaken + missed;
    }, 5000)) << "the home page's first paint";
    EXPECT_EQ(ui::pictureFilesAskedAhead(), asked + 1);
    EXPECT_EQ(ui::pictureFilesTakenAhead(), taken + 1) << "the new loader decoded the featured cover again";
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

}  // namespace
