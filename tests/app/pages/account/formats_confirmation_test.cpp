// The question laid over the preferences row before unticked formats are
// uninstalled: its texts, its answers, what a screen reader hears, and
// renders at the size the account page's row gives it, in both themes and
// both languages, saved in build/renders/ for a person to look at.
#include <gtest/gtest.h>

#include <vector>

#include "app/install/formats_confirmation.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "app/pages/account/preferences_row.h"
#include "support/temp_machine.h"
#include "tests/app/look/theme_cases.h"
#include "tests/app/pages/pages_rig.h"
#include "tests/app/look/render_files.h"

namespace {

using namespace torva::nexory;
using pages_testing::Rig;

// The last argument lands in view.known, which picks the explanation: true gives the text about a
// month set aside, false the one about the Trash.
ui::FormatsView viewOf(juce::StringArray formatsToRemove, juce::StringArray products, bool setAside = true) {
    ui::FormatsView view;
    view.choosing = true;
    view.known = setAside;
    view.formatsToRemove = std::move(formatsToRemove);
    view.productsToRemove = std::move(products);
    return view;
}

// Leaving the scope puts French back, not the language that was set before it, so scopes of this
// kind can't be nested. It also undoes a language change made by hand inside the scope.
struct LanguageScope {
    explicit LanguageScope(appearance::Language language) { appearance::currentLanguage = language; }
    ~LanguageScope() { appearance::currentLanguage = appearance::Language::french; }
};

TEST(FormatsConfirmation, QuestionAndExplanationInEitherLanguage) {
    look_tests::startGui();
    const auto fr = appearance::Language::french;
    const auto en = appearance::Language::english;
    const struct {
        appearance::Language language;
        juce::StringArray formats, products;
        bool setAside;
        const char* question;
        const char* explanation;
    } cases[] = {
        {fr, {"vst2"}, {"Dune Delay"}, true, "Désinstaller le VST2 de Dune Delay ?",
         "Ils sont mis de côté pendant un mois. Les sessions de votre DAW qui les utilisent ne les retrouveront peut-être pas."},
        {fr, {"aax", "clap", "vst2"}, {"Dune Delay", "Quorvel"}, true,
         "Désinstaller l’AAX, le CLAP et le VST2 de 2 plugins ?",
         "Ils sont mis de côté pendant un mois. Les sessions de votre DAW qui les utilisent ne les retrouveront peut-être pas."},
        {en, {"aax", "vst2"}, {"Dune Delay"}, true, "Uninstall AAX and VST2 from Dune Delay?",
         "They’re set aside for a month. Sessions in your DAW that use them may not find them."},
        {en, {"vst3"}, {"A", "B", "C"}, false, "Uninstall VST3 from 3 plugins?",
         "They go to the Trash. Sessions in your DAW that use them may not find them."},
    };
    for (const auto& c : cases) {
        LanguageScope scope(c.language);
        // A single product is named in the question, while two or more are only counted: {"Dune
        // Delay"} gives its name, {"A", "B", "C"} gives "3 plugins".
        ui::FormatsConfirmation confirmation(viewOf(c.formats, c.products, c.setAside), [] {}, [] {});
        // The expected texts hold accents and curly quotes, so they must go through fromUTF8; a
        // plain const char* conversion to juce::String expects ASCII.
        EXPECT_EQ(confirmation.question(), juce::String::fromUTF8(c.question));
        EXPECT_EQ(confirmation.text(), juce::String::fromUTF8(c.explanation));
        // The product line lists the names even when the question gives just their number.
        EXPECT_EQ(confirmation.productLine(), c.products.joinIntoString(", "));
    }
}

// Builds a single click without a drag: the press position and the release position are both the
// given point, in the component's own coordinates. The tests pass it straight to mouseUp, so no
// hit testing takes place and the buttons never see it.
juce::MouseEvent releaseAt(juce::Component& c, juce::Point<float> at) {
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c,
                            &c, juce::Time(), at, juce::Time(), 1, false);
}

