// The migration screen on offscreen components: buttons per engine state,
// rows and notes, the rebuild rule and the three modes; renders of each
// mode in both themes and languages (build/renders/migration-screen-*.png).
#include <gtest/gtest.h>

#include <filesystem>

#include "app/look/colour_rules.h"
#include "app/look/language.h"
#include "app/look/text_lookup.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "app/migration/migration_screen.h"
#include "support/temp_machine.h"
#include "tests/app/look/gui_environment.h"
#include "tests/app/migration/cover_pictures.h"

namespace {

using namespace torva::nexory;
namespace mig = torva::nexory::migration;

// One product with a single vst3 copy. An empty former stands for a copy of unknown version,
// folder is what the row notes for a copy that is not computer-wide, and 2.0.0 is what it shows as
// its target.
mig::Snapshot::Item item(const char* identity, const char* name, bool beta, const char* former, const char* folder = "",
                         bool computer = true) {
    mig::Snapshot::Item made{identity, name};
    made.beta = beta;
    made.version = "2.0.0";
    made.copies = {{"vst3", former, folder, computer}};
    return made;
}

// State 2 with two sold editions and two betas that share their names, so only identity and the
// beta flag tell them apart. Tests change the state, steps or items of their own copy.
mig::Snapshot found() {
    mig::Snapshot s;
    s.state = 2;
    s.items = {item("sonwick", "Sonwick", false, "1.4.0"),
               item("calvenor", "Calvenor", false, "", "C:\\Users\\alice\\VST3", false),
               item("sonwick-beta", "Sonwick", true, "0.9.0"), item("calvenor-beta", "Calvenor", true, "0.8.0")};
    s.betasFound = true;
    return s;
}

// The calls append a word to pressed, so a test compares presses by kind and by order. The session
// stays empty, which leaves the rows without catalogue covers.
class MigrationScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        look_tests::startGui();
        calls.start = [this](bool betas) { pressed.add(betas ? "start betas" : "start"); };
        calls.acknowledge = [this] { pressed.add("retry"); };
        calls.help = [this] { pressed.add("help"); };
        calls.skip = [this] { pressed.add("skip"); };
        calls.chooseFolders = [this] { pressed.add("folders"); };
        screen = std::make_unique<ui::MigrationScreen>(session, calls, [] {}, [this] { pressed.add("close"); });
        screen->setBounds(0, 0, 1280, 800);
    }
    void TearDown() override {
        // Language and colours are global and would leak into the next test. applyColours follows
        // the theme change, as wherever a test here switches it.
        appearance::currentLanguage = appearance::Language::french;
        appearance::applyStudioTheme(true);
        console::LookAndFeel::current()->applyColours();
    }
    juce::StringArray labels() const {
        juce::StringArray names;
        for (auto* button : screen->actionButtons()) names.add(button->getName());
        return names;
    }

    ui::Session session;
    ui::MigrationColumn::Calls calls;
    juce::StringArray pressed;
    std::unique_ptr<ui::MigrationScreen> screen;
};

TEST_F(MigrationScreenTest, ButtonsAndLinksFollowTheState) {
    appearance::currentLanguage = appearance::Language::english;
    const struct {
        int state;
        juce::StringArray buttons;
        bool cross;
    } rows[] = {
        {2, {"Move to the Harbelle"}, true},
        {7, {"Try again", "I need help"}, false},
        {8, {"I need help"}, false},
        {5, {}, false},
        {3, {}, false},
    };
    // One screen goes through the states in turn, starting at 2, so a cross, link or box left over
    // from state 2 would fail a later row.
    for (const auto& row : rows) {
        auto s = found();
        s.state = row.state;
        screen->show(s, 0, false, false);
        EXPECT_EQ(labels(), row.buttons) << row.state;
        EXPECT_EQ(screen->crossShown(), row.cross) << row.state;
        EXPECT_EQ(screen->foldersLink() != nullptr, row.state == 2) << row.state;
        EXPECT_EQ(screen->betaBox() != nullptr, row.state == 2) << row.state;
    }
    auto failed = found();
    failed.state = 7;
    // The last argument is what offers the skip link; the loop above passed false.
    screen->show(failed, 0, false, true);
    ASSERT_NE(screen->skipLink(), nullptr);
    // triggerClick posts a message instead of calling the handler, so pressed stays empty until
    // pump runs the loop.
    screen->skipLink()->triggerClick();
    screen->actionButtons()[0]->triggerClick();
    look_tests::pump(10);
    EXPECT_EQ(pressed, juce::StringArray({"skip", "retry"}));
}

