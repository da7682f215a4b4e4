// The open dialog's folder mode over a fresh machine, in a window on a
// private X server: where it starts, what its path box offers, and which
// picks come back as Windows paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <tuple>

#include "app/look/language.h"
#include "app/look/open_file_dialog.h"
#include "gui_environment.h"
#include "platform/base/machine_standin.h"
#include "platform/files/files.h"
#include "support/temp_machine.h"
#include "support/virtual_display.h"
#include "x_display.h"

namespace {
using namespace torva::nexory;
namespace fs = std::filesystem;

// Runs the real dialog against a temporary machine with drives C: and D:, and works its widgets,
// which findChild() reaches by searching the component tree depth first. The X server is shared by
// the whole suite, while the machine and the recorded answer are new for each test. A launched
// dialog answers later, through the message queue: the callback sets answered and answer, and
// waitForAnswer() pumps until then. Paths go in and come out in Windows form, and machine.host()
// gives the matching place on the real disk.
template <typename T>
T* findChild(juce::Component& parent, const std::function<bool(T&)>& wanted = {}) {
    for (auto* child : parent.getChildren()) {
        // A match is taken before its own children and before later siblings, so the first in tree
        // order wins. Without a filter the type alone decides; with no match the result is null.
        if (auto* found = dynamic_cast<T*>(child); found != nullptr && (!wanted || wanted(*found))) return found;
        if (auto* deeper = findChild<T>(*child, wanted)) return deeper;
    }
    return nullptr;
}

class FolderDialogTest : public ::testing::Test {
protected:
    // One server for the suite, started before its first test and stopped after its last.
    static void SetUpTestSuite() { x = new look_tests::XDisplay(); }
    static void TearDownTestSuite() {
        delete x;
        x = nullptr;
    }
    void SetUp() override {
        // Comes before startGui(), as the windows need the display. A skip in SetUp() also keeps
        // the test's body from running.
        if (!x->ok()) GTEST_SKIP() << "no Xvfb on this machine";
        look_tests::startGui();
        platform::addDrive('D');
        fs::create_directories(machine.host("C:\\Users\\alice\\Music\\VST3"));
        testing_support::writeHostFile(machine.host("C:\\Users\\alice\\Music\\song.wav"), "RIFF");
    }

    // Opens a folder dialog; `answer` gets what it answers.
    std::unique_ptr<ui::OpenFileDialog> open(const std::string& start) {
        // Does not reset answered, so a test that opens several dialogs has to do so itself. The
        // callback writes into the fixture.
        auto dialog = ui::OpenFileDialog::forFolder("Folder", start);
        dialog->launch([this](std::optional<std::string> picked) {
            answered = true;
            answer = std::move(picked);
        });
        return dialog;
    }
    // Found by its component name, as the dialog may hold other combo boxes.
    juce::ComboBox* pathBox(ui::OpenFileDialog& dialog) {
        return findChild<juce::ComboBox>(*dialog.window(), [](juce::ComboBox& b) { return b.getName() == "path"; });
    }
    juce::FileBrowserComponent* browser(ui::OpenFileDialog& dialog) {
        return findChild<juce::FileBrowserComponent>(*dialog.window());
    }
    void pressChoose(ui::OpenFileDialog& dialog) {
        // Compared with the translated text, so the button is found in whichever language is
        // current.
        auto* button = findChild<juce::TextButton>(*dialog.window(), [](juce::TextButton& b) {
            return b.getButtonText() == juce::translate("Open");
        });
        ASSERT_NE(button, nullptr);
        // Calls the handler directly, so it runs even when the button is greyed. A failed
        // assertion above leaves just this helper, not the test.
        button->onClick();
    }
    bool waitForAnswer() { return look_tests::pumpUntil([this] { return answered; }); }

