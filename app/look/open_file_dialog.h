#pragma once
// The open-file dialog of the pages (the system's common dialog on
// Windows): one file picked among the machine's drives, starting in a
// Windows folder, filtered by patterns; the answer is a Windows path.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory::ui {

class OpenFileDialog {
public:
    // The Windows path picked; none when the dialog was dismissed or gave
    // something outside the machine's drives.
    using Done = std::function<void(std::optional<std::string> windowsPath)>;

    // `patterns`: "*.png;*.jpg".
    OpenFileDialog(const juce::String& title, const std::string& startFolder, const juce::String& patterns);
    ~OpenFileDialog();
    OpenFileDialog(const OpenFileDialog&) = delete;
    OpenFileDialog& operator=(const OpenFileDialog&) = delete;

    // Shows the dialog and returns at once; `done` runs on the message
    // thread when the user answers, never after this object is gone.
    void launch(Done done);
    bool isOpen() const;
    // The dialog's window while it is open; null otherwise.
    juce::Component* window() const;
    // Answers as the user would: picks the Windows path (when it is a file
    // the dialog may show) and presses Open; false when it cannot be picked.
    bool choose(const std::string& windowsPath);
    void dismiss();

private:
    class Browser;
    void finish(bool picked);

    std::unique_ptr<juce::WildcardFileFilter> filter_;
    std::unique_ptr<Browser> browser_;
    std::unique_ptr<juce::FileChooserDialogBox> box_;
    Done done_;
    juce::String title_;
};

}  // namespace torva::nexory::ui