TEST(FormatsConfirmation, AnswersComeFromTheButtonsAndTheDimmedAreaOnly) {
    look_tests::startGui();
    int yes = 0, no = 0;
    ui::FormatsConfirmation confirmation(viewOf({"vst2"}, {"Dune Delay"}), [&] { ++yes; }, [&] { ++no; });
    confirmation.setBounds(0, 0, 700, 400);
    // In the app the preferences row places the area, the box and the buttons. Here they are set
    // by hand, which makes the points below easy to check: the box covers x 120 to 580 and y 100
    // to 300.
    confirmation.area = {0.0f, 0.0f, 700.0f, 400.0f};
    confirmation.box = {120.0f, 100.0f, 460.0f, 200.0f};
    // Uninstall ends at x = 460 and Cancel starts at 470, so the release at 465 falls in the gap
    // between them.
    confirmation.cancelButton().setBounds(470, 244, 86, 34);
    confirmation.uninstallButton().setBounds(350, 244, 110, 34);

    // The box's top left corner counts as inside, so a release exactly on it must not cancel. The
    // last two points are within the area but off the box, one above it and one to its right.
    const struct {
        const char* where;
        juce::Point<float> at;
        int no;
    } releases[] = {
        {"inside the box, on its text", {140.0f, 120.0f}, 0},
        {"inside the box, between the buttons", {465.0f, 260.0f}, 0},
        {"on the box's edge", {120.0f, 100.0f}, 0},
        {"on the dimmed area above", {300.0f, 40.0f}, 1},
        {"on the dimmed area beside", {650.0f, 200.0f}, 1},
    };
    for (const auto& r : releases) {
        // Reset for each point, so the count belongs to that release alone.
        no = 0;
        confirmation.mouseUp(releaseAt(confirmation, r.at));
        EXPECT_EQ(no, r.no) << r.where;
    }
    // Checked after all the releases, as no place on the overlay outside the Uninstall button may
    // confirm.
    EXPECT_EQ(yes, 0);
    // The focus a press inside the box gives goes to Cancel, not Uninstall;
    // Tab goes round the two buttons and never to the page beneath.
    const auto traverser = confirmation.createFocusTraverser();
    EXPECT_EQ(traverser->getDefaultComponent(&confirmation), &confirmation.cancelButton());
    EXPECT_EQ(traverser->getNextComponent(&confirmation.cancelButton()), &confirmation.uninstallButton());
    // The whole list is compared, order included, so a further focusable child would fail here.
    const std::vector<juce::Component*> ring{&confirmation.cancelButton(), &confirmation.uninstallButton()};
    EXPECT_EQ(traverser->getAllComponents(&confirmation), ring);
    EXPECT_TRUE(confirmation.isKeyboardFocusContainer());
    // Escape is "Cancel"; other keys go on to the window.
    no = 0;
    EXPECT_TRUE(confirmation.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(no, 1);
    // Return is reported as not handled, and with yes still 0 below it is no shortcut for
    // uninstalling.
    EXPECT_FALSE(confirmation.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_EQ(yes, 0);

    no = 0;
    confirmation.uninstallButton().triggerClick();
    look_tests::pump(5);
    EXPECT_EQ(yes, 1);
    EXPECT_EQ(no, 0);
    // The counters aren't reset between the two buttons: yes staying at 1 shows that Cancel runs
    // its own callback only.
    confirmation.cancelButton().triggerClick();
    look_tests::pump(5);
    EXPECT_EQ(yes, 1);
    EXPECT_EQ(no, 1);

    // Without a cancel callback a release outside does nothing at all.
    ui::FormatsConfirmation silent(viewOf({"vst2"}, {"Dune Delay"}), [] {}, nullptr);
    silent.setBounds(0, 0, 700, 400);
    silent.box = {120.0f, 100.0f, 460.0f, 200.0f};
    // No expectation follows. The release and the Cancel click must simply get past a null
    // callback without calling it.
    silent.mouseUp(releaseAt(silent, {10.0f, 10.0f}));
    silent.cancelButton().triggerClick();
    look_tests::pump(5);
}

TEST(FormatsConfirmation, AScreenReaderHearsTheQuestionThenThePluginsAndWhatHappens) {
    look_tests::startGui();
    LanguageScope scope(appearance::Language::english);
    ui::FormatsConfirmation confirmation(viewOf({"vst2"}, {"Dune Delay", "Quorvel"}), [] {}, [] {});
    // Called directly, without a screen reader or a window. The test owns the handler, and since
    // it is declared after the confirmation it is destroyed first, while the component it
    // describes still exists.
    const auto handler = confirmation.createAccessibilityHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->getRole(), juce::AccessibilityRole::dialogWindow);
    EXPECT_EQ(handler->getTitle(), "Uninstall VST2 from 2 plugins?");
    // The description is the product line, a full stop and the explanation, in that order; the
    // title has only the question.
    EXPECT_EQ(handler->getDescription(),
              juce::String::fromUTF8("Dune Delay, Quorvel. They’re set aside for a month. Sessions in your DAW that use "
                                     "them may not find them."));
    // Read when asked: a language change is heard at once.
    appearance::currentLanguage = appearance::Language::french;
    // The same handler is asked again, so a title stored when it was created would fail here.
    // LanguageScope brings French back at the end in any case.
    EXPECT_EQ(handler->getTitle(), juce::String::fromUTF8("Désinstaller le VST2 de 2 plugins ?"));
}

// Renders of the overlay as the account page's preferences row lays it out.
using Case = look_tests::ThemeCase;

// Compares red, green and blue, each within the tolerance and including it. Alpha is ignored, so a
// transparent pixel can match by its colour values.
bool near(juce::Colour a, juce::Colour b, int tolerance) {
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

// The first and last rows of the box holding pixels of the colour (-1 when none).
std::pair<int, int> rowsOf(const juce::Image& image, juce::Rectangle<int> box, juce::Colour colour, int tolerance) {
    std::pair<int, int> rows{-1, -1};
    // Clipping keeps the scan on real pixels; a box wholly outside the image leaves nothing to
    // scan and gives {-1, -1}.
    box = box.getIntersection(image.getBounds());
    for (int y = box.getY(); y < box.getBottom(); ++y) {
        int n = 0;
        for (int x = box.getX(); x < box.getRight(); ++x) n += near(image.getPixelAt(x, y), colour, tolerance) ? 1 : 0;
        // One matching pixel in a row is taken for a chance hit, such as the soft edge of a letter
        // in another colour. Two are needed.
        if (n < 2) continue;
        if (rows.first < 0) rows.first = y;
        // Moves on with each matching row, so the result spans from the first to the last one even
        // with blank rows between lines of text.
        rows.second = y;
    }
    return rows;
}

// Exact comparison with no tolerance, meant for two renders of the same layout. An empty box
// counts as the same, so an expectation of sameness says something only if the box holds pixels.
bool samePixels(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> box) {
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y)) return false;
    return true;
}

