// Delivery: the one-shot timer, the worker thread and its passes, the
// answers of the site and the back-off.
#include <algorithm>

#include "app/core/server_error_code.h"
#include "app/reports/incidents/incident_sender.h"

namespace torva::nexory::incidents {
namespace {

// One worker run posts at most this many bodies; whatever is left stays pending in the stored
// queue for a later run.
constexpr int passes = 4;
constexpr std::uint64_t answerLimit = 4096;
constexpr std::int64_t longestDelay = 21600;
constexpr int workerWaitMs = 12000;

// Seconds to wait after the given number of failures in a row: 300, doubled for each further one,
// at most longestDelay. Three failures give 1200; eight would give 38400 and are cut to 21600. A
// longer wait asked for by the site wins even above that cap, and a negative one counts as 0.
std::int64_t backoffDelay(int failures, int retryAfter) {
    std::int64_t delay = 300;
    for (int i = 1; i < failures && delay < longestDelay; ++i) delay *= 2;
    delay = std::min(delay, longestDelay);
    const std::int64_t asked = std::max(retryAfter, 0);
    return asked > delay ? asked : delay;
}

}  // namespace

class Sender::Worker : public juce::Thread {
public:
    Worker(Sender& sender, std::int64_t startedAt)
        : juce::Thread("Harbelle Nexory incidents"), sender_(sender), startedAt_(startedAt) {}
    // A negative timeout waits without limit. With a bound, JUCE would end the thread by force,
    // which could leave lock_ held or a file half handled.
    ~Worker() override { stopThread(-1); }
    void run() override { sender_.postIncidents(startedAt_, this); }

private:
    Sender& sender_;
    std::int64_t startedAt_;
};

Sender::Sender(SenderSetup setup) : setup_(std::move(setup)) {}

// The timer goes first, so that no callback can start another worker while this one is being
// waited for.
Sender::~Sender() {
    stopTimer();
    cancel_ = true;
    if (worker_) {
        worker_->signalThreadShouldExit();
        // A request under way gives up on the cancel flag; the worker uses
        // this Sender, so it is waited for even past the usual bound.
        if (!worker_->waitForThreadToExit(workerWaitMs)) worker_->waitForThreadToExit(-1);
        worker_.reset();
    }
}

bool Sender::workerRunning() const { return worker_ != nullptr && worker_->isThreadRunning(); }

bool Sender::waitForWorker(int ms) { return worker_ == nullptr || worker_->waitForThreadToExit(ms); }

// Stops itself on each call, so it fires once per armTimer. The trail is written and sendDue_ is
// taken under lock_, but applySwitch and startWorkerIfDue run after the block, because both take
// the same non-recursive mutex.
void Sender::timerCallback() {
    bool due = false;
    const bool on = enabled();
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopTimer();
        if (on) {
            writeTrail();
            due = sendDue_;
            sendDue_ = false;
            // A worker is still busy: the request to send is put back and the timer armed again,
            // so it is not lost.
            if (due && workerRunning()) {
                if (launchAt_ != 0) {
                    sendDue_ = true;
                    armTimer();
                }
                return;
            }
        }
    }
    if (!on) {
        applySwitch();
        return;
    }
    if (due) startWorkerIfDue(utcNow());
}

void Sender::startWorkerIfDue(std::int64_t now) {
    if (!enabled()) {
        applySwitch();
        return;
    }
    if (held_.load() || now < retryAt_.load() || workerRunning()) return;
    {
        // The queue is looked at first, so that no thread is started for nothing.
        std::lock_guard<std::mutex> hold(lock_);
        if (!loadQueue().anyDue(now)) return;
    }
    // The assignment destroys the previous Worker, whose destructor waits for its thread; the
    // workerRunning() test above means that thread has already ended.
    worker_ = std::make_unique<Worker>(*this, now);
    worker_->startThread();
}

// Each pass loads the queue, builds one body, posts it and marks the result. lock_ is held before
// and after the request but not during it, so incidents can be recorded while the site answers.
// The run ends when nothing is due, on a failure, or after the last pass.
void Sender::postIncidents(std::int64_t now, const juce::Thread* thread) {
    if (!enabled()) {
        applySwitch();
        return;
    }
    const std::string id = installationId();
    if (id.empty()) return;
    for (int pass = 0; pass < passes; ++pass) {
        if (thread != nullptr && thread->threadShouldExit()) return;
        supportsend::Body body;
        std::vector<SentItem> sent;
        {
            std::lock_guard<std::mutex> hold(lock_);
            Queue queue = loadQueue();
            auto text = queue.buildBody(now, id);
            if (!text) return;
            body.bytes = std::move(*text);
            sent = queue.sent;
        }
        if (!enabled()) {
            applySwitch();
            return;
        }
        body.contentType = "application/json";
        supporthttp::Request request;
        request.method = "POST";
        request.url = setup_.serverBase + "/api/v2/nexory/incidents";
        request.anonymous = true;
        request.body = &body;
        request.answerLimit = answerLimit;
        const supportsend::Answer answer =
            setup_.post ? setup_.post(request, &cancel_) : supporthttp::perform(request, {}, &cancel_);
        if (answer.cancelled) return;
        const int status = answer.status;
        const std::string code = serverErrorCode(answer.body);
        const std::string codePart = code.empty() ? std::string() : " " + code;
        // The switch may have been set during the request. It is tested before lock_ is taken,
        // since applySwitch locks too, and returning here keeps an erased queue from being written
        // back.
        if (!enabled()) {
            applySwitch();
            return;
        }
        std::lock_guard<std::mutex> hold(lock_);
        // Loaded again, because incidents may have been merged in since the body was built; saving
        // the earlier copy would lose them.
        Queue queue = loadQueue();
        const std::string n = std::to_string(sent.size());
        if (status == 200 || status == 202) {
            queue.markSent(sent, now);
            saveQueue(queue);
            failures_ = 0;
            retryAt_ = 0;
            log("incident: " + n + " sent (" + std::to_string(status) + ")");
        } else if (status == 400 || status == 403 || status == 413 || status == 415) {
            // A refused body is marked like an accepted one, so the same incidents do not come
            // back in the next pass.
            queue.markSent(sent, now);
            saveQueue(queue);
            log("incident: refused " + std::to_string(status) + codePart + ", " + n + " dropped");
        } else if (status == 404) {
            // While held_ is set, startWorkerIfDue and deliveryCheck both turn away; the queue
            // file is left as it is.
            held_ = true;
            log("incident: route absent (404), kept until the next launch");
            return;
        } else if (status == 410) {
            queue.entries.clear();
            queue.open.clear();
            // The pause is stored with the queue, so it outlasts a restart, and copied to
            // pausedUntil_, so noteTrail can test it without reading the file.
            queue.pausedUntil = now + day;
            saveQueue(queue);
            pausedUntil_ = queue.pausedUntil;
            eraseTrail();
            log("incident: the site switched the incidents off (410), the queue erased, nothing collected for a day");
            return;
        } else {
            // fetch_add returns the count before this failure, hence the + 1. With now at 1000, a
            // first failure and no wait asked for, the next try is allowed from 1300.
            const int failed = failures_.fetch_add(1) + 1;
            retryAt_ = now + backoffDelay(failed, answer.retryAfter);
            log(status == 0 ? "incident: no answer (" + answer.errorText + "), kept"
                            : "incident: kept, " + std::to_string(status) + codePart);
            return;
        }
    }
}

}  // namespace torva::nexory::incidents
