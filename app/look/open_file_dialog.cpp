#include "app/look/open_file_dialog.h"
#include "common/base/utf8_text.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/look/language.h"
#include "app/look/look_and_feel.h"
#include "app/look/tokens.h"
#include "platform/base/win_error.h"
#include "platform/files/files.h"
#include "platform/shell/file_dialog.h"

namespace torva::nexory::ui {
namespace {

juce::String hostText(const std::string& text) { return lenientText(text); }

std::optional<std::string> windowsPathOf(const juce::File& file) {
    return platform::dialogAnswer(file.getFullPathName().toStdString());
}

bool onMachine(const juce::File& file) { return windowsPathOf(file).has_value(); }

bool listed(const juce::File& file) { return platform::dialogLists(file.getFullPathName().toStdString()); }

// The framework writes the dialog's own labels through its translation
// table: in French they are given there before the dialog is made. The
// name box's label has 50 pixels, so it stays a short word.
void useDialogLanguage() {
    if (appearance::currentLanguage.load() != appearance::Language::french) {
        juce::LocalisedStrings::setCurrentMappings(nullptr);
        return;
    }
    static const char* const french = R"(language: French
"file:" = "nom :"
"Open" = "Ouvrir"
"Save" = "Enregistrer"
"Choose" = "Choisir"
"Cancel" = "Annuler"
"Go up to parent directory" = "Remonter au dossier parent"
"New Folder" = "Nouveau dossier"
"Create Folder" = "Créer le dossier"
"Please enter the name for the folder" = "Nom du nouveau dossier"
"Couldn't create the folder!" = "Le dossier n’a pas pu être créé."
"Couldn't create the folder: you can't write in this folder." = "Le dossier n’a pas pu être créé : vous ne pouvez pas écrire dans ce dossier."
"This folder doesn't exist yet. Use New Folder." = "Ce dossier n’existe pas encore. Utilisez Nouveau dossier."
"Hard Drive" = "Disque"
"CD/DVD drive" = "Lecteur CD/DVD"
"Home folder" = "Dossier personnel"
"Desktop" = "Bureau"
"Documents" = "Documents"
"Music" = "Musique"
"Pictures" = "Images"
)";
    juce::LocalisedStrings::setCurrentMappings(new juce::LocalisedStrings(juce::String::fromUTF8(french), false));
}

// The location of a Windows folder, or of its nearest folder that exists on
// the machine (a chosen folder may not be made yet); empty when none does.
std::string nearestFolder(const std::string& windowsPath) {
    const std::string location = platform::dialogLocation(windowsPath);
    if (location.empty()) return {};
    std::error_code ec;
    std::filesystem::path folder(location);
    while (!std::filesystem::is_directory(folder, ec)) {
        const auto parent = folder.parent_path();
        if (parent == folder || !platform::dialogAnswer(parent.string())) return {};
        folder = parent;
    }
    return folder.string();
}

// A full Windows path ("C:\\Users\\alice", "D:", a share): typed in the
// name box it names a place, not a name in the folder shown.
bool fullWindowsPath(const juce::String& typed) {
    if (typed.length() >= 2 && juce::CharacterFunctions::isLetter(typed[0]) && typed[1] == ':') return true;
    return typed.startsWith("\\\\");
}

}  // namespace

// The patterns (no file at all when picking a folder), and nothing outside
// the machine's drives.
class OpenFileDialog::MachineFilter : public juce::WildcardFileFilter {
public:
    MachineFilter(const juce::String& patterns, bool foldersOnly)
        : WildcardFileFilter(patterns, "*", patterns), foldersOnly(foldersOnly) {}
    bool isFileSuitable(const juce::File& file) const override {
        return !foldersOnly && listed(file) && WildcardFileFilter::isFileSuitable(file);
    }
    bool isDirectorySuitable(const juce::File& file) const override { return onMachine(file); }

private:
    bool foldersOnly;
};