TEST_F(MigrationScreenTest, FoundListsTheSoldEditionsAndTheBetasParagraph) {
    appearance::currentLanguage = appearance::Language::french;
    screen->show(found(), 0, false, false);
    const auto rows = screen->rows();
    ASSERT_EQ(rows.size(), 2u);  // betas have no row
    EXPECT_EQ(rows[0].former, "1.4.0");
    EXPECT_EQ(rows[0].target, "2.0.0");
    EXPECT_EQ(rows[1].former, "version inconnue");
    EXPECT_EQ(rows[1].note, "C:\\Users\\alice\\VST3");  // not a computer-wide copy
    EXPECT_EQ(screen->notes(), std::vector<juce::String>{ui::text(ui::Text::migrationKeep)});
    // Ticking the box swaps the note without a new show, and makes the start button pass true,
    // hence "start betas" below.
    screen->betaBox()->triggerClick();
    look_tests::pump(10);
    EXPECT_EQ(screen->notes(), std::vector<juce::String>{ui::text(ui::Text::migrationKeepBetas)});
    screen->actionButtons()[0]->triggerClick();
    look_tests::pump(10);
    EXPECT_EQ(pressed, juce::StringArray({"start betas"}));
    EXPECT_EQ(screen->title(), juce::String::fromUTF8("Vos plugins\npassent au Harbelle"));
}

TEST_F(MigrationScreenTest, RunningRowsAndFailureNotes) {
    appearance::currentLanguage = appearance::Language::english;
    auto s = found();
    s.state = 5;
    // Done, running and waiting become kinds 2, 3 and 4. The beta step carries the same name as
    // the sold Calvenor, so the name alone cannot tell which step to leave out.
    s.steps = {{"sonwick", "Sonwick", mig::StepState::done, "vst3", {}},
               {"calvenor", "Calvenor", mig::StepState::running, "clap", {}},
               {"calvenor-beta", "Calvenor", mig::StepState::running, "clap", {}},
               {"quorvel", "Quorvel", mig::StepState::waiting, "", {}}};
    screen->show(s, 0, false, false);
    const auto rows = screen->rows();
    ASSERT_EQ(rows.size(), 3u);  // the beta's step has no row
    EXPECT_EQ(rows[0].kind, 2);
    EXPECT_EQ(rows[1].kind, 3);
    EXPECT_EQ(rows[2].kind, 4);
    EXPECT_EQ(rows[2].former, "");  // no item for it

    s.state = 7;
    // Three steps give two notes: Sonwick's answer to keep wins over its failed step. Calvenor's
    // reason is one the screen does not know, and it still gets a note under its name.
    s.steps = {{"sonwick", "Sonwick", mig::StepState::keptByAnswer, "", "kept-by-answer"},
               {"sonwick", "Sonwick", mig::StepState::failed, "vst3", "other-copy"},
               {"calvenor", "Calvenor", mig::StepState::failed, "vst3", "no-such-verdict"}};
    screen->show(s, 0, false, false);
    const auto notes = screen->notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], "You chose to keep your copy of Sonwick. Nothing was replaced.");
    EXPECT_TRUE(notes[1].startsWith("Calvenor: ")) << notes[1];
    // No step here is done, which is the case where the lead may say nothing has changed.
    EXPECT_EQ(screen->lead(), "Nothing has changed: your plugins are exactly as they were.");
}

