/*
 * Follows a window's place from text to screen: placementOf cuts it out of the window state,
 * writePlacementText stores it, savedPlacementText reads it back, parsePlacement turns it into a
 * rectangle and checkSavedPlace accepts or refuses that. Beside it stand the size and zoom sums,
 * which need no files, and ZoomedContent, which needs the GUI started. The tests on the saved file
 * share a fixture that acts as alice on a test machine, and one of them counts real opens of the
 * file through inotify.
 */
#include "app/core/window_placement.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/files/files.h"

#include "app/core/zoomed_content.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "support/as_account.h"
#include "support/temp_machine.h"
#include "tests/app/core/gui_start.h"

namespace {

namespace ts = testing_support;
using namespace torva::nexory;
namespace placement = ui::Window;
using R = juce::Rectangle<int>;

// Exactly four whole numbers are taken, after an optional "fs" or "fsx" that leaves no trace in
// the rectangle. Positions go from -100000 to 100000 and sizes start at 1. A text that still
// carries its "frame" part is refused, so placementOf has to cut it first.
TEST(ParsePlacement, Table) {
    struct Case {
        const char* text;
        bool ok;
        R place;
    };
    const Case cases[] = {
        {"10 10 1400 900", true, {10, 10, 1400, 900}},
        {"fs 10 10 1400 900", true, {10, 10, 1400, 900}},
        {"fsx -5 +7 1400 900", true, {-5, 7, 1400, 900}},
        {"  1 2   3 4 ", true, {1, 2, 3, 4}},
        {"-100000 100000 1 1", true, {-100000, 100000, 1, 1}},
        {"10.5 10 1400 900", false, {}},
        {"10x 10 1400 900", false, {}},
        {"100001 10 1400 900", false, {}},
        {"10 10 1400 900 5", false, {}},
        {"10 10 1400", false, {}},
        {"10 10 0 900", false, {}},
        {"10 10 1400 -900", false, {}},
        {"", false, {}},
        {"fs", false, {}},
        {"10 10 1400 900 frame 0 0 0 0", false, {}},
    };
    for (const Case& c : cases) {
        R out;
        EXPECT_EQ(placement::parsePlacement(c.text, out), c.ok) << c.text;
        // After a refusal the rectangle is not looked at: callers may rely on the returned flag
        // alone.
        if (c.ok) {
            EXPECT_EQ(out, c.place) << c.text;
        }
    }
}

TEST(CheckSavedPlace, SizeAndScreenRules) {
    const std::vector<R> one{{0, 0, 1920, 1040}};
    // A first opening larger than 1000 by 560 leaves those two minimums in force, which the next
    // four checks meet from both sides.
    const juce::Point<int> first{1200, 700};
    EXPECT_EQ(placement::checkSavedPlace({0, 0, 999, 800}, first, one), placement::PlaceCheck::narrow);
    EXPECT_EQ(placement::checkSavedPlace({0, 0, 1000, 800}, first, one), placement::PlaceCheck::accepted);
    EXPECT_EQ(placement::checkSavedPlace({0, 0, 1100, 559}, first, one), placement::PlaceCheck::low);
    EXPECT_EQ(placement::checkSavedPlace({0, 0, 1100, 560}, first, one), placement::PlaceCheck::accepted);
    EXPECT_EQ(placement::checkSavedPlace({0, 0, 900, 500}, {900, 500}, one), placement::PlaceCheck::accepted)
        << "a small first opening lowers both minimums";
    EXPECT_EQ(placement::checkSavedPlace({0, 0, 1100, 700}, first, {}), placement::PlaceCheck::offScreen);
    EXPECT_EQ(placement::checkSavedPlace({3000, 0, 1100, 700}, first, one), placement::PlaceCheck::offScreen);
    EXPECT_EQ(placement::checkSavedPlace({100, -20, 1100, 700}, first, one), placement::PlaceCheck::offScreen)
        << "the point 10 pixels below the top lies above the screen";

    // The top centre on the upper display, most of the window on the lower one.
    const std::vector<R> stacked{{0, 0, 1200, 500}, {0, 500, 1200, 1000}};
    // The window covers 400 rows of the upper display and 500 of the lower, so the lower one
    // counts. The point near its top, at y 110, is not on that display, and the place is refused.
    EXPECT_EQ(placement::checkSavedPlace({0, 100, 1100, 900}, first, stacked), placement::PlaceCheck::offScreen);
    EXPECT_EQ(placement::checkSavedPlace({0, 500, 1100, 900}, first, stacked), placement::PlaceCheck::accepted);
    EXPECT_STREQ(placement::placeRefusal(placement::PlaceCheck::narrow), "narrower than the full side menu");
    EXPECT_STREQ(placement::placeRefusal(placement::PlaceCheck::low), "lower than the minimum");
    EXPECT_STREQ(placement::placeRefusal(placement::PlaceCheck::offScreen), "off every screen");
}

// Under 1000 pixels of height the zoom is 0.85, but zoom times text scale may not drop below 0.8.
// At scale 0.9 the product would be 0.765, so the zoom rises to 0.8 / 0.9; at 0.8 and 0.5 it stops
// at 1. A height of 0 gives 1, and a scale of 0 counts as 1.
TEST(Zoom, FactorByUsableHeightAndTextScale) {
    struct Case {
        int height;
        float scale;
        float zoom;
    };
    const Case cases[] = {
        {999, 1.0f, 0.85f}, {1000, 1.0f, 1.0f}, {0, 1.0f, 1.0f},   {999, 0.9f, 0.8f / 0.9f},
        {999, 0.8f, 1.0f},  {999, 0.5f, 1.0f},  {999, 0.0f, 0.85f}, {768, 2.0f, 0.85f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(placement::zoomFactor(c.height, c.scale), c.zoom) << c.height << " " << c.scale;
    // Only the size is scaled, the corner stays: 201 * 0.85 is 170.85, rounded to 171.
    EXPECT_EQ(placement::zoomStep(0.85f, {5, 6, 100, 201}), R(5, 6, 85, 171));
    EXPECT_EQ(placement::zoomStep(0.9996f, {0, 0, 100, 201}), R(0, 0, 100, 201));
}

TEST(Sizes, FirstOpeningAndConsole) {
    // The first two results agree with 88 percent of the area: 1689.6 by 915.2, then 1126.4 by
    // 704, where the height gives way to the 720 passed in. On 800 by 600 the width of 840 exceeds
    // the area itself, because the resize limits have the last word.
    EXPECT_EQ(placement::firstOpeningSize({0, 0, 1920, 1040}, 1120, 720), juce::Point<int>(1690, 915));
    EXPECT_EQ(placement::firstOpeningSize({0, 0, 1280, 800}, 1120, 720), juce::Point<int>(1126, 720));
    EXPECT_EQ(placement::firstOpeningSize({0, 0, 800, 600}, 1120, 720), juce::Point<int>(840, 560))
        << "never below the resize limits";
    EXPECT_EQ(placement::consoleSize(440, 400, false, 1.0f), juce::Point<int>(504, 468));
    EXPECT_EQ(placement::consoleSize(440, 400, true, 1.0f), juce::Point<int>(964, 728));
    // The zoom applies to the whole window of 504 by 468, margins included, and parts of a pixel
    // are rounded up: 428.4 becomes 429 and 397.8 becomes 398.
    EXPECT_EQ(placement::consoleSize(440, 400, false, 0.85f), juce::Point<int>(429, 398));
}

TEST(Sizes, AConsoleCardGrowsDownOrIsCentredAgain) {
    const R area{0, 0, 1280, 800};
    const R window{388, 100, 504, 468};
    // Same width: the top and the centre x stay.
    EXPECT_EQ(placement::resizeConsole(window, {504, 600}, area), R(388, 100, 504, 600));
    // Another width: centred again on the same centre, kept inside the area.
    EXPECT_EQ(placement::resizeConsole(window, {964, 728}, area), R(158, 0, 964, 728));
    // The old centre is (1252, 734), which would put the corner at (770, 370). It is pulled back
    // to 1280 - 964 = 316 and 800 - 728 = 72 so that the window ends at the area's edges.
    EXPECT_EQ(placement::resizeConsole({1000, 500, 504, 468}, {964, 728}, area), R(316, 72, 964, 728));
    EXPECT_EQ(placement::centredInArea({640, 400}, {2000, 900}, area), R(0, 0, 1280, 800));
}

TEST(Placement, OnlyThePlaceOfTheWindowStateIsKept) {
    EXPECT_EQ(placement::placementOf("96 60 1408 880 frame 0 0 0 0"), "96 60 1408 880");
    EXPECT_EQ(placement::placementOf("fs 0 0 1600 1000 frame 1 2 3 4"), "fs 0 0 1600 1000");
    EXPECT_EQ(placement::placementOf("1 2 3 4"), "1 2 3 4");
}

class SavedPlacementTest : public ts::MachineTest {
protected:
    // Built after the base class and destroyed before it, so alice is in force for the whole body
    // of each test.
    ts::ScopedAccount alice{"alice"};
    // The host path of the file that the placement functions use for alice, which lets a test read
    // or change it behind their back.
    std::filesystem::path file() const {
        return machine.host("C:\\Users\\alice\\AppData\\Roaming\\Harbelle Nexory\\window.txt");
    }
};

TEST_F(SavedPlacementTest, TheFileIsReadSmallTrimmedAndNeverFullScreen) {
    EXPECT_FALSE(placement::savedPlacementText());
    // The text is stored as given, "fs" included; it is the reading that drops the prefix.
    ASSERT_TRUE(placement::writePlacementText("fs 10 10 1400 900"));
    EXPECT_EQ(ts::readHostFile(file()), "fs 10 10 1400 900");
    EXPECT_EQ(placement::savedPlacementText(), "10 10 1400 900");
    ts::writeHostFile(file(), "  20 30 1200 800\r\n");
    EXPECT_EQ(placement::savedPlacementText(), "20 30 1200 800");
    // One byte under the limit, so the file is read, but nothing is left after trimming and no
    // place is returned.
    ts::writeHostFile(file(), std::string(399, ' ') );
    EXPECT_FALSE(placement::savedPlacementText());
    // The place itself is valid and 7 + 393 makes exactly 400 bytes, so only the size can cause
    // the refusal.
    ts::writeHostFile(file(), "1 2 3 4" + std::string(393, ' '));
    EXPECT_FALSE(placement::savedPlacementText()) << "400 bytes or more is not read";
}

// The place is saved on the message thread as the window moves or changes
// face: a busy disk must not hold the window up.
TEST_F(SavedPlacementTest, ThePlaceIsSavedWithoutWaitingForTheDisk) {
    // The counter is compared with its earlier value, as other code may already have synced.
    const int before = platform::diskSyncsMade();
    ASSERT_TRUE(placement::writePlacementText("10 20 1400 900"));
    EXPECT_EQ(ts::readHostFile(file()), "10 20 1400 900");
    EXPECT_EQ(platform::diskSyncsMade(), before);
}

// Opens of one file of a folder, as the system reports them.
class OpenCount {
public:
    // The folder is watched, not the file: its events carry a file name, and the watch outlives
    // the file being removed and created again.
    explicit OpenCount(const std::filesystem::path& file) : name(file.filename().string()) {
        fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd >= 0) ::inotify_add_watch(fd, file.parent_path().c_str(), IN_OPEN);
    }
    ~OpenCount() {
        if (fd >= 0) ::close(fd);
    }
    bool watching() const { return fd >= 0; }
    // Empties the queue and returns the total since construction, not the opens since the last
    // call.
    int taken() {
        // Events are read in place through a cast, so the buffer needs their alignment.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            // The descriptor does not block: an empty queue makes read return -1, which ends the
            // loop.
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_OPEN) != 0 && event->len > 0 && name == event->name) ++opens;
                // Events vary in length, since len counts the name with its padding; the next one
                // starts after both.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opens;
    }

private:
    std::string name;
    int fd = -1;
    int opens = 0;
};

