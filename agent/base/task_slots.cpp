/*
 * Retires the worker slots of token requests. reap moves the current slot to the set-aside list
 * and destroys those whose result is in, while stopAll waits for all workers. Both join a worker
 * before its slot is destroyed, as destroying a joinable std::thread terminates the program.
 */
#include "agent/base/task_slots.h"

#include <system_error>

#include <sodium.h>

namespace torva::nexory {
namespace {

void wipeText(std::string& text) {
    if (!text.empty()) sodium_memzero(text.data(), text.size());
    text.clear();
}

void joinUnlessSelf(std::thread& worker) {
    if (!worker.joinable()) return;
    try {
        worker.join();
    } catch (const std::system_error&) {
        // Joining from the slot's own thread (resource_deadlock_would_occur).
        worker.detach();
    }
}

}  // namespace

TaskSlot::~TaskSlot() { wipeText(token); }

bool TaskSlot::isFinished() {
    std::lock_guard lock(mutex);
    return result.has_value();
}

LinkSlot::~LinkSlot() { wipeText(token); }

void TaskSlots::reap() {
    if (current) setAside.push_back(std::move(current));
    std::vector<std::unique_ptr<TaskSlot>> kept;
    std::vector<std::unique_ptr<TaskSlot>> finished;
    for (auto& slot : setAside) {
        if (slot->isFinished()) {
            joinUnlessSelf(slot->worker);
            finished.push_back(std::move(slot));
        } else {
            // An unfinished slot must stay alive because its worker still has to write the result
            // into it.
            kept.push_back(std::move(slot));
        }
    }
    setAside = std::move(kept);
    finished.clear();  // tokens wiped by the slots' destructors
}

void TaskSlots::stopAll() {
    // Blocks until the worker ends, however long its task takes.
    for (auto& slot : setAside) joinUnlessSelf(slot->worker);
    setAside.clear();
    if (current) {
        joinUnlessSelf(current->worker);
        current.reset();
    }
}

}  // namespace torva::nexory
