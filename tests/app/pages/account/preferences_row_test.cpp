/*
 * Drives the preferences row through a Rig, whose actions work on plain test data and record their
 * calls in rig.seen. A typical test fills the rig, lays out a row, clicks a control, pumps the
 * message loop and then reads what was recorded. Which controls exist is settled when the row is
 * laid out, so tests build a new row after changing actions or data. The refused format, the
 * pending confirmation and the DAW notice live in formats::current(), shared by all rows, so they
 * outlast the row that set them.
 */
#include "app/pages/account/preferences_row.h"

#include <gtest/gtest.h>

#include "app/look/text_lookup.h"
#include "app/store/formats/format_texts.h"
#include "tests/app/pages/pages_rig.h"

namespace {

using namespace torva::nexory;
using pages_testing::Rig;

// A full row laid out as the account page would at 1280.
std::unique_ptr<ui::AccountPreferencesRow> laidOut(Rig& rig, bool compact = false, int width = 880) {
    ui::accountLayoutWidth = 1280.0f;
    auto row = std::make_unique<ui::AccountPreferencesRow>(rig.actions, rig.session, compact);
    // arrange comes first because it returns the height that the bounds need. At 1280 the content
    // starts at 200, which leaves 880 - 200 = 680 for it, and the row is 24 wider than the column.
    const int h = row->arrange(width);
    row->setBounds(0, 0, width + 24, h);
    return row;
}

TEST(PreferencesRow, ControlsExistOnlyWhenTheirActionsDo) {
    {
        Rig rig;
        auto row = laidOut(rig);
        EXPECT_NE(row->openAtLogin, nullptr);
        EXPECT_NE(row->notifications, nullptr);
        EXPECT_NE(row->updateReports, nullptr);
        EXPECT_NE(row->usageConsent, nullptr);
        EXPECT_NE(row->improvement, nullptr);
        EXPECT_NE(row->usagePrivacyLink, nullptr);
        EXPECT_NE(row->reportsPrivacyLink, nullptr);
        EXPECT_TRUE(row->hasFormats);
        EXPECT_EQ(row->modeButtons.size(), 2u);
        EXPECT_EQ(row->formatToggles.size(), 4u);
        EXPECT_NE(row->foldersSwitch, nullptr);
        EXPECT_EQ(row->languageButtons.size(), 2u);
        EXPECT_EQ(row->uninstall, nullptr);  // nothing to remove
    }
    {
        Rig rig;
        // Empties all the callbacks at once, so laying out the row must cope with null getters as
        // well as null setters.
        rig.actions = {};
        auto row = laidOut(rig);
        EXPECT_EQ(row->openAtLogin, nullptr);
        EXPECT_EQ(row->usagePrivacyLink, nullptr);
        EXPECT_FALSE(row->hasFormats);
        EXPECT_EQ(row->foldersSwitch, nullptr);
        EXPECT_TRUE(row->languageButtons.empty());
        // Looks for clickable children only; plain ones may remain.
        EXPECT_TRUE(row->getNumChildComponents() == 0 ||
                    std::none_of(row->getChildren().begin(), row->getChildren().end(),
                                 [](juce::Component* c) { return dynamic_cast<ui::Clickable*>(c) != nullptr; }));
        EXPECT_GT(row->getHeight(), 0);  // the start and notification lines and the language line are still drawn
    }
    {
        // One of each pair missing: that control alone is gone.
        Rig rig;
        // A switch needs both its getter and its setter. Some lines here take away a setter, as
        // with setLoginItem, and improvementOn is a getter; losing either one removes the switch.
        rig.actions.setLoginItem = nullptr;
        rig.actions.improvementOn = nullptr;
        rig.actions.setFormat = nullptr;
        rig.actions.chooseFolder = nullptr;
        rig.actions.setLanguage = nullptr;
        rig.actions.setUpdateReports = nullptr;
        auto row = laidOut(rig);
        EXPECT_EQ(row->openAtLogin, nullptr);
        EXPECT_NE(row->notifications, nullptr);
        EXPECT_EQ(row->updateReports, nullptr);
        // The link goes with its switch: without update reports there is nothing for it to
        // explain.
        EXPECT_EQ(row->reportsPrivacyLink, nullptr);
        EXPECT_EQ(row->improvement, nullptr);
        EXPECT_NE(row->usagePrivacyLink, nullptr);  // fast support still has it
        // The formats are still listed without setFormat; they just can't be ticked.
        EXPECT_TRUE(row->hasFormats);
        EXPECT_TRUE(row->formatToggles.empty());
        // Change buttons belong to chosen folders, so this is turned on to show that the three
        // rows are there and lack the button for want of chooseFolder alone.
        rig.folders.chosenOn = true;
        auto chosen = laidOut(rig);
        ASSERT_EQ(chosen->folderButtons.size(), 3u);
        for (const auto& b : chosen->folderButtons) EXPECT_EQ(b.change, nullptr);
        EXPECT_TRUE(chosen->languageButtons.empty());
    }
    {
        Rig rig;
        rig.on.usageApplies = false;
        auto row = laidOut(rig);
        // When usage doesn't apply the switch stays visible but disabled, and the improvement
        // switch beside it isn't affected.
        EXPECT_FALSE(row->usageConsent->isEnabled());
        EXPECT_TRUE(row->improvement->isEnabled());
    }
}

TEST(PreferencesRow, CompactForm) {
    Rig rig;
    auto row = laidOut(rig, true, 600);
    // The layout width is still 1280 here, so the 22 comes from the compact form and not from a
    // breakpoint. The content is 600 - 2 * 22 = 556.
    EXPECT_EQ(row->left, 22.0f);
    EXPECT_EQ(row->contentWidth, 556.0f);
    EXPECT_EQ(row->inset, 5.0f);
    EXPECT_EQ(row->titleHeight(), 66.0f);
    EXPECT_EQ(row->openAtLogin, nullptr);
    EXPECT_EQ(row->usagePrivacyLink, nullptr);
    EXPECT_TRUE(row->languageButtons.empty());
    EXPECT_EQ(ui::AccountPreferencesRow::formatsTitle(true), "Formats");
    EXPECT_EQ(ui::AccountPreferencesRow::formatsTitle(false), ui::text(ui::Text::prefFormats));
    // The formats title line is the row's first line, at the body's top.
    EXPECT_EQ(row->formatsArea.getY(), 6.0f);
}

TEST(PreferencesRow, LineGeometry) {
    Rig rig;
    auto row = laidOut(rig);
    const float left = row->left, content = row->contentWidth;
    // A switch line's control covers the whole line (10 to spare on each side).
    const auto login = row->openAtLogin->getBounds();
    // left is measured in the column while bounds are in the row, which starts 12 further left:
    // 200 - 10 + 12 = 202, and the width is 680 + 20 = 700.
    EXPECT_EQ(login.getX(), static_cast<int>(left - 10 + 12));
    EXPECT_EQ(login.getWidth(), static_cast<int>(content + 20));
    EXPECT_EQ(login.getY(), 5);  // inset 4 + 1
    EXPECT_EQ(login.getHeight(), 40);
    // Directly under the first switch, 5 + 40, with no gap between lines.
    EXPECT_EQ(row->notifications->getY(), 45);
    // The two halves end at the content's right edge, 34 high, centred on the formats line.
    const auto all = row->modeButtons[0]->getBounds();
    const auto pick = row->modeButtons[1]->getBounds();
    // 12 + 200 + 680 = 892, which leaves the row's 12 overhang free on the right.
    EXPECT_EQ(pick.getRight(), static_cast<int>(12 + left + content));
    EXPECT_EQ(all.getRight(), pick.getX());
    EXPECT_EQ(all.getHeight(), 34);
    // The middle of the 40 high title line, within 1 because component bounds are whole pixels.
    EXPECT_NEAR(all.getCentreY(), row->formatsArea.getY() + 20, 1.0);
    // Format rows are 52 high while choosing, under the intro paragraph.
    for (std::size_t i = 1; i < row->formatToggles.size(); ++i)
        EXPECT_GE(row->formatToggles[i]->getY() - row->formatToggles[i - 1]->getY(), 52);
    EXPECT_EQ(row->formatToggles[0]->getHeight(), 52);
    // The language halves sit on the last line.
    EXPECT_EQ(row->languageButtons[1]->getRight(), static_cast<int>(12 + left + content));
    EXPECT_GT(row->languageButtons[0]->getY(), row->foldersSwitch->getY());
}

TEST(PreferencesRow, AllFormatsIsTheTitleLineAlone) {
    Rig rig;
    rig.formats.choosing = false;
    auto row = laidOut(rig);
    EXPECT_TRUE(row->formatToggles.empty());
    EXPECT_EQ(row->formatsArea.getHeight(), row->titleHeight());
    EXPECT_TRUE(row->modeButtons[0]->isSelected());
    EXPECT_FALSE(row->modeButtons[1]->isSelected());

    row->modeButtons[0]->triggerClick();  // already chosen: nothing
    look_tests::pump(5);
    EXPECT_TRUE(rig.seen.choosingSet.empty());
    // Planted by hand, so that the mode change meets a pending confirmation and a refusal.
    formats::current().confirming = true;
    formats::current().refused = "vst3";
    row->modeButtons[1]->triggerClick();
    look_tests::pump(5);
    // One entry in all, so the earlier click on the selected half was indeed not passed on. True
    // stands for choosing formats one by one.
    EXPECT_EQ(rig.seen.choosingSet, std::vector<bool>{true});

    // Choosing "All formats" also drops a pending confirmation.
    rig.formats.choosing = true;
    rig.withRemovals({"Dune Delay"});
    auto choosing = laidOut(rig);
    // Set once the row exists, since building a row can clear the flag by itself when nothing is
    // left to remove.
    formats::current().confirming = true;
    choosing->modeButtons[0]->triggerClick();
    look_tests::pump(5);
    EXPECT_FALSE(formats::current().confirming);
    EXPECT_TRUE(formats::current().refused.isEmpty());
    EXPECT_EQ(rig.seen.choosingSet.back(), false);
}

TEST(PreferencesRow, TheLastFormatCannotBeUnticked) {
    Rig rig;
    // Leaves CLAP as the only ticked format. The rows run in the same order as the toggles, so
    // index 2 is CLAP in both.
    for (auto& r : rig.formats.rows) r.ticked = r.name == "clap";
    auto row = laidOut(rig);
    // Taken before the click, to be compared with the height once the warning note is there.
    const int before = row->getHeight();
    int relayouts = 0;
    row->relayout = [&relayouts] { ++relayouts; };
    row->formatToggles[2]->triggerClick();  // CLAP, the only one ticked
    look_tests::pump(5);
    EXPECT_TRUE(rig.seen.formatsSet.empty());
    // The refusal goes into the shared state and setFormat is never called. The row then asks for
    // a relayout once, because the note needs room.
    EXPECT_EQ(formats::current().refused, "clap");
    EXPECT_EQ(relayouts, 1);
    // rowNotes is handed only the format's row, and finds the refusal in the shared state.
    const auto notes = formats::rowNotes(row->formats.rows[2]);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes[0].text, ui::text(ui::Text::prefFormatsLast));
    EXPECT_TRUE(notes[0].warning);
    EXPECT_GT(row->arrange(880), before);  // the note takes its place under the row

