#include "app/look/open_file_dialog.h"

#include "app/look/tokens.h"
#include "platform/shell/file_dialog.h"

namespace torva::nexory::ui {
namespace {

juce::String hostText(const std::string& text) { return juce::String::fromUTF8(text.c_str()); }

bool onMachine(const juce::File& file) {
    return platform::dialogAnswer(file.getFullPathName().toStdString()).has_value();
}

// The patterns, and nothing outside the machine's drives.
class MachineFilter : public juce::WildcardFileFilter {
public:
    explicit MachineFilter(const juce::String& patterns) : WildcardFileFilter(patterns, "*", patterns) {}
    bool isFileSuitable(const juce::File& file) const override {
        return onMachine(file) && WildcardFileFilter::isFileSuitable(file);
    }
    bool isDirectorySuitable(const juce::File& file) const override { return onMachine(file); }
};

}  // namespace

// The browser's roots are the machine's drives, and it never leaves them.
class OpenFileDialog::Browser : public juce::FileBrowserComponent {
public:
    Browser(const juce::File& start, const juce::FileFilter* filter)
        : FileBrowserComponent(openMode | canSelectFiles, start, filter, nullptr), guard(*this) {
        for (const auto& drive : platform::dialogDrives()) drives.push_back(drive);
        resetRecentPaths();
        addListener(&guard);
    }
    ~Browser() override { removeListener(&guard); }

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
        void selectionChanged() override {}
        void fileClicked(const juce::File&, const juce::MouseEvent&) override {}
        void fileDoubleClicked(const juce::File&) override {}
        void browserRootChanged(const juce::File& root) override {
            if (onMachine(root) || browser.drives.empty()) return;
            const juce::File first(hostText(browser.drives.front().location));
            juce::MessageManager::callAsync([self = juce::Component::SafePointer<Browser>(&browser), first] {
                if (self != nullptr) self->setRoot(first);
            });
        }
        Browser& browser;
    };

    std::vector<platform::DialogPlace> drives;
    Guard guard;
};

OpenFileDialog::OpenFileDialog(const juce::String& title, const std::string& startFolder,
                               const juce::String& patterns)
    : filter_(std::make_unique<MachineFilter>(patterns)), title_(title) {
    std::string start = platform::dialogLocation(startFolder);
    if (start.empty() || !juce::File(hostText(start)).isDirectory()) {
        const auto drives = platform::dialogDrives();
        start = drives.empty() ? std::string() : drives.front().location;
    }
    browser_ = std::make_unique<Browser>(juce::File(hostText(start)), filter_.get());
}

OpenFileDialog::~OpenFileDialog() {
    done_ = nullptr;
    if (box_ != nullptr) box_->exitModalState(0);
    box_.reset();
    browser_.reset();
}

void OpenFileDialog::launch(Done done) {
    done_ = std::move(done);
    box_ = std::make_unique<juce::FileChooserDialogBox>(title_, juce::String(), *browser_, false,
                                                        appearance::colours().block);
    box_->setName(title_);
    box_->centreWithDefaultSize(nullptr);
    box_->enterModalState(true, juce::ModalCallbackFunction::create([this](int result) { finish(result != 0); }),
                          false);
}

bool OpenFileDialog::isOpen() const { return box_ != nullptr && box_->isCurrentlyModal(); }

juce::Component* OpenFileDialog::window() const { return isOpen() ? box_.get() : nullptr; }

bool OpenFileDialog::choose(const std::string& windowsPath) {
    if (!isOpen()) return false;
    const juce::File file(hostText(platform::dialogLocation(windowsPath)));
    if (!filter_->isFileSuitable(file) || !file.existsAsFile()) return false;
    browser_->setRoot(file.getParentDirectory());
    browser_->setFileName(file.getFileName());
    box_->exitModalState(1);
    return true;
}

void OpenFileDialog::dismiss() {
    if (isOpen()) box_->exitModalState(0);
}

void OpenFileDialog::finish(bool picked) {
    auto done = std::move(done_);
    done_ = nullptr;
    std::optional<std::string> answer;
    if (picked && browser_ != nullptr) {
        const juce::File file = browser_->getSelectedFile(0);
        if (file.existsAsFile() && filter_->isFileSuitable(file))
            answer = platform::dialogAnswer(file.getFullPathName().toStdString());
    }
    if (box_ != nullptr) box_->setVisible(false);
    if (done) done(std::move(answer));
}

}  // namespace torva::nexory::ui
