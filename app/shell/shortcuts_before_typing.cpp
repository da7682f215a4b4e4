/*
 * Keeps a key listener on the focused text editor inside one component and moves it whenever the
 * desktop reports a focus change. Ctrl keys that would type a printable non-letter go to the
 * shortcut callback and are swallowed.
 */
#include "app/shell/shortcuts_before_typing.h"

namespace torva::nexory::ui {

ShortcutsBeforeTyping::ShortcutsBeforeTyping(juce::Component& within,
                                             std::function<void(const juce::KeyPress&)> shortcut)
    : within_(within), shortcut_(std::move(shortcut)) {
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

ShortcutsBeforeTyping::~ShortcutsBeforeTyping() {
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    // The SafePointer turns null when the editor is deleted, so no dead component is touched.
    if (target_ != nullptr)
        target_->removeKeyListener(this);
}

void ShortcutsBeforeTyping::follow() {
    auto* editor = dynamic_cast<juce::TextEditor*>(juce::Component::getCurrentlyFocusedComponent());
    juce::Component* next = editor != nullptr && within_.isParentOf(editor) ? editor : nullptr;
    // Staying put avoids needless removal and re-adding.
    if (next == target_.getComponent())
        return;
    if (target_ != nullptr)
        target_->removeKeyListener(this);
    target_ = next;
    if (next != nullptr)
        next->addKeyListener(this);
}

void ShortcutsBeforeTyping::globalFocusChanged(juce::Component*) { follow(); }

bool ShortcutsBeforeTyping::typedShortcut(const juce::KeyPress& key) {
    // Letters with Ctrl are the box's own commands (copy, paste, undo) or
    // come untyped; Ctrl with Alt is AltGr, which types.
    const auto mods = key.getModifiers();
    const juce::juce_wchar typed = key.getTextCharacter();
    // Ctrl with a comma passes; Ctrl with a letter, or with Alt held, does not.
    return mods.isCtrlDown() && !mods.isAltDown() && typed >= ' ' && !juce::CharacterFunctions::isLetter(typed);
}

bool ShortcutsBeforeTyping::keyPressed(const juce::KeyPress& key, juce::Component*) {
    if (!typedShortcut(key))
        return false;
    if (shortcut_)
        shortcut_(key);
    // Reported as used even without a callback, so the editor does not insert it.
    return true;
}

}  // namespace torva::nexory::ui
