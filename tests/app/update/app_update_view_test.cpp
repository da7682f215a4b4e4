// The update view: what each status shows, its layout numbers, its layout in
// too little room, and renders of its phases in both themes and both
// languages into build/renders/ for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/look/language.h"
#include "app/look/look_and_feel.h"
#include "app/look/text_lookup.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "app/update/app_update_view.h"
#include "support/temp_machine.h"
#include "tests/app/look/gui_environment.h"
#include "tests/app/look/layout_checks.h"
#include "tests/app/look/render_files.h"
#include "tests/app/look/theme_cases.h"

namespace {

using namespace torva::nexory;
namespace texts = updates::texts;
using Phase = AppUpdatePhase;

// Fills a fresh status through updates::setStatus. A progress of -1.0 is passed for the phases
// that have no fraction to show.
AppUpdateStatus statusOf(Phase phase, const char* message, double progress, const char* kind = nullptr) {
    AppUpdateStatus s;
    updates::setStatus(s, phase, message, progress, kind);
    return s;
}

class UpdateView : public ::testing::Test {
protected:
    void SetUp() override { look_tests::startGui(); }
    void TearDown() override { appearance::currentLanguage = appearance::Language::french; }
    int retries = 0, quits = 0;
    // Both callbacks hold this fixture's address, so the view has to be destroyed before the
    // fixture. The tests keep the pointer in a local variable, which goes at the end of the test
    // body.
    std::unique_ptr<AppUpdateView> make() {
        return std::make_unique<AppUpdateView>([this] { ++retries; }, [this] { ++quits; });
    }
};

TEST_F(UpdateView, EachPhaseShowsWhatItNeeds) {
    auto view = make();
    EXPECT_EQ(view->getWidth(), 500);
    EXPECT_EQ(view->getHeight(), 280);
    EXPECT_FALSE(view->progressBar.isVisible());
    EXPECT_FALSE(view->retryButton.isVisible());
    EXPECT_TRUE(static_cast<bool>(view->retryButton.getProperties()["consolePrimary"]));

    // The same view takes the statuses one after another, so each step also checks that the phase
    // before is undone: the bar shown here has to be hidden again at the failure.
    view->showStatus(statusOf(Phase::downloading, texts::downloading, 0.42));
    EXPECT_EQ(view->titleLabel.getText(), ui::text(ui::Text::selfUpdateTitle));
    EXPECT_EQ(view->messageLabel.getText(), ui::text(ui::Text::selfUpdateDownloading));
    EXPECT_DOUBLE_EQ(view->progressValue, 0.42);
    EXPECT_TRUE(view->progressBar.isVisible());
    EXPECT_FALSE(view->retryButton.isVisible());
    EXPECT_TRUE(view->quitButton.isVisible() && view->quitButton.isEnabled());

    // The value reaches progressValue unchanged. JUCE's progress bar draws a value below 0 as
    // activity without a known end, so -1.0 must not be clamped to 0.
    view->showStatus(statusOf(Phase::installing, texts::installing, -1.0));
    EXPECT_TRUE(view->quitButton.isVisible());
    EXPECT_FALSE(view->quitButton.isEnabled()) << "no quitting while the updater installs";
    EXPECT_DOUBLE_EQ(view->progressValue, -1.0);

    // Set before showStatus on a view that already exists: the expected English shows that texts
    // are looked up when a status is shown, not once at construction.
    appearance::currentLanguage = appearance::Language::english;
    view->showStatus(statusOf(Phase::failed, texts::notInstalled, -1.0, "downloadFailed"));
    EXPECT_EQ(view->titleLabel.getText(), "Update interrupted");
    EXPECT_EQ(view->messageLabel.getText(), "The update didn’t go through. Try again. Your plugins keep working.");
    EXPECT_FALSE(view->progressBar.isVisible());
    EXPECT_TRUE(view->retryButton.isVisible());
    EXPECT_TRUE(view->quitButton.isEnabled());
    // In JUCE triggerClick posts a message, so the callbacks run while the message loop is pumped;
    // counting right after the clicks would find 0.
    view->retryButton.triggerClick();
    view->quitButton.triggerClick();
    look_tests::pump(30);
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(quits, 1);
}

// A margin of 30 on each side leaves 500 - 60 = 440 for the rows. Retry ends at 345 + 125 = 470,
// quit ends 10 before it at 190 + 145 = 335, and both reach down to 213 + 37 = 250, which is 280 -
// 30.
TEST_F(UpdateView, TheLayoutNumbers) {
    auto view = make();
    view->setSize(500, 280);
    EXPECT_EQ(view->titleLabel.getBounds(), juce::Rectangle<int>(30, 30, 440, 36));
    EXPECT_EQ(view->messageLabel.getBounds(), juce::Rectangle<int>(30, 78, 440, 62));
    EXPECT_EQ(view->progressBar.getBounds(), juce::Rectangle<int>(30, 150, 440, 7));
    EXPECT_EQ(view->noteLabel.getBounds(), juce::Rectangle<int>(30, 171, 440, 22));
    EXPECT_EQ(view->retryButton.getBounds(), juce::Rectangle<int>(345, 213, 125, 37));
    EXPECT_EQ(view->quitButton.getBounds(), juce::Rectangle<int>(190, 213, 145, 37));

    // Too little room: the rows take their heights from the top, the buttons what is left.
    view->setSize(500, 230);
    // With a height of 230 the content ends at 200. The note still ends at 171 + 22 = 193, so the
    // buttons get 200 - 193 = 7.
    EXPECT_EQ(view->noteLabel.getBounds(), juce::Rectangle<int>(30, 171, 440, 22));
    EXPECT_EQ(view->retryButton.getBounds(), juce::Rectangle<int>(345, 193, 125, 7));
    view->setSize(500, 150);
    // Here the content ends at 120: the message starts at 78 and gets 42 of its 62, and nothing is
    // left for the rows below it.
    EXPECT_EQ(view->messageLabel.getBounds().getHeight(), 42);
    EXPECT_EQ(view->progressBar.getBounds().getHeight(), 0);
    EXPECT_EQ(view->retryButton.getBounds().getHeight(), 0);
    // At 60 the two margins take the whole width, and at 40 they overlap; the width then has to be
    // 0, not negative.
    for (const auto& [w, h] : {std::pair{60, 280}, std::pair{40, 280}}) {
        view->setSize(w, h);
        for (auto* child : view->getChildren()) EXPECT_EQ(child->getWidth(), 0) << w;
    }
    for (const auto& [w, h] : {std::pair{500, 60}, std::pair{500, 10}}) {
        view->setSize(w, h);
        for (auto* child : view->getChildren()) EXPECT_EQ(child->getHeight(), 0) << h;
    }
}

using RenderCase = look_tests::ThemeCase;

class UpdateViewRenders : public ::testing::TestWithParam<RenderCase> {
protected:
    void SetUp() override {
        look_tests::useThemeCase(GetParam());
    }
    // Theme, colours and language are shared by the whole process. The theme is put back before
    // applyColours, so that the look and feel takes up the restored colours.
    void TearDown() override {
        appearance::applyStudioTheme(true);
        console::LookAndFeel::current()->applyColours();
        appearance::currentLanguage = appearance::Language::french;
    }
    void save(juce::Component& c, const std::string& phase) {
        juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        {
            // The graphics context ends with this block, so the drawing is finished before the
            // pixels are saved and read.
            juce::Graphics g(image);
            c.paintEntireComponent(g, false);
        }
        ASSERT_TRUE(look_tests::saveRender(image, "update-view-" + phase + "-" + GetParam().name()));
        // The background is the window's own colour.
        EXPECT_EQ(image.getPixelAt(5, 5), appearance::colour("app")) << phase;
        look_tests::expectShowsItsPage(c, image, phase);
    }
};

TEST_P(UpdateViewRenders, ThePhasesAsTheWindowShowsThem) {
    const std::vector<std::pair<std::string, AppUpdateStatus>> phases = {
        {"downloading", statusOf(Phase::downloading, texts::downloading, 0.42)},
        {"verifying", statusOf(Phase::verifying, texts::verifying, -1.0)},
        {"installing", statusOf(Phase::installing, texts::installing, -1.0)},
        {"failed", statusOf(Phase::failed, texts::notInstalled, -1.0, "downloadFailed")},
        {"name-held", statusOf(Phase::failed, texts::nameHeld, -1.0, "writeFailed")},
        {"refused", statusOf(Phase::failed, texts::untrusted, -1.0)},
        {"newer-unusable", statusOf(Phase::failed, texts::newerUnusable, -1.0)},
    };
    for (const auto& [name, status] : phases) {
        // A new view for each phase keeps the phase before out of the picture. The callbacks can
        // stay empty because no button is clicked here.
        AppUpdateView view({}, {});
        view.setSize(500, 310);
        view.showStatus(status);
        // The bar follows its value on its own timer, and moves up to it gradually.
        if (status.progress > 0) look_tests::pump(900);
        save(view, name);
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, UpdateViewRenders,
                         ::testing::Values(RenderCase{true, appearance::Language::french},
                                           RenderCase{true, appearance::Language::english},
                                           RenderCase{false, appearance::Language::french},
                                           RenderCase{false, appearance::Language::english}),
                         [](const ::testing::TestParamInfo<RenderCase>& row) {
                             // gtest allows letters, digits and underscores in a parameter's name,
                             // so the hyphens are replaced here; the file names in save() keep
                             // them.
                             std::string n = row.param.name();
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

}  // namespace