    // Ticking another one works, and so does unticking one of two.
    row->formatToggles[0]->triggerClick();
    look_tests::pump(5);
    // The list holds this one call, which confirms that the refused click sent nothing. A tick
    // that succeeds also clears the refusal.
    EXPECT_EQ(rig.seen.formatsSet, (std::vector<std::pair<juce::String, bool>>{{"vst3", true}}));
    EXPECT_TRUE(formats::current().refused.isEmpty());
    // Puts the new tick into the rig's data and lays out a second row, so that two formats are
    // ticked and CLAP may go.
    rig.formats.rows[0].ticked = true;
    auto two = laidOut(rig);
    two->formatToggles[2]->triggerClick();
    look_tests::pump(5);
    EXPECT_EQ(rig.seen.formatsSet.back(), (std::pair<juce::String, bool>{"clap", false}));
}

TEST(PreferencesRow, UninstallButtonAndItsCount) {
    Rig rig;
    formats::current().confirming = true;  // left from a page that no longer has anything to remove
    auto none = laidOut(rig);
    EXPECT_EQ(none->uninstall, nullptr);
    // Laying out a row with nothing to remove drops the stale flag, so no confirmation can open
    // over an empty list.
    EXPECT_FALSE(formats::current().confirming);

    const struct {
        juce::StringArray products;
        juce::String count;
    } cases[] = {{{"A", "B", "C"}, ui::textWith(ui::Text::prefFoldersFound, {{"n", "3"}})},
                 {{"A"}, ui::text(ui::Text::prefFoldersFoundOne)}};
    for (const auto& c : cases) {
        // A new rig per case keeps one case's products out of the next.
        Rig withRemovals;
        withRemovals.withRemovals(c.products);
        auto row = laidOut(withRemovals);
        ASSERT_NE(row->uninstall, nullptr);
        EXPECT_EQ(row->uninstall->spokenTitle(), ui::text(ui::Text::prefFormatsUninstall));
        // The number is spoken as the button's value and kept out of its title. One product has a
        // text of its own instead of the pattern with a number in it.
        EXPECT_EQ(row->uninstall->spokenValue(), c.count);
        EXPECT_EQ(row->uninstall->getHeight(), 34);
        // Lined up with the content's left edge, 200 + 12 = 212 in the row.
        EXPECT_EQ(row->uninstall->getX(), static_cast<int>(row->left + 12));
    }

    Rig removing;
    removing.withRemovals({"A"});
    auto row = laidOut(removing);
    // The product to remove is still there, so the missing action alone makes the button go.
    removing.actions.removeUntickedFormats = nullptr;
    EXPECT_EQ(laidOut(removing)->uninstall, nullptr);
}

