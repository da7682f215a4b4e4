#include "app/look/paint_ahead.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

namespace torva::nexory::ui {
namespace {

// Up to `paintThreadsAtMost` threads: a first paint's backdrop parts, the
// hero's cover, slab and glow are made side by side, while cover copies
// waiting for their decode hold threads of their own. Paint work comes in bursts (a start, a sign-in, a
// window resized), so a thread that had no job for a while ends and takes
// its stack with it; the next burst starts threads again.
class PaintThreads {
public:
    ~PaintThreads() { end(); }
    // Jobs waiting are dropped, the ones running waited for; a job asked
    // later starts threads again.
    void end() {
        std::list<Worker> all;
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            dropped.swap(jobs);
            all.swap(workers);
        }
        wake.notify_all();
        for (auto& worker : all) worker.thread.join();
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = false;
        }
        // What the dropped jobs held goes outside the lock: it may ask for
        // more.
        dropped.clear();
    }
    void add(std::function<void()> job) {
        std::list<Worker> ended;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) return;
            jobs.push_back(std::move(job));
            takeEnded(ended);
            if (jobs.size() > waiting && workers.size() < static_cast<std::size_t>(paintThreadsAtMost)) {
                // Without a thread the job stays for one that is running;
                // with none at all nothing is made ahead: the paints make it.
                try {
                    workers.emplace_back();
                    Worker& worker = workers.back();
                    worker.thread = std::thread([this, &worker] { run(worker); });
                } catch (const std::system_error&) {
                    workers.pop_back();
                    if (workers.empty()) jobs.clear();
                }
            }
        }
        wake.notify_one();
        for (auto& worker : ended) worker.thread.join();
    }
    void idleLimit(std::chrono::milliseconds limit) {
        std::lock_guard<std::mutex> lock(mutex);
        idleFor = limit;
    }
    bool ending() {
        std::lock_guard<std::mutex> lock(mutex);
        return stopping;
    }
    int running() {
        std::list<Worker> ended;
        int count = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            takeEnded(ended);
            count = static_cast<int>(workers.size());
        }
        for (auto& worker : ended) worker.thread.join();
        return count;
    }

private:
    struct Worker {
        std::thread thread;
        bool ended = false;
    };

    void run(Worker& worker) {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            ++waiting;
            const bool woken = wake.wait_for(lock, idleFor, [this] { return stopping || !jobs.empty(); });
            --waiting;
            if (stopping) return;
            if (!woken) {
                worker.ended = true;  // joined by the next caller
                return;
            }
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            lock.unlock();
            // A job that throws (an allocation failure while it draws)
            // makes nothing; the paint that wanted it makes it itself.
            try {
                job();
            } catch (...) {
            }
            job = nullptr;  // what the job held goes now, not at the next one
            lock.lock();
        }
    }

    // Under the lock: the workers whose thread has returned, to be joined
    // outside it.
    void takeEnded(std::list<Worker>& ended) {
        for (auto it = workers.begin(); it != workers.end();) {
            auto next = std::next(it);
            if (it->ended) ended.splice(ended.end(), workers, it);
            it = next;
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    std::size_t waiting = 0;
    bool stopping = false;
    std::chrono::milliseconds idleFor{2000};
    std::list<Worker> workers;
};

PaintThreads& paintThreads() {
    static PaintThreads threads;
    return threads;
}

}  // namespace

float paintScaleOf(const juce::Component& component) {
    const float scale = juce::Component::getApproximateScaleFactorForComponent(&component);
    if (const auto* peer = component.getPeer()) return scale * static_cast<float>(peer->getPlatformScaleFactor());
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return scale * static_cast<float>(display->scale);
    return scale;
}

void paintAhead(std::function<void()> job) { paintThreads().add(std::move(job)); }

void endPaintAhead() { paintThreads().end(); }

void releaseOnMessageThread(std::function<void()> release) {
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages == nullptr || messages->isThisTheMessageThread()) {
        release();
        return;
    }
    juce::MessageManager::callAsync(std::move(release));
}

bool PicturesAhead::asked(const juce::String& askedAs) {
    if (made.count(askedAs) == 0) return false;
    round.insert(askedAs);
    return true;
}

void PicturesAhead::endRound() {
    for (auto it = made.begin(); it != made.end();) {
        if (round.count(it->first) > 0) {
            ++it;
            continue;
        }
        it->second->drop();
        it = made.erase(it);
    }
}

void PicturesAhead::ask(const juce::String& askedAs, std::function<Made(const std::atomic<bool>& dropped)> make) {
    round.insert(askedAs);
    auto into = std::make_shared<MadeAhead<Made>>();
    made[askedAs] = into;
    ++asks;
    paintAhead([into, make = std::move(make)] {
        Made result;
        try {
            if (into->wanted()) result = make(into->dropped);
        } catch (...) {
            result = {};  // nothing made: the paint makes it without waiting for it
        }
        into->finish(std::move(result));
    });
}

juce::Image PicturesAhead::take(const juce::String& key, const juce::Image& from) {
    if (!from.isValid()) return {};
    for (auto it = made.begin(); it != made.end(); ++it) {
        Made& done = it->second->value;
        if (!it->second->ready() || done.key != key || !(done.from == from)) continue;
        juce::Image picture = std::exchange(done.picture, {});
        made.erase(it);
        if (!picture.isValid()) return {};
        ++taken;
        return picture;
    }
    return {};
}

bool PicturesAhead::allDone() const {
    for (const auto& [key, entry] : made)
        if (!entry->ready()) return false;
    return true;
}

void PicturesAhead::dropAll() {
    for (auto& [key, entry] : made) entry->drop();
    made.clear();
    round.clear();
}

PicturesAhead& picturesAhead() {
    static PicturesAhead kept;
    return kept;
}

void setPaintThreadsIdleLimit(std::chrono::milliseconds limit) { paintThreads().idleLimit(limit); }

int paintThreadsRunning() { return paintThreads().running(); }

bool paintAheadEnding() { return paintThreads().ending(); }

}  // namespace torva::nexory::ui
