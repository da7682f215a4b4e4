// The desktop application's support inbox without its window: the engine
// with the application's own host (the agent through the local request
// client, the HTTPS client, the store's support API, "support-read.txt"),
// driven from the message loop by the steps given as arguments. Each step
// prints one line of JSON. Installed as "TorvaNexory.exe" and signed by
// the maker, the agent takes it for the desktop application.
//   login EMAIL PASSWORD     accountLogin through the agent
//   sign-in                  accountStatus; the account and the agent version go to the inbox
//   list                     the threads list
//   thread N                 opens the Nth thread of the list
//   read N                   marks the Nth thread read up to its last reply
//   reply N TEXT [PICTURE]   answers in the Nth thread, with a picture file (its Windows path)
//   write TEXT [PICTURE]     a new request about no product
#include <sodium.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/core/agent_request.h"
#include "app/support/application_host.h"
#include "app/support/inbox_engine.h"
#include "common/tvrc/tvrc_payloads.h"

namespace {

using namespace torva::nexory;

juce::var object(std::initializer_list<std::pair<const char*, juce::var>> members) {
    auto* o = new juce::DynamicObject();
    for (const auto& [name, value] : members) o->setProperty(name, value);
    return juce::var(o);
}

void print(const juce::var& line) {
    std::printf("%s\n", juce::JSON::toString(line, true).toRawUTF8());
    std::fflush(stdout);
}

juce::var summaries(const inbox::Inbox& box) {
    juce::Array<juce::var> list;
    for (const auto& s : box.summaries)
        list.add(object({{"id", s.id}, {"number", s.number}, {"lastReply", static_cast<juce::int64>(s.lastReply)},
                         {"fresh", box.fresh(s.id)}, {"status", s.status}}));
    return list;
}

// Runs the steps one after another from a timer of the message loop: a step
// starts its work, then its check is asked every 10 ms until it says done.
class Driver : private juce::Timer {
public:
    Driver(inbox::Engine& box, std::vector<std::string> args) : box_(box), args_(std::move(args)) { startTimer(10); }

    int exitCode = 0;

private:
    std::string next() { return at_ < args_.size() ? args_[at_++] : std::string(); }
    int nextIndex() { return std::stoi(next()); }

    void timerCallback() override {
        // A check may replace itself: it runs from a copy.
        const auto check = waiting_;
        if (check && !check()) {
            if (juce::Time::getMillisecondCounter() < deadline_) return;
            print(object({{"step", juce::String(step_)}, {"error", "timed out"}}));
            exitCode = 1;
            finish();
            return;
        }
        waiting_ = nullptr;
        if (report_) {
            print(report_());
            report_ = nullptr;
        }
        if (at_ >= args_.size()) {
            finish();
            return;
        }
        begin(next());
    }

