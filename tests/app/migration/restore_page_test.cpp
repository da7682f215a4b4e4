// The restore page: the steps its argument gives, the reason options and
// buttons, the restore with its answers, the outcome lines, and renders of
// every step in both themes and languages (build/renders/restore-*.png).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "app/actions/actions.h"
#include "app/look/language.h"
#include "app/look/text_lookup.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "app/migration/restore_page.h"
#include "app/store/catalogue/session.h"
#include "support/temp_machine.h"
#include "tests/app/look/gui_environment.h"
#include "tests/app/migration/cover_pictures.h"

namespace {

using namespace torva::nexory;
namespace mig = torva::nexory::migration;

// The page takes its step from the argument and its facts from the session, so each test edits the
// session, builds a page and reads it. Actions are recorded, not carried out: a press shows up in
// `shown`, `said` or `asked`, and a test that wants the next step builds another page with the
// recorded argument.
class RestorePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        look_tests::startGui();
        actions.show = [this](ui::Page page, const juce::String& argument) { shown.emplace_back(page, argument); };
        actions.say = [this](const juce::String& text) { said.add(text); };
        actions.restore = [this](const juce::String& product, mig::RestoreReason reason) {
            asked.emplace_back(product, reason);
            // `answer` is read at the moment of the press, through the captured fixture, so a test
            // can change it after the page is built and the next press gets the new result.
            return answer;
        };
        auto& s = session.migration;
        // Of these three entries only two can be picked, because calvenor has its flag set to
        // false. The two that remain share the title "Sonwick", which leaves the last flag of the
        // third to tell the beta card apart.
        s.restorables = {{"sonwick", true, juce::Time(2025, 3, 1, 12, 0).toMilliseconds(), "Sonwick"},
                         {"calvenor", false, juce::Time(2025, 3, 1, 12, 0).toMilliseconds(), "Calvenor"},
                         {"sonwick-beta", true, juce::Time(2025, 3, 5, 12, 0).toMilliseconds(), "Sonwick", true}};
        mig::Snapshot::Item item{"sonwick", "Sonwick"};
        item.version = "2.0.0";
        // The vst3 copy has no version and the aax copy has "1.4.0", so a title such as "Sonwick
        // 1.4.0" proves that the page looks past a copy whose version is empty.
        item.copies = {{"vst3", "", "C:\\x", true}, {"aax", "1.4.0", "C:\\y", true}};
        s.items = {item};
        session.products = migration_testing::catalogueWithSonwick().products;
    }
    void TearDown() override {
        // Language and theme are global and outlive the fixture. They go back to French and dark
        // here, and the colours have to be applied again after the theme changes because the look
        // and feel is updated by its own call.
        appearance::currentLanguage = appearance::Language::french;
        appearance::applyStudioTheme(true);
        console::LookAndFeel::current()->applyColours();
    }

    std::unique_ptr<ui::RestorePage> page(const juce::String& argument, ui::CoverPictures covers = migration_testing::mediaCovers()) {
        auto made = std::make_unique<ui::RestorePage>(actions, session, argument, std::move(covers));
        // The height comes from the page's own layout at a width of 1100, with 600 as the least,
        // so a long step is not cut off when it is measured or painted.
        made->setBounds(0, 0, 1100, std::max(600, made->arrange(1100)));
        return made;
    }

    ui::Actions actions;
    ui::Session session;
    std::vector<std::pair<ui::Page, juce::String>> shown;
    juce::StringArray said;
    std::vector<std::pair<juce::String, mig::RestoreReason>> asked;
    mig::RestoreResult answer = mig::RestoreResult::started;
};

