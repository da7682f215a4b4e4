#pragma once
// The update pass's thread and the shared status it reports to. The worker
// never touches the status itself: it queues calls on the message thread
// that hold a weak reference to it. A worker still running when its
// controller goes is closed off (it posts nothing more) and left to end on
// its own: it owns everything it uses.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <initializer_list>
#include <span>
#include <string>

#include <juce_core/juce_core.h>

#include "app/update/app_updates.h"
#include "app/update/feed_reader.h"

namespace torva::nexory::updates {

struct State {
    AppUpdates::OnChange onChange;
    AppUpdateStatus status;

    void set(AppUpdatePhase phase, const std::string& message, double progress, const char* errorKind);
};

// Closes a worker's way to the message thread: once closed, posts are dropped.
struct PostGate {
    std::mutex mutex;
    bool closed = false;
};

class Worker : public juce::Thread {
public:
    Worker(std::weak_ptr<State> state, PassEnvironment environment);
    ~Worker() override;

    void run() override;

    // Called on the worker's thread; each queues a message-thread call.
    void post(AppUpdatePhase phase, const std::string& message, double progress, const std::string& version,
              const char* errorKind);
    void tellInstallerPage(const std::string& page);
    void tellService(const std::string& version, std::int32_t answer);
    void tellBehind(const std::string& behind);
    ServiceReply runService(const std::string& request, std::uint64_t stamp);

    // 0 nothing to do or replaced, 1 an installation runs (waiting posted),
    // 2 the updater refused because a plug-in may be in use. Throws Failure.
    int updateAgent(const FeedComponent& component, const FeedItem& item, const std::string& installFolder);
    // True when the installed updater matches the component or is at the
    // item's version or above.
    bool updateUpdater(const FeedComponent& component, const FeedItem& item, const std::string& installFolder);

    std::shared_ptr<PostGate> gate() const { return gate_; }

private:
    void update();
    std::vector<std::uint8_t> fetch(std::string_view name, const std::string& address, std::uint64_t limit,
                                    std::uint64_t progressTotal);
    // Drops a package's set (`dropHandOver`) for the installed updater: as
    // an attempt's folder, or under the fixed names for an updater from
    // before set folders. The set's stem (the request name of its run), empty
    // when a file could not be dropped; `dropHeld_` tells whether another
    // account held a name of it.
    std::string drop(std::string_view logName, const std::string& folder, std::string_view subject,
                     std::span<const HandOverFile> files);
    // Runs the updater service for a set `drop` gave as `request`, and leaves
    // nothing of the set in pending afterwards. A run that answered nothing
    // and left the set's folder untouched did not take it: it is started
    // once more (a run already going may have listed pending before the
    // set arrived), and when the folder stays again the updater is one that
    // takes the fixed names only, whatever version it reports: the folder
    // goes and the set is handed and run again under the fixed names. None
    // when that drop failed (`dropHeld_` as for `drop`).
    std::optional<ServiceReply> runHandOver(std::string_view logName, const std::string& folder,
                                            const std::string& request, std::string_view subject,
                                            std::uint64_t stamp, std::span<const HandOverFile> files);
    // The failure of a set that could not be dropped.
    Failure dropFailure() const;
    // Queues a message-thread call with the state, unless the gate is closed.
    void queue(std::function<void(State&)> call);

    std::weak_ptr<State> state_;
    PassEnvironment env_;
    std::shared_ptr<PostGate> gate_ = std::make_shared<PostGate>();
    std::optional<FeedVersion> installedAgentVersion_;
    bool serviceReplaced_ = false;
    bool agentUpdated_ = false;
    bool dropHeld_ = false;
};

}  // namespace torva::nexory::updates