// The browser's places are the machine's drives, it never leaves them, and
// its path box speaks Windows paths (the framework's would show the host
// folders that play them).
class OpenFileDialog::Browser : public juce::FileBrowserComponent {
public:
    Browser(const juce::File& start, const juce::FileFilter* filter, bool folders)
        : FileBrowserComponent(openMode | (folders ? canSelectDirectories : canSelectFiles), start, filter, nullptr),
          guard(*this) {
        // The framework hides names beginning with a full stop, as the host
        // does; the filter hides what the machine marks hidden instead.
        if (auto* list = getDisplayComponent()) list->directoryContentsList.setIgnoresHiddenFiles(false);
        for (const auto& drive : platform::dialogDrives()) drives.push_back(drive);
        for (auto* child : getChildren()) {
            if (auto* box = dynamic_cast<juce::ComboBox*>(child); box != nullptr && box->getName() == "path")
                pathBox = box;
            if (auto* button = dynamic_cast<juce::Button*>(child)) upButton = button;
        }
        if (pathBox != nullptr) pathBox->onChange = [this] { pathChosen(); };
        for (auto* child : getChildren())
            if (auto* box = dynamic_cast<juce::TextEditor*>(child)) nameBox = box;
        if (nameBox != nullptr) {
            // Return on a full path goes there; on a name, as the framework does.
            auto framework = nameBox->onReturnKey;
            nameBox->onReturnKey = [this, framework] {
                const juce::File typed = typedFolder();
                if (typed == juce::File()) {
                    if (framework) framework();
                    return;
                }
                setRoot(typed);
                setFileName({});
            };
            // The name box keeps Escape from the dialog's Cancel: it closes
            // the dialog from there too, as it does from the list.
            nameBox->onEscapeKey = [this] {
                if (onEscape) onEscape();
            };
        }
        remember(getRoot());
        showPlaces();
        addListener(&guard);
    }
    ~Browser() override { removeListener(&guard); }

    // The folders the list shows (the framework lists every folder).
    bool isDirectorySuitable(const juce::File& file) const override { return listed(file); }

    // Told when the selection or the typed name changes.
    std::function<void()> onSelection;
    // A name typed for a folder that is not there: the framework leaves the
    // dialog's button greyed without a word.
    bool namesMissingFolder() const {
        return nameBox != nullptr && nameBox->getText().trim().isNotEmpty() && !currentFileIsValid() &&
               !getSelectedFile(0).exists() && typedFolder() == juce::File();
    }
    // The machine's folder a full Windows path typed in the name box names;
    // none for a plain name or a path to nothing.
    juce::File typedFolder() const {
        if (nameBox == nullptr) return {};
        const juce::String typed = nameBox->getText().trim().unquoted();
        if (!fullWindowsPath(typed)) return {};
        std::string path = typed.toStdString();
        if (path.size() == 2) path += '\\';
        const std::string location = platform::dialogLocation(path);
        if (location.empty()) return {};
        const juce::File folder(hostText(location));
        return folder.isDirectory() && onMachine(folder) ? folder : juce::File();
    }
    // Told when the browser shows another folder.
    std::function<void()> onRootChange;
    // Told when Escape is pressed in the name box.
    std::function<void()> onEscape;

    void getRoots(juce::StringArray& names, juce::StringArray& paths) override {
        for (const auto& drive : drives) {
            names.add(hostText(drive.name));
            paths.add(hostText(drive.location));
        }
    }

private:
    // Brings the browser back to the first drive when it went above the drives.
    struct Guard : juce::FileBrowserListener {
        explicit Guard(Browser& b) : browser(b) {}
        void selectionChanged() override {
            if (browser.onSelection) browser.onSelection();
        }
        void fileClicked(const juce::File&, const juce::MouseEvent&) override {}
        void fileDoubleClicked(const juce::File&) override {}
        void browserRootChanged(const juce::File& root) override {
            if (onMachine(root)) {
                browser.remember(root);
                browser.showPlaces();
                if (browser.onRootChange) browser.onRootChange();
                return;
            }
            if (browser.drives.empty()) return;
            const juce::File first(hostText(browser.drives.front().location));
            juce::MessageManager::callAsync([self = juce::Component::SafePointer<Browser>(&browser), first] {
                if (self != nullptr) self->setRoot(first);
            });
        }
        Browser& browser;
    };

    // Folders visited below the drives' roots, offered again in the path box.
    void remember(const juce::File& folder) {
        const auto path = windowsPathOf(folder);
        if (!path) return;
        for (const auto& drive : drives)
            if (juce::File(hostText(drive.location)) == folder) return;
        for (const auto& seen : visited)
            if (seen == *path) return;
        visited.push_back(*path);
    }