TEST_F(RestorePageTest, TheArgumentGivesTheStep) {
    // A reason of -1 means that the argument carries none. The step and the reason are read
    // separately: "reason:calvenor:1" falls back to "pick" for want of a restorable entry, yet
    // still reports position 1.
    const struct {
        const char* argument;
        const char* step;
        int reason;
    } rows[] = {
        {"", "pick", -1},
        {"reason:quorvel", "pick", -1},      // no restorable entry
        {"reason:calvenor:1", "pick", 1},    // its entry can no longer be restored
        {"reason:sonwick", "reason", -1},
        {"reason:sonwick:1", "reason", 1},
        {"confirm:sonwick:0", "confirm", 0},
        {"done:quorvel", "done", -1},        // the outcome needs no entry
    };
    for (const auto& row : rows) {
        const auto p = page(row.argument);
        EXPECT_EQ(p->step(), row.step) << row.argument;
        EXPECT_EQ(p->reasonPosition(), row.reason) << row.argument;
    }
    const auto pick = page("");
    ASSERT_EQ(pick->productCards().size(), 2u);  // only what can still be restored
    // The accented label is the French one, so this check depends on the language being French,
    // which is also what TearDown puts back for the next test.
    EXPECT_EQ(pick->productCards()[1]->getName(), juce::String::fromUTF8("Sonwick bêta"));
    EXPECT_EQ(pick->productCards()[0]->getHeight(), 84);
    // Cards are 84 high and start 94 apart, which leaves a gap of 10 between them.
    EXPECT_EQ(pick->productCards()[1]->getY() - pick->productCards()[0]->getY(), 94);
    pick->productCards()[0]->triggerClick();
    // JUCE delivers triggerClick through the message queue, so nothing has been recorded until the
    // loop has run. Without the pump the checks below would see an empty list.
    look_tests::pump(10);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].second, "reason:sonwick");
    // Back leaves the restore page from its first step. From a later step it returns to the
    // restore page with an empty argument, as the next test checks.
    pick->back()->triggerClick();
    look_tests::pump(10);
    EXPECT_EQ(shown.back().first, ui::Page::help);
}

// The page keeps no choice of its own. Picking a reason asks for the same page with the position
// added to the argument, so the test builds a second page from that argument to see the choice
// take effect.
TEST_F(RestorePageTest, ReasonsChooseThenContinue) {
    auto p = page("reason:sonwick");
    ASSERT_EQ(p->reasonOptions().size(), 5u);
    // Without a reason in the argument there is nothing to continue with, so the button stays
    // disabled. The page built with ":1" below has it enabled.
    EXPECT_FALSE(p->primaryButton()->isEnabled());
    EXPECT_EQ(p->reasonOptions()[0]->getWidth(), 640);
    p->reasonOptions()[1]->triggerClick();
    look_tests::pump(10);
    ASSERT_EQ(shown.back().second, "reason:sonwick:1");
    p = page("reason:sonwick:1");
    EXPECT_TRUE(p->primaryButton()->isEnabled());
    p->primaryButton()->triggerClick();
    look_tests::pump(10);
    // Both the product and the reason position travel in the argument; losing either would leave
    // the confirmation unable to tell what to restore or why.
    EXPECT_EQ(shown.back().second, "confirm:sonwick:1");
    p->back()->triggerClick();
    look_tests::pump(10);
    EXPECT_EQ(shown.back(), std::make_pair(ui::Page::restore, juce::String()));
}

