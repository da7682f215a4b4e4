/*
 * Shows one balloon with a short and then a long body, compares the heights, paints it into a PNG
 * and clicks it with a hand-made event. The order counts: the picture holds the long text, and the
 * click comes last because it hides the component.
 */
#include "app/core/balloon_notice.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "app/core/tray_icon.h"
#include "support/temp_machine.h"
#include "tests/app/core/gui_start.h"

namespace {

namespace fs = std::filesystem;
using namespace torva::nexory;

TEST(BalloonNotice, ItsTextsDecideItsHeightAndAClickActs) {
    core_tests::startGui();
    int clicks = 0;
    BalloonNotice notice([&] { ++clicks; });
    notice.setSize(BalloonNotice::width, 80);
    // Off the desktop (no display here): the texts and the size only.
    notice.show(juce::String::fromUTF8("Vos plugins ont été rangés"), "Court.", iconForSize(48));
    // Has to be read before the next show, which replaces the texts and with them the preferred
    // height.
    const int shortHeight = notice.preferredHeight();
    notice.show(juce::String::fromUTF8("Vos plugins ont été rangés"),
                juce::String::fromUTF8("Vos plugins sont maintenant dans leurs dossiers habituels. S’ils "
                                       "n’apparaissent pas dans votre DAW, fermez-le puis rouvrez-le."),
                iconForSize(48));
    EXPECT_GT(notice.preferredHeight(), shortHeight);
    // The height of 80 set at the start does not last: after show the component stands at its
    // preferred height.
    EXPECT_EQ(notice.getHeight(), notice.preferredHeight());
    EXPECT_EQ(notice.title(), juce::String::fromUTF8("Vos plugins ont été rangés"));

    const fs::path folder = testing_support::buildDir() / "test-screens";
    fs::create_directories(folder);
    const juce::Image image = notice.createComponentSnapshot(notice.getLocalBounds());
    juce::FileOutputStream out(juce::File((folder / "balloon-notice.png").string()));
    // A JUCE FileOutputStream opens an existing file at its end, so without the rewind and the
    // truncation a second run would append to the earlier picture.
    out.setPosition(0);
    out.truncate();
    EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));

    const juce::MouseEvent up(juce::Desktop::getInstance().getMainMouseSource(), {10.0f, 10.0f},
                              juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &notice, &notice,
                              juce::Time::getCurrentTime(), {10.0f, 10.0f}, juce::Time::getCurrentTime(), 1, false);
    notice.mouseUp(up);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(notice.isVisible()) << "a clicked balloon goes";
}

}  // namespace
