/*
 * Lets a test drive a real Sender with no network and with predictable identifiers. makeSender
 * hands the Sender callbacks that share the fixture's log, site and counter; a test scripts
 * answers, calls the Sender, then looks at the kept bodies, the log lines and the queue file.
 * Answers are used in order, so they must be scripted before the delivery that takes them. A
 * second Sender made by the same fixture finds the same folder and so stands for the next launch.
 */
#pragma once
// Shared pieces of the incident tests: a fresh machine with the user's data
// folder, a Sender over it with numbered identifiers, a captured log and a
// scripted site, and the message loop the Sender's timer needs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/reports/incidents/incident_sender.h"
#include "support/log_lines.h"
#include "support/temp_machine.h"

namespace juce {
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace incident_testing {

using namespace torva::nexory;
using namespace torva::nexory::incidents;

inline constexpr const char* dataFolder = "C:\\Users\\ada\\AppData\\Roaming\\Harbelle Nexory";
inline constexpr std::int64_t march20noon = 1774008000;  // 2026-03-20T12:00:00Z

// The static local makes this run once per process, however many tests call it. The last argument
// 0 keeps a DISPLAY that is already set.
inline void startMessages() {
    setenv("DISPLAY", ":headless", 0);
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();  // never shut down: statics rely on it
    (void)gui;
}

// Runs the message loop until the condition holds, at most `ms`.
inline bool pumpUntil(const std::function<bool()>& condition, int ms = 5000) {
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(ms);
    // The condition is tested before the deadline, so one that already holds succeeds even with
    // `ms` at 0.
    while (!condition()) {
        if (juce::Time::getMillisecondCounter() > end) return false;
        // The call returns at once when no message is pending; the short sleep then keeps the loop
        // from spinning.
        if (!juce::dispatchNextMessageOnSystemQueue(true)) juce::Thread::sleep(2);
    }
    return true;
}

using LogLines = testing_support::LogLines;

// The site as the tests script it: each request is kept, and answered with
// the next scripted answer (200 when none is left).
struct Site {
    std::mutex mutex;
    std::vector<std::string> bodies;
    std::deque<supportsend::Answer> answers;
    // Status 0 stands for a request that got no HTTP answer, hence the error text.
    void answer(int status, std::string body = {}, int retryAfter = -1) {
        std::lock_guard lock(mutex);
        supportsend::Answer a;
        a.status = status;
        a.body = std::move(body);
        a.retryAfter = retryAfter;
        if (status == 0) a.errorText = "connect-failed";
        answers.push_back(std::move(a));
    }
    // Locked because a worker thread may be adding a body while the test counts.
    std::size_t requests() {
        std::lock_guard lock(mutex);
        return bodies.size();
    }
};

class IncidentMachine : public testing_support::MachineTest {
protected:
    void SetUp() override { startMessages(); }

    std::string path(const std::string& name) const { return std::string(dataFolder) + "\\" + name; }
    std::filesystem::path host(const std::string& name) const { return machine.host(path(name)); }
    std::string read(const std::string& name) const {
        return std::filesystem::exists(host(name)) ? testing_support::readHostFile(host(name)) : std::string();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(host(name)); }
    void write(const std::string& name, const std::string& text) const { testing_support::writeHostFile(host(name), text); }

    std::unique_ptr<Sender> makeSender(const std::string& serverBase = "https://store.nexory.localtest") {
        SenderSetup setup;
        setup.folder = dataFolder;
        setup.serverBase = serverBase;
        setup.nexoryVersion = "1.0.64";
        setup.osVersion = "10.0.22631";
        setup.arch = "x64";
        // The callbacks copy the shared pointers, not `this`, so log, site and counter live as
        // long as any Sender that uses them.
        setup.log = [log = log](const std::string& line) { log->add(line); };
        setup.post = [site = site](const supporthttp::Request& request, const std::atomic<bool>*) {
            std::lock_guard lock(site->mutex);
            site->bodies.push_back(request.body != nullptr ? request.body->bytes : std::string());
            if (site->answers.empty()) {
                supportsend::Answer ok;
                ok.status = 200;
                return ok;
            }
            // Copied before the pop, which destroys the element that front() refers to.
            auto answer = site->answers.front();
            site->answers.pop_front();
            return answer;
        };
        setup.newId = [ids = ids] {
            char text[40];
            // Counted up first, so the first identifier ends in 000000000001. A later Sender of
            // the same test goes on counting and repeats none.
            std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", ++*ids);
            return std::string(text);
        };
        return std::make_unique<Sender>(std::move(setup));
    }

    // The queue as the file holds it.
    Queue stored() const { return parseQueue(read("incidents.json")).queue; }

    static Incident failure(const std::string& kind = "install", const std::string& product = "sonwick",
                            const std::string& cause = "download-failed") {
        Incident incident;
        incident.kind = kind;
        incident.product = product;
        incident.format = "vst3";
        incident.cause = cause;
        incident.productVersion = "1.4.2";
        incident.detail = "the archive did not arrive";
        return incident;
    }

    std::shared_ptr<LogLines> log = std::make_shared<LogLines>();
    std::shared_ptr<Site> site = std::make_shared<Site>();
    std::shared_ptr<int> ids = std::make_shared<int>(0);
};

}  // namespace incident_testing