TEST_F(MigrationScreenTest, OnlyTheListedChangesRebuildTheButtonsAndTheModesPlaceTheColumn) {
    auto s = found();
    screen->show(s, 0, false, false);
    const int builds = screen->builds();
    // builds is compared with a baseline, as the first show has already built. Progress and
    // revision leave the buttons alone; the state change below adds exactly one build.
    s.progress = 40;
    s.revision += 1;
    screen->show(s, 0, false, false);
    EXPECT_EQ(screen->builds(), builds);
    s.state = 5;
    screen->show(s, 0, false, false);
    EXPECT_EQ(screen->builds(), builds + 1);

    auto card = found();
    card.items.erase(card.items.begin() + 1);  // one product waits
    screen->show(card, 1, false, false);
    EXPECT_EQ(screen->mode(), 1);
    // The card is centred across: (1280 - 580) / 2 = 350. Down the page only a range is held, 16
    // to 190.
    EXPECT_EQ(screen->card().getWidth(), 580);
    EXPECT_EQ(screen->card().getX(), 350);
    EXPECT_GE(screen->card().getY(), 16);
    EXPECT_LE(screen->card().getY(), 190);
    EXPECT_EQ(screen->foldersLink(), nullptr);  // not on a card
    appearance::currentLanguage = appearance::Language::english;
    // The language changes with no new show, so restyle has to fetch the words again.
    screen->restyle();
    EXPECT_EQ(screen->title(), "An old plugin is back");
    screen->show(card, 1, true, false);
    EXPECT_EQ(screen->title(), "Switch back to the Harbelle version");

    auto done = found();
    done.state = 6;
    screen->show(done, 2, false, false);
    EXPECT_TRUE(screen->finale().isVisible());
    EXPECT_FALSE(screen->crossShown());
}

// A row's cover is the picture of the catalogue product it names, framed
// into its box; a product the catalogue lacks keeps the placeholder.
TEST_F(MigrationScreenTest, RowsDrawTheCoverOfTheProductTheyName) {
    // Draws one row from the given catalogue and returns how many cover pixels appear and which
    // paths were asked for. asked is declared before the view, so it outlives the picture source
    // that writes to it.
    const auto painted = [this](const ui::Session& catalogue) {
        juce::StringArray asked;
        ui::MigrationScreen view(catalogue, calls, [] {}, [] {}, migration_testing::solidCovers(asked));
        view.setBounds(0, 0, 1280, 800);
        auto snapshot = found();
        snapshot.items.resize(1);  // Sonwick alone
        view.show(snapshot, 0, false, false);
        juce::Image image(juce::Image::ARGB, 1280, 800, true);
        {
            // The Graphics ends with this block, so the drawing is finished before coverPixels
            // reads the image.
            juce::Graphics g(image);
            view.paintEntireComponent(g, false);
        }
        return std::make_pair(migration_testing::coverPixels(image), asked);
    };
    const auto [withCover, asked] = painted(migration_testing::catalogueWithSonwick());
    // Exactly one request: a second one for the same cover would lengthen the list.
    EXPECT_EQ(asked, juce::StringArray{migration_testing::sonwickCover});
    // 84 × 46 less the rounded corners and the outline drawn over the edge.
    EXPECT_GT(withCover, 3300);
    // 84 × 46 is 3864, so the lower bound of 3300 lets about 560 pixels go to corners and outline,
    // and a cover spilling out of its box breaks the upper one.
    EXPECT_LE(withCover, 84 * 46);
    // No product to match means no path, so the source is not asked at all and no cover pixel is
    // drawn.
    const auto [without, none] = painted(ui::Session{});
    EXPECT_EQ(without, 0);
    EXPECT_TRUE(none.isEmpty());
}

TEST(ProductCover, ThePathOfTheProductANameFinds) {
    ui::Session session = migration_testing::catalogueWithSonwick();
    // The var built at the push_back takes over this reference-counted object; nothing deletes it
    // by hand.
    auto* record = new juce::DynamicObject();
    record->setProperty("productId", "calvenor");
    record->setProperty("coverPath", "/api/nexory/catalog-media/calvenor-cover");
    // The entry's own two strings, Calvenor Suite and calvenor-suite, do not equal CALVENOR even
    // with case ignored; the record's productId does.
    session.products.push_back({"Calvenor Suite", "calvenor-suite", juce::var(record), true});
    const struct {
        const char* name;
        const char* path;
    } cases[] = {{"sonwick", migration_testing::sonwickCover},  // by id
                 {"Sonwick", migration_testing::sonwickCover},  // ignoring case
                 {"CALVENOR", "/api/nexory/catalog-media/calvenor-cover"},  // by its alternative id
                 {"Quorvel", ""},
                 {"", ""}};
    // An unknown name and an empty one both give an empty path, not a first or nearest product.
    for (const auto& c : cases) EXPECT_EQ(ui::coverPathFor(session, c.name), juce::String(c.path)) << c.name;
}

