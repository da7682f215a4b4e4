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
    auto* listener = (juce::MouseListener*)&watch;
    auto& desktop = juce::Desktop::getInstance();
    auto& listeners = desktop.*memberOf(DesktopListenersTag{});
    // Dropped already (the caret made again): the framework's removal would
    // still ask the X server where the pointer is, a round trip for nothing.
    if (!listeners.contains(listener)) return;
    if (listeners.size() > 1) {
        desktop.removeGlobalMouseListener(listener);
        return;
    }
    // The last one: what the framework's removal does (its pointer timer
    // stopped) but its ask of where the pointer is, which only that timer's
    // next tick would have compared against.
    listeners.remove(listener);
    ((juce::Timer*)&desktop)->stopTimer();
}

int globalMouseListenerCount() { return (juce::Desktop::getInstance().*memberOf(DesktopListenersTag{})).size(); }

}  // namespace torva::nexory::ui