TEST_F(RestorePageTest, ConfirmRestoresWithTheReasonOfItsRowAndToastsRefusals) {
    // The titles compared below are English, while the fixture otherwise leaves the language
    // French.
    appearance::currentLanguage = appearance::Language::english;
    auto p = page("confirm:sonwick:0");
    EXPECT_EQ(p->title(), "Restore\nSonwick 1.4.0?");  // the former version is known
    p->primaryButton()->triggerClick();
    look_tests::pump(10);
    ASSERT_EQ(asked.size(), 1u);
    // The argument holds a row position and the restore takes an enum value, so this pins the
    // mapping: row 0 must give `project`. Reordering the options without the mapping would send
    // the wrong reason.
    EXPECT_EQ(asked[0].second, mig::RestoreReason::project);
    EXPECT_EQ(shown.back().second, "done:sonwick");

    const struct {
        mig::RestoreResult result;
        ui::Text toast;
    } refusals[] = {{mig::RestoreResult::busy, ui::Text::migrationRestoreBusy},
                    {mig::RestoreResult::dawOpen, ui::Text::installerCloseDawRetry},
                    {mig::RestoreResult::agentSilent, ui::Text::statusTimeout},
                    {mig::RestoreResult::refused, ui::Text::migrationRestoreGone}};
    // One page is pressed four times, which also shows that a refusal leaves its button usable.
    // The recorders are emptied before each press, so the comparison demands exactly one toast and
    // no navigation.
    for (const auto& r : refusals) {
        answer = r.result;
        shown.clear();
        said.clear();
        p->primaryButton()->triggerClick();
        look_tests::pump(10);
        EXPECT_EQ(said, juce::StringArray({ui::text(r.toast)}));
        EXPECT_TRUE(shown.empty());  // the page stays on "confirm"
    }

    // With the shell's record, the refusal is also left under "Restore now"
    // (on the page built again) until the next press.
    std::map<juce::String, juce::String> left;
    // An unknown key gives an empty string, which the page takes as no failure to show.
    actions.failure = [&left](const juce::String& key) {
        const auto found = left.find(key);
        return found != left.end() ? found->second : juce::String();
    };
    // An empty message forgets the key; any other is stored and also toasted from here. The page
    // must therefore not toast it a second time, or the exact comparison of `said` below would
    // find two entries.
    actions.leaveFailure = [this, &left](const juce::String& key, const juce::String& message) {
        if (message.isEmpty()) {
            left.erase(key);
            return;
        }
        left[key] = message;
        said.add(message);
    };
    // A long message may wrap or run out of room differently on a narrow and a wide page, so the
    // position of the line is checked at both widths.
    for (const int width : {900, 1280}) {
        answer = mig::RestoreResult::dawOpen;
        said.clear();
        const auto confirm = page("confirm:sonwick:0");
        confirm->primaryButton()->triggerClick();
        look_tests::pump(10);
        EXPECT_EQ(said, juce::StringArray({ui::text(ui::Text::installerCloseDawRetry)}));
        // Built directly because the helper always lays out at 1100. This is a new page that never
        // saw the press, so the text it shows can only come from the record in `left`.
        auto again = std::make_unique<ui::RestorePage>(actions, session, "confirm:sonwick:0");
        again->setBounds(0, 0, width, std::max(560, again->arrange(width)));
        EXPECT_EQ(again->failureShown(), ui::text(ui::Text::installerCloseDawRetry));
        const auto line = again->failureArea();
        ASSERT_FALSE(line.isEmpty()) << width;
        // The line has to start below both buttons and end inside the page, so that it neither
        // covers a button nor gets clipped.
        EXPECT_GE(line.getY(), static_cast<float>(again->primaryButton()->getBottom())) << width;
        EXPECT_GE(line.getY(), static_cast<float>(again->secondaryButton()->getBottom())) << width;
        EXPECT_LE(line.getRight(), static_cast<float>(again->getWidth())) << width;
        EXPECT_LE(line.getBottom(), static_cast<float>(again->getHeight())) << width;
        // Product and reason are the same here and only the step differs, so the key of a failure
        // must tell the steps apart.
        EXPECT_TRUE(page("reason:sonwick:0")->failureShown().isEmpty()) << "only under the button pressed";
        answer = mig::RestoreResult::started;
        // A restore that starts must clear the earlier refusal from the record. The following page
        // is built anew to show that the text is gone from there and not merely from the page that
        // was pressed.
        again->primaryButton()->triggerClick();
        look_tests::pump(10);
        EXPECT_TRUE(page("confirm:sonwick:0")->failureShown().isEmpty()) << width;
    }

    asked.clear();
    // There are five reasons, so position 9 points past the list. The press must come to nothing
    // instead of reading outside it or sending some default reason.
    page("confirm:sonwick:9")->primaryButton()->triggerClick();  // no such reason
    look_tests::pump(10);
    EXPECT_TRUE(asked.empty());
}

