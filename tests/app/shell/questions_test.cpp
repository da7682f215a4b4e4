// The question card that answers once, its journal, the answers to the
// installer's question, and the folder chooser's results.
#include "tests/app/shell/shell_rig.h"

#include "app/install/copy_questions.h"
#include "app/look/text_lookup.h"

namespace shell_testing {
namespace {

// Checks how a yes or no about copies nothing proves ours travels from the card to the installer,
// and how a chosen folder reaches the settings. The card is first tested alone, with plain
// counters as callbacks. The shell tests then hand a session to a ShellRig, open a question,
// answer it, and call pump so that the work an answer leaves to the message loop has run before
// the results are read. Those results are the journal, the toast and what the rig's installer was
// given. The texts of a question are tested without a shell.
replace::Copy copyOf(const std::string& product, const std::string& path, const std::string& kind = "unknown") {
    replace::Copy copy;
    copy.product = product;
    copy.format = "vst3";
    copy.path = path;
    copy.kind = kind;
    copy.status = 1;
    return copy;
}

// Keeps the order of writing, so index 0 is the earliest entry. Gestures of other steps are
// dropped, so they can't disturb the sizes and indexes the tests check.
const std::vector<Gesture> answersIn(const std::vector<Gesture>& all) {
    std::vector<Gesture> kept;
    for (const auto& g : all)
        if (g.step == "unknown-version")
            kept.push_back(g);
    return kept;
}

// Each case gives a fresh card two answers and adds up both callbacks. The sum is 1 in each row:
// for "escape, then return", no is 1 and yes stays 0.
TEST(ReplaceConfirmationCard, OnlyTheFirstAnswerCounts) {
    look_tests::startGui();
    struct Case {
        const char* name;
        std::function<void(ui::ReplaceConfirmation&)> first, second;
        int yes, no;
    };
    const auto returnKey = [](ui::ReplaceConfirmation& card) { card.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)); };
    const auto escape = [](ui::ReplaceConfirmation& card) { card.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); };
    const auto clickNo = [](ui::ReplaceConfirmation& card) { card.noButton().onClick(); };
    const auto clickYes = [](ui::ReplaceConfirmation& card) { card.yesButton().onClick(); };
    const auto outside = [](ui::ReplaceConfirmation& card) {
        // The point (5, 5) lies in the margin around the card area, so this release counts as a
        // no.
        const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), {5.0f, 5.0f},
                                 juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &card, &card, juce::Time(),
                                 {5.0f, 5.0f}, juce::Time(), 1, false);
        card.mouseUp(e);
    };
    // A release inside the card area is no answer at all: the yes that follows it must still
    // count.
    const auto onCard = [](ui::ReplaceConfirmation& card) {
        const auto p = card.cardArea().getCentre();
        const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys(), 0.0f,
                                 0.0f, 0.0f, 0.0f, 0.0f, &card, &card, juce::Time(), p, juce::Time(), 1, false);
        card.mouseUp(e);
    };
    const Case cases[] = {
        {"return, then a click on no", returnKey, clickNo, 1, 0},
        {"escape, then return", escape, returnKey, 0, 1},
        {"a click outside, then yes", outside, clickYes, 0, 1},
        {"a click on the card, then yes", onCard, clickYes, 1, 0},
        {"yes twice", clickYes, clickYes, 1, 0},
    };
    for (const auto& c : cases) {
        int yes = 0, no = 0;
        auto card = ui::makeReplaceConfirmation("Replace?", {"one", "two"}, [&yes] { ++yes; }, [&no] { ++no; });
        // The size comes before the answers because the card area follows from it, and the two
        // mouse cases depend on where that area lies.
        card->setSize(800, 600);
        c.first(*card);
        c.second(*card);
        EXPECT_EQ(yes, c.yes) << c.name;
        EXPECT_EQ(no, c.no) << c.name;
        EXPECT_EQ(card->bodyText(), "one\ntwo");
    }
}

TEST(ReplaceConfirmationCard, CardGeometry) {
    look_tests::startGui();
    auto card = ui::makeReplaceConfirmation("T", {"line"}, {}, {});
    card->setSize(300, 600);
    // The width is the window's less 40 (300 - 40 = 260), up to a limit: at 1280 that would give
    // 1240, and the card stays at 460.
    EXPECT_FLOAT_EQ(card->cardArea().getWidth(), 260.0f);
    card->setSize(1280, 800);
    const auto area = card->cardArea();
    EXPECT_FLOAT_EQ(area.getWidth(), 460.0f);
    EXPECT_FLOAT_EQ(area.getCentreX(), 640.0f);
    EXPECT_NEAR(area.getCentreY(), 400.0f, 0.01f);
    const auto yes = card->yesButton().getBounds();
    const auto no = card->noButton().getBounds();
    // The buttons are placed from the right edge. Here the area runs from 410 to 870, so yes ends
    // at 870 - 24 = 846, and no ends 10 to the left of where yes begins.
    EXPECT_EQ(yes.getRight(), juce::roundToInt(area.getRight() - 24.0f));
    EXPECT_EQ(no.getRight(), yes.getX() - 10);
    EXPECT_GE(no.getWidth(), 72);
    EXPECT_EQ(yes.getHeight(), 34);
    EXPECT_EQ(yes.getY(), juce::roundToInt(area.getBottom() - 22.0f - 34.0f));
}

