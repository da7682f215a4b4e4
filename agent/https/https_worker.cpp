// Exchanges on worker threads of their own, at most 64 at once. The caller
// waits, polling the agent's stopping flag every 100 ms, and leaves when it
// is set; a left worker runs to its end and wipes its late answer.
#include <sodium.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "agent/https/https_client.h"
#include "agent/https/internal/https_exchange.h"
#include "agent/base/wipe_text.h"

namespace torva::nexory {
namespace {

std::atomic<int> inFlight{0};
std::atomic<const std::atomic<bool>*> stopFlag{nullptr};

struct Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    bool abandoned = false;
    RawResult result;
};

struct Job {
    std::shared_ptr<Shared> shared;
    std::u16string host;
    std::uint16_t port = 443;
    std::u16string path;
    std::vector<std::uint8_t> body;
    std::u16string headers;
    std::uint32_t answerLimit = 0;
    bool secure = true;

    ~Job() {
        if (!body.empty()) sodium_memzero(body.data(), body.size());
        wipeText(headers);
        wipeText(path);
    }
};

void runJob(std::unique_ptr<Job> job) {
    RawResult result;
    try {
        result = winHttpsExchange(job->host, job->port, job->path, job->body, job->headers, job->answerLimit,
                                  job->secure);
    } catch (...) {
        result = RawResult{};
    }
    if (!job->body.empty()) sodium_memzero(job->body.data(), job->body.size());
    wipeText(job->headers);
    wipeText(job->path);
    {
        std::lock_guard lock(job->shared->mutex);
        // A left exchange's answer reaches no one: RawResult wipes it.
        if (!job->shared->abandoned) job->shared->result = std::move(result);
        job->shared->done = true;
    }
    job->shared->wake.notify_all();
    inFlight.fetch_sub(1);
}

RawResult refused(std::uint32_t error) {
    RawResult result;
    result.winHttpError = error;
    return result;
}

}  // namespace

int httpsInFlight() { return inFlight.load(); }

void handStopFlagIn(const std::atomic<bool>* stopping) { stopFlag.store(stopping); }

bool agentIsStopping() {
    const std::atomic<bool>* flag = stopFlag.load();
    return flag != nullptr && flag->load();
}

RawResult winHttpsPostLeavable(const std::u16string& host, std::uint16_t port, const std::u16string& path,
                               const std::vector<std::uint8_t>& body, const std::u16string& headers,
                               std::uint32_t answerLimit, bool secure) {
    if (inFlight.fetch_add(1) >= httpsInFlightLimit) {
        inFlight.fetch_sub(1);
        return refused(tooManyExchangesError);
    }
    std::shared_ptr<Shared> shared;
    try {
        shared = std::make_shared<Shared>();
        auto job = std::make_unique<Job>();
        job->shared = shared;
        job->host = host;
        job->port = port;
        job->path = path;
        job->body = body;
        job->headers = headers;
        job->answerLimit = answerLimit;
        job->secure = secure;
        std::thread(runJob, std::move(job)).detach();
    } catch (...) {
        inFlight.fetch_sub(1);
        return refused(0);
    }

    std::unique_lock lock(shared->mutex);
    while (!shared->done) {
        if (agentIsStopping()) break;
        shared->wake.wait_for(lock, std::chrono::milliseconds(100));
    }
    if (!shared->done) {
        shared->abandoned = true;
        return refused(0);
    }
    return std::move(shared->result);
}

}  // namespace torva::nexory
