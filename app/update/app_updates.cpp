/*
 * Runs one update pass at a time on a background thread and reports its progress on the message
 * thread. AppUpdates owns the shared State and the current Worker; start creates a fresh Worker,
 * whose update method reads the signed feed, then either brings the agent and the updater service
 * up to date or downloads, checks and hands over a newer application and restarts it. The worker
 * holds State only weakly and changes it through calls queued to the message thread, so the status
 * itself needs no lock. A gate shared with the worker stops further calls once the controller has
 * given up waiting for it.
 */
#include "app/update/app_updates.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <vector>

#include "app/core/program_log.h"
#include "app/core/updates_folder.h"
#include "app/update/archive_checks.h"
#include "app/update/feed_signature.h"
#include "app/update/internal/update_worker.h"
#include "app/update/relaunch.h"
#include "common/names/names.h"
#include "common/packages/program_version.h"
#include "common/packages/update_package.h"
#include "platform/base/win_path.h"
#include "platform/files/version_resource.h"
#include "platform/http/connectivity.h"
#include "platform/processes/process.h"
#include "update_feed_settings.h"

namespace torva::nexory {

namespace updates {
namespace {

constexpr int shutdownWaitMs = 15000;

// Workers still running when their controller went: never deleted, since
// their thread may still be inside them. They own all they use.
std::vector<Worker*>& abandonedWorkers() {
    // The list is allocated and never freed, so no destructor at process exit touches the workers
    // it holds.
    static auto* workers = new std::vector<Worker*>();
    return *workers;
}

std::string versionTextOf(const ProgramVersion& version) { return versionText(version); }

// Only major, minor and patch are compared, here and in lowerThan, since a feed version is built
// from those three.
bool sameVersion(const ProgramVersion& a, const FeedVersion& b) {
    return a.major == b.major && a.minor == b.minor && a.patch == b.patch;
}

bool lowerThan(const ProgramVersion& a, const FeedVersion& b) {
    return FeedVersion{a.major, a.minor, a.patch} < b;
}

// Fills in just the fields the caller left empty, so a test can replace one step and keep the
// rest. The worker calls these functions without checking them, so the environment must pass
// through here first, as makeAppUpdates does. Without a check of its own, installationRunning
// answers that nothing is being installed.
PassEnvironment completed(PassEnvironment env) {
    if (env.runningVersion.empty()) env.runningVersion = runningVersion();
    if (env.programFile.empty()) env.programFile = programFile();
    if (env.feedAddress.empty()) env.feedAddress = feedAddress();
    if (env.feedKey.empty()) env.feedKey = feed_settings::publicKeyText;
    if (env.packageKey.empty()) env.packageKey = std::string(packageSignerKeyText);
    if (!env.pendingFolder) env.pendingFolder = [] { return torva::nexory::pendingFolder(); };
    if (!env.lastResultStamp) env.lastResultStamp = [] { return torva::nexory::lastResultStamp(); };
    if (!env.runService)
        env.runService = [](const std::string& request, std::uint64_t stamp, const std::function<bool()>& stop) {
            ServicePolling polling;
            polling.stopRequested = stop;
            return runUpdaterService(request, stamp, polling);
        };
    if (!env.installationRunning) env.installationRunning = [] { return false; };
    if (!env.relaunch) env.relaunch = [](const std::string& program) { return relaunch(program); };
    return env;
}

}  // namespace

std::string feedAddress() {
    return std::string("https://") + feed_settings::host + "/updates/" + feed_settings::profile + "/" +
           feed_settings::teamIdentifier + "/" + feed_settings::bundleIdentifier + "/windows/appcast.xml";
}

// Read once and kept for the life of the process, so it still names the running version after the
// file on disk has been replaced. If the version block cannot be read, the built-in version text
// is used.
std::string runningVersion() {
    static const std::string version = [] {
        // Only the version block is read, in pieces, not the whole program.
        const auto block = platform::fileVersionInfo(platform::ownProgramPath());
        const auto own = block ? versionFromImage(*block) : std::nullopt;
        return own ? versionText(*own) : std::string(names::version);
    }();
    return version;
}

// An empty result, when the folder is unknown, makes update stop with the "cannot check" failure.
std::string programFile() {
    const std::string folder = runningProgramFolder();
    return folder.empty() ? std::string() : platform::joinPath(folder, names::applicationProgram);
}

// Changes the status directly and notifies at once, so it belongs on the message thread; the
// worker thread goes through post instead.
void State::set(AppUpdatePhase phase, const std::string& message, double progress, const char* errorKind) {
    setStatus(status, phase, message, progress, errorKind);
    if (onChange) onChange(status);
}

Worker::Worker(std::weak_ptr<State> state, PassEnvironment environment)
    : juce::Thread("Harbelle Nexory update"), state_(std::move(state)), env_(std::move(environment)) {}

Worker::~Worker() { stopThread(shutdownWaitMs); }

// Checking the gate and queueing happen under one lock, so once the destructor has closed the gate
// no further call is queued. Calls already queued find the weak pointer empty when the controller
// is gone and do nothing.
void Worker::queue(std::function<void(State&)> call) {
    std::lock_guard lock(gate_->mutex);
    if (gate_->closed) return;
    juce::MessageManager::callAsync([weak = state_, call = std::move(call)] {
        if (const auto state = weak.lock()) call(*state);
    });
}

void Worker::post(AppUpdatePhase phase, const std::string& message, double progress, const std::string& version,
                  const char* errorKind) {
    Post p;
    p.phase = phase;
    p.message = message;
    p.progress = progress;
    p.version = version;
    p.errorKind = errorKind;
    // Copied on the worker's thread, so the message thread never reads the worker's own field.
    p.agentUpdated = agentUpdated_;
    queue([p](State& state) {
        applyPost(state.status, p);
        if (state.onChange) state.onChange(state.status);
    });
}

void Worker::tellInstallerPage(const std::string& page) {
    queue([page](State& state) { state.status.installerPage = page; });
}

void Worker::tellService(const std::string& version, std::int32_t answer) {
    queue([version, answer](State& state) {
        state.status.serviceVersion = version;
        state.status.serviceAnswer = answer;
    });
}

void Worker::tellBehind(const std::string& behind) {
    queue([behind](State& state) { state.status.behind = behind; });
}

// The stopped flag is written after each run, so a later run that reaches the service clears what
// an earlier one reported.
ServiceReply Worker::runService(const std::string& request, std::uint64_t stamp) {
    const ServiceReply reply = env_.runService(request, stamp, [this] { return threadShouldExit(); });
    const bool stopped = reply.unavailable;
    queue([stopped](State& state) { state.status.serviceStopped = stopped; });
    return reply;
}

std::vector<std::uint8_t> Worker::fetch(std::string_view name, const std::string& address, std::uint64_t limit,
                                        std::uint64_t progressTotal) {
    DownloadContext context;
    context.stopRequested = [this] { return threadShouldExit(); };
    // A total of 0, as for the feed, means no progress is reported. Otherwise each fraction is
    // posted as the downloading phase.
    if (progressTotal > 0)
        context.progress = [this](double fraction) {
            post(AppUpdatePhase::downloading, texts::downloading, fraction, {}, nullptr);
        };
    context.timing = env_.timing;
    return download(context, name, address, limit, progressTotal, name != "feed");
}

std::string Worker::drop(std::string_view logName, const std::string& folder, std::string_view subject,
                         std::span<const HandOverFile> files) {
    // An updater older than the set folders takes only the fixed names
    // (and removes names it does not know).
    const auto updater = readFileVersion(platform::joinPath(platform::parentPath(env_.programFile), updaterProgramName));
    // An updater whose version cannot be read is treated as a recent one and gets a set folder;
    // runHandOver falls back to the fixed names if that folder is left untouched.
    const bool fixedNames = updater && isNewer(firstUpdaterOfSetFolders, *updater);
    dropHeld_ = false;
    return dropHandOver(logName, folder, subject, files, fixedNames, &dropHeld_);
}

// Runs the service on files that drop has already placed, and clears away what remains of them. A
// request equal to the subject means the fixed names were used, for which there is no second try.
// Empty is returned only when the fallback could not place its files; a refusal by the service
// comes back as a normal reply.
std::optional<ServiceReply> Worker::runHandOver(std::string_view logName, const std::string& folder,
                                                const std::string& request, std::string_view subject,
                                                std::uint64_t stamp, std::span<const HandOverFile> files) {
    ServiceReply reply = runService(request, stamp);
    if (request == subject) {
        removeOwnFixedNames(folder, subject, files);
        return reply;
    }
    const std::string set = platform::joinPath(folder, request);
    // Untaken means that the run finished, gave no answer and left the set's folder in place. An
    // answer of any kind, or a vanished folder, counts as taken.
    const auto untaken = [&] { return reply.finished && reply.answer.empty() && platform::folderExists(set); };
    // The same request is tried once more, with a stamp read after the first run, before the fixed
    // names are used.
    if (untaken()) reply = runService(request, env_.lastResultStamp());
    if (untaken()) {
        writeLogLine(std::string(logName) + ": the updater left the set's folder, handed under the fixed names");
        (void)removeHandOverSet(folder, request);
        const std::uint64_t again = env_.lastResultStamp();
        dropHeld_ = false;
        if (dropHandOver(logName, folder, subject, files, true, &dropHeld_).empty()) return std::nullopt;
        reply = runService(std::string(subject), again);
        removeOwnFixedNames(folder, subject, files);
        return reply;
    }
    // Whatever the run left of it (a run that never started, or stopped
    // early) is no request for any later one.
    (void)removeHandOverSet(folder, request);
    return reply;
}

Failure Worker::dropFailure() const {
    // Another account in the way is said as such, not as a failure of ours.
    return Failure{dropHeld_ ? texts::nameHeld : texts::notInstalled, "writeFailed"};
}

// Nothing thrown may leave the thread function, so both handlers turn it into a failed status. A
// pass that was asked to stop also ends here through a Failure.
void Worker::run() {
    try {
        update();
    } catch (const Failure& failure) {
        writeLogLine(std::string("stopped: ") + stoppedWord(failure.message));
        post(AppUpdatePhase::failed, failure.message, -1.0, {}, failure.errorKind);
    } catch (...) {
        writeLogLine("stopped: unexpected error");
        post(AppUpdatePhase::failed, texts::cannotCheck, -1.0, {}, nullptr);
    }
}

// Carries out one whole pass. A plain return means that the pass ended in a state that is not a
// failure, such as waiting or up to date, or that the restart was queued; failures are thrown and
// posted by run.
void Worker::update() {
    const auto running = parseFeedVersion(env_.runningVersion);
    const std::string& program = env_.programFile;
    if (!running || program.empty()) throw Failure{texts::cannotCheck};
    const std::string installFolder = platform::parentPath(program);
    const std::string runningText = env_.runningVersion;

    const auto feed = fetch("feed", env_.feedAddress, largestFeed, 0);
    const std::string_view body(reinterpret_cast<const char*>(feed.data()), feed.size());
    const auto document = checkFeedSignature(body, env_.feedKey);
    if (!document) throw Failure{texts::untrusted};
    const FeedChoice choice = readChannel(*document, *running);
    const FeedItem& item = choice.item;

    tellInstallerPage(item.installerPage);
    // Clears the service version and answer left by an earlier pass before this one reports its
    // own.
    tellService({}, -1);
    const FeedVersion announced = *parseFeedVersion(item.version);
    const int order = compareFeedVersions(announced, *running);
    // True when the feed lists something newer that cannot be used, for example 1.5.0 left out
    // while 1.4.0 runs, or an entry whose version could not be read.
    const bool newerLeftOut = choice.unreadableLeftOut || (choice.highestLeftOut && *choice.highestLeftOut > *running);

    if (order <= 0) {
        bool behind = false;
        // The agent and the updater are touched only when the announced version equals the running
        // one. When the feed announces an older version, both are left alone.
        if (order == 0) {
            int agent = 0;
            if (item.agent) {
                agent = updateAgent(*item.agent, item, installFolder);
                // Here 1 ends the pass at once, while 2 means the agent must wait until the
                // service has been replaced and is then asked again below.
                if (agent == 1) return;
                // An installed agent of unknown version, or below 0.2.48, cannot take the
                // service-first route: 0.2.47 waits here, 0.2.48 goes on.
                if (agent == 2 && (!installedAgentVersion_ || *installedAgentVersion_ < FeedVersion{0, 2, 48})) {
                    writeLogLine("agent: installed agent too old to go after the service, waiting");
                    post(AppUpdatePhase::waiting, texts::waitDaw, -1.0, {}, nullptr);
                    return;
                }
            }
            if (item.updater && !updateUpdater(*item.updater, item, installFolder)) behind = true;
            if (agent == 2) {
                // Asking again makes sense only if this pass replaced the service; otherwise the
                // answer would rest on the same service as before.
                if (!serviceReplaced_) {
                    post(AppUpdatePhase::waiting, texts::waitDaw, -1.0, {}, nullptr);
                    return;
                }
                writeLogLine("agent: the service was replaced, asking again");
                const int again = updateAgent(*item.agent, item, installFolder);
                if (again == 1) return;
                // There is a single second try. Another 2 ends in waiting instead of looping.
                if (again == 2) {
                    post(AppUpdatePhase::waiting, texts::waitDaw, -1.0, {}, nullptr);
                    return;
                }
            }
        }
        // Tested after the components have had their turn, and before the two results below, so an
        // unusable newer version is never reported as up to date.
        if (newerLeftOut) {
            writeLogLine("check: running " + runningText + ", a newer version is announced but unusable: not up to date");
            throw Failure{texts::newerUnusable};
        }
        if (behind) {
            writeLogLine("check: running " + runningText + ", component behind: service");
            tellBehind("service");
            post(AppUpdatePhase::incomplete, texts::incomplete, 1.0, {}, nullptr);
            return;
        }
        // Clears a component named by an earlier pass, which the status would otherwise keep
        // showing.
        tellBehind({});
        writeLogLine("check: running " + runningText + ", announced " + item.version + ", up to date");
        post(AppUpdatePhase::upToDate, texts::upToDate, 1.0, {}, nullptr);
        return;
    }

    writeLogLine("check: running " + runningText + ", announced " + item.version);
    if (choice.unreadableLeftOut || (choice.highestLeftOut && *choice.highestLeftOut > announced))
        writeLogLine("check: a newer version is unusable, " + item.version + " installed in its place");

    const auto onDisk = readFileVersion(program);
    if (env_.installationRunning()) {
        post(AppUpdatePhase::waiting, texts::waitInstall, -1.0, {}, nullptr);
        return;
    }
    // The file may already be new while the old program still runs: running 1.4.0 with 1.5.0 on
    // disk and 1.5.0 announced skips the download and goes straight to the restart. An unreadable
    // file version leads to the download.
    if (onDisk && !lowerThan(*onDisk, announced)) {
        writeLogLine("update: already on disk, restarting only");
        post(AppUpdatePhase::installing, texts::installing, -1.0, item.version, nullptr);
    } else {
        post(AppUpdatePhase::downloading, texts::updating, 0.0, item.version, nullptr);
        std::vector<std::uint8_t> archive;
        try {
            archive = fetch("update", item.url, item.length, item.length);
        } catch (const Failure&) {
            // A stop request also makes the download throw; it is passed on as it is, so that
            // stopping is not reported as a failed download.
            if (threadShouldExit()) throw;
            throw Failure{texts::notInstalled, "downloadFailed"};
        }
        if (threadShouldExit()) throw Failure{texts::cannotCheck};
        post(AppUpdatePhase::verifying, texts::verifying, -1.0, {}, nullptr);

        // The length and signature are checked before the archive is opened below, so its contents
        // are read only once they are known to come from the holder of the key.
        if (const auto fault = appArchiveFault(item.url, archive, item.length, item.edSignature, env_.packageKey)) {
            writeLogLine("update: archive refused, " + std::string(*fault) + ", " + std::to_string(archive.size()) +
                         " bytes for " + std::to_string(item.length) + " announced");
            throw Failure{texts::notInstalled, "archiveSignature"};
        }
        const auto entry = storedSingleEntry(archive, applicationProgramName);
        if (!entry) {
            writeLogLine("update: archive refused, not a single stored " + std::string(applicationProgramName));
            throw Failure{texts::notInstalled, "archiveInvalid"};
        }
        const auto inside = versionFromImage(*entry);
        // A correctly signed archive can still hold another release. An executable of 1.4.0 under
        // an announced 1.5.0 is refused here, before anything is handed to the service.
        if (!inside || !sameVersion(*inside, announced)) {
            writeLogLine("update: archive refused, executable " +
                         (inside ? versionTextOf(*inside) : std::string("of an unreadable version")) + " for " +
                         item.version + " announced");
            throw Failure{texts::notInstalled, "archiveInvalid"};
        }
        // Asked a second time because an installation may have begun during the download.
        if (env_.installationRunning()) {
            post(AppUpdatePhase::waiting, texts::waitInstall, -1.0, {}, nullptr);
            return;
        }

        const std::string pending = env_.pendingFolder();
        if (pending.empty()) {
            writeLogLine("update: no pending folder");
            throw Failure{texts::notInstalled, "writeFailed"};
        }
        // Read before the files are placed and passed on to the run, so it marks the state before
        // this request.
        const std::uint64_t stamp = env_.lastResultStamp();
        const std::string versionLine = item.version + "\n";
        // These are views, not copies: versionLine, item and archive must outlive the set, which
        // is used until runHandOver returns.
        const auto asBytes = [](const std::string& text) {
            return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        };
        const HandOverFile set[] = {
            {"version", asBytes(versionLine)}, {"sig", asBytes(item.edSignature)}, {"zip", archive}};
        const std::string request = drop("update", pending, "update", set);
        if (request.empty()) throw dropFailure();
        writeLogLine("update: downloaded and verified, " + std::to_string(archive.size()) + " bytes");
        post(AppUpdatePhase::installing, texts::installing, -1.0, {}, nullptr);
        const auto reply = runHandOver("update", pending, request, "update", stamp, set);
        if (!reply) throw dropFailure();

        // Success is judged by the version of the program now on disk, not by the service's answer
        // alone. The busy answer is tested first, because it would otherwise end as a version
        // mismatch.
        const auto installed = readFileVersion(program);
        writeLogLine("update: installed version " + (installed ? versionTextOf(*installed) : std::string("unreadable")));
        // The program held by another account is said as such: nothing of
        // this installation is amiss.
        if (reply->answer == "rejected busy") throw Failure{texts::nameHeld, "serviceRefused"};
        if (!installed || !sameVersion(*installed, announced)) throw Failure{texts::notInstalled, "installMismatch"};
    }

    // The restart happens on the message thread, where the application can quit.
    std::lock_guard lock(gate_->mutex);
    // The same gate as in queue: once the controller has given up on this worker, the application
    // must not be restarted by it.
    if (gate_->closed) return;
    // The function and the path are copied into the call, which may run after the worker is gone.
    // Only a relaunch that fails is reported, and only if the state still exists.
    juce::MessageManager::callAsync([weak = state_, relaunchProgram = env_.relaunch, program] {
        if (relaunchProgram(program)) return;
        if (const auto state = weak.lock())
            state->set(AppUpdatePhase::failed, texts::notInstalled, -1.0, "relaunchFailed");
    });
}

}  // namespace updates

// The state is shared so that workers can watch it weakly, and the environment is kept so that
// each new worker starts from the same completed settings.
struct AppUpdates::Parts {
    std::shared_ptr<updates::State> state;
    updates::PassEnvironment environment;
    std::unique_ptr<updates::Worker> worker;
};

AppUpdates::AppUpdates(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

AppUpdates::~AppUpdates() {
    if (auto& worker = parts_->worker) {
        worker->signalThreadShouldExit();
        // Waits up to 15 seconds. A worker that has not ended by then has its gate closed before
        // it is released to the abandoned list, because deleting it would destroy an object its
        // thread still uses.
        if (!worker->waitForThreadToExit(updates::shutdownWaitMs)) {
            // Still inside a step that does not look at the stop request: it
            // posts nothing more and ends by itself.
            {
                const auto gate = worker->gate();
                std::lock_guard lock(gate->mutex);
                gate->closed = true;
            }
            updates::abandonedWorkers().push_back(worker.release());
        }
        worker.reset();
    }
    // With the last lasting owner gone, calls still queued on the message thread find no state and
    // are dropped.
    parts_->state.reset();
}

// Does nothing while a pass is under way, by its status or by its thread. It changes the status
// without a lock, so it must be called on the message thread, where the worker's queued calls also
// run.
void AppUpdates::start() {
    auto& status = parts_->state->status;
    if (status.busy) return;
    if (parts_->worker && parts_->worker->isThreadRunning()) return;
    // Cleared before set, because set notifies the listener, which would otherwise see the flag of
    // the previous pass.
    status.agentUpdated = false;
    parts_->state->set(AppUpdatePhase::checking, updates::texts::checking, -1.0, nullptr);
    auto next = std::make_unique<updates::Worker>(parts_->state, parts_->environment);
    // This destroys the previous worker. Its thread was found ended above, so its destructor has
    // nothing to wait for.
    parts_->worker = std::move(next);
    parts_->worker->startThread();
}

const AppUpdateStatus& AppUpdates::state() const { return parts_->state->status; }

bool AppUpdates::running() const { return parts_->worker && parts_->worker->isThreadRunning(); }

// The environment is completed here once, before any worker can copy it.
std::unique_ptr<AppUpdates> makeAppUpdates(AppUpdates::OnChange onChange, updates::PassEnvironment environment) {
    auto parts = std::make_unique<AppUpdates::Parts>();
    parts->state = std::make_shared<updates::State>();
    parts->state->onChange = std::move(onChange);
    parts->environment = updates::completed(std::move(environment));
    return std::unique_ptr<AppUpdates>(new AppUpdates(std::move(parts)));
}

// Either IPv4 or IPv6 internet access is enough. When Windows cannot tell, the answer is yes, so
// an unknown state does not block anything that depends on it.
bool internetReachable() {
    static std::atomic<bool> logged{false};
    const auto connectivity = platform::http::networkConnectivity();
    if (connectivity) return (*connectivity & (platform::http::ipv4Internet | platform::http::ipv6Internet)) != 0;
    // The exchange lets only the first caller write the line, even with several threads, so
    // repeated checks do not fill the log.
    if (!logged.exchange(true))
        writeLogLine("network: connectivity unknown, hr " +
                     std::to_string(static_cast<std::int32_t>(connectivity.error())));
    return true;
}

}  // namespace torva::nexory
