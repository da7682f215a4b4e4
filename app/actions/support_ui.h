#pragma once
// What the support pages keep across rebuilds, owned by the shell for its
// whole life: the inbox they show, their two text editors with the text
// typed so far, the way back from the write page, scroll positions, the
// thread whose draft sits in the reply editor, the write page's choices and
// the picture chooser that may be open.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/actions/page.h"
#include "app/look/open_file_dialog.h"

namespace torva::nexory::inbox {
class Inbox;
}

namespace torva::nexory::ui {

struct SupportUi {
    struct BackEntry {
        Page page = Page::help;
        juce::String argument;
    };

    // Ctrl+Return in an editor runs the page's send operation.
    class Keys : public juce::KeyListener {
    public:
        std::function<void()> action;
        bool keyPressed(const juce::KeyPress& key, juce::Component*) override {
            if (key.getKeyCode() != juce::KeyPress::returnKey || !key.getModifiers().isCtrlDown() || !action)
                return false;
            const auto run = action;
            run();
            return true;
        }
    };

    SupportUi() {
        for (auto* editor : {&replyEditor, &requestEditor}) {
            editor->setMultiLine(true, true);
            editor->setReturnKeyStartsNewLine(true);
            editor->setTabKeyUsedAsCharacter(false);
            editor->setScrollbarsShown(true);
            editor->setPopupMenuEnabled(true);
            editor->setInputRestrictions(6000);
        }
        replyEditor.addKeyListener(&replyKeys);
        requestEditor.addKeyListener(&requestKeys);
    }
    ~SupportUi() {
        replyEditor.removeKeyListener(&replyKeys);
        requestEditor.removeKeyListener(&requestKeys);
    }
    SupportUi(const SupportUi&) = delete;
    SupportUi& operator=(const SupportUi&) = delete;

    // Set by the main panel; null: the support pages show nothing of the inbox.
    inbox::Inbox* inbox = nullptr;
    juce::TextEditor replyEditor;
    juce::TextEditor requestEditor;
    juce::String draftThreadId;
    // The write page: the kind chosen (0 technical … 4 other), the plug-in
    // ("all" or a product id) and what the last send attempt lacked.
    std::optional<int> writeKind;
    juce::String writePlugin;
    bool chooseKindError = false;
    bool choosePluginError = false;
    bool tooShortError = false;
    int replyRefusal = 0;
    // A thread opened from the list while it had an unread reply.
    juce::String freshThreadId;
    int listScroll = 0;
    std::map<juce::String, int> threadScroll;
    juce::String scrolledThreadId;
    std::unique_ptr<OpenFileDialog> chooser;
    std::vector<BackEntry> backStack;
    Keys replyKeys;
    Keys requestKeys;

    // The two editors, for the shell's focus hand-over.
    std::vector<juce::TextEditor*> editors() { return {&replyEditor, &requestEditor}; }
};

}  // namespace torva::nexory::ui