// Renders a real preferences row with its overlay open, once per theme and language. SetUp writes
// to global state, theme, language and layout width, and TearDown restores the theme, the language
// and the formats state so that later tests don't inherit them.
class ConfirmationRenders : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        look_tests::useThemeCase(GetParam());
        // The rig keeps its own language preference, which has to agree with the language of the
        // case.
        rig.on.language = GetParam().language;
        ui::accountLayoutWidth = 1280.0f;
    }
    void TearDown() override {
        // Clears what one test may leave in the shared formats state, such as dawHeld, which would
        // otherwise add the DAW line to a later render.
        formats::current() = {};
        appearance::applyStudioTheme(true);
        // Comes after the theme switch, so that the look and feel takes its colours from the
        // restored palette.
        console::LookAndFeel::current()->applyColours();
        appearance::currentLanguage = appearance::Language::french;
    }

    // The account page's row at 1280, its confirmation open.
    std::unique_ptr<ui::AccountPreferencesRow> open() {
        auto row = std::make_unique<ui::AccountPreferencesRow>(rig.actions, rig.session, false);
        // Gives the row its final width first, with a throwaway height; the next line puts in the
        // height that arrange works out. The width is the 880 column plus 12 on each side.
        row->setSize(904, 10);
        row->setSize(904, row->arrange(880));
        // Opened last, once the row has its full size, because the overlay is laid over the row's
        // bounds.
        row->showConfirmation();
        return row;
    }
    void save(const juce::Image& image, const std::string& what) {
        // A failed ASSERT leaves this helper only, so the calling test goes on with its checks.
        // The case's name is part of the file name, which keeps the renders of the four cases
        // apart.
        ASSERT_TRUE(look_tests::saveRender(image, "formats-confirmation-" + what + "-" + GetParam().name()));
    }

    // Built before SetUp and destroyed after TearDown, as GoogleTest does with a fixture's
    // members. Rows from open() are locals of the test body, so they are gone before the rig they
    // refer to.
    Rig rig;
};