TEST(PreferencesRow, RemovalProgress) {
    Rig rig;
    rig.progress.busy = true;
    rig.progress.subject = "formats";
    EXPECT_TRUE(ui::formatsBusy(rig.actions));
    // The label shows index + 1 but never more than count: index 1 of 4 reads "2 of 4", and index
    // 4 of 4 stays at "4 of 4" rather than 5.
    rig.progress.count = 4;
    rig.progress.index = 4;
    EXPECT_EQ(ui::removalShown(rig.actions, 1000.0).label,
              ui::textWith(ui::Text::prefFormatsRemovingCount, {{"n", "4"}, {"total", "4"}}));
    rig.progress.index = 1;
    EXPECT_EQ(ui::removalShown(rig.actions, 1000.0).label,
              ui::textWith(ui::Text::prefFormatsRemovingCount, {{"n", "2"}, {"total", "4"}}));
    // With no count known, the label has no numbers.
    rig.progress.count = 0;
    EXPECT_EQ(ui::removalShown(rig.actions, 1000.0).label, ui::text(ui::Text::prefFormatsRemoving));

    // Stuck at 40 %: about 40 % at first, then creeping towards 95 % without reaching it.
    rig.progress.percent = 40;
    // Times are in milliseconds and passed in, so the test sets the clock. Calls depend on earlier
    // ones: the moment a percentage is first seen is remembered and the creep is measured from
    // there.
    const double start = 5.0e6;
    EXPECT_NEAR(ui::removalShown(rig.actions, start).fraction, 0.40f, 0.001f);
    const float later = ui::removalShown(rig.actions, start + 12000.0).fraction;
    // After 12 seconds 1 - 1/e of the way from 40 % to 95 % is covered: 0.40 + 0.55 * 0.632 is
    // about 0.75.
    EXPECT_NEAR(later, 0.40f + 0.55f * (1.0f - std::exp(-1.0f)), 0.002f);
    // An hour later the curve alone would round to 0.95; the result is held at 0.949, so the bar
    // never seems to arrive.
    EXPECT_NEAR(ui::removalShown(rig.actions, start + 3.6e6).fraction, 0.949f, 0.0001f);
    // A clock gone backwards starts over.
    EXPECT_NEAR(ui::removalShown(rig.actions, start - 10.0).fraction, 0.40f, 0.001f);
    rig.progress.percent = 96;
    // That ceiling applies to the creep only, and a reported 96 % is shown as it is.
    EXPECT_NEAR(ui::removalShown(rig.actions, start + 4.0e6).fraction, 0.96f, 0.0001f);
    // Out of range on purpose: the fraction is cut to 1.
    rig.progress.percent = 250;
    EXPECT_NEAR(ui::removalShown(rig.actions, start + 4.1e6).fraction, 1.0f, 0.0001f);

    // While busy the button speaks the progress and does nothing.
    rig.withRemovals({"A"});
    rig.progress.count = 2;
    rig.progress.index = 0;
    auto row = laidOut(rig);
    EXPECT_EQ(row->uninstall->spokenTitle(), ui::textWith(ui::Text::prefFormatsRemovingCount, {{"n", "1"}, {"total", "2"}}));
    // The value would be the number of products found, which is left out while the title gives the
    // progress.
    EXPECT_TRUE(row->uninstall->spokenValue().isEmpty());
    row->uninstall->triggerClick();
    look_tests::pump(5);
    EXPECT_EQ(row->confirmation, nullptr);
    // Work is still running, but on something other than the formats, so the button doesn't count
    // as busy.
    rig.progress.subject = "p";
    EXPECT_FALSE(ui::formatsBusy(rig.actions));
    // A missing progress callback reads as not busy.
    rig.actions.progress = nullptr;
    EXPECT_FALSE(ui::formatsBusy(rig.actions));
}

