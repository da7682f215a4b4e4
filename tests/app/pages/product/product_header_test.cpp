// The product page's header: its sentences about this computer (the copies
// found, the installation's status), and its beta panel through the four
// beta stages and the way back to the public version.
#include <gtest/gtest.h>

#include "app/look/text_lookup.h"
#include "app/pages/product/header_texts.h"
#include "app/pages/product/product_header.h"
#include "app/store/catalogue/beta_choices.h"
#include "tests/app/pages/catalogue_rig.h"

namespace catalogue_testing {
namespace {

// Only the path differs from one copy to the next here, since the conflict sentence lists folders
// and says nothing of version or format.
ui::InstalledCopy at(const juce::String& path) {
    ui::InstalledCopy copy = copyOf("p", "1.0", "vst3");
    copy.path = path;
    return copy;
}

TEST(ProductHeaderTexts, StatusLineByInstallStateAndOperation) {
    InLanguage english(appearance::Language::english);
    struct Case {
        const char* what;
        ui::InstallState install;
        const char* line;
    };
    // The defaults describe an installation with nothing excluded and no conflict, so a table row
    // spells out just the fields that change its sentence.
    auto state = [](int n, const char* version, bool excluded = false, bool conflictOnly = false,
                    std::vector<ui::InstalledCopy> conflicts = {}) {
        ui::InstallState s;
        s.state = n;
        s.installedVersion = version;
        s.someExcluded = excluded;
        s.conflictOnly = conflictOnly;
        s.conflicts = std::move(conflicts);
        return s;
    };
    const Case cases[] = {
        {"current", state(2, "2.1.0"), "Installed version: 2.1.0. Your plugins are up to date."},
        {"newer", state(5, "3.0"), "Installed version: 3.0. No older version will be installed."},
        {"other build", state(6, "2.1.0"), "Installed version: 2.1.0. Installed build differs from this package."},
        {"former edition",
         state(6, "2.1.0", true),
         "Installed version: 2.1.0. The Nexory edition is available to install. Older editions with a different ID "
         "will be kept for your existing projects."},
        {"scanning", state(0, "2.1.0"), "Looking for plugins on this computer…"},
        {"absent beside a former edition", state(1, "", true),
         "Older editions with a different ID will be kept for your existing projects."},
        {"older", state(3, "2.0.0"), "Installed version: 2.0.0."},
        // The folder is what precedes the later of the last "\" and "/";
        // a path without either has none.
        {"conflicts",
         state(6, "2.1.0", false, true,
               {at("C:\\Program Files\\Common Files\\VST3\\p.vst3"), at("D:\\Plugins/VST3\\Aurelia/p.vst3"),
                at("p.vst3")}),
         "Installed version: 2.1.0. Another version of this plugin is also in C:\\Program Files\\Common "
         "Files\\VST3, D:\\Plugins/VST3\\Aurelia, . Your DAW may open either one."},
    };
    // The progress is default-built, so each sentence comes from the install state alone. Some
    // expected lines hold characters beyond ASCII, such as "…", which juce::String does not decode
    // from a plain char pointer; hence utf8().
    for (const auto& c : cases) EXPECT_EQ(ui::statusLine(c.install, {}, "p"), utf8(c.line)) << c.what;

    // The product's own operation speaks for itself while it runs and when
    // it failed; a finished one, or another product's, leaves the state.
    InstallProgress progress;
    progress.subject = "p";
    // The operation's text arrives in French and is translated for display: with English set, the
    // line reads "Installing".
    progress.text = "Installation en cours";
    progress.busy = true;
    EXPECT_EQ(ui::statusLine(state(2, "2.1.0"), progress, "p"), "Installing");
    // Not busy and not succeeded counts as failed, so the operation's text still replaces the
    // state's sentence.
    progress.busy = false;
    EXPECT_EQ(ui::statusLine(state(2, "2.1.0"), progress, "p"), "Installing");
    progress.succeeded = true;
    EXPECT_EQ(ui::statusLine(state(2, "2.1.0"), progress, "p"), cases[0].line);
    // Back to a failed operation, which would speak for "p"; asking for "q" shows that the subject
    // must match before the progress is used.
    progress.succeeded = false;
    EXPECT_EQ(ui::statusLine(state(2, "2.1.0"), progress, "q"), cases[0].line);
}

TEST(ProductHeaderTexts, CopiesFoundOnThisComputer) {
    InLanguage english(appearance::Language::english);
    ui::Installed installed;
    // The first two copies differ only in the case of their format and must merge into one "2.0
    // (VST3)". The copy of "q" must not appear in the list for "p".
    installed.copies = {copyOf("p", "2.0", "vst3"), copyOf("p", "2.0", "VST3"), copyOf("p", "", "clap"),
                        copyOf("q", "9.9", "vst3")};
    // A copy without a version reads the same in both languages.
    EXPECT_EQ(ui::installedCopies(installed, "p", false), "2.0 (VST3), version inconnue (CLAP)");
    // The last argument selects the excluded copies instead of the plain ones; none is excluded
    // yet.
    EXPECT_EQ(ui::installedCopies(installed, "p", true), "");
    // With a build on offer the plain copies are told by the status line.
    EXPECT_EQ(ui::detectedLine(installed, "p", true), "");
    EXPECT_EQ(ui::detectedLine(installed, "p", false), "Found on this computer: 2.0 (VST3), version inconnue (CLAP).");
    auto former = copyOf("p", "1.4", "vst2");
    // An excluded copy is reported even with a build on offer, and alone: the plain 2.0 copies
    // stay out of that sentence.
    former.excluded = true;
    installed.copies.push_back(former);
    EXPECT_EQ(ui::detectedLine(installed, "p", true), "Older editions found: 1.4 (VST2).");
    EXPECT_EQ(ui::detectedLine(installed, "none", false), "");
    EXPECT_EQ(ui::folderOf("no-separator"), "");
}

TEST(ProductHeaderLayout, CoverColumnTitleAndTheDetailsPanel) {
    Rig rig;
    auto& p = rig.add(product("p", "Pulse", true));
    rig.installed("p", "2.1.0");
    auto& wordy = rig.add(product("w", "An Extraordinarily Long Product Name For One Line", false));
    // The id of the product whose details are open lives outside any one header. It is cleared
    // first so that a value left by another test cannot open the panel here.
    ui::ProductHeaderBlock::openDetails(false) = {};

    ui::ProductHeaderBlock header(rig.actions, rig.session, &p, "", "", "");
    // The boxes and the title size are set by arrange, so it has to run before they are read. It
    // returns the height the header needs at that width.
    header.arrange(1000);
    // Gutter 27, cover (1000 - 27) / 2 = 487 wide in the 0.7576 ratio of a
    // picture that is not banner-shaped (none here), the text beside it.
    EXPECT_EQ(header.coverBox(), juce::Rectangle<float>(0.0f, 44.0f, 487.0f, 369.0f));
    // The text column starts after cover and gutter, 487 + 27 = 514, and takes the rest of the
    // width, 1000 - 514 = 486.
    EXPECT_EQ(header.titleBox().getX(), 514.0f);
    EXPECT_EQ(header.titleBox().getWidth(), 486.0f);
    EXPECT_EQ(header.titleFontSize(), 48.0f);
    EXPECT_GT(header.panelBox().getY(), header.titleBox().getBottom());

    ui::ProductHeaderBlock long_(rig.actions, rig.session, &wordy, "", "", "");
    long_.arrange(1000);
    // A title too long for its column is set in a smaller size than the usual 48, but never below
    // 21.
    EXPECT_LT(long_.titleFontSize(), 48.0f);
    EXPECT_GE(long_.titleFontSize(), 21.0f);

    // The details button opens and closes the panel for this product only;
    // the links show exactly while it is open.
    ASSERT_NE(header.details(), nullptr);
    ASSERT_NE(header.library(), nullptr);
    // The links exist from the start and are merely hidden while the panel is closed, so opening
    // it shows them without building a new header.
    EXPECT_FALSE(header.library()->isVisible());
    int changes = 0;
    // The header reports through this callback that its layout has to change. The test only counts
    // the calls and then runs arrange itself, as the owner of the header would.
    header.relayout = [&] { ++changes; };
    // triggerClick posts a message instead of acting at once, so the message loop must be pumped
    // before any effect of the press can be checked.
    header.details()->triggerClick();
    look_tests::pump(5);
    EXPECT_EQ(ui::ProductHeaderBlock::openDetails(false), "p");
    EXPECT_EQ(changes, 1);
    const int open = header.arrange(1000);
    EXPECT_TRUE(header.detailsShown());
    EXPECT_TRUE(header.library()->isVisible());
    EXPECT_FALSE(header.detailsBox().isEmpty());
    EXPECT_TRUE(header.detailsText().contains("2.1.0"));
    header.details()->triggerClick();
    look_tests::pump(5);
    EXPECT_TRUE(ui::ProductHeaderBlock::openDetails(false).isEmpty());
    // Equal heights are accepted; what is ruled out is a closed header taller than the open one.
    EXPECT_LE(header.arrange(1000), open);
    EXPECT_FALSE(header.library()->isVisible());

    // A header without a product must still build and arrange: it has a height of 102 and a back
    // button that leads to the plugins page.
    ui::ProductHeaderBlock gone(rig.actions, rig.session, nullptr, "", "", "");
    EXPECT_EQ(gone.arrange(1000), 102);
    ASSERT_NE(gone.back(), nullptr);
    gone.back()->triggerClick();
    look_tests::pump(5);
    EXPECT_TRUE(rig.showed(ui::Page::plugins, {}));
}

TEST(ProductHeaderFormats, ChipsPickTheFormatsOfAnInstallOutsideTheChosenOnes) {
    Rig rig;
    auto& p = rig.add(product("p", "Pulse", true));
    // Only AAX is chosen: neither of the build's VST3 and CLAP is wanted.
    rig.session.installed.formats.choosing = true;
    rig.session.installed.formats.ticked = {"aax"};
    // The picks are kept outside the header and outlast it, so they are cleared before and after;
    // otherwise they would reach other tests that use "p".
    ui::ProductHeaderBlock::formatChoices(false).clear();
    ui::ProductHeaderBlock header(rig.actions, rig.session, &p, "", "", "");
    header.arrange(1000);
    ASSERT_EQ(header.chips().size(), 2u);
    EXPECT_EQ(header.chips()[0]->getName(), "VST3");
    // With no pick made yet, the first chip's format is taken, so an install is never left without
    // one. Chips are named in capitals, while the picks hold lower-case ids.
    EXPECT_EQ(header.pickedFormats(), juce::StringArray{"vst3"});

    header.chips()[1]->triggerClick();
    look_tests::pump(5);
    EXPECT_EQ(header.pickedFormats(), (juce::StringArray{"vst3", "clap"}));
    // The pick goes from vst3 and clap to clap alone. The next press, on the CLAP chip, would
    // empty it and is refused.
    header.chips()[0]->triggerClick();
    look_tests::pump(5);
    // The last picked format stays.
    header.chips()[1]->triggerClick();
    look_tests::pump(5);
    EXPECT_EQ(header.pickedFormats(), juce::StringArray{"clap"});

    // The pick outlives the page, and the install takes it.
    ui::ProductHeaderBlock again(rig.actions, rig.session, &p, "", "", "");
    again.arrange(1000);
    EXPECT_EQ(again.pickedFormats(), juce::StringArray{"clap"});
    ASSERT_NE(again.primary(), nullptr);
    again.primary()->triggerClick();
    look_tests::pump(5);
    ASSERT_EQ(rig.formatInstalls.size(), 1u);
    EXPECT_EQ(rig.formatInstalls[0], std::make_pair(juce::String("p"), juce::StringArray{"clap"}));
    // The install with picked formats takes the place of the plain one; both being called would
    // start two installs for one press.
    EXPECT_TRUE(rig.installs.isEmpty());
    ui::ProductHeaderBlock::formatChoices(false).clear();

    // With every format wanted there are no chips.
    rig.session.installed.formats.choosing = false;
    ui::ProductHeaderBlock plain(rig.actions, rig.session, &p, "", "", "");
    EXPECT_TRUE(plain.chips().empty());
}

// A library product with a public build 2.1.0, a beta release 2.2.0 when
// asked, and a copy of `installedVersion` on this computer.
struct BetaRig : Rig {
    juce::StringArray backs;
    BetaRig(const char* installedVersion, bool betaRelease, bool chosen) {
        auto rec = record("p", "2.1.0");
        if (betaRelease) {
            // The juce::var made below takes its own reference to this counted object, so the
            // beta's data stays alive after the local pointer is gone.
            juce::DynamicObject::Ptr beta = new juce::DynamicObject();
            beta->setProperty("version", "2.2.0");
            beta->setProperty("notes", "New tails.");
            rec->setProperty("betaRelease", juce::var(beta.get()));
        }
        add(product("p", "Pulse", true, rec));
        // An empty version means that no copy is on this computer.
        if (juce::String(installedVersion).isNotEmpty()) installed("p", installedVersion);
        betaChoices().update("p", chosen);
        actions.backToPublic = [this](const juce::String& id) { backs.add(id); };
    }
    // The beta choices are shared beyond this rig. Without the reset, a choice made for "p" in one
    // case would change the stage of the next.
    ~BetaRig() {
        betaChoices().update("p", false);
        betaChoices().updatePublicAsked("p", false);
    }
    // The block works on the rig's own actions and session, so the rig has to outlive it. It is
    // arranged at once because betaBox and panelBox are empty until then.
    std::unique_ptr<ui::ProductHeaderBlock> header() {
        auto block = std::make_unique<ui::ProductHeaderBlock>(actions, session, &session.products[0], "", "", "");
        block->arrange(1000);
        return block;
    }
};

TEST(ProductHeaderBeta, FourStagesAndThePanelEachShows) {
    InLanguage english(appearance::Language::english);
    struct Case {
        const char* installed;
        bool release, chosen;
        int stage;
        const char* button;
        const char* note;
    };
    // The public build is 2.1.0 and the beta, where released, 2.2.0. A beta on offer but not
    // chosen gives stage 1, a chosen one 2. Stage 3 is a beta copy still installed after the
    // choice was withdrawn. Stage 4 is a chosen beta with no release left, while the public 2.1.0
    // is newer than the installed 2.0.0.
    const Case cases[] = {
        {"2.1.0", true, false, 1, "Install the beta", ""},
        {"2.2.0", true, true, 2, "Go back to the public version", ""},
        {"2.2.0", true, false, 3, "Go back to the public version", ""},
        {"2.0.0", false, true, 4, "", "2.1.0 is out. The beta has ended."},
        {"2.1.0", false, false, 0, "", ""},
    };
    for (const auto& c : cases) {
        BetaRig rig(c.installed, c.release, c.chosen);
        auto header = rig.header();
        EXPECT_EQ(header->betaState().state, c.stage) << c.stage;
        EXPECT_EQ(header->betaButtonText(), utf8(c.button)) << c.stage;
        // The control and its room go together: a control without a box could not be seen, and a
        // box without a control would leave a gap.
        EXPECT_EQ(header->betaControl() != nullptr, !header->betaBox().isEmpty()) << c.stage;
        // An empty note in the table means the note is not checked for that case, not that it must
        // be empty.
        if (*c.note != 0) {
            EXPECT_EQ(header->noteText(), utf8(c.note)) << c.stage;
        }
        if (header->betaControl() != nullptr) {
            EXPECT_GT(header->betaBox().getY(), header->panelBox().getBottom());
        }
    }
    // Without the action the stage calls for there is no panel.
    BetaRig offered("2.1.0", true, false);
    // The action is removed before the header is built, since that is when the header decides
    // whether to make the control. Stage 1 needs installBeta, stage 3 backToPublic.
    offered.actions.installBeta = nullptr;
    EXPECT_EQ(offered.header()->betaControl(), nullptr);
    BetaRig ahead("2.2.0", true, false);
    ahead.actions.backToPublic = nullptr;
    EXPECT_EQ(ahead.header()->betaControl(), nullptr);
}

TEST(ProductHeaderBeta, OnACurrentBetaTheNoteSaysSo) {
    InLanguage english(appearance::Language::english);
    BetaRig rig("2.2.0", true, true);
    // The beta build itself is delivered as the installation.
    auto* rec = rig.session.products[0].product.getDynamicObject();
    // The public installation has to be saved before the next lines put the beta's in its place,
    // or its data would be lost from the record.
    rec->setProperty("publicInstallation", rec->getProperty("installation"));
    auto beta = record("p", "2.2.0");
    rec->setProperty("installation", beta->getProperty("installation"));
    rec->setProperty("onBetaBuild", true);
    // The copies get the beta's build id so that they count as that very build; an equal version
    // number alone can still be a differing build.
    for (auto& copy : rig.session.installed.copies) copy.buildId = "p-2.2.0";
    auto header = rig.header();
    ASSERT_EQ(header->betaState().state, 2);
    EXPECT_EQ(header->noteText(), "Version 2.2.0 beta, up to date.");
}

TEST(ProductHeaderBeta, TheWayBackShowsItsProgressAndIgnoresPresses) {
    InLanguage english(appearance::Language::english);
    BetaRig rig("2.2.0", true, true);
    // This one header serves for the whole test. Its texts are read from the rig's current
    // progress at each call, so they follow the changes below without another arrange.
    auto header = rig.header();
    ASSERT_NE(header->betaControl(), nullptr);
    EXPECT_TRUE(header->betaLine().isEmpty());

    rig.running("p", 40);
    rig.progress.text = "Installation en cours";
    EXPECT_EQ(header->betaButtonText(), "Installing · 40%");
    EXPECT_EQ(header->betaLine(), "Installing");
    // Near the end the line stops repeating the operation's text and names the version being put
    // back: at 40 it reads "Installing", at 95 the replacement of the beta by 2.1.0.
    rig.running("p", 95);
    EXPECT_EQ(header->betaButtonText(), "Installing · 95%");
    EXPECT_EQ(header->betaLine(), utf8("Replacing the beta with 2.1.0…"));
    // Another product's install, or an uninstall, is not this way back.
    rig.running("q", 40);
    EXPECT_EQ(header->betaButtonText(), "Go back to the public version");
    rig.running("p", 40);
    // Product and percentage are the same as in the first case, so only the uninstalling flag can
    // bring the button's usual text back.
    rig.progress.uninstalling = true;
    EXPECT_EQ(header->betaButtonText(), "Go back to the public version");

    // The progress is emptied so that "Preparing…" can come only from the recorded request, before
    // any install has started.
    rig.progress = {};
    betaChoices().updatePublicAsked("p", true);
    EXPECT_EQ(header->betaButtonText(), utf8("Preparing…"));
    // The press must neither open a menu nor send a second request while the first one is pending.
    header->betaControl()->triggerClick();
    look_tests::pump(5);
    EXPECT_EQ(rig.actions.openMenu->menu, nullptr);
    EXPECT_TRUE(rig.backs.isEmpty());
    // The request is withdrawn first, so that "Checking…" is due to the running check alone.
    betaChoices().updatePublicAsked("p", false);
    rig.checking.insert("p");
    EXPECT_EQ(header->betaButtonText(), utf8("Checking…"));

    // A header built while the way back runs keeps room for its line.
    rig.checking.clear();
    rig.running("p", 40);
    auto busy = rig.header();
    // The older header was arranged while nothing ran and not since, so its box has no room for
    // the line. Arranging it again before this comparison would defeat the check.
    EXPECT_GT(busy->betaBox().getHeight(), header->betaBox().getHeight());
}

}  // namespace
}  // namespace catalogue_testing