TEST_P(ConfirmationRenders, OneOrSeveralPluginsWithAndWithoutTheDawLine) {
    const auto& c = appearance::colours();
    for (const bool several : {false, true}) {
        float plainHeight = 0.0f;
        // The order matters: the pass without a DAW stores plainHeight, and the pass with one
        // compares its box against it.
        for (const bool daw : {false, true}) {
            SCOPED_TRACE(std::string(several ? "several" : "one") + (daw ? " daw" : ""));
            rig.withRemovals(several ? juce::StringArray{"Dune Delay", "Quorvel", "Halcyon Verb", "Ostinato Drums"}
                                     : juce::StringArray{"Dune Delay"});
            // Must be set before open(), since the box's height depends on whether the line is
            // there.
            formats::current().dawHeld = daw;
            auto row = open();
            // An ASSERT, because the overlay is dereferenced right after it.
            ASSERT_NE(row->confirmation, nullptr);
            auto& overlay = *row->confirmation;
            const auto image = look_tests::renderOf(*row);
            save(image, std::string(several ? "several" : "one") + (daw ? "-daw" : ""));

            const auto box = overlay.box.toNearestInt();
            const auto buttons = overlay.cancelButton().getBounds().getUnion(overlay.uninstallButton().getBounds());
            EXPECT_TRUE(box.contains(buttons));
            // The text column: 24 in from the box's left, right and top, and ending exactly where
            // the buttons start. Button labels and fills therefore can't be taken for text by the
            // scans below.
            const juce::Rectangle<int> column{box.getX() + 24, box.getY() + 24, box.getWidth() - 48,
                                              buttons.getY() - box.getY() - 24};
            // The question in the text colour, the explanation in muted, all above the buttons.
            const auto question = rowsOf(image, column, c.text, 12);
            const auto explanation = rowsOf(image, column, c.muted, 12);
            ASSERT_GE(question.first, 0);
            ASSERT_GE(explanation.first, 0);
            EXPECT_LT(explanation.second, buttons.getY() - 10);
            // The DAW line in the error colour, below the explanation, only when a DAW held a file.
            const auto dawLine = rowsOf(image, column, c.errorText, 40);
            if (daw) {
                ASSERT_GE(dawLine.first, 0);
                // The DAW line has to start more than 4 rows under the explanation, so the two
                // can't overlap or touch.
                EXPECT_GT(dawLine.first, explanation.second + 4);
                EXPECT_LT(dawLine.second, buttons.getY() - 10);
                // The box must grow by more than 15 for the extra line, rather than squeeze it
                // into the same height.
                EXPECT_GT(overlay.box.getHeight(), plainHeight + 15.0f);
            } else {
                // rowsOf gives -1 when the colour is missing, so this says that no error text was
                // drawn.
                EXPECT_LT(dawLine.first, 0);
                plainHeight = overlay.box.getHeight();
            }
            // The uninstall button in its soft warning fill over the box, Cancel in its own.
            const auto remove = overlay.uninstallButton().getBounds().reduced(4);
            // The sample is 5 pixels in from the button's top left, clear of its edge. The soft
            // fill is blended with what lies under it, so the expected colour is the fill laid
            // over the box's colour, not the fill itself.
            EXPECT_TRUE(near(image.getPixelAt(remove.getX() + 1, remove.getY() + 1), c.block.overlaidWith(c.errorSoft), 6));
            const auto cancel = overlay.cancelButton().getBounds().reduced(4);
            // Only rules out the warning fill on Cancel; its actual colour isn't pinned down.
            EXPECT_FALSE(near(image.getPixelAt(cancel.getX() + 1, cancel.getY() + 1), c.block.overlaidWith(c.errorSoft), 6));
        }
    }
}

TEST_P(ConfirmationRenders, ALanguageChangeShowsAtTheNextPaintButTheCancelLabelStays) {
    rig.withRemovals({"Dune Delay", "Quorvel"});
    auto row = open();
    ASSERT_NE(row->confirmation, nullptr);
    auto& overlay = *row->confirmation;
    // The reference render, taken while the row is still in the case's own language.
    const auto before = look_tests::renderOf(*row);
    const juce::String question = overlay.question(), products = overlay.productLine(), explanation = overlay.text();
    const juce::String cancelLabel = overlay.cancelButton().getName();

    // Switches to whichever language the case doesn't use. The row isn't told and isn't laid out
    // again, so both renders share one geometry and can be compared box by box.
    appearance::currentLanguage = GetParam().language == appearance::Language::french ? appearance::Language::english
                                                                                       : appearance::Language::french;
    const auto after = look_tests::renderOf(*row);
    save(after, "switched");
    EXPECT_NE(overlay.question(), question);
    EXPECT_NE(overlay.text(), explanation);
    EXPECT_EQ(overlay.productLine(), products);  // names are the same in every language
    const auto box = overlay.box.toNearestInt();
    // A strip 20 high at the top of the text column, where the question is drawn.
    EXPECT_FALSE(samePixels(before, after, {box.getX() + 24, box.getY() + 24, box.getWidth() - 48, 20}));
    // The uninstall label is looked up when painting, so its pixels change with the language.
    EXPECT_FALSE(samePixels(before, after, overlay.uninstallButton().getBounds()));
    // Cancel has the label it was given when the overlay was built, so neither its pixels nor its
    // name move until the overlay is built again.
    EXPECT_TRUE(samePixels(before, after, overlay.cancelButton().getBounds()));
    EXPECT_EQ(overlay.cancelButton().getName(), cancelLabel);
}

INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, ConfirmationRenders,
                         ::testing::Values(Case{true, appearance::Language::french}, Case{true, appearance::Language::english},
                                           Case{false, appearance::Language::french},
                                           Case{false, appearance::Language::english}),
                         [](const auto& param) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the hyphens of the case's name are replaced. The saved
                             // renders keep the hyphens.
                             auto name = param.param.name();
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
