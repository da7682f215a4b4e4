#include "app/look/editor_pointer_watch.h"

namespace torva::nexory::ui {
namespace {

// The framework gives no access to these members; an explicit instantiation
// may name them, and hands out their pointers through a friend function.
struct EditorWatchTag {};
struct DesktopListenersTag {};
template <typename Tag, auto Member>
struct MemberOf {
    friend auto memberOf(Tag) { return Member; }
};
template struct MemberOf<EditorWatchTag, &juce::TextEditor::globalMouseListener>;
template struct MemberOf<DesktopListenersTag, &juce::Desktop::mouseListeners>;
auto memberOf(EditorWatchTag);
auto memberOf(DesktopListenersTag);

}  // namespace

void dropGlobalPointerWatch(juce::TextEditor& editor) {
    const auto& watch = editor.*memberOf(EditorWatchTag{});
    // The listener derives privately from MouseListener: only this cast form
    // may name that base.
    juce::Desktop::getInstance().removeGlobalMouseListener((juce::MouseListener*)&watch);
}

int globalMouseListenerCount() { return (juce::Desktop::getInstance().*memberOf(DesktopListenersTag{})).size(); }

}  // namespace torva::nexory::ui
