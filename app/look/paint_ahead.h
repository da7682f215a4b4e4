#pragma once
// Pictures a coming paint will need, made on background threads while the
// message thread is busy elsewhere (a reading applied, a page built). A
// paint takes such a picture only once it is done and never waits for one:
// when it is not ready, the paint makes the picture itself as it would
// without it. The makers must draw nothing that needs the message thread
// (no text: typefaces and glyph caches are the message thread's).
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory::ui {

// Runs the job on one of the painters' background threads, in the order
// given. Jobs still waiting when the program ends are dropped.
void paintAhead(std::function<void()> job);
constexpr int paintThreadsAtMost = 5;
// The program's end: the jobs waiting dropped, the ones running waited
// for, before the program's other records go (the painters are a static
// built at the first paint ahead, so records built after them would go
// first, under a job still running). Message thread.
void endPaintAhead();

// An object painter jobs hold beside the message thread (the shell's
// picture loader, with its timer and its record of files read ahead):
// whichever thread lets go of it last, it is destroyed on the message
// thread. A job can outlive the shell that asked it. Once the message loop
// has ended, an object let go elsewhere is left undestroyed.
void releaseOnMessageThread(std::function<void()> release);
template <typename T>
struct ReleasedOnMessageThread {
    void operator()(T* held) const {
        releaseOnMessageThread([held] { delete held; });
    }
};
template <typename T>
std::shared_ptr<T> sharedWithPainters(std::unique_ptr<T> object) {
    return std::shared_ptr<T>(object.release(), ReleasedOnMessageThread<T>{});
}

// Seams only tests use: how long a painter thread waits for a job before it
// ends (2 s), and how many are running.
void setPaintThreadsIdleLimit(std::chrono::milliseconds limit);
int paintThreadsRunning();
// Seam only tests use: whether the painters are being ended (a job may look).
bool paintAheadEnding();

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
    // Set by the job as it starts making the value.
    std::atomic<bool> started{false};
    // Set by the message thread when the result is no longer wanted: a job
    // not started yet (or one that looks) makes nothing.
    std::atomic<bool> dropped{false};
    bool ready() const { return done.load(std::memory_order_acquire); }
    void drop() { dropped.store(true, std::memory_order_relaxed); }
    bool wanted() const { return !dropped.load(std::memory_order_relaxed); }
    void begin() { started.store(true, std::memory_order_release); }
    bool begun() const { return started.load(std::memory_order_acquire) || ready(); }
    void finish(T made) {
        value = std::move(made);
        done.store(true, std::memory_order_release);
    }
};

// A paint that finds its result being made waits for it (within `limit`)
// rather than making it again beside the job: the rest of a job under way
// never costs more than the whole. A job not started yet is not waited for.
// Whether the result is done.
template <typename T>
bool awaitMade(const MadeAhead<T>& made, std::chrono::milliseconds limit = std::chrono::milliseconds(250)) {
    if (made.ready()) return true;
    if (!made.begun()) return false;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!made.ready() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    return made.ready();
}

template <typename T>
using Ahead = std::shared_ptr<MadeAhead<T>>;

// Pictures made ahead from a picture the paint will draw (a cover's copy
// at its device pixels, a framed visual), told apart by the key the maker
// gives them (it may need the picture's size) and by that picture. Message
// thread, but for the makers.
class PicturesAhead {
public:
    struct Made {
        juce::Image from;  // the picture made from; empty: nothing made
        juce::String key;
        juce::Image picture;
    };
    // A layout asks for what its paint will need between these two: what
    // an earlier layout asked for and this one does not (another size) stops.
    void beginRound() { round.clear(); }
    void endRound();
    // Whether the same was asked and is neither taken nor dropped yet.
    bool asked(const juce::String& askedAs);
    // `make` runs on a painter thread; it may stop once `dropped` is set.
    void ask(const juce::String& askedAs, std::function<Made(const std::atomic<bool>& dropped)> make);
    // What was made for the key from this very picture, once done.
    juce::Image take(const juce::String& key, const juce::Image& from);
    // Everything not taken goes (a job still running lets go of its result
    // when it ends).
    void dropAll();
    // Seams only tests use: whether every one asked is done, how many are
    // kept, how many were asked and taken.
    bool allDone() const;
    int keptCount() const { return static_cast<int>(made.size()); }
    int askedCount() const { return asks; }
    int takenCount() const { return taken; }

private:
    std::map<juce::String, Ahead<Made>> made;
    std::set<juce::String> round;
    int asks = 0, taken = 0;
};

// The pictures the home page's first paint will ask for besides its hero.
PicturesAhead& picturesAhead();

}  // namespace torva::nexory::ui