TEST(ShellQuestions, OneQuestionAtATimeJournalledAndClosedAfterItsAnswer) {
    ShellRig rig;
    rig.take(threeProducts(0));
    // Made before the first question opens, so that the "asked" entry is caught as well as the
    // answer.
    Gestures gestures;
    int yes = 0, otherYes = 0;
    rig.shell->openQuestion({}, [&] { ++yes; }, {});
    EXPECT_EQ(rig.shell->openQuestionCard(), nullptr);  // no copies, no question

    rig.shell->openQuestion({copyOf("a", "D:\\Plugins\\A.vst3")}, [&] { ++yes; }, {});
    auto* card = rig.shell->openQuestionCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->getBounds(), rig.shell->getLocalBounds());
    EXPECT_EQ(card->titleText(), ui::textWith(ui::Text::installerUnknownAskOne, {{"product", "A"}}));
    rig.shell->openQuestion({copyOf("b", "B.vst3")}, [&] { ++otherYes; }, {});
    EXPECT_EQ(rig.shell->openQuestionCard(), card);  // the first one stays

    card->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    // The card must outlive its first answer: this key still reaches it through the same pointer.
    // Closing is left to the message loop, which is why the null check comes after pump.
    card->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_EQ(yes, 1);
    pump(10);
    EXPECT_EQ(rig.shell->openQuestionCard(), nullptr);
    // The second question was dropped, not kept for later: no card follows the first, and its
    // callback never runs.
    EXPECT_EQ(otherYes, 0);

    const auto journal = answersIn(gestures.written);
    // Two entries in all: neither the empty question nor the one refused while a card was open
    // leaves a trace.
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].kind, "question");
    EXPECT_EQ(journal[0].result, "asked");
    EXPECT_EQ(journal[0].product, "A");
    EXPECT_EQ(journal[0].detail, "1 copy nothing proves ours");
    EXPECT_EQ(journal[1].kind, "answer");
    EXPECT_EQ(journal[1].result, "yes");
    EXPECT_EQ(journal[1].detail, "");
}

TEST(ShellQuestions, ThreeCopiesAreCountedInTheJournal) {
    ShellRig rig;
    rig.take(threeProducts(0));
    Gestures gestures;
    rig.shell->openQuestion({copyOf("a", "A.vst3"), copyOf("b", "B.vst3"), copyOf("b", "C:/B.clap")}, {}, {});
    const auto journal = answersIn(gestures.written);
    // Nobody answers here, so only the "asked" entry exists.
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].detail, "3 copies nothing proves ours");
    // The detail counts copies, but a product is named once: the two copies of "b" give a single
    // B. Two products are enough for the title that names none.
    EXPECT_EQ(journal[0].product, "A B");
    EXPECT_EQ(rig.shell->openQuestionCard()->titleText(), ui::text(ui::Text::installerUnknownAskMany));
}

TEST(CopyQuestionTexts, TitlesLinesAndNames) {
    look_tests::startGui();
    // Upper case makes it visible in the results that a name went through this lookup.
    const auto name = [](const juce::String& id) { return id.toUpperCase(); };
    // Two formats of one product: one product, two lines.
    auto one = copyQuestionTexts({copyOf("p", "C:\\VST3\\Pulse.vst3"), copyOf("p", "C:\\CLAP\\Pulse.clap")}, name);
    EXPECT_EQ(one.products, juce::StringArray{"P"});
    EXPECT_EQ(one.lines.size(), 2);
    EXPECT_EQ(one.title, ui::textWith(ui::Text::installerUnknownAskOne, {{"product", "P"}}));
    // No folder in the path; a file that is only its extension takes the name.
    auto bare = copyQuestionTexts({copyOf("p", "Pulse.vst3"), copyOf("q", "C:\\VST3\\.vst3")}, {});
    EXPECT_EQ(bare.lines[0], ui::textWith(ui::Text::installerUnknownAskLine,
                                          {{"name", "Pulse"}, {"format", "VST3"}, {"folder", ""}}));
    // With no lookup given, the product's id stands in as it is, "q" and not "Q". The folder is
    // given without its last separator.
    EXPECT_EQ(bare.lines[1], ui::textWith(ui::Text::installerUnknownAskLine,
                                          {{"name", "q"}, {"format", "VST3"}, {"folder", "C:\\VST3"}}));
    // The kind stays "unknown" here; the identity alone makes the copy a beta. Next to a copy that
    // is not one, the title changes to the mixed wording.
    auto betaByIdentity = copyOf("p", "P.vst3");
    betaByIdentity.identity = "pulse-beta";
    EXPECT_EQ(copyQuestionTexts({betaByIdentity}, name).title,
              ui::textWith(ui::Text::installerUnknownAskBetaOne, {{"product", "P"}}));
    EXPECT_EQ(copyQuestionTexts({betaByIdentity, copyOf("q", "Q.vst3")}, name).title,
              ui::text(ui::Text::installerUnknownAskMixed));
}

