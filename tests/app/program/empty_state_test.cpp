// The main window's own content without a panel: its agent state line from
// an account status answer, what it tells the tray, and renders of it in
// both languages and both themes.
#include "app/program/empty_state.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "app/look/language.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "support/temp_machine.h"
#include "tests/app/look/gui_environment.h"

namespace {

namespace fs = std::filesystem;
namespace ts = testing_support;
using namespace torva::nexory;

// The answer an account status reading leaves, as the content receives it.
void answer(ui::EmptyState& state, ReplyStatus status, bool signedIn, const std::string& account) {
    // Only these three fields are set; the rest of the reply keeps its defaults.
    Reply reply;
    reply.status = status;
    reply.affirmative = signedIn;
    reply.account = account;
    state.takeAnswer(reply);
}

// Pixels of the rectangle that are not the backdrop.
int inked(const juce::Image& image, juce::Rectangle<int> area, juce::Colour backdrop) {
    int count = 0;
    // The far edges are exclusive, as in juce::Rectangle, and the comparison is exact, so a
    // softened edge pixel counts as ink too. The area must lie inside the image.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x) count += image.getPixelAt(x, y) != backdrop;
    return count;
}

// Language and theme are globals shared by the whole test process: each test starts in French,
// which the expected texts rely on, and leaves French and the dark theme behind for the next.
class EmptyStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        look_tests::startGui();
        appearance::currentLanguage = appearance::Language::french;
    }
    void TearDown() override {
        appearance::currentLanguage = appearance::Language::french;
        appearance::applyStudioTheme(true);
    }
};

TEST_F(EmptyStateTest, TheStateLineFollowsTheAnswer) {
    ui::EmptyState state;
    // Before any answer the line says a check is under way, and the tray facts report no finished
    // reading.
    EXPECT_EQ(state.stateLine(), juce::String::fromUTF8("Vérification…"));
    EXPECT_FALSE(state.trayFacts().firstReadDone);

    answer(state, ReplyStatus::needsLogin, false, "");
    EXPECT_EQ(state.stateLine(), juce::String::fromUTF8("Non connecté"));
    // A signed-out answer still counts as a finished reading; only the account stays unknown.
    EXPECT_TRUE(state.trayFacts().firstReadDone);
    EXPECT_FALSE(state.trayFacts().accountKnown);

    answer(state, ReplyStatus::ok, true, "demo@nexory.localtest");
    EXPECT_EQ(state.stateLine(), juce::String::fromUTF8("Connecté : demo@nexory.localtest"));
    EXPECT_TRUE(state.trayFacts().accountKnown);
    EXPECT_EQ(state.accountEmail(), "demo@nexory.localtest");

    answer(state, ReplyStatus::agentMissing, false, "");
    EXPECT_TRUE(state.trayFacts().agentMissing);
    EXPECT_EQ(trayStatusOf(state.trayFacts()), TrayStatus::needsRestart);
    // No new answer is given after the switch: the line is worded in the current language when
    // asked for, not when the answer arrives.
    appearance::currentLanguage = appearance::Language::english;
    EXPECT_EQ(state.stateLine(), "Open Harbelle Nexory to start its agent");
}

TEST_F(EmptyStateTest, RendersInBothLanguagesAndThemes) {
    const fs::path folder = ts::buildDir() / "test-screens";
    fs::create_directories(folder);
    for (const bool dark : {true, false}) {
        for (const auto language : {appearance::Language::french, appearance::Language::english}) {
            appearance::applyStudioTheme(dark);
            appearance::currentLanguage = language;
            ui::EmptyState state;
            answer(state, ReplyStatus::ok, true, "demo@nexory.localtest");
            // The snapshot takes the local bounds, empty until a size is set. At the default scale
            // one image pixel is one component unit, so the areas below are in layout coordinates.
            state.setSize(1120, 720);
            const juce::Image image = state.createComponentSnapshot(state.getLocalBounds());
            // The theme's backdrop with the brand, the state line and the version on it, in the middle.
            const juce::Colour app = appearance::colours().app;
            EXPECT_EQ(image.getPixelAt(5, 5), app);
            // Areas are x, y, width, height. This one spans 360 to 760, centred on 560, half of
            // 1120; the state line's, 300 to 820, shares that centre.
            EXPECT_GT(inked(image, {360, 270, 400, 80}, app), 500) << "the brand";
            EXPECT_GT(inked(image, {300, 370, 520, 24}, app), 300) << "the state line";
            EXPECT_EQ(inked(image, {0, 0, 1120, 250}, app), 0) << "nothing above";
            const std::string name = std::string("empty-state-") + (dark ? "dark" : "light") + "-" +
                                     (language == appearance::Language::french ? "fr" : "en") + ".png";
            juce::FileOutputStream out(juce::File((folder / name).string()));
            // A FileOutputStream opens an existing file at its end: without the rewind and
            // truncation, a second run would append its picture to the old one.
            out.setPosition(0);
            out.truncate();
            EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
        }
    }
}

}  // namespace