    bool atDriveRoot() const {
        for (const auto& drive : drives)
            if (juce::File(hostText(drive.location)) == getRoot()) return true;
        return false;
    }

    void showPlaces() {
        resetRecentPaths();
        if (pathBox == nullptr) return;
        for (std::size_t i = 0; i < visited.size(); ++i)
            pathBox->addItem(hostText(visited[i]), static_cast<int>(drives.size() + 2 + i));
        showHere();
    }

    void showHere() {
        // Nothing above a drive's root is the machine's.
        if (upButton != nullptr) upButton->setEnabled(!atDriveRoot());
        const auto here = windowsPathOf(getRoot());
        pathBox->setText(here ? hostText(*here) : juce::String(), juce::dontSendNotification);
    }

    // A place picked, or a Windows path typed, in the path box.
    void pathChosen() {
        std::string typed = pathBox->getText().trim().unquoted().toStdString();
        if (typed.size() == 2 && typed[1] == ':') typed += '\\';
        const std::string target = nearestFolder(typed);
        if (target.empty() || juce::File(hostText(target)) == getRoot()) {
            showHere();
            return;
        }
        setRoot(juce::File(hostText(target)));
    }

    std::vector<platform::DialogPlace> drives;
    std::vector<std::string> visited;
    juce::ComboBox* pathBox = nullptr;
    juce::Button* upButton = nullptr;
    juce::TextEditor* nameBox = nullptr;
    Guard guard;
};

// The folder mode's "New folder", on the row of the dialog's own buttons
// (the framework offers its own only when saving).
class OpenFileDialog::NewFolderButton : public juce::TextButton, private juce::ComponentListener {
public:
    NewFolderButton(OpenFileDialog& owner, juce::FileChooserDialogBox& box, const juce::String& verb)
        : juce::TextButton(juce::translate("New Folder")) {
        setName("new-folder");
        if (auto* content = box.getContentComponent()) {
            for (auto* child : content->getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*>(child); button != nullptr && button->getButtonText() == verb)
                    ok = button;
            content->addAndMakeVisible(this);
        }
        onClick = [&owner] { owner.askNewFolder(); };
        if (ok != nullptr) ok->addComponentListener(this);
        note.setName("folder-note");
        note.setFont(console::font(0, 13.0f));
        note.setJustificationType(juce::Justification::centredLeft);
        note.setMinimumHorizontalScale(1.0f);
        note.setColour(juce::Label::textColourId, appearance::colours().text);
        if (getParentComponent() != nullptr) getParentComponent()->addChildComponent(note);
        place();
    }
    ~NewFolderButton() override {
        if (ok != nullptr) ok->removeComponentListener(this);
    }

    // The line beside the buttons: why the dialog's button is greyed.
    void say(const juce::String& text) {
        note.setText(text, juce::dontSendNotification);
        note.setVisible(text.isNotEmpty());
    }
    const juce::Label& line() const { return note; }
    // The dialog's own button, which the framework greys for a full path typed.
    void allowPick() {
        if (ok != nullptr) ok->setEnabled(true);
    }

private:
    void componentMovedOrResized(juce::Component&, bool, bool) override { place(); }
    void place() {
        if (ok == nullptr || getParentComponent() == nullptr) return;
        changeWidthToFitText(ok->getHeight());
        setTopLeftPosition(10, ok->getY());
        // Between this button and the dialog's own (Cancel, then Open), on
        // two lines when needed.
        int right = ok->getX();
        for (auto* child : getParentComponent()->getChildren())
            if (child != this && dynamic_cast<juce::TextButton*>(child) != nullptr && child->getY() == ok->getY() &&
                child->getX() > getRight())
                right = std::min(right, child->getX());
        const int left = getRight() + 10;
        note.setBounds(left, ok->getY() - 8, std::max(0, right - 10 - left), ok->getHeight() + 16);
    }
    juce::Component::SafePointer<juce::TextButton> ok;
    juce::Label note;
};

OpenFileDialog::OpenFileDialog(const juce::String& title, const std::string& startFolder,
                               const juce::String& patterns)
    : OpenFileDialog(title, startFolder, patterns, false) {}

