// The finale of a successful migration: its lines, the button's place and
// clicks over the choreography, and renders at 0.4, 2.1 and 3.5 s in both
// themes and both languages (build/renders/migration-finale-*.png).
#include <gtest/gtest.h>

#include <filesystem>

#include "app/look/language.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "app/migration/migration_finale.h"
#include "support/temp_machine.h"
#include "tests/app/look/gui_environment.h"

namespace {

using namespace torva::nexory;
namespace mig = torva::nexory::migration;

// A finished migration with a case for each line of text: Sonwick done in two formats and again as
// a beta, Calvenor done once, Quorvel kept by the user's answer.
mig::Snapshot doneSnapshot() {
    mig::Snapshot s;
    s.state = 6;
    s.items = {{"sonwick", "Sonwick"}, {"calvenor", "Calvenor"}, {"quorvel", "Quorvel"}, {"sonwick-beta", "Sonwick"}};
    // Set apart because the braces above fill just the identity and the name of an item.
    s.items[3].beta = true;
    s.steps = {{"sonwick", "Sonwick", mig::StepState::done, "vst3", {}},
               {"sonwick", "Sonwick", mig::StepState::done, "aax", {}},
               {"calvenor", "Calvenor", mig::StepState::done, "vst3", {}},
               {"quorvel", "Quorvel", mig::StepState::keptByAnswer, "", "kept-by-answer"},
               {"sonwick-beta", "Sonwick", mig::StepState::done, "", {}}};
    // JUCE counts months from 0, so 3 is April.
    s.keptUntil = juce::Time(2025, 3, 1, 12, 0);  // the 1st of April
    return s;
}

// Language and theme are global to the program. They are put back to French and dark after each
// test, so that one test's choice does not leak into the next.
class Finale : public ::testing::Test {
protected:
    void SetUp() override { look_tests::startGui(); }
    void TearDown() override {
        appearance::currentLanguage = appearance::Language::french;
        appearance::applyStudioTheme(true);
        // The look and feel holds colours of its own, which follow the theme only when applied
        // again.
        console::LookAndFeel::current()->applyColours();
    }
};

// The texts depend on the steps, on the reserve's date and on the language current when
// setProducts is called, so the language is set before that call each time.
TEST_F(Finale, LinesNameTheProductsOnceAndTheDateOfTheReserve) {
    appearance::currentLanguage = appearance::Language::english;
    ui::MigrationFinale finale({});
    finale.setProducts(doneSnapshot());
    // Three of the steps are named Sonwick, two formats and the beta, and they give one name.
    // Quorvel is absent because its step was not done.
    EXPECT_EQ(finale.lineA(), "Sonwick and Calvenor have moved to the Harbelle.");
    EXPECT_EQ(finale.lineB(), "You chose to keep your copy of Quorvel. Nothing was replaced.");
    EXPECT_EQ(finale.lineC(), "The old versions are kept aside until 1 April, then deleted.");

    appearance::currentLanguage = appearance::Language::french;
    auto one = doneSnapshot();
    // Erasing from index 2 leaves the vst3 and aax steps of Sonwick, which also brings the French
    // verb to the singular.
    one.steps.erase(one.steps.begin() + 2, one.steps.end());  // Sonwick in two formats
    // Without a date of its own, the snapshot's line falls back on the copies that can be
    // restored. "a" ends on 1 May; "b" ends earlier, on 1 February, but cannot be restored and
    // must not be the date shown.
    one.keptUntil = juce::Time();
    one.restorables = {{"a", true, juce::Time(2025, 4, 1, 12, 0).toMilliseconds()},
                       {"b", false, juce::Time(2025, 1, 1, 12, 0).toMilliseconds()}};
    finale.setProducts(one);
    EXPECT_EQ(finale.lineA(), juce::String::fromUTF8("Sonwick est passé au Harbelle."));
    EXPECT_TRUE(finale.lineB().isEmpty());
    EXPECT_EQ(finale.lineC(), juce::String::fromUTF8("Les anciennes versions sont mises de côté jusqu’au 1er mai, puis supprimées."));
    EXPECT_EQ(ui::joinedNames({"A", "B", "C"}), "A, B et C");

    // With neither a date nor a restorable copy the line is empty: no deadline is made up.
    one.restorables.clear();
    finale.setProducts(one);
    EXPECT_TRUE(finale.lineC().isEmpty());
    // A screen reader gets the headline as the title and the first line as the value, so the
    // painted text is not lost to it.
    const auto handler = finale.createAccessibilityHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->getTitle(), juce::String::fromUTF8("C’est fini. Bienvenue dans Harbelle."));
    ASSERT_NE(handler->getValueInterface(), nullptr);
    EXPECT_EQ(handler->getValueInterface()->getCurrentValueAsString(), finale.lineA());
}