// The sign-in asks for the saved place several times while the window
// changes face: the file is opened again only once it changed, and what it
// says then is what is read, a change of the same size in place too.
TEST_F(SavedPlacementTest, TheFileIsOpenedAgainOnlyOnceItChanged) {
    ASSERT_TRUE(placement::writePlacementText("10 10 1400 900"));
    // Created after the first write, so that the opens made by writing are not counted.
    OpenCount opens(file());
    ASSERT_TRUE(opens.watching());
    // Read after each: the system folds an open into the same one unread.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(placement::savedPlacementText(), "10 10 1400 900");
        // The total stays at 1 over the three rounds: the first read opens the file, the next two
        // are answered from memory.
        EXPECT_EQ(opens.taken(), 1) << "read " << i + 1;
    }

    // Same number of bytes as before, so a check of the file size alone would miss the change.
    ts::writeHostFile(file(), "20 10 1400 900");
    EXPECT_EQ(placement::savedPlacementText(), "20 10 1400 900");
    EXPECT_EQ(placement::savedPlacementText(), "20 10 1400 900");
    ASSERT_TRUE(placement::writePlacementText("30 10 1400 900"));
    EXPECT_EQ(placement::savedPlacementText(), "30 10 1400 900");
    // A removed file must give no place, not the text remembered from the last read.
    std::filesystem::remove(file());
    EXPECT_FALSE(placement::savedPlacementText());
    ts::writeHostFile(file(), "40 10 1400 900");
    EXPECT_EQ(placement::savedPlacementText(), "40 10 1400 900");
    // The total now includes the opens made by the writes above, so only its standing still over
    // the next read tells anything.
    const int written = opens.taken();
    EXPECT_EQ(placement::savedPlacementText(), "40 10 1400 900");
    EXPECT_EQ(opens.taken(), written);
}

