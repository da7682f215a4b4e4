#include "app/look/paint_ahead.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace torva::nexory::ui {
namespace {

// Three threads: a first paint's backdrop, hero cover and hero slab are
// made side by side.
class PaintThreads {
public:
    PaintThreads() {
        // Without threads nothing is made ahead: the paints make it all.
        try {
            for (int i = 0; i < 3; ++i) threads.emplace_back([this] { run(); });
        } catch (const std::system_error&) {
        }
    }
    ~PaintThreads() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            jobs.clear();
        }
        wake.notify_all();
        for (auto& thread : threads) thread.join();
    }
    void add(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (threads.empty()) return;
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }

private:
    void run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (stopping) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::vector<std::thread> threads;
};

}  // namespace

float paintScaleOf(const juce::Component& component) {
    const float scale = juce::Component::getApproximateScaleFactorForComponent(&component);
    if (const auto* peer = component.getPeer()) return scale * static_cast<float>(peer->getPlatformScaleFactor());
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return scale * static_cast<float>(display->scale);
    return scale;
}

void paintAhead(std::function<void()> job) {
    static PaintThreads threads;
    threads.add(std::move(job));
}

}  // namespace torva::nexory::ui