std::unique_ptr<OpenFileDialog> OpenFileDialog::forFolder(const juce::String& title, const std::string& startFolder) {
    return std::unique_ptr<OpenFileDialog>(new OpenFileDialog(title, startFolder, "*", true));
}

OpenFileDialog::OpenFileDialog(const juce::String& title, const std::string& startFolder,
                               const juce::String& patterns, bool folders)
    : folders_(folders), filter_(std::make_unique<MachineFilter>(patterns, folders)), title_(title) {
    useDialogLanguage();
    std::string start = nearestFolder(startFolder);
    if (start.empty()) {
        const auto drives = platform::dialogDrives();
        start = drives.empty() ? std::string() : drives.front().location;
    }
    browser_ = std::make_unique<Browser>(juce::File(hostText(start)), filter_.get(), folders);
}

OpenFileDialog::~OpenFileDialog() {
    alive_.reset();
    done_ = nullptr;
    if (browser_ != nullptr) browser_->onSelection = nullptr;
    if (box_ != nullptr) box_->exitModalState(0);
    newFolder_.reset();
    box_.reset();
    browser_.reset();
}

void OpenFileDialog::launch(Done done) {
    done_ = std::move(done);
    // The box takes the keys before its opener's window hears that it lost
    // them, so that window would not know what to give them back to when it
    // is active again (it would keep them itself): it is told now.
    opener_ = juce::Component::getCurrentlyFocusedComponent();
    if (opener_ != nullptr)
        if (auto* peer = opener_->getPeer()) peer->handleFocusLoss();
    showBox({});
}

void OpenFileDialog::showBox(const juce::String& instructions) {
    useDialogLanguage();
    const bool again = box_ != nullptr;
    const juce::Rectangle<int> where = again ? box_->getBounds() : juce::Rectangle<int>();
    // The box replaced answers its own closing later: only the box shown now
    // ends the dialog.
    const int shown = ++boxShown_;
    shownReason_ = instructions;
    newFolder_.reset();
    box_.reset();
    box_ = std::make_unique<juce::FileChooserDialogBox>(title_, instructions, *browser_, false,
                                                        appearance::colours().block);
    box_->setName(title_);
    if (again)
        box_->setBounds(where);
    else
        box_->centreWithDefaultSize(nullptr);
    if (folders_) {
        newFolder_ = std::make_unique<NewFolderButton>(*this, *box_, browser_->getActionVerb());
        browser_->onSelection = [this] { sayWhyGreyed(); };
        sayWhyGreyed();
    }
    // A refusal's reason is about the folder it was given for.
    std::weak_ptr<bool> living = alive_;
    browser_->onRootChange = [this, living] {
        if (shownReason_.isEmpty()) return;
        juce::MessageManager::callAsync([this, living] {
            if (!living.expired() && isOpen() && shownReason_.isNotEmpty()) showBox({});
        });
    };
    browser_->onEscape = [this, living] {
        if (!living.expired() && box_ != nullptr && box_->isCurrentlyModal()) box_->exitModalState(0);
    };
    // The framework answers a dismissed box after it is gone, so the answer
    // checks that this dialog still lives.
    std::weak_ptr<bool> alive = alive_;
    box_->enterModalState(true, juce::ModalCallbackFunction::create([this, alive, shown](int result) {
                              if (!alive.expired() && shown == boxShown_) finish(result != 0);
                          }),
                          false);
}

void OpenFileDialog::sayWhyGreyed() {
    if (newFolder_ == nullptr || browser_ == nullptr) return;
    if (browser_->typedFolder() != juce::File()) newFolder_->allowPick();
    newFolder_->say(browser_->namesMissingFolder() ? juce::translate("This folder doesn't exist yet. Use New Folder.")
                                                   : juce::String());
}

juce::String OpenFileDialog::greyedReason() const {
    return newFolder_ != nullptr && newFolder_->line().isVisible() ? newFolder_->line().getText() : juce::String();
}