    static look_tests::XDisplay* x;
    testing_support::TempMachine machine;
    // Needed beside the answer, because an empty answer is also what a dismissed dialog gives.
    bool answered = false;
    std::optional<std::string> answer;
};

look_tests::XDisplay* FolderDialogTest::x = nullptr;

TEST_F(FolderDialogTest, StartsInTheGivenFolderOrTheNearestOnTheMachine) {
    // A folder that exists on the host but lies outside the temporary machine.
    const std::string outside = machine.root().parent_path().string();
    // The start is matched without regard to case and shown as it is written on disk. A folder not
    // there yet gives way to its nearest existing parent, so CLAP\Harbelle ends at Music. Whatever
    // has no place on the machine's drives starts at C:\.
    const struct {
        std::string start, shown;
    } cases[] = {
        {"C:\\Users\\alice\\Music", "C:\\Users\\alice\\Music"},
        {"c:\\users\\alice\\music\\vst3", "C:\\Users\\alice\\Music\\VST3"},
        {"C:\\Users\\alice\\Music\\CLAP\\Harbelle", "C:\\Users\\alice\\Music"},  // not made yet
        {"\\\\server\\share\\VST3", "C:\\"},
        {outside, "C:\\"},  // a host path
        {"", "C:\\"},
    };
    for (const auto& c : cases) {
        auto dialog = open(c.start);
        ASSERT_TRUE(dialog->isOpen()) << c.start;
        EXPECT_EQ(dialog->folder(), c.shown) << c.start;
        auto* box = pathBox(*dialog);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->getText(), juce::String(c.shown)) << c.start;
        juce::StringArray items;
        for (int i = 0; i < box->getNumItems(); ++i) items.add(box->getItemText(i));
        // The drives lead the list, and no entry may show a host path.
        EXPECT_EQ(items[0], "C:");
        EXPECT_EQ(items[1], "D:");
        for (const auto& item : items) EXPECT_FALSE(item.startsWith("/")) << item;
    }
}

TEST_F(FolderDialogTest, APickedFolderComesBackAsAWindowsPath) {
    auto dialog = open("C:\\Users\\alice");
    // A file, a missing folder, a network share, a host path and an empty text: each is turned
    // down at once, and the dialog stays open for another try.
    for (const char* refused : {"C:\\Users\\alice\\Music\\song.wav", "C:\\Users\\alice\\Music\\CLAP",
                                "\\\\server\\share\\VST3", "/tmp", ""})
        EXPECT_FALSE(dialog->choose(refused)) << refused;
    EXPECT_TRUE(dialog->isOpen());
    ASSERT_TRUE(dialog->choose("C:\\Users\\alice\\Music\\VST3"));
    // choose() reports acceptance, but the answer itself arrives through the queue.
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(answer, std::optional<std::string>("C:\\Users\\alice\\Music\\VST3"));
}

TEST_F(FolderDialogTest, TypedNamesOutsideTheMachineAreRefused) {
    const struct {
        const char* typed;
        std::optional<std::string> answer;
    } cases[] = {
        {"VST3", "C:\\Users\\alice\\Music\\VST3"},
        {"", "C:\\Users\\alice\\Music"},  // the folder shown
        {"../..", "C:\\Users"},
        {"../../../..", std::nullopt},  // above drive C:
        {"/tmp", std::nullopt},
        {"song.wav", std::nullopt},
    };
    for (const auto& c : cases) {
        // Each answer ends its dialog, so every case opens a new one and clears the flag;
        // otherwise the wait would end at once on the answer before.
        answered = false;
        auto dialog = open("C:\\Users\\alice\\Music");
        browser(*dialog)->setFileName(c.typed);
        pressChoose(*dialog);
        ASSERT_TRUE(waitForAnswer()) << c.typed;
        EXPECT_EQ(answer, c.answer) << c.typed;
    }
    answered = false;
    auto dialog = open("C:\\Users\\alice\\Music");
    dialog->dismiss();
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(answer, std::nullopt);
}

TEST_F(FolderDialogTest, ThePathBoxSpeaksWindowsPathsAndStaysOnTheMachine) {
    auto dialog = open("C:\\Users\\alice\\Music");
    auto* box = pathBox(*dialog);
    ASSERT_NE(box, nullptr);
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"C:\\Users\\alice", "C:\\Users\\alice"},
        {"D:", "D:\\"},
        {"C:\\Users\\alice\\Music\\CLAP", "C:\\Users\\alice\\Music"},
        {"/tmp", "C:\\Users\\alice\\Music"},  // a host path: nothing moves
        {"Music", "C:\\Users\\alice\\Music"},
    };
    juce::Button* up = nullptr;  // the browser's own button, beside the path box
    for (auto* child : browser(*dialog)->getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child)) up = button;
    ASSERT_NE(up, nullptr);
    for (const auto& c : cases) {
        // The synchronous notification runs the box's handler before setText() returns, so the
        // folder can be checked without pumping.
        box->setText(c.typed, juce::sendNotificationSync);
        EXPECT_EQ(dialog->folder(), c.shown) << c.typed;
        EXPECT_EQ(box->getText(), juce::String(c.shown)) << c.typed;
        EXPECT_EQ(up->isEnabled(), std::string(c.shown) != "D:\\") << c.typed;  // nothing above a drive
    }
    // The folders visited are offered again, in Windows form.
    juce::StringArray items;
    for (int i = 0; i < box->getNumItems(); ++i) items.add(box->getItemText(i));
    EXPECT_TRUE(items.contains("C:\\Users\\alice")) << items.joinIntoString("|");
    for (const auto& item : items) EXPECT_FALSE(item.startsWith("/")) << item;

    // Above the drives it goes back to the first one.
    browser(*dialog)->setRoot(juce::File(juce::String(machine.root().string())));
    EXPECT_TRUE(look_tests::pumpUntil([&] { return dialog->folder() == "C:\\"; }));
}