// The point is in the component's own coordinates, the same ones as the overlay's area and box.
juce::MouseEvent releaseAt(juce::Component& c, juce::Point<float> at) {
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c,
                            &c, juce::Time(), at, juce::Time(), 1, false);
}

TEST(PreferencesRow, RemovalConfirmation) {
    Rig rig;
    rig.withRemovals({"Dune Delay", "Quorvel"});
    auto row = laidOut(rig);
    row->uninstall->triggerClick();
    look_tests::pump(5);
    ASSERT_NE(row->confirmation, nullptr);
    EXPECT_TRUE(formats::current().confirming);
    // The overlay covers the whole row, not just the formats lines, so the controls beneath can't
    // be clicked while the question is open.
    EXPECT_EQ(row->confirmation->getBounds(), row->getLocalBounds());
    // The area is the content's width + 24: 880 - 200 + 24 = 704, so the card is 460 wide.
    EXPECT_EQ(row->confirmation->area.getWidth(), 704.0f);
    EXPECT_EQ(row->confirmation->box.getWidth(), 460.0f);
    const auto box = row->confirmation->box;
    // Cancel sits in the card's lower right corner, 24 from the side and 22 from the bottom, with
    // Uninstall 10 to its left. The slack of 1 covers rounding from the card's float coordinates
    // to whole pixels.
    EXPECT_NEAR(row->confirmation->cancelButton().getRight(), box.getRight() - 24, 1.0);
    EXPECT_NEAR(row->confirmation->cancelButton().getBottom(), box.getBottom() - 22, 1.0);
    EXPECT_EQ(row->confirmation->uninstallButton().getRight(), row->confirmation->cancelButton().getX() - 10);
    // However the card is centred, it stays 16 clear of the row's top.
    EXPECT_GE(box.getY(), 16.0f);
    EXPECT_EQ(row->confirmation->question(),
              ui::textWith(ui::Text::prefFormatsAskMany, {{"formats", formats::displayName({"vst2"}, true)}, {"n", "2"}}));

    // The confirmation is rebuilt with the page while it is pending.
    auto rebuilt = laidOut(rig);
    EXPECT_NE(rebuilt->confirmation, nullptr);
    // Destroyed before the answer, so that the original row alone handles the click.
    rebuilt.reset();

    row->confirmation->cancelButton().triggerClick();
    // The clicked button belongs to the overlay that its answer removes, so the overlay is checked
    // for after the pump.
    look_tests::pump(10);
    EXPECT_FALSE(formats::current().confirming);
    EXPECT_EQ(row->confirmation, nullptr);
    EXPECT_EQ(rig.seen.removals, 0);

    row->showConfirmation();
    ASSERT_NE(row->confirmation, nullptr);
    // Stands for a notice left by an earlier removal. Confirming again clears it, so an old DAW
    // warning doesn't hang over the new attempt.
    formats::current().dawHeld = true;
    row->confirmation->uninstallButton().triggerClick();
    look_tests::pump(10);
    EXPECT_EQ(rig.seen.removals, 1);
    EXPECT_FALSE(formats::current().dawHeld);
    EXPECT_EQ(row->confirmation, nullptr);

    // A release on the dimmed area cancels; one inside the box does nothing.
    formats::current().confirming = true;
    row->showConfirmation();
    ASSERT_NE(row->confirmation, nullptr);
    // Good only until the outside release is pumped, which destroys the overlay; nothing below
    // uses the reference after that.
    auto& overlay = *row->confirmation;
    const auto inside = overlay.box.getCentre();
    overlay.mouseUp(releaseAt(overlay, inside));
    look_tests::pump(10);
    ASSERT_NE(row->confirmation, nullptr);
    // Just inside the area's top left corner, so it is on the dimmed part and off the card.
    const juce::Point<float> outside{overlay.area.getX() + 2.0f, overlay.area.getY() + 2.0f};
    overlay.mouseUp(releaseAt(overlay, outside));
    look_tests::pump(10);
    EXPECT_EQ(row->confirmation, nullptr);
    EXPECT_FALSE(formats::current().confirming);
    // Still the single removal confirmed earlier: neither release started another.
    EXPECT_EQ(rig.seen.removals, 1);

    // A narrow row: an area of 300 gives a card of 260.
    ui::accountLayoutWidth = 900.0f;
    auto narrow = std::make_unique<ui::AccountPreferencesRow>(rig.actions, rig.session, false);
    // A layout width of 900 is under the 1001 breakpoint, hence the left of 118. The width stays
    // at 900 after this test, and laidOut sets it to 1280 again for the next one.
    narrow->setBounds(0, 0, 418, narrow->arrange(394));  // content 394 - 118 = 276, area 300
    narrow->showConfirmation();
    ASSERT_NE(narrow->confirmation, nullptr);
    EXPECT_EQ(narrow->confirmation->area.getWidth(), 300.0f);
    EXPECT_EQ(narrow->confirmation->box.getWidth(), 260.0f);
}