TEST_F(SavedPlacementTest, APlaceOfAnotherAccountIsNotUsed) {
    // Without separate host users the chown below could not make the file belong to somebody else.
    if (!platform::accountsUseRealUids()) GTEST_SKIP() << "accounts share one host user";
    ASSERT_TRUE(platform::addInteractiveUser("alice"));
    const auto bob = platform::addInteractiveUser("bob");
    ASSERT_TRUE(bob);
    ts::writeHostFile(file(), "10 10 1400 900");
    // Only the owner changes; the text stays a valid place, so the refusal comes from the owner.
    ASSERT_EQ(::chown(file().c_str(), *platform::posixUidOf(*bob), *platform::posixUidOf(*bob)), 0);
    EXPECT_FALSE(placement::savedPlacementText());
    EXPECT_NE(ts::readHostFile(machine.host("C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory\\Logs\\update.log"))
                  .find("window: window.txt of another account not used"),
              std::string::npos);
}

TEST(ZoomedContent, ThePanelIsLaidOutLargerAndScaledDown) {
    core_tests::startGui();
    auto panel = std::make_unique<ui::WindowContent>();
    // The panel is handed over to content, so this pointer is good only as long as content lives.
    auto* inside = panel.get();
    ui::ZoomedContent content(std::move(panel));
    std::vector<float> told;
    content.onZoomChanged = [&](float z) { told.push_back(z); };
    content.setSize(850, 425);
    EXPECT_EQ(inside->getBounds(), R(0, 0, 850, 425));

    content.setZoom(0.85f);
    // 850 / 0.85 = 1000 and 425 / 0.85 = 500: the panel is laid out larger, and the transform
    // brings it back to the size of the content.
    EXPECT_EQ(inside->getBounds(), R(0, 0, 1000, 500));
    EXPECT_TRUE(inside->getTransform() == juce::AffineTransform::scale(0.85f));
    content.setZoom(0.8502f);  // within 0.0005: no change
    content.setZoom(1.5f);     // out of range: 1
    // Three calls, two notices: the tiny change is not told, and 1.5 is told as the 1 really used.
    EXPECT_EQ(told, (std::vector<float>{0.85f, 1.0f}));
    EXPECT_TRUE(inside->getTransform().isIdentity());
    EXPECT_EQ(inside->getBounds(), R(0, 0, 850, 425));
}

}  // namespace