// The list shows what Explorer shows: a name beginning with a full stop is
// an ordinary name on Windows, and only the hidden attribute keeps an entry out.
TEST_F(FolderDialogTest, NamesBeginningWithAFullStopAreListedAndHiddenFilesAreNot) {
    fs::create_directories(machine.host("C:\\Users\\alice\\Music\\.vst3"));
    testing_support::writeHostFile(machine.host("C:\\Users\\alice\\Music\\.take.wav"), "RIFF");
    // The name matches the *.wav pattern used below, so nothing but the hidden attribute can keep
    // it out of the list.
    ASSERT_TRUE(platform::openFile("C:\\Users\\alice\\Music\\probe.wav", platform::accessWrite,
                                   platform::shareNone, platform::Disposition::createNew, platform::flagHidden));
    ASSERT_TRUE(platform::fileInfo("C:\\Users\\alice\\Music\\probe.wav")->hidden);
    const auto listed = [](juce::FileBrowserComponent& browser) {
        auto& list = browser.getDisplayComponent()->directoryContentsList;
        // The folder is read in the background, so the names are not complete until loading ends.
        EXPECT_TRUE(look_tests::pumpUntil([&] { return !list.isStillLoading(); }));
        juce::StringArray names;
        for (int i = 0; i < list.getNumFiles(); ++i) names.add(list.getFile(i).getFileName());
        // Sorted with regard to case, which puts VST3 before song.wav in the expected texts.
        names.sort(false);
        return names.joinIntoString("|");
    };
    {
        // With a file pattern, folders are listed beside the matching files; the folder dialog
        // further down leaves the files out.
        ui::OpenFileDialog files("File", "C:\\Users\\alice\\Music", "*.wav");
        files.launch([](std::optional<std::string>) {});
        EXPECT_EQ(listed(*browser(files)), ".take.wav|.vst3|VST3|song.wav");
        files.dismiss();
    }
    auto dialog = open("C:\\Users\\alice\\Music");
    EXPECT_EQ(listed(*browser(*dialog)), ".vst3|VST3");
    ASSERT_TRUE(dialog->choose("C:\\Users\\alice\\Music\\.vst3"));
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(answer, std::optional<std::string>("C:\\Users\\alice\\Music\\.vst3"));
}

// The framework's own labels follow the program's language.
TEST_F(FolderDialogTest, TheDialogsOwnLabelsAreInTheProgramsLanguage) {
    const auto texts = [&](ui::OpenFileDialog& dialog) {
        juce::StringArray found;
        // A std::function, because the walk has to call itself.
        std::function<void(juce::Component&)> walk = [&](juce::Component& c) {
            if (auto* b = dynamic_cast<juce::TextButton*>(&c)) found.add(b->getButtonText());
            if (auto* l = dynamic_cast<juce::Label*>(&c)) found.add(l->getText());
            for (auto* child : c.getChildren()) walk(*child);
        };
        walk(*dialog.window());
        return found;
    };
    for (const auto& [language, openText, cancelText, fileText] :
         {std::tuple{appearance::Language::french, "Ouvrir", "Annuler", "nom :"},
          std::tuple{appearance::Language::english, "Open", "Cancel", "file:"}}) {
        // Set before the dialog is opened, since its labels are read straight afterwards.
        appearance::currentLanguage = language;
        auto dialog = open("C:\\Users\\alice\\Music");
        const auto found = texts(*dialog);
        EXPECT_TRUE(found.contains(openText) && found.contains(cancelText) && found.contains(fileText)) << found.joinIntoString("|");
        dialog->dismiss();
    }
    // The language is global, and later tests expect French labels. The checks in the loop do not
    // return on failure, so a wrong label still gets here.
    appearance::currentLanguage = appearance::Language::french;
}

}  // namespace