// A start that did not start leaves why on the start button (under it, or
// beside it in the card), at the window's smallest and usual sizes: over
// nothing, inside what shows it.
TEST_F(MigrationScreenTest, AStartThatDidNotStartIsLeftUnderTheButton) {
    appearance::currentLanguage = appearance::Language::english;
    juce::String failure;
    // Reads failure by reference, so changing the local string changes the reason the next show
    // finds.
    calls.startFailure = [&failure] { return failure; };
    const juce::String why = ui::text(ui::Text::installRetry);
    for (const auto size : {juce::Point<int>(900, 560), juce::Point<int>(1280, 800)})
        for (const int mode : {0, 1}) {
            SCOPED_TRACE(size.toString() + " mode " + juce::String(mode));
            ui::MigrationScreen view(session, calls, [] {}, [] {});
            view.setBounds(0, 0, size.x, size.y);
            failure.clear();
            view.show(found(), mode, false, false);
            EXPECT_TRUE(view.startFailureBounds().isEmpty());
            failure = why;
            // Same snapshot and mode as before: only the reason changed, so show has to ask for it
            // again instead of relying on a changed state.
            view.show(found(), mode, false, false);
            EXPECT_EQ(view.startFailure(), why);
            const auto line = view.startFailureBounds();
            ASSERT_FALSE(line.isEmpty());
            auto* start = view.actionButtons().at(0);
            auto* column = start->getParentComponent();
            // Button bounds are relative to the column and the line's to the view; both must be in
            // view coordinates to compare.
            const auto button = view.getLocalArea(column, start->getBounds());
            if (mode == 1) {
                // The card cannot grow in the small window: beside the button.
                EXPECT_GE(line.getX(), button.getRight());
                EXPECT_GE(line.getY(), button.getY());
                EXPECT_LE(line.getBottom(), button.getBottom() + 1);
            } else {
                EXPECT_GE(line.getY(), button.getBottom());
                EXPECT_LE(line.getY() - button.getBottom(), 16);
                EXPECT_EQ(line.getX(), button.getX());
            }
            EXPECT_TRUE(column->getLocalBounds().contains(column->getLocalArea(&view, line)));
            // Hidden siblings keep their bounds, so they are skipped, and the start button was
            // compared above.
            for (auto* child : column->getChildren())
                if (child->isVisible() && child != start)
                    EXPECT_FALSE(view.getLocalArea(column, child->getBounds()).intersects(line)) << child->getName();
            if (mode == 1) {
                EXPECT_TRUE(view.card().contains(line));
                // At 900 by 560 the card has the least room, so this is where a taller card would
                // run off the window.
                EXPECT_LE(view.card().getBottom(), size.y);
            }
            // Another state has no start, and no line.
            auto running = found();
            running.state = 5;
            // failure still holds why, so the line goes because of the state and not because the
            // reason is gone.
            view.show(running, mode, false, false);
            EXPECT_TRUE(view.startFailure().isEmpty());
            EXPECT_TRUE(view.startFailureBounds().isEmpty());
        }
}

