/*
 * Keeps a one-pixel temporary window on the desktop and asks for the keyboard focus every 10 ms
 * until it has it or the wait runs out. The caller's function is then called once, in either case.
 * A newer request replaces one still waiting and starts the wait again.
 */
#include "app/core/tray_menu_holder.h"

namespace torva::nexory {
namespace {

constexpr int stepMs = 10;
constexpr int longestWaitMs = 1000;

}  // namespace

TrayMenuHolder::TrayMenuHolder(juce::Point<int> at) {
    setOpaque(false);
    setWantsKeyboardFocus(true);
    setBounds(at.x, at.y, 1, 1);
    addToDesktop(juce::ComponentPeer::windowIsTemporary);
    setVisible(true);
}

TrayMenuHolder::~TrayMenuHolder() { stopTimer(); }

bool TrayMenuHolder::inFront() const {
    return juce::Process::isForegroundProcess() && hasKeyboardFocus(false);
}

void TrayMenuHolder::whenInFront(std::function<void()> then) {
    then_ = std::move(then);
    waited_ = 0;
    // The first check runs at once, so `then` may be called before this function returns.
    timerCallback();
}

void TrayMenuHolder::timerCallback() {
    // The window takes the focus only once the system shows it.
    if (!inFront()) {
        toFront(true);
        grabKeyboardFocus();
    }
    if (inFront() || waited_ >= longestWaitMs) {
        stopTimer();
        // The member is emptied before the call, so `then` may itself call whenInFront without its
        // new function being wiped afterwards.
        if (auto then = std::exchange(then_, nullptr)) then();
        return;
    }
    waited_ += stepMs;
    if (!isTimerRunning()) startTimer(stepMs);
}

}  // namespace torva::nexory
