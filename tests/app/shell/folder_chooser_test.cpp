// "Other folder…" in a real window on a private X server: the chooser
// browses the machine, starts in the folder in use, and the folder picked
// is saved as a Windows path.
#include "tests/app/shell/shell_rig.h"

#include <filesystem>

#include "app/look/text_lookup.h"
#include "support/temp_machine.h"
#include "tests/app/look/x_display.h"

namespace shell_testing {
namespace {

class ShellFolderChooser : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The framework keeps the first display it opened (ctest runs each
        // test in a process of its own).
        late = juce::MessageManager::getInstanceWithoutCreating() != nullptr;
        x = new look_tests::XDisplay();
    }
    static void TearDownTestSuite() {
        delete x;
        x = nullptr;
    }
    void SetUp() override {
        if (!x->ok()) GTEST_SKIP() << "no Xvfb on this machine";
        if (late) GTEST_SKIP() << "needs a process of its own";
        rig = std::make_unique<ShellRig>(false);
        auto parts = rig->parts(true);
        parts.settingsFolder = "C:\\Users\\alice\\AppData\\Roaming\\Harbelle Nexory";
        parts.folders.usual = [](const juce::String&) { return juce::String("C:\\Program Files\\Common Files\\VST3"); };
        // A folder named "Locked" is refused as unwritable.
        parts.folders.verdict = [](const juce::String& path, bool) { return path.endsWith("Locked") ? 7 : 0; };
        parts.folders.candidates = [](const juce::String&, const ui::Installed&) {
            return std::vector<ui::FolderCandidate>{
                {"C:\\Program Files\\Common Files\\VST3", 2},
                {"C:\\Users\\alice\\Documents\\Plug-ins rangés par studio\\VST3 de la salle B", 0}};
        };
        parts.folders.write = [this](const std::string&, const folders::Settings& s) {
            written.push_back(s);
            return true;
        };
        rig->shell = std::make_unique<ui::Shell>([] {}, [] {}, [](bool) {}, std::move(parts));
        rig->window.addAndMakeVisible(*rig->shell);
        rig->shell->setBounds(0, 0, 1280, 800);
        rig->shell->actions.setCustomFolders(true);
        written.clear();
    }
    void TearDown() override { rig.reset(); }

    static look_tests::XDisplay* x;
    static bool late;
    testing_support::TempMachine machine;
    std::unique_ptr<ShellRig> rig;
    std::vector<folders::Settings> written;
};

look_tests::XDisplay* ShellFolderChooser::x = nullptr;
bool ShellFolderChooser::late = false;

TEST_F(ShellFolderChooser, APickedFolderIsSavedAsItsWindowsPath) {
    const std::string picked = "C:\\Users\\alice\\Music\\\xc3\x89l\xc3\xa9ments VST3";
    std::filesystem::create_directories(machine.host(picked));
    std::filesystem::create_directories(machine.host("C:\\Program Files\\Common Files\\VST3"));

    rig->shell->openFolderChooser("vst3", "C:\\Program Files\\Common Files\\VST3");
    auto* dialog = rig->shell->folderDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isOpen());
    EXPECT_EQ(dialog->window()->getName(), ui::text(ui::Text::prefFolders));
    EXPECT_EQ(dialog->folder(), "C:\\Program Files\\Common Files\\VST3");

    ASSERT_TRUE(dialog->choose(picked));
    ASSERT_TRUE(look_tests::pumpUntil([this] { return !written.empty(); }));
    EXPECT_EQ(written.back().folders.at("vst3"), juce::String::fromUTF8(picked.c_str()));
    EXPECT_EQ(rig->installer->folders.folders.at("vst3"), juce::String::fromUTF8(picked.c_str()));
    EXPECT_EQ(rig->toastText(), ui::textWith(ui::Text::prefFoldersSaved, {{"format", "VST3"}}));
}

TEST_F(ShellFolderChooser, CancellingChangesNothing) {
    rig->shell->openFolderChooser("clap", "C:\\Program Files\\Common Files\\CLAP");
    auto* dialog = rig->shell->folderDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->folder(), "C:\\Program Files\\Common Files");  // CLAP is not made yet
    dialog->dismiss();
    pump(100);
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(rig->installer->folders.folders.count("clap"), 0u);
}

// A refused folder leaves the dialog open where it was, nothing saved; the
// next "Other folder…" starts where the last one was left.
TEST_F(ShellFolderChooser, ARefusedFolderKeepsTheDialogOpenAndTheNextStartsWhereItWasLeft) {
    const std::string locked = "C:\\Users\\alice\\Music\\Locked";
    const std::string good = "C:\\Users\\alice\\Music\\VST3";
    std::filesystem::create_directories(machine.host(locked));
    std::filesystem::create_directories(machine.host(good));
    std::filesystem::create_directories(machine.host("C:\\Program Files\\Common Files\\VST3"));

    rig->shell->openFolderChooser("vst3", "C:\\Program Files\\Common Files\\VST3");
    auto* dialog = rig->shell->folderDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->choose(locked));
    ASSERT_TRUE(look_tests::pumpUntil([&] { return dialog->isOpen(); }));
    pump(50);
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(rig->shell->folderDialog(), dialog);
    EXPECT_EQ(dialog->folder(), locked);

    ASSERT_TRUE(dialog->choose(good));
    ASSERT_TRUE(look_tests::pumpUntil([this] { return !written.empty(); }));
    EXPECT_EQ(written.back().folders.at("vst3"), juce::String(good));

    rig->shell->openFolderChooser("vst3", "C:\\Program Files\\Common Files\\VST3");
    ASSERT_NE(rig->shell->folderDialog(), nullptr);
    EXPECT_EQ(rig->shell->folderDialog()->folder(), good);
    rig->shell->folderDialog()->dismiss();
    pump(50);
}

// The "Change" menu opens inside the window it hangs from (never as a
// window of its own that may run past its edge), and the focus goes back to
// its button when it closes.
TEST_F(ShellFolderChooser, TheChangeMenuOpensInsideTheWindowAndGivesTheFocusBack) {
    rig->window.setVisible(true);
    rig->window.addToDesktop(0);
    pump(20);
    ui::Clickable anchor("change", ui::Painter{}, [] {});
    anchor.setWantsKeyboardFocus(true);
    rig->shell->addAndMakeVisible(anchor);
    anchor.setBounds(1280 - 110, 300, 90, 32);
    anchor.grabKeyboardFocus();
    const int windowsBefore = juce::Desktop::getInstance().getNumComponents();
    rig->shell->chooseFolder("vst3", anchor);
    ASSERT_TRUE(look_tests::pumpUntil([&] { return rig->window.getNumChildComponents() > 1; }, 2000));
    EXPECT_EQ(rig->window.getNumChildComponents(), 2) << "the menu is a child of the window";
    EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), windowsBefore) << "no window of its own";
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE(look_tests::pumpUntil([&] { return anchor.hasKeyboardFocus(false); }));
    rig->shell->removeChildComponent(&anchor);
    rig->window.removeFromDesktop();
}

}  // namespace
}  // namespace shell_testing