TEST_F(RestorePageTest, TheOutcomeFollowsTheEngine) {
    appearance::currentLanguage = appearance::Language::english;
    // Neither a finished restore nor a restored card is in the session at this point, and the page
    // reads that as still running: one progress line and no button.
    auto p = page("done:sonwick");
    // While the restore runs nothing is called restored yet.
    EXPECT_EQ(p->title(), "Sonwick 1.4.0\nis being restored");
    ASSERT_EQ(p->doneLines().size(), 1u);
    EXPECT_EQ(p->doneLines()[0].first, juce::String::fromUTF8("Restoring…"));
    EXPECT_FALSE(p->primaryButton()->isVisible());

    session.migration.restoreProduct = "sonwick";
    session.migration.restoreFinished = true;
    // The numbers are results by format: 0 is back, 1 and 2 are not back, and 3 means that the
    // former edition lacked the format. One success is enough for the "has been restored" title,
    // even beside a failure.
    session.migration.restoreFormats = {{"vst3", 0}, {"aax", 2}};
    p = page("done:sonwick");
    EXPECT_EQ(p->title(), "Sonwick 1.4.0\nhas been restored");
    const auto lines = p->doneLines();
    // Two formats give two lines, and the third asks to reopen the DAW. The second member of a
    // line marks it as a failure, so it is true for AAX alone.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].first, "VST3: the old version is back.");
    EXPECT_FALSE(lines[0].second);
    EXPECT_TRUE(lines[1].first.startsWith("AAX: the old version couldn"));
    EXPECT_TRUE(lines[1].second);
    EXPECT_EQ(lines[2].first, "Reopen your DAW.");
    EXPECT_TRUE(p->primaryButton()->isVisible());

    // With its only format not back, the restore as a whole has failed: the title drops the
    // version, and the request to reopen the DAW goes too, leaving the one format line.
    session.migration.restoreFormats = {{"vst3", 1}};
    p = page("done:sonwick");
    EXPECT_EQ(p->title(), "Couldn\xe2\x80\x99t restore\nSonwick");
    EXPECT_EQ(p->doneLines().size(), 1u);  // no lead line

    // A format the former edition never had: the Harbelle copy stays, and
    // the page says so beside the format that came back.
    session.migration.restoreFormats = {{"vst3", 0}, {"clap", 3}};
    p = page("done:sonwick");
    EXPECT_EQ(p->title(), "Sonwick 1.4.0\nhas been restored");
    const auto kept = p->doneLines();
    ASSERT_EQ(kept.size(), 3u);
    // Result 3 is told in words but not marked as a failure, so it must not be handled like 1 or
    // 2.
    EXPECT_EQ(kept[1].first, "CLAP: the old version never came in this format, so the Harbelle version stays installed.");
    EXPECT_FALSE(kept[1].second);

    // Asked again from its retry card: neither the restorable entry nor the
    // card is left, and the page still names the product.
    session.migration.restorables.clear();
    session.migration.restored.clear();
    EXPECT_EQ(page("done:sonwick")->title(), "Sonwick 1.4.0\nhas been restored");
}

TEST_F(RestorePageTest, TheOutcomeTitleInEachStateOfTheRestore) {
    const struct {
        const char* state;
        // `back` chooses result 0 or 1 for vst3, `card` adds the product to the restored list, and
        // `formerKnown` decides whether a version is available. The running rows carry result 1
        // and must still read "is being restored", so results count only once the restore has
        // finished.
        bool finished, back, card, formerKnown;
        appearance::Language language;
        const char* title;
    } rows[] = {
        {"running", false, false, false, true, appearance::Language::english, "Sonwick 1.4.0\nis being restored"},
        {"running, former version unknown", false, false, false, false, appearance::Language::english,
         "Sonwick\nis being restored"},
        {"running, in French", false, false, false, true, appearance::Language::french,
         "Sonwick 1.4.0\nen cours de restauration"},
        {"finished, a format back", true, true, false, true, appearance::Language::english,
         "Sonwick 1.4.0\nhas been restored"},
        {"finished, none back", true, false, false, true, appearance::Language::english,
         "Couldn\xe2\x80\x99t restore\nSonwick"},
        {"came back earlier (its card)", false, false, true, true, appearance::Language::english,
         "Sonwick 1.4.0\nhas been restored"},
        {"came back earlier, former version unknown", false, false, true, false, appearance::Language::french,
         "Sonwick\nest restaur\xc3\xa9"},
    };
    for (const auto& row : rows) {
        appearance::currentLanguage = row.language;
        auto& s = session.migration;
        s.restoreProduct = "sonwick";
        s.restoreFinished = row.finished;
        s.restoreFormats = {{"vst3", row.back ? 0 : 1}};
        // The session is shared by all rows, so the card of an earlier row has to be removed
        // before this row decides on its own.
        s.restored.clear();
        if (row.card) s.restored = {{"sonwick", "Sonwick", false}};
        // The other copy has no version to begin with, so emptying this one leaves none at all and
        // the title must fall back to the bare name.
        s.items[0].copies[1].version = row.formerKnown ? "1.4.0" : "";
        const auto p = page("done:sonwick");
        EXPECT_EQ(p->title(), juce::String::fromUTF8(row.title)) << row.state;
    }
}

