#pragma once
// Pictures a coming paint will need, made on background threads while the
// message thread is busy elsewhere (a reading applied, a page built). A
// paint takes such a picture only once it is done and never waits for one:
// when it is not ready, the paint makes the picture itself as it would
// without it. The makers must draw nothing that needs the message thread
// (no text: typefaces and glyph caches are the message thread's).
#include <atomic>
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory::ui {

// Runs the job on one of the painters' background threads, in the order
// given. Jobs still waiting when the program ends are dropped.
void paintAhead(std::function<void()> job);

// The device pixels a point the component's paints are likely to have: its
// window's, or the main display's before it has one.
float paintScaleOf(const juce::Component& component);

// One result made ahead, told apart by its key: written once by its job,
// read by the message thread only after `done`.
template <typename T>
struct MadeAhead {
    juce::String key;
    T value{};
    std::atomic<bool> done{false};
    bool ready() const { return done.load(std::memory_order_acquire); }
    void finish(T made) {
        value = std::move(made);
        done.store(true, std::memory_order_release);
    }
};

template <typename T>
using Ahead = std::shared_ptr<MadeAhead<T>>;

}  // namespace torva::nexory::ui