TEST(PreferencesRow, Folders) {
    Rig rig;
    rig.folders.chosenOn = false;
    auto off = laidOut(rig);
    // The three folders are listed even when default folders are in use, but with nothing to
    // press.
    EXPECT_EQ(off->folderButtons.size(), 3u);
    for (const auto& b : off->folderButtons) {
        EXPECT_EQ(b.change, nullptr);
        EXPECT_EQ(b.move, nullptr);
    }

    rig.folders.rows[0].toMove = 2;  // two VST3 plug-ins to move back
    auto moveBack = laidOut(rig);
    ASSERT_NE(moveBack->folderButtons[0].move, nullptr);
    // With chosen folders off, the label names the format as well as the number to move back; with
    // them on it gives the number only.
    EXPECT_EQ(moveBack->folderButtons[0].move->getName(),
              ui::textWith(ui::Text::prefFoldersMoveBack, {{"format", "VST3"}, {"n", "2"}}));
    EXPECT_EQ(moveBack->folderButtons[0].move->getX(), static_cast<int>(moveBack->left + 12));
    // The move button takes room of its own under the folder.
    EXPECT_GT(moveBack->getHeight(), off->getHeight());
    moveBack->folderButtons[0].move->triggerClick();
    look_tests::pump(5);
    EXPECT_EQ(rig.seen.appliedFolders, std::vector<juce::String>{"vst3"});

    rig.folders.chosenOn = true;
    // The last field is toMove, and its 3 comes back in the button's label.
    rig.folders.rows[0] = {"vst3", "D:\\Plug-Ins\\VST3", false, false, true, 3};
    rig.folders.rows[2] = {"clap", "N:\\Share\\CLAP", false, true, false, 0};
    auto on = laidOut(rig);
    ASSERT_NE(on->folderButtons[0].change, nullptr);
    EXPECT_EQ(on->folderButtons[0].move->getName(), ui::textWith(ui::Text::prefFoldersMove, {{"n", "3"}}));
    // Indented by 16 more than the move back button: 200 + 16 + 12 = 228 against 212.
    EXPECT_EQ(on->folderButtons[0].move->getX(), static_cast<int>(on->left + 16 + 12));
    EXPECT_EQ(on->folderButtons[0].change->getRight(), static_cast<int>(12 + on->left + on->contentWidth));
    EXPECT_EQ(on->folderButtons[0].change->getHeight(), 32);
    on->folderButtons[2].change->triggerClick();
    on->foldersSwitch->triggerClick();
    look_tests::pump(5);
    EXPECT_EQ(rig.seen.chosenFolders, std::vector<juce::String>{"clap"});
    // The switch was on, so one click asks for false. The value sent is the state wanted, not the
    // present one.
    EXPECT_EQ(rig.seen.foldersSet, std::vector<bool>{false});
}

TEST(PreferencesRow, SwitchesAndLanguage) {
    Rig rig;
    auto row = laidOut(rig);
    EXPECT_FALSE(row->openAtLogin->isChecked());
    row->openAtLogin->triggerClick();
    row->notifications->triggerClick();
    look_tests::pump(5);
    // The click reaches the rig's own data through the setter, and each switch flips just its own
    // value.
    EXPECT_TRUE(rig.on.loginItem);
    EXPECT_FALSE(rig.on.notifications);
    EXPECT_TRUE(row->openAtLogin->isChecked());  // read through the getter

    // French comes first and is selected at the start; index 1 is English, and the list holds
    // exactly that one choice.
    EXPECT_TRUE(row->languageButtons[0]->isSelected());
    row->languageButtons[1]->triggerClick();
    look_tests::pump(5);
    EXPECT_EQ(rig.seen.languages, std::vector<appearance::Language>{appearance::Language::english});
}

}  // namespace
