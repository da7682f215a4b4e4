// "Other folder…" in a real window on a private X server: the chooser
// browses the machine, starts in the folder in use, and the folder picked
// is saved as a Windows path.
#include "tests/app/shell/shell_rig.h"

#include <filesystem>

#include "app/look/text_lookup.h"
#include "app/pages/account/account_screens.h"
#include "support/temp_machine.h"
#include "tests/app/look/render_files.h"
#include "tests/app/look/theme_cases.h"
#include "tests/app/look/x_display.h"

namespace shell_testing {
namespace {

juce::Component* showingWithID(juce::Component& root, const juce::String& id) {
    for (auto* child : root.getChildren()) {
        if (child->getComponentID() == id && child->isShowing()) return child;
        if (auto* found = showingWithID(*child, id)) return found;
    }
    return nullptr;
}

// The framework's menu window among the window's children.
juce::Component* menuIn(juce::Component& window) {
    for (auto* child : window.getChildren())
        if (child->getName() == "menu" && child->isVisible()) return child;
    return nullptr;
}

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
                {juce::String::fromUTF8("C:\\Users\\alice\\Documents\\Plug-ins rangés par studio\\VST3 de la salle B"), 0}};
        };
        // The installation page's rows, as the computer's folders give them.
        parts.folders.view = [](const folders::Settings& settings, const ui::Installed&) {
            ui::FoldersView view;
            view.chosenOn = settings.enabled;
            for (const char* format : {"vst3", "vst2", "clap"})
                view.rows.push_back({format, "C:\\Program Files\\Common Files\\VST3", true, false, false, 0});
            return view;
        };
        parts.folders.write = [this](const std::string&, const folders::Settings& s) {
            written.push_back(s);
            return true;
        };
        // The settings page itself, as the program builds it.
        rig->pages->make = [](const ui::PageRequest& request, ui::Actions& actions,
                              const ui::Session& session) -> std::unique_ptr<ui::Screen> {
            if (request.page != ui::Page::account) return nullptr;
            return ui::accountScreen(request.argument, actions, session, request.hooks.theme);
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

// The "Change" menu of the installation page opens inside the window it
// hangs from (never as a window of its own that may run past its edge), is
// drawn as the actions menu is in both themes (its panel, cut corner and
// shadow, no framework frame), and the focus goes back to its button when
// it closes.
TEST_F(ShellFolderChooser, TheChangeMenuIsDrawnAsTheActionsMenuInsideTheWindowAndGivesTheFocusBack) {
    rig->window.setBounds(0, 0, 1280, 800);
    rig->window.setVisible(true);
    rig->window.addToDesktop(0);
    pump(20);
    for (const auto& theme : {look_tests::ThemeCase{false, appearance::Language::english},
                              look_tests::ThemeCase{false, appearance::Language::french},
                              look_tests::ThemeCase{true, appearance::Language::english},
                              look_tests::ThemeCase{true, appearance::Language::french}}) {
        SCOPED_TRACE(theme.name());
        look_tests::useThemeCase(theme);
        rig->shell->show(ui::Page::account, "installation");
        juce::Component* change = nullptr;
        ASSERT_TRUE(look_tests::pumpUntil(
            [&] { return (change = showingWithID(rig->window, "folder-change-vst3")) != nullptr; }, 2000));
        change->grabKeyboardFocus();
        const auto before = rig->window.createComponentSnapshot(rig->window.getLocalBounds());
        const int windowsBefore = juce::Desktop::getInstance().getNumComponents();

        rig->shell->chooseFolder("vst3", *change);
        juce::Component* menu = nullptr;
        ASSERT_TRUE(look_tests::pumpUntil([&] { return (menu = menuIn(rig->window)) != nullptr; }, 2000));
        pump(50);
        EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), windowsBefore) << "no window of its own";
        const auto panel = menu->getBounds();
        EXPECT_TRUE(rig->window.getLocalBounds().contains(panel)) << panel.toString() << " button " << change->getScreenBounds().toString() << " window " << rig->window.getScreenBounds().toString();
        const auto button = rig->window.getLocalArea(change, change->getLocalBounds());
        EXPECT_EQ(panel.getY(), button.getBottom()) << "it hangs from its button";
        EXPECT_LE(panel.getX(), button.getX());

        const auto& c = appearance::colours();
        const auto shot = rig->window.createComponentSnapshot(rig->window.getLocalBounds());
        ASSERT_TRUE(look_tests::saveRender(shot, "shell/change-menu-" + theme.name()));
        // Inside the ring the field shows: the framework's frame 5 px in is gone.
        const int midY = panel.getCentreY();
        for (const int x : {panel.getX() + 2, panel.getX() + 5})
            EXPECT_TRUE(look_tests::near(shot.getPixelAt(x, midY), c.field, 3)) << "x " << x;
        // The cut corner shows the page under it, not a filled square.
        EXPECT_FALSE(look_tests::near(shot.getPixelAt(panel.getRight() - 2, panel.getBottom() - 2), c.field, 3));
        EXPECT_TRUE(look_tests::near(shot.getPixelAt(panel.getX() + 2, panel.getBottom() - 6), c.field, 3));
        // The shadow falls under the panel.
        const juce::Point<int> under(panel.getCentreX(), panel.getBottom() + 6);
        EXPECT_LT(shot.getPixelAt(under.x, under.y).getBrightness(), before.getPixelAt(under.x, under.y).getBrightness());

        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE(look_tests::pumpUntil([&] { return change->hasKeyboardFocus(false); }));
        EXPECT_TRUE(look_tests::pumpUntil([&] { return rig->window.getNumChildComponents() == 1; }))
            << "the shadow goes with its menu";
    }
    rig->window.removeFromDesktop();
}