    void finish() {
        stopTimer();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    void await(std::function<bool()> done, std::function<juce::var()> report) {
        waiting_ = std::move(done);
        report_ = std::move(report);
        deadline_ = juce::Time::getMillisecondCounter() + 60000;
    }

    void begin(const std::string& step) {
        step_ = step;
        if (step == "login") {
            const std::string email = next(), password = next();
            tvrc::Bytes payload = tvrc::loginPayload(email, password);
            const Reply reply = agentRequest(MessageType::accountLogin, payload, 60000);
            sodium_memzero(payload.data(), payload.size());
            await(nullptr, [reply] { return object({{"step", "login"}, {"status", static_cast<int>(reply.status)}}); });
        } else if (step == "sign-in") {
            const Reply reply = agentRequest(MessageType::accountStatus, {}, 15000);
            const juce::String key = reply.affirmative ? juce::String(reply.account) : juce::String();
            box_.accountRead(key, juce::String(reply.agentVersion));
            await(nullptr, [this, key] {
                return object({{"step", "sign-in"}, {"key", key}, {"seed", box_.marks.seed},
                               {"marks", static_cast<int>(box_.marks.marks.size())},
                               {"readBlocked", box_.readBlocked()}});
            });
        } else if (step == "list") {
            box_.openList();
            await([this] { return !box_.listing; }, [this] {
                return object({{"step", "list"}, {"state", box_.listState}, {"failure", box_.listFailure},
                               {"more", box_.more}, {"images", box_.imagesPerMessage}, {"threads", summaries(box_)}});
            });
        } else if (step == "thread") {
            const juce::String id = box_.summaries.at(static_cast<std::size_t>(nextIndex())).id;
            box_.openThread(id);
            await([this, id] { return !box_.loads[id].busy; }, [this, id] {
                const auto& load = box_.loads[id];
                juce::Array<juce::var> messages;
                if (load.thread)
                    for (const auto& m : load.thread->messages)
                        messages.add(object({{"id", static_cast<juce::int64>(m.id)}, {"from", m.from}, {"body", m.body},
                                             {"files", static_cast<int>(m.files.size())}}));
                return object({{"step", "thread"}, {"id", id}, {"state", load.state}, {"failure", load.failure},
                               {"messages", messages}});
            });
        } else if (step == "read") {
            const auto& s = box_.summaries.at(static_cast<std::size_t>(nextIndex()));
            const bool rose = box_.marks.raise(s.id, s.lastReply);
            box_.saveMarks();
            box_.tell(inbox::listChanged, s.id);
            await(nullptr, [this, rose] { return object({{"step", "read"}, {"rose", rose}, {"threads", summaries(box_)}}); });
        } else if (step == "reply" || step == "write") {
            const juce::String key =
                step == "reply" ? box_.summaries.at(static_cast<std::size_t>(nextIndex())).id : juce::String(inbox::newRequestKey);
            const juce::String text = juce::String::fromUTF8(next().c_str());
            if (at_ < args_.size() && args_[at_].starts_with("C:\\")) box_.addPicture(key, next());
            const auto prepared = [this, key] {
                for (const auto& p : box_.pictures(key))
                    if (!p.prepared) return false;
                return true;
            };
            // The pictures first, then the message.
            await(prepared, nullptr);
            pending_ = [this, key, text, step] {
                box_.setDraft(key, text);
                const int code = step == "reply" ? box_.reply(key) : box_.write(inbox::otherKind, "", "");
                await([this, key, step] { return step == "reply" ? box_.outgoingFor(key) == nullptr || !box_.outgoingFor(key)->active
                                                                 : box_.writeState.state != 1; },
                      [this, key, step, code] {
                          if (step == "write")
                              return object({{"step", "write"}, {"code", code}, {"state", box_.writeState.state},
                                             {"failure", box_.writeState.failure}, {"number", box_.writeState.number},
                                             {"requestId", box_.writeState.requestId}});
                          const auto* o = box_.outgoingFor(key);
                          const auto& load = box_.loads[key];
                          const auto* last = load.thread && !load.thread->messages.empty() ? &load.thread->messages.back() : nullptr;
                          return object({{"step", "reply"}, {"code", code}, {"failed", o != nullptr},
                                         {"body", last ? last->body : juce::String()},
                                         {"files", last ? static_cast<int>(last->files.size()) : 0}});
                      });
            };
            waiting_ = [this, prepared] {
                if (!prepared()) return false;
                if (pending_) {
                    auto start = std::move(pending_);
                    pending_ = nullptr;
                    start();
                    return false;
                }
                return true;
            };
        } else {
            print(object({{"step", juce::String(step)}, {"error", "unknown step"}}));
            exitCode = 2;
            finish();
        }
    }

    inbox::Engine& box_;
    std::vector<std::string> args_;
    std::size_t at_ = 0;
    std::string step_;
    std::function<bool()> waiting_;
    std::function<juce::var()> report_;
    std::function<void()> pending_;
    juce::uint32 deadline_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (sodium_init() < 0) return 1;
    juce::ScopedJuceInitialiser_GUI juce;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    auto holder = std::make_shared<supportsend::Token>();
    inbox::engineHolder() = std::make_shared<inbox::Engine>(inbox::applicationHost([holder] { return holder; }));
    int exitCode = 0;
    {
        Driver driver(*inbox::engineHolder(), std::vector<std::string>(argv + 1, argv + argc));
        juce::MessageManager::getInstance()->runDispatchLoop();
        exitCode = driver.exitCode;
    }
    inbox::engineHolder().reset();
    return exitCode;
}
