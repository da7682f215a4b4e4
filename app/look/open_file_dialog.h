#pragma once
// The open dialog of the pages (the system's common dialog on Windows): one
// file, or one folder (the folder-picking mode), picked among the machine's
// drives, starting in a Windows folder; the answer is a Windows path.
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

    // Picks a file matching `patterns` ("*.png;*.jpg").
    OpenFileDialog(const juce::String& title, const std::string& startFolder, const juce::String& patterns);
    // Picks a folder; files are not shown.
    static std::unique_ptr<OpenFileDialog> forFolder(const juce::String& title, const std::string& startFolder);
    ~OpenFileDialog();
    OpenFileDialog(const OpenFileDialog&) = delete;
    OpenFileDialog& operator=(const OpenFileDialog&) = delete;

    // When set, a pick is first checked: a non-empty reason keeps the
    // dialog open at the same folder with the reason shown, and `done` waits
    // for a pick it takes or a dismissal.
    std::function<juce::String(const std::string& windowsPath)> check;

    // Shows the dialog and returns at once; `done` runs on the message
    // thread when the user answers, never after this object is gone.
    void launch(Done done);
    // Seams only tests use, down to dismiss: they play the user's side of the dialog.
    bool isOpen() const;
    // The dialog's window while it is open; null otherwise.
    juce::Component* window() const;
    // The Windows path of the folder the dialog shows.
    std::string folder() const;
    // Answers as the user would: picks the Windows path (when it is a file,
    // or in the folder mode a folder, the dialog may show) and presses the
    // dialog's button; false when it cannot be picked.
    bool choose(const std::string& windowsPath);
    void dismiss();
    // The line that says why the dialog's button is greyed; empty when none
    // shows. A seam only tests use, like the ones above.
    juce::String greyedReason() const;
    // The refusal's reason under the title; empty when none. A seam only
    // tests use, like the ones above.
    juce::String refusal() const { return shownReason_; }

private:
    class Browser;
    class MachineFilter;
    OpenFileDialog(const juce::String& title, const std::string& startFolder, const juce::String& patterns,
                   bool folders);
    bool pickable(const juce::File& file) const;
    void finish(bool picked);
    // The box around the browser, with `instructions` under its title (a
    // refusal's reason), and the "New folder" button of the folder mode.
    void showBox(const juce::String& instructions);
    void askNewFolder();
    // A name typed for a folder that does not exist yet: said beside the buttons.
    void sayWhyGreyed();
    void makeFolder(const juce::String& name);
    class NewFolderButton;

    bool folders_ = false;
    std::unique_ptr<MachineFilter> filter_;
    std::unique_ptr<Browser> browser_;
    std::unique_ptr<juce::FileChooserDialogBox> box_;
    std::unique_ptr<NewFolderButton> newFolder_;
    Done done_;
    // What had the keys when the dialog opened: they go back to it.
    juce::Component::SafePointer<juce::Component> opener_;
    juce::String title_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int boxShown_ = 0;          // the box shown now, counted from the first
    juce::String shownReason_;  // a refusal's reason under the title
};

}  // namespace torva::nexory::ui