// Checks the button's layout at several window heights, then the two sides of its entrance: faded,
// moved and deaf to clicks at 2.0 s, settled and clickable at 3.5 s.
TEST_F(Finale, TheButtonsPlaceAndItsClicksFollowTheChoreography) {
    bool done = false;
    ui::MigrationFinale finale([&done] { done = true; });
    const struct {
        int height;
        // Between 802 and 1002 the top moves by half the added height, 200 more giving 100 more,
        // 528 to 628. The same rule would give 377 at a height of 500, but 380 is expected there.
        int top;
    } places[] = {{802, 528}, {500, 380}, {1002, 628}};
    finale.setElapsed(3.5);
    for (const auto& p : places) {
        finale.setBounds(0, 0, 1280, p.height);
        EXPECT_EQ(finale.button()->getY(), p.top) << p.height;
        EXPECT_EQ(finale.button()->getHeight(), 52);
        // Twice the left edge plus the width equals the window's width when the button is centred;
        // one pixel is allowed for rounding.
        EXPECT_NEAR(finale.button()->getX() * 2 + finale.button()->getWidth(), 1280, 1);
    }
    // Starts as the opposite of what is expected, so the check passes only if the call really
    // writes the value.
    bool clicks = true, ownClicks = false;
    finale.setElapsed(2.0);
    finale.button()->getInterceptsMouseClicks(clicks, ownClicks);
    EXPECT_FALSE(clicks);
    EXPECT_LT(finale.button()->getAlpha(), 0.5f);
    EXPECT_FALSE(finale.button()->getTransform().isIdentity());
    finale.setElapsed(3.5);
    finale.button()->getInterceptsMouseClicks(clicks, ownClicks);
    EXPECT_TRUE(clicks);
    EXPECT_FLOAT_EQ(finale.button()->getAlpha(), 1.0f);
    EXPECT_TRUE(finale.button()->getTransform().isIdentity());
    // triggerClick posts a message instead of calling the handler, so the message loop has to run
    // before done can be true.
    finale.button()->triggerClick();
    look_tests::pump(20);
    EXPECT_TRUE(done);
}

// Writes twelve images, 2 themes × 2 languages × 3 moments, for a person to look at; the one
// automatic check is the mark's colour at the last moment.
TEST_F(Finale, RendersAtThreeMomentsInBothThemesAndLanguages) {
    const auto folder = testing_support::buildDir() / "renders";
    std::filesystem::create_directories(folder);
    for (const bool dark : {true, false})
        for (const auto language : {appearance::Language::french, appearance::Language::english}) {
            appearance::applyStudioTheme(dark);
            console::LookAndFeel::current()->applyColours();
            appearance::currentLanguage = language;
            // Made anew after the theme and the language are set, so nothing is carried over from
            // the previous combination.
            ui::MigrationFinale finale({});
            finale.setBounds(0, 0, 1280, 802);
            finale.makeButton();
            finale.setProducts(doneSnapshot());
            for (const double t : {0.4, 2.1, 3.5}) {
                finale.setElapsed(t);
                juce::Image image(juce::Image::ARGB, 1280, 802, true);
                {
                    juce::Graphics g(image);
                    // The image starts transparent; the application's background is painted first
                    // so that the faded parts blend as they would on screen.
                    g.fillAll(appearance::colours().app);
                    finale.paintEntireComponent(g, false);
                }
                // Gives for example "migration-finale-dark-fr-2.1.png".
                const std::string name = std::string("migration-finale-") + (dark ? "dark" : "light") +
                                         (language == appearance::Language::french ? "-fr-" : "-en-") +
                                         juce::String(t, 1).toStdString() + ".png";
                juce::File file((folder / name).string());
                // JUCE's file stream writes at the end of an existing file, so an image from an
                // earlier run has to be deleted first.
                file.deleteFile();
                juce::FileOutputStream out(file);
                ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
                // Settled: the mark's accent is where it belongs, centred at the top.
                if (t == 3.5) {
                    const auto accent = appearance::colours().accent;
                    // The point is (575, 168). Red and green may differ by 20 in total, which
                    // leaves room for smoothed edges; blue is not compared.
                    const auto pixel = image.getPixelAt(640 - 85 + 20, 108 + 60);
                    EXPECT_LE(std::abs(pixel.getRed() - accent.getRed()) + std::abs(pixel.getGreen() - accent.getGreen()), 20)
                        << name;
                }
            }
        }
}

}  // namespace