// A refused folder keeps the dialog open where it was, the reason under its
// title; a folder made with "New folder" is shown and picked at once.
TEST_F(FolderDialogTest, ARefusalKeepsItOpenAndANewFolderCanBeMadeAndPicked) {
    // Built without the open() helper, because the check has to be in place before launch().
    auto dialog = ui::OpenFileDialog::forFolder("Folder", "C:\\Users\\alice\\Music");
    // Returns the reason for refusing, or an empty text to accept. It looks at the end of the
    // path, so VST3 is refused while a folder inside it is not.
    dialog->check = [](const std::string& path) {
        return juce::String(path).endsWith("VST3") ? juce::String("This folder cannot be written.") : juce::String();
    };
    dialog->launch([this](std::optional<std::string> picked) {
        answered = true;
        answer = std::move(picked);
    });
    // The result is true although the check refuses this folder: the path itself is valid, and the
    // refusal follows later by keeping the dialog open.
    ASSERT_TRUE(dialog->choose("C:\\Users\\alice\\Music\\VST3"));
    ASSERT_TRUE(look_tests::pumpUntil([&] { return dialog->isOpen(); }));
    // Gives a wrongly sent answer time to arrive before its absence is checked.
    look_tests::pump(20);
    EXPECT_FALSE(answered);
    EXPECT_EQ(dialog->folder(), "C:\\Users\\alice\\Music\\VST3");
    ASSERT_NE(dialog->window(), nullptr);

    auto* make = findChild<juce::TextButton>(*dialog->window(), [](juce::TextButton& b) { return b.getName() == "new-folder"; });
    ASSERT_NE(make, nullptr);
    EXPECT_TRUE(make->isVisible());
    EXPECT_EQ(make->getButtonText(), juce::String::fromUTF8("Nouveau dossier"));

    // A name typed for a folder that is not there greys Open: the dialog
    // says why, beside its buttons, and says nothing once the name is gone.
    auto* name = findChild<juce::TextEditor>(*dialog->window(), [](juce::TextEditor&) { return true; });
    ASSERT_NE(name, nullptr);
    // The second argument sends the change on to the dialog; the editor does so through the queue,
    // hence the pump.
    name->setText("Stems", true);
    look_tests::pump(20);
    EXPECT_EQ(dialog->greyedReason(), juce::String::fromUTF8("Ce dossier n’existe pas encore. Utilisez Nouveau dossier."));
    auto* note = findChild<juce::Label>(*dialog->window(), [](juce::Label& l) { return l.getName() == "folder-note"; });
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isShowing());
    // The note has to sit between the new-folder button on its left and the other visible buttons
    // on its right, with enough width to be read.
    EXPECT_GE(note->getX(), make->getRight());
    EXPECT_GT(note->getWidth(), 150);
    // Lets the window be painted before the picture is taken. The picture's result is ignored, so
    // it cannot fail the test.
    look_tests::pump(100);
    (void)testing_support::screenToPng(x->name(), testing_support::buildDir() / "test-screens" / "folder-dialog-not-yet.png");
    for (auto* button : note->getParentComponent()->getChildren())
        if (button != make && dynamic_cast<juce::TextButton*>(button) != nullptr && button->isVisible())
            EXPECT_LE(note->getRight(), button->getX()) << button->getName();
    name->setText("", true);
    look_tests::pump(20);
    EXPECT_TRUE(dialog->greyedReason().isEmpty());
    EXPECT_FALSE(note->isVisible());

    make->onClick();
    juce::AlertWindow* ask = nullptr;
    // The question for the name is a window of its own on the desktop, not a child of the dialog,
    // so it is looked for there.
    ASSERT_TRUE(look_tests::pumpUntil([&] {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* a = dynamic_cast<juce::AlertWindow*>(juce::Desktop::getInstance().getComponent(i))) ask = a;
        return ask != nullptr;
    }));
    // The name box has the keyboard at once; a name with a character
    // Windows refuses in names loses it.
    ASSERT_TRUE(look_tests::pumpUntil([&] { return ask->getTextEditor("name")->hasKeyboardFocus(false); }));
    ask->getTextEditor("name")->setText("Plug:ins");
    // Ends the question with result 1, the value that goes ahead with making the folder.
    ask->exitModalState(1);
    // The colon is dropped, so Plug:ins becomes Plugins. It is made inside VST3, the folder shown
    // since the refusal, and the dialog moves into it.
    ASSERT_TRUE(look_tests::pumpUntil([&] { return dialog->folder() == "C:\\Users\\alice\\Music\\VST3\\Plugins"; }));
    EXPECT_TRUE(fs::is_directory(machine.host("C:\\Users\\alice\\Music\\VST3\\Plugins")));
    // The name box is empty, so the folder shown is the one picked.
    pressChoose(*dialog);
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(answer, std::optional<std::string>("C:\\Users\\alice\\Music\\VST3\\Plugins"));
}

