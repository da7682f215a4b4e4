#include "app/reports/crashes/crash_watch.h"

#include <mutex>

#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory::incidents {
namespace {

constexpr std::int64_t lookEvery = 21600;
constexpr std::int64_t retryAfterFailure = 300;
constexpr const char* crashQuery = "*[System[Provider[@Name='Application Error'] and EventID=1000]]";

std::mutex& noticeLock() {
    static std::mutex lock;
    return lock;
}

CrashNotice*& currentNotice() {
    static CrashNotice* notice = nullptr;
    return notice;
}

}  // namespace

CrashNotice::~CrashNotice() { unsubscribe(); }

bool CrashNotice::subscribe(std::function<void()> onCrash) {
    unsubscribe();
    {
        std::lock_guard<std::mutex> hold(noticeLock());
        if (currentNotice() != nullptr) return false;
    }
    auto handle = platform::evt::subscribe("Application", crashQuery, platform::evt::subscribeToFutureEvents, nullptr,
                                           &crashEventArrived);
    if (!handle) return false;
    handle_ = std::move(*handle);
    onCrash_ = std::move(onCrash);
    std::lock_guard<std::mutex> hold(noticeLock());
    currentNotice() = this;
    return true;
}

void CrashNotice::unsubscribe() {
    if (!handle_.active()) return;
    {
        std::lock_guard<std::mutex> hold(noticeLock());
        if (currentNotice() == this) currentNotice() = nullptr;
    }
    cancelPendingUpdate();
    onCrash_ = nullptr;
    handle_.close();
}

void CrashNotice::handleAsyncUpdate() {
    if (onCrash_) onCrash_();
}

std::uint32_t crashEventArrived(platform::evt::SubscribeAction action, void*, const platform::evt::Event&) {
    if (action != platform::evt::SubscribeAction::deliver) return 0;
    std::lock_guard<std::mutex> hold(noticeLock());
    if (CrashNotice* notice = currentNotice()) notice->triggerAsyncUpdate();
    return 0;
}

CrashWatch::CrashWatch(CrashWatchHost host) : host_(std::move(host)) {}

CrashWatch::~CrashWatch() { stop(); }

std::int64_t CrashWatch::now() const { return host_.clock ? host_.clock() : utcNow(); }

void CrashWatch::log(const std::string& line) const {
    if (host_.log) host_.log(line);
}

bool CrashWatch::allowed(Sender* sender) const {
    return sender != nullptr && sender->enabled() && now() >= sender->pausedUntil();
}

std::string CrashWatch::readHistory() const {
    const auto info = platform::fileInfo(host_.historyFile);
    if (!info || info->kind != platform::EntryKind::file || info->size >= 65536) return {};
    auto text = platform::readTextFile(host_.historyFile, 65535);
    return text ? std::move(*text) : std::string();
}

bool CrashWatch::writeHistory(const CrashesSeen& seen) const {
    if (host_.historyFile.empty()) return false;
    if (platform::createFolders(platform::parentPath(host_.historyFile)) != platform::winerr::success) return false;
    return platform::writeFileReplacing(host_.historyFile, writeCrashesSeen(seen), ".crashes-tmp") ==
           platform::winerr::success;
}

void CrashWatch::configure() {
    ++generation_;
    on_ = allowed(host_.sender ? host_.sender() : nullptr);
    notice_.unsubscribe();
    timer_.stopTimer();
    lastLookAt_ = 0;
    lookRetryAt_ = 0;
    if (on_) {
        if (!platform::fileExists(host_.historyFile)) {
            CrashesSeen fresh;
            fresh.mark = fresh.since = now();
            if (!writeHistory(fresh)) log("incident: cannot initialise crash history");
        }
        timer_.callback = [this] {
            timer_.stopTimer();
            tick(true);
        };
        timer_.startTimer(host_.armMs);
    } else if (!host_.historyFile.empty() && platform::entryKind(host_.historyFile) != platform::EntryKind::missing) {
        platform::deleteFile(host_.historyFile);
    }
}

void CrashWatch::tick(bool notified) {
    Sender* sender = host_.sender ? host_.sender() : nullptr;
    if (sender == nullptr) return;
    const std::int64_t at = now();
    if (!notified) sender->startWorkerIfDue(at);
    if (allowed(sender) != on_) configure();
    if (!on_ || at < lookRetryAt_.load()) return;
    if (lookRunning_.load()) {
        if (notified) timer_.startTimer(host_.busyMs);
        return;
    }
    if (!notified && lookRetryAt_.load() == 0 && lastLookAt_ != 0 && at >= lastLookAt_ && at - lastLookAt_ < lookEvery)
        return;
    if (!notice_.subscribed())
        notice_.subscribe([this] {
            if (!timer_.isTimerRunning()) timer_.startTimer(host_.noticeMs);
        });
    lastLookAt_ = at;
    Inventory known = knownPlugins(host_.installed ? host_.installed() : std::vector<ui::InstalledCopy>{});
    join();
    lookRunning_ = true;
    const unsigned generation = generation_.load();
    lookThread_ = std::thread([this, known = std::move(known), at, generation] {
        lookAtCrashes(known, at, generation);
        lookRunning_ = false;
    });
}

void CrashWatch::lookAtCrashes(const Inventory& known, std::int64_t at, unsigned generation) {
    const auto current = [&] { return generation_.load() == generation; };
    Sender* sender = host_.sender ? host_.sender() : nullptr;
    if (sender == nullptr) return;
    CrashesSeen seen = readCrashesSeen(readHistory());
    std::string error;
    std::vector<CrashEvent> events;
    if (seen.mark >= 1) events = host_.read ? host_.read(error, seen.mark - 60) : crashFields(error, seen.mark - 60);
    if (!error.empty()) {
        if (current()) {
            if (lookRetryAt_.load() == 0) log("incident: the Application log was not read (" + error + ")");
            lookRetryAt_ = at + retryAfterFailure;
        }
        return;
    }
    const auto stillAllowed = [&] { return current() && sender->enabled() && at >= sender->pausedUntil(); };
    if (!stillAllowed()) return;
    lookRetryAt_ = 0;
    const auto fresh = selectNewCrashes(seen, std::move(events), at);
    const auto lookup = [&known](const std::string& module) { return lookupKnown(known, module); };
    for (const auto& event : fresh) {
        if (!current()) return;
        if (auto incident = crashReport(event.fields, lookup)) sender->recordIncident(std::move(*incident), at, event.time);
    }
    if (stillAllowed() && !writeHistory(seen)) log("incident: crashes-seen not written");
}

void CrashWatch::join() {
    if (lookThread_.joinable()) lookThread_.join();
}

void CrashWatch::stop() {
    ++generation_;
    notice_.unsubscribe();
    timer_.stopTimer();
    timer_.callback = nullptr;
    join();
}

}  // namespace torva::nexory::incidents
