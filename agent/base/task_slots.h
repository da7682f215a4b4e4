#pragma once
// Background task slots of the short-token and installation-link requests:
// a worker thread per request, its result kept until it is handed out.
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/tvrc/tvrc_types.h"

namespace torva::nexory {

// One short-token request. The token is wiped when the slot is destroyed;
// the thread must have been joined by then.
struct TaskSlot {
    std::string token;
    std::mutex mutex;
    std::optional<Reply> result;  // written by the worker under the mutex
    std::chrono::steady_clock::time_point finishedAt{};
    std::thread worker;

    TaskSlot() = default;
    ~TaskSlot();
    TaskSlot(const TaskSlot&) = delete;
    TaskSlot& operator=(const TaskSlot&) = delete;

    bool isFinished();
};

// One installation-link request; the token is wiped on destruction.
struct LinkSlot {
    std::string token;
    std::string installationId;
    std::string accountSubject;  // whose link this is
    std::mutex mutex;
    std::optional<Reply> result;
    std::thread worker;

    LinkSlot() = default;
    ~LinkSlot();
    LinkSlot(const LinkSlot&) = delete;
    LinkSlot& operator=(const LinkSlot&) = delete;
};

// The slots of one short-token kind.
struct TaskSlots {
    std::function<Reply(const std::string&)> task;
    std::string limitCode;
    std::string interruptedCode;
    std::unique_ptr<TaskSlot> current;
    std::vector<std::unique_ptr<TaskSlot>> setAside;
    std::deque<std::chrono::steady_clock::time_point> starts;

    // Sets the current slot aside and drops the finished ones, so that no
    // result of an earlier account can be handed out any more.
    void reap();
    // Joins every thread and destroys every slot (teardown).
    void stopAll();
};

}  // namespace torva::nexory