// What the user meets making and naming folders: a folder that cannot be
// made leaves both dialogs open and says so, a full path typed as the name is
// a place to go to or to pick, and a refusal's reason goes with its folder.
TEST_F(FolderDialogTest, FailedNewFoldersFullPathsAndRefusalsMovedAway) {
    auto dialog = ui::OpenFileDialog::forFolder("Folder", "C:\\Users\\alice\\Music");
    dialog->check = [](const std::string& path) {
        return juce::String(path).endsWith("VST3") ? juce::String("This folder cannot be written.") : juce::String();
    };
    dialog->launch([this](std::optional<std::string> picked) {
        answered = true;
        answer = std::move(picked);
    });
    // A file holds the name: the folder cannot be made.
    testing_support::writeHostFile(machine.host("C:\\Users\\alice\\Music\\Stems"), "x");
    auto* make = findChild<juce::TextButton>(*dialog->window(), [](juce::TextButton& b) { return b.getName() == "new-folder"; });
    ASSERT_NE(make, nullptr);
    make->onClick();
    juce::AlertWindow* ask = nullptr;
    ASSERT_TRUE(look_tests::pumpUntil([&] {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* a = dynamic_cast<juce::AlertWindow*>(juce::Desktop::getInstance().getComponent(i))) ask = a;
        return ask != nullptr;
    }));
    // The same name as the file written above, so the folder cannot be created.
    ask->getTextEditor("name")->setText("Stems");
    ask->exitModalState(1);
    // A fixed time, as no change is expected that could be waited for.
    look_tests::pump(40);
    EXPECT_TRUE(dialog->isOpen());
    EXPECT_FALSE(answered) << "the folder dialog stays open";
    EXPECT_EQ(dialog->folder(), "C:\\Users\\alice\\Music");
    // The failure is given through the same text that explains a greyed button.
    EXPECT_EQ(dialog->greyedReason(), juce::String::fromUTF8("Le dossier n’a pas pu être créé."));

    // A full path in the name box: no "doesn't exist yet"; Return goes there.
    auto* name = findChild<juce::TextEditor>(*dialog->window(), [](juce::TextEditor&) { return true; });
    ASSERT_NE(name, nullptr);
    name->setText("C:\\Users\\alice", true);
    look_tests::pump(20);
    EXPECT_TRUE(dialog->greyedReason().isEmpty());
    // Calling an empty std::function would throw, so the handler is checked first.
    ASSERT_TRUE(name->onReturnKey != nullptr);
    name->onReturnKey();
    look_tests::pump(20);
    EXPECT_EQ(dialog->folder(), "C:\\Users\\alice");
    // Going to the place clears the box, so the path is not left behind as a name.
    EXPECT_TRUE(name->getText().isEmpty());

    // Refused at one folder, the reason leaves with it.
    ASSERT_TRUE(dialog->choose("C:\\Users\\alice\\Music\\VST3"));
    ASSERT_TRUE(look_tests::pumpUntil([&] { return dialog->isOpen() && dialog->refusal().isNotEmpty(); }));
    // The browser itself works on host files, so it gets the host form of the path.
    browser(*dialog)->setRoot(juce::File(juce::String(machine.host("C:\\Users\\alice").string())));
    ASSERT_TRUE(look_tests::pumpUntil([&] { return dialog->isOpen() && dialog->refusal().isEmpty(); }));
    EXPECT_FALSE(answered);

    // Typed whole and picked with the dialog's button, it is the answer.
    name = findChild<juce::TextEditor>(*dialog->window(), [](juce::TextEditor&) { return true; });
    ASSERT_NE(name, nullptr);
    // The name box was looked up again, as the refusal may have reopened the dialog with new
    // widgets. The folder shown is now C:\Users\alice, so an answer of Music can come from the
    // typed path alone.
    name->setText("C:\\Users\\alice\\Music", true);
    look_tests::pump(20);
    pressChoose(*dialog);
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(answer, std::optional<std::string>("C:\\Users\\alice\\Music"));
}