TEST(ShellQuestions, AnAnswerToAQuestionTheInstallerLeftBehindStartsNothing) {
    ShellRig rig;
    rig.take(threeProducts(0));
    InstallProgress asked;
    asked.subject = "a";
    asked.operation = "op-1";
    asked.unknown = {copyOf("a", "A.vst3")};
    {
        // The lock ends with its block, before the shell is called: a std::mutex must not be taken
        // twice by one thread, and the progress is shared with the shell.
        std::lock_guard<std::mutex> lock(rig.installer->mutex);
        rig.installer->progress = asked;
    }
    rig.shell->askUnknown(asked);
    {
        // Meanwhile another operation began.
        std::lock_guard<std::mutex> lock(rig.installer->mutex);
        rig.installer->progress.operation = "op-2";
    }
    // Even a yes starts nothing here: the question belongs to "op-1" while the installer is now at
    // "op-2". The user gets the retry advice instead.
    rig.shell->openQuestionCard()->choose(true);
    pump(10);
    EXPECT_TRUE(rig.started().isEmpty());
    EXPECT_EQ(rig.toastText(), ui::text(ui::Text::installRetry));

    // The same question still current: the install starts again with the answer.
    {
        std::lock_guard<std::mutex> lock(rig.installer->mutex);
        rig.installer->progress = asked;
    }
    rig.shell->askUnknown(asked);
    // A no does not cancel the install. It starts again with Answer::keep, so the installer knows
    // what to do with the copy.
    rig.shell->openQuestionCard()->choose(false);
    pump(10);
    ASSERT_EQ(rig.started(), juce::StringArray{"a"});
    EXPECT_EQ(rig.installer->starts[0].options.from, "answer-unknown-version");
    EXPECT_EQ(rig.installer->starts[0].options.answer, replace::Answer::keep);
}

TEST(ShellFolders, AChoiceIsCheckedThenSavedAndTold) {
    // The rig leaves the shell unmade, because the folder functions below must be in the parts
    // before they are moved into its constructor.
    ShellRig rig(false);
    auto parts = rig.parts(true);
    std::vector<folders::Settings> written;
    int verdict = 0;
    parts.settingsFolder = "C:\\Users\\ana\\AppData\\Roaming\\Harbelle Nexory";
    parts.folders.usual = [](const juce::String&) { return juce::String("C:\\Program Files\\Common Files\\VST3"); };
    // The verdict is captured by reference, so the test can change the outcome between two choices
    // without building another shell.
    parts.folders.verdict = [&verdict](const juce::String&, bool probe) {
        EXPECT_TRUE(probe);
        return verdict;
    };
    parts.folders.write = [&written](const std::string&, const folders::Settings& s) {
        written.push_back(s);
        return true;
    };
    rig.shell = std::make_unique<ui::Shell>([] {}, [] {}, [](bool) {}, std::move(parts));
    rig.window.addAndMakeVisible(*rig.shell);
    rig.shell->setBounds(0, 0, 1280, 800);
    rig.shell->actions.setCustomFolders(true);
    // Switching custom folders on is a save of its own, so the counts below start from 1.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(written[0].enabled);

    verdict = 4;
    // With the verdict at 4 the choice stops before the write, and the toast gives the reason.
    rig.shell->applyFolderChoice("vst3", "\\\\server\\share\\VST3");
    EXPECT_EQ(written.size(), 1u);  // refused: nothing saved
    EXPECT_EQ(rig.toastText(), ui::text(ui::Text::prefFoldersRefusedNetwork));

    verdict = 0;
    rig.shell->applyFolderChoice("vst3", "D:\\Plugins\\VST3");
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1].folders.at("vst3"), "D:\\Plugins\\VST3");
    EXPECT_EQ(rig.toastText(), ui::textWith(ui::Text::prefFoldersSaved, {{"format", "VST3"}}));
    // The installer must receive the new folder along with the settings, or the two would disagree
    // about where VST3 goes.
    EXPECT_EQ(rig.installer->folders.folders.at("vst3"), "D:\\Plugins\\VST3");

    // This differs from the usual folder only in case and slashes, and still counts as the same
    // one. The entry is then removed rather than stored, which is itself a save: the third.
    rig.shell->applyFolderChoice("vst3", "c:/program files/common files/vst3");  // the usual one again
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[2].folders.count("vst3"), 0u);
}

}  // namespace
}  // namespace shell_testing