// The folder dialog is a window of its own: closed with Escape, the keys
// come back to the "Change" button that opened it, in the window that took
// them back (a window that wants the keys, as the program's does), so that
// Return opens the menu again.
TEST_F(ShellFolderChooser, EscapeInTheFolderDialogGivesTheKeysBackToChange) {
    std::filesystem::create_directories(machine.host("C:\\Program Files\\Common Files\\VST3"));
    rig->window.setWantsKeyboardFocus(true);
    rig->window.setBounds(0, 0, 1280, 800);
    rig->window.setVisible(true);
    rig->window.addToDesktop(0);
    rig->window.toFront(true);
    rig->shell->show(ui::Page::account, "installation");
    juce::Component* change = nullptr;
    ASSERT_TRUE(look_tests::pumpUntil(
        [&] { return (change = showingWithID(rig->window, "folder-change-vst3")) != nullptr; }, 2000));
    ASSERT_TRUE(look_tests::pumpUntil([&] {
        change->grabKeyboardFocus();
        return change->hasKeyboardFocus(false) && rig->window.getPeer()->isFocused();
    }));

    rig->shell->openFolderChooser("vst3", "C:\\Program Files\\Common Files\\VST3");
    auto* dialog = rig->shell->folderDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(look_tests::pumpUntil([&] { return dialog->window() != nullptr && dialog->window()->getPeer()->isFocused(); }));
    ASSERT_TRUE(x->xdotool("key Escape"));
    ASSERT_TRUE(look_tests::pumpUntil([&] { return !dialog->isOpen(); }));
    // The window hears of its focus a moment later: wait well past it.
    pump(600);
    EXPECT_TRUE(rig->window.getPeer()->isFocused());
    EXPECT_TRUE(change->hasKeyboardFocus(false)) << "focused: "
        << (juce::Component::getCurrentlyFocusedComponent() != nullptr
                ? juce::Component::getCurrentlyFocusedComponent()->getName() : juce::String("nothing"));
    rig->window.removeFromDesktop();
}

// Escape closes the dialog from its name box too: the box keeps the key
// from the dialog's Cancel, and the dialog stayed open with it focused.
TEST_F(ShellFolderChooser, EscapeInTheNameBoxClosesTheFolderDialog) {
    std::filesystem::create_directories(machine.host("C:\\Program Files\\Common Files\\VST3"));
    rig->window.setBounds(0, 0, 1280, 800);
    rig->window.setVisible(true);
    rig->window.addToDesktop(0);
    rig->window.toFront(true);
    rig->shell->openFolderChooser("vst3", "C:\\Program Files\\Common Files\\VST3");
    auto* dialog = rig->shell->folderDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(look_tests::pumpUntil([&] { return dialog->window() != nullptr && dialog->window()->getPeer()->isFocused(); }));
    juce::TextEditor* name = nullptr;
    std::function<void(juce::Component&)> find = [&](juce::Component& c) {
        for (auto* child : c.getChildren()) {
            if (auto* box = dynamic_cast<juce::TextEditor*>(child); box != nullptr && box->isShowing()) name = box;
            find(*child);
        }
    };
    find(*dialog->window());
    ASSERT_NE(name, nullptr);
    // Clicked into, as a person would.
    const auto where = name->getScreenBounds().getCentre();
    ASSERT_TRUE(x->xdotool("mousemove " + std::to_string(where.x) + " " + std::to_string(where.y) + " click 1"));
    ASSERT_TRUE(look_tests::pumpUntil([&] { return name->hasKeyboardFocus(false); }));
    pump(200);
    ASSERT_TRUE(x->xdotool("key Escape"));
    EXPECT_TRUE(look_tests::pumpUntil([&] { return !dialog->isOpen(); })) << "name: " << name->getText();
    rig->window.removeFromDesktop();
}

}  // namespace
}  // namespace shell_testing