// The two links are text: drawn in the accent itself they read 1.5:1 on the
// light theme's cream. Each, as painted, stands out 4.5:1 in both themes.
TEST_F(MigrationScreenTest, TheLinksReadInBothThemes) {
    appearance::currentLanguage = appearance::Language::english;
    auto failed = found();
    failed.state = 7;
    for (const bool dark : {true, false}) {
        // Theme and colours are set before the view is built and painted, so it is drawn in the
        // theme under test.
        appearance::applyStudioTheme(dark);
        console::LookAndFeel::current()->applyColours();
        const struct {
            const char* name;
            mig::Snapshot snapshot;
            bool skip;
        } cases[] = {{"choose folders", found(), false}, {"skip", failed, true}};
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dark ? " dark" : " light"));
            ui::MigrationScreen view(session, calls, [] {}, [] {});
            view.setBounds(0, 0, 1280, 800);
            view.show(c.snapshot, 0, false, c.skip);
            auto* link = c.skip ? view.skipLink() : view.foldersLink();
            ASSERT_NE(link, nullptr);
            juce::Image image(juce::Image::ARGB, 1280, 800, true);
            {
                juce::Graphics g(image);
                view.paintEntireComponent(g, false);
            }
            const auto area = view.getLocalArea(link->getParentComponent(), link->getBounds());
            // The link's top left pixel is taken as the background, which holds while the words do
            // not reach that corner.
            const juce::Colour ground = image.getPixelAt(area.getX(), area.getY());
            // 1.0 is the lowest ratio, a colour against itself. The highest one found counts,
            // since smoothed glyph edges blend with the ground and only the full strokes show the
            // text colour.
            double best = 1.0;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    best = std::max(best, appearance::contrastRatio(image.getPixelAt(x, y), ground));
            EXPECT_GE(best, 4.5) << link->getName();
        }
    }
}

// Writes 7 cases in 2 themes and 2 languages, 28 pictures to look at. The only check is that each
// was written; the drawing itself is not compared.
TEST_F(MigrationScreenTest, RendersOfEachMode) {
    const ui::Session covered = migration_testing::catalogueWithSonwick();
    const auto folder = testing_support::buildDir() / "renders";
    std::filesystem::create_directories(folder);
    auto running = found();
    running.state = 5;
    running.steps = {{"sonwick", "Sonwick", mig::StepState::done, "vst3", {}},
                     {"calvenor", "Calvenor", mig::StepState::running, "clap", {}}};
    // Copies running, so Sonwick stays done while step 1, Calvenor, turns into the failure.
    auto failed = running;
    failed.state = 7;
    failed.steps[1].state = mig::StepState::failed;
    failed.steps[1].reason = "other-copy";
    auto waiting = found();
    waiting.state = 3;
    auto card = found();
    card.items.erase(card.items.begin() + 1);
    const struct {
        const char* name;
        mig::Snapshot snapshot;
        int mode;
        bool skip;
    } cases[] = {{"found", found(), 0, false},      {"running", running, 0, false}, {"waiting", waiting, 0, false},
                 {"failed", failed, 0, true},        {"card", card, 1, false},        {"start-failed", found(), 0, false},
                 {"card-start-failed", card, 1, false}};
    for (const bool dark : {true, false})
        for (const auto language : {appearance::Language::french, appearance::Language::english}) {
            appearance::applyStudioTheme(dark);
            console::LookAndFeel::current()->applyColours();
            appearance::currentLanguage = language;
            for (const auto& c : cases) {
                // Matches start-failed and card-start-failed but not failed, whose failure comes
                // from its steps.
                const bool startFailed = juce::String(c.name).endsWith("start-failed");
                calls.startFailure = [startFailed] { return startFailed ? ui::text(ui::Text::installRetry) : juce::String(); };
                ui::MigrationScreen view(covered, calls, [] {}, [] {}, migration_testing::mediaCovers());
                view.setBounds(0, 0, 1280, 800);
                view.show(c.snapshot, c.mode, false, c.skip);
                juce::Image image(juce::Image::ARGB, 1280, 800, true);
                {
                    juce::Graphics g(image);
                    g.fillAll(dark ? juce::Colour(0xff3a3a3a) : juce::Colour(0xffd8d0c0));  // the page below a card
                    view.paintEntireComponent(g, false);
                }
                const std::string name = std::string("migration-screen-") + c.name + "-" + (dark ? "dark" : "light") +
                                         (language == appearance::Language::french ? "-fr" : "-en") + ".png";
                juce::File file((folder / name).string());
                // FileOutputStream appends to an existing file; without the delete, the new
                // picture would follow the old bytes.
                file.deleteFile();
                juce::FileOutputStream out(file);
                ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
            }
        }
}

}  // namespace
