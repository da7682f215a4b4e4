/*
 * Answers the time in milliseconds from one process-wide slot, read afresh on each call, so a
 * replaced clock takes effect at once.
 */
#include "app/look/ui_clock.h"

#include <juce_core/juce_core.h>

namespace torva::nexory::ui {
namespace {
std::function<double()>& clockSlot() {
    static std::function<double()> slot;
    return slot;
}
}  // namespace

double nowMs() {
    auto& clock = clockSlot();
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
}

void setClock(std::function<double()> clock) { clockSlot() = std::move(clock); }

}  // namespace torva::nexory::ui