void OpenFileDialog::askNewFolder() {
    if (!isOpen()) return;
    auto* ask = new juce::AlertWindow(juce::translate("New Folder"), juce::translate("Please enter the name for the folder"),
                                      juce::MessageBoxIconType::NoIcon, box_.get());
    ask->addTextEditor("name", {}, {}, false);
    ask->addButton(juce::translate("Create Folder"), 1, juce::KeyPress(juce::KeyPress::returnKey));
    ask->addButton(juce::translate("Cancel"), 0, juce::KeyPress(juce::KeyPress::escapeKey));
    std::weak_ptr<bool> alive = alive_;
    juce::Component::SafePointer<juce::AlertWindow> asked(ask);
    ask->enterModalState(true, juce::ModalCallbackFunction::create([this, alive, asked](int result) {
                             if (!alive.expired() && asked != nullptr && result != 0)
                                 makeFolder(asked->getTextEditorContents("name"));
                         }),
                         true);
    // The name is typed at once, without a click in the box first.
    if (auto* name = ask->getTextEditor("name"); name != nullptr && name->isShowing()) name->grabKeyboardFocus();
}

void OpenFileDialog::makeFolder(const juce::String& typed) {
    const juce::String name = juce::File::createLegalFileName(typed.trim());
    const auto parent = windowsPathOf(browser_->getRoot());
    if (name.isEmpty() || !parent) return;
    std::string target = *parent;
    if (target.empty() || target.back() != '\\') target += '\\';
    target += name.toStdString();
    // Made on the machine as its user; the browser then shows the new
    // folder, so that "Open" picks it.
    const auto made = platform::createFolders(target);
    if (!isOpen()) return;
    if (made != platform::winerr::success) {
        // Said beside the buttons; both dialogs' work stays where it was.
        if (newFolder_ != nullptr)
            newFolder_->say(made == platform::winerr::accessDenied
                                ? juce::translate("Couldn't create the folder: you can't write in this folder.")
                                : juce::translate("Couldn't create the folder!"));
        return;
    }
    browser_->setRoot(juce::File(hostText(platform::dialogLocation(target))));
    browser_->setFileName({});
}

bool OpenFileDialog::isOpen() const { return box_ != nullptr && box_->isCurrentlyModal(); }

juce::Component* OpenFileDialog::window() const { return isOpen() ? box_.get() : nullptr; }

std::string OpenFileDialog::folder() const {
    return browser_ != nullptr ? windowsPathOf(browser_->getRoot()).value_or(std::string()) : std::string();
}

bool OpenFileDialog::pickable(const juce::File& file) const {
    if (folders_) return file.isDirectory() && onMachine(file);
    return file.existsAsFile() && filter_->isFileSuitable(file);
}

bool OpenFileDialog::choose(const std::string& windowsPath) {
    if (!isOpen()) return false;
    const std::string location = platform::dialogLocation(windowsPath);
    if (location.empty()) return false;
    const juce::File file(hostText(location));
    if (!pickable(file)) return false;
    if (folders_) {
        // An empty name answers the folder shown.
        browser_->setRoot(file);
        browser_->setFileName({});
    } else {
        browser_->setRoot(file.getParentDirectory());
        browser_->setFileName(file.getFileName());
    }
    box_->exitModalState(1);
    return true;
}

void OpenFileDialog::dismiss() {
    if (isOpen()) box_->exitModalState(0);
}

void OpenFileDialog::finish(bool picked) {
    std::optional<std::string> answer;
    if (picked && browser_ != nullptr) {
        // A full path typed for a folder picks that folder.
        const juce::File typed = folders_ ? browser_->typedFolder() : juce::File();
        const juce::File file = typed != juce::File() ? typed : browser_->getSelectedFile(0);
        if (pickable(file)) answer = windowsPathOf(file);
    }
    if (answer && check) {
        if (const juce::String reason = check(*answer); reason.isNotEmpty()) {
            // Open again at once where it was, the reason under the title.
            std::weak_ptr<bool> alive = alive_;
            juce::MessageManager::callAsync([this, alive, reason] {
                if (!alive.expired()) showBox(reason);
            });
            return;
        }
    }
    auto done = std::move(done_);
    done_ = nullptr;
    if (box_ != nullptr) box_->setVisible(false);
    // With no window manager to activate the opener's window again, the keys
    // are taken back for it here.
    if (opener_ != nullptr && opener_->isShowing()) opener_->grabKeyboardFocus();
    if (done) done(std::move(answer));
}

}  // namespace torva::nexory::ui
