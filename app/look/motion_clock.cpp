/*
 * Gathers repaint requests and serves them in batches on the message thread's timer; a component
 * that wants another frame has to call request again after each tick.
 */
#include "app/look/motion_clock.h"

namespace torva::nexory::ui {
namespace {
MotionClock* clockInstance = nullptr;
}

MotionClock& MotionClock::instance() {
    if (clockInstance == nullptr)
        clockInstance = new MotionClock();
    return *clockInstance;
}

MotionClock::~MotionClock() {
    if (clockInstance == this)
        clockInstance = nullptr;
}

void MotionClock::request(juce::Component* component) {
    if (component == nullptr)
        return;
    for (const auto& entry : listed)
        if (entry.getComponent() == component)
            return;
    listed.emplace_back(component);
    if (!isTimerRunning())
        startTimerHz(60);
}

void MotionClock::timerCallback() {
    // The list is emptied before the repaints, so a request made meanwhile joins the next tick and
    // cannot disturb the loop below.
    auto taken = std::move(listed);
    listed.clear();
    if (taken.empty()) {
        stopTimer();
        return;
    }
    for (auto& entry : taken)
        if (auto* component = entry.getComponent(); component != nullptr && component->isShowing())
            component->repaint();
}

}  // namespace torva::nexory::ui