// The product cards and the product row draw the product's cover.
TEST_F(RestorePageTest, CardsAndTheRowDrawTheProductsCover) {
    for (const char* argument : {"", "confirm:sonwick:1"}) {
        // This list hides the fixture's member of the same name and receives the covers asked for.
        // It starts empty for each argument, so requests from the first page do not count for the
        // second.
        juce::StringArray asked;
        const auto p = page(argument, migration_testing::solidCovers(asked));
        juce::Image image(juce::Image::ARGB, p->getWidth(), p->getHeight(), true);
        {
            juce::Graphics g(image);
            p->paintEntireComponent(g, false);
        }
        // The first step has two Sonwick cards but must ask for the cover once, so the list has a
        // single entry in both cases.
        EXPECT_EQ(asked, juce::StringArray{migration_testing::sonwickCover}) << argument;
        // Two Sonwick cards (its beta too) on the first step, one row on the confirmation.
        const int covers = juce::String(argument).isEmpty() ? 2 : 1;
        // A cover area is 84 by 46, or 3864 pixels. Two cards must therefore give more than 6600
        // and at most 7728, and one row more than 3300 and at most 3864, which catches a cover
        // that is missing as well as one that spills over.
        EXPECT_GT(migration_testing::coverPixels(image), covers * 3300) << argument;
        EXPECT_LE(migration_testing::coverPixels(image), covers * 84 * 46) << argument;
    }
}

TEST_F(RestorePageTest, RendersOfEveryStep) {
    const auto folder = testing_support::buildDir() / "renders";
    std::filesystem::create_directories(folder);
    session.migration.restored = {{"sonwick", "Sonwick", true}};
    for (const bool dark : {true, false})
        for (const auto language : {appearance::Language::french, appearance::Language::english}) {
            // Theme, colours and language are set before the page is built, so that its layout and
            // its painting use the same ones.
            appearance::applyStudioTheme(dark);
            console::LookAndFeel::current()->applyColours();
            appearance::currentLanguage = language;
            for (const char* argument : {"", "reason:sonwick:1", "confirm:sonwick:1", "done:sonwick", "running", "failed"}) {
                // "running" and "failed" are names used by this loop, not arguments the page
                // knows. The first becomes "done:sonwick" without a finished restore or a card,
                // the second "confirm:sonwick:1" with a failure text. Both flags must be taken
                // before `argument` is replaced.
                const bool running = juce::String(argument) == "running";
                const bool failed = juce::String(argument) == "failed";
                const juce::String why = ui::text(ui::Text::installerCloseDawRetry);
                actions.failure = [failed, why](const juce::String&) { return failed ? why : juce::String(); };
                if (failed) argument = "confirm:sonwick:1";
                session.migration.restoreProduct = "sonwick";
                session.migration.restoreFinished = juce::String(argument).startsWith("done");
                session.migration.restoreFormats = {{"vst3", 0}, {"aax", 2}};
                session.migration.restored.clear();
                if (!running) session.migration.restored = {{"sonwick", "Sonwick", true}};
                const auto p = page(running ? "done:sonwick" : argument);
                juce::Image image(juce::Image::ARGB, p->getWidth(), p->getHeight(), true);
                {
                    juce::Graphics g(image);
                    g.fillAll(appearance::colours().app);
                    p->paintEntireComponent(g, false);
                }
                // The flags come first in the name because these two renders share a step with
                // another one. Named by step alone, "failed" would overwrite "confirm" and
                // "running" would overwrite "done". Six states, two themes and two languages give
                // 24 pictures.
                const std::string name = std::string("restore-") + (running ? "running" : failed ? "failed" : p->step().toStdString()) + "-" +
                                         (dark ? "dark" : "light") +
                                         (language == appearance::Language::french ? "-fr" : "-en") + ".png";
                juce::File file((folder / name).string());
                // A JUCE file stream opened on an existing file writes after its old content, so
                // without the delete a second run would leave the earlier picture at the front of
                // the file.
                file.deleteFile();
                juce::FileOutputStream out(file);
                ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
            }
        }
}

}  // namespace
