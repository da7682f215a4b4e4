/*
 * Carries out the model's reads, sends and picture work away from the message thread. A start
 * method gathers what its job needs and hands it to run, whose thread works only on the shared Job
 * and on captured copies, not on the engine. The thread leaves a completion in the job; collect,
 * driven by the timer, takes it out and calls it on the engine, which passes the result to the
 * model. Cancelling sets the job's flag and forgets the job, so its completion is never called.
 */
#include "app/support/inbox_engine.h"
#include "common/base/utf8_text.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "app/look/software_image.h"
#include "app/support/request_send.h"
#include "app/support/support_answers.h"
#include "app/support/support_calls.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory::inbox {
namespace {

// Stands in for the result of a job that threw or got no thread, so collect still finds a
// completion and can drop the job.
Engine::Completion interrupted(const std::string& name) {
    return [name](Engine& engine) { engine.log(juce::String("inbox: ") + name + " interrupted"); };
}

supportsend::Answer answerOf(const CallResult& result) {
    supportsend::Answer answer;
    answer.status = result.status;
    answer.body = result.body;
    answer.retryAfter = result.retryAfter;
    answer.errorText = result.error;
    answer.cancelled = result.aborted;
    return answer;
}

juce::String described(const CallResult& result) {
    return juce::String(supportsend::describeAnswer(answerOf(result)));
}

// The worker only wraps the result; the body is parsed when collect calls the completion. An
// outcome already present in the result is passed on without looking at the status.
Engine::Completion listDone(CallResult result) {
    return [result = std::move(result)](Engine& engine) {
        if (result.cancelled) return;
        engine.log(result.note);
        if (result.outcome) {
            engine.listArrived(*result.outcome, std::nullopt);
        } else if (result.status == 200) {
            // A 200 whose body cannot be read is reported as a server failure rather than as an
            // empty list.
            if (auto list = readThreads(result.body)) {
                engine.listArrived(Outcome{}, std::move(list));
            } else {
                engine.log("inbox: list unreadable, http 200, " + juce::String(static_cast<juce::int64>(result.body.size())) + " bytes");
                engine.listArrived(Outcome{server}, std::nullopt);
            }
        } else {
            const Outcome outcome = classify(result, true, false);
            if (result.status != 201) engine.log("inbox: list " + described(result));
            engine.listArrived(outcome, std::nullopt);
        }
    };
}

// Works like listDone, with the id carried along so that the body is read for, and the outcome
// delivered to, the thread that was asked for.
Engine::Completion threadDone(CallResult result, juce::String id) {
    return [result = std::move(result), id](Engine& engine) {
        if (result.cancelled) return;
        engine.log(result.note);
        if (result.outcome) {
            engine.threadArrived(id, *result.outcome, std::nullopt);
        } else if (result.status == 200) {
            if (auto thread = readMessages(result.body, id)) {
                engine.threadArrived(id, Outcome{}, std::move(thread));
            } else {
                engine.log("inbox: thread unreadable, http 200");
                engine.threadArrived(id, Outcome{server}, std::nullopt);
            }
        } else {
            const Outcome outcome = classify(result, false, false);
            if (result.status != 201) engine.log("inbox: thread " + described(result));
            engine.threadArrived(id, outcome, std::nullopt);
        }
    };
}

// Separates a reply known to have failed from one that was or may have been accepted: 200 and 201
// both count as taken, and an error beginning with "answer " at status 0 leaves it open. Calling
// replyArrived without a thread in those cases would invite sending the message twice.
Engine::Completion replyDone(CallResult result, juce::String id, bool hasPictures) {
    return [result = std::move(result), id, hasPictures](Engine& engine) {
        if (result.cancelled) return;
        engine.log(result.note);
        if (result.outcome) {
            engine.replyArrived(id, *result.outcome, std::nullopt);
        } else if (result.status == 200 || result.status == 201) {
            if (auto thread = readMessages(result.body, id)) {
                engine.replyArrived(id, Outcome{}, std::move(thread));
            } else {
                // The store took the reply: it is never shown as not sent.
                engine.log("inbox: reply answered, thread unreadable");
                engine.replyTaken(id);
            }
        } else if (result.status == 0 && result.error.rfind("answer ", 0) == 0) {
            // The reply left whole and what came back was no answer: the
            // store may have it, so it is not said as not sent.
            engine.log("inbox: reply sent, its answer unreadable, " + juce::String(result.error));
            engine.replyUnanswered(id);
        } else {
            const Outcome outcome = classify(result, false, hasPictures);
            engine.log("inbox: reply " + described(result));
            engine.replyArrived(id, outcome, std::nullopt);
        }
    };
}

}  // namespace

// Static and atomic because the threads are detached: one may finish and count itself out after
// its engine has been destroyed.
std::atomic<int> Engine::runningJobs{0};

bool Engine::Host::pause(const std::atomic<bool>* cancel) const {
    const auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };
    // Without a pause length only the flag is consulted, so substitute services can run without
    // waiting.
    if (pauseMs <= 0) return !cancelled();
    const auto step = std::chrono::milliseconds(pauseMs);
    // The flag is checked before each step and once after the last. With the default of 40 ms the
    // pause lasts about 400 ms, yet a cancel is noticed within roughly one step.
    for (int i = 0; i < 10; ++i) {
        if (cancelled()) return false;
        const auto until = std::chrono::steady_clock::now() + step;
        while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_until(until);
    }
    return !cancelled();
}

// Jobs hold their own shared pointer to this constant record, so its functions stay available to a
// thread that outlives the engine.
Engine::Engine(Host host) : host_(std::make_shared<const Host>(std::move(host))) {}

// Does not wait for the threads. Each owns a share of its Job and, where needed, of the Host, so
// it can run to its end with no engine left; dropping the jobs discards their completions.
Engine::~Engine() {
    stopTimer();
    for (const auto& job : jobs_) job->cancel = true;
    jobs_.clear();
}

// The timer runs only while jobs are registered; run starts it again for the next one.
void Engine::timerCallback() {
    collect();
    if (!busy()) stopTimer();
}

// This and accountCheck have a fallback when the host leaves the function empty: the current time
// in milliseconds here, false there.
std::int64_t Engine::now() { return host_->now ? host_->now() : juce::Time::currentTimeMillis(); }

bool Engine::accountCheck(const juce::String& version) {
    return host_->accountCheck ? host_->accountCheck(version) : false;
}

void Engine::log(const juce::String& line) const {
    if (line.isNotEmpty() && host_->log) host_->log(line);
}

std::shared_ptr<supportsend::Token> Engine::holder() const {
    return host_->tokenHolder ? host_->tokenHolder() : nullptr;
}

// Body takes the Job and returns a Completion. It runs on the new thread, so whatever it captures
// must be owned or shared, never a reference to the engine. The key is given for replies only and
// ties upload progress to the outgoing entry.
template <typename Body>
void Engine::run(const char* name, Body&& body, const juce::String& key) {
    auto job = std::make_shared<Job>();
    job->key = key;
    jobs_.push_back(job);
    // Counted before the thread exists; otherwise a quick job could count itself out first and
    // take the number below zero.
    ++runningJobs;
    const std::string jobName = name;
    try {
        std::thread([job, body = std::forward<Body>(body), jobName]() mutable {
            Completion done;
            try {
                // An exception leaving a thread's function would end the whole process, hence the
                // catch for everything below.
                done = body(*job);
            } catch (...) {
                done = interrupted(jobName);
            }
            {
                std::lock_guard lock(job->mutex);
                // An empty completion is replaced by one that does nothing, because collect takes
                // an empty result to mean the job is still running.
                job->result = done ? std::move(done) : Completion([](Engine&) {});
            }
            // Counted out after the result is stored and the lock released, so a count of zero
            // means that no completion is still to come.
            --runningJobs;
        }).detach();
    } catch (const std::system_error&) {
        // No thread for it: the job ends as one that was interrupted.
        std::lock_guard lock(job->mutex);
        job->result = interrupted(jobName);
        --runningJobs;
    }
    startTimer(20);
}

void Engine::startList() {
    // The captures are evaluated here, before the thread starts, so the host's tokenHolder is
    // called on the calling thread and not by the job.
    run("list", [host = host_, holder = holder()](Job& job) {
        return listDone(authorised(*host, job, holder, Call{threadsPath, nullptr, threadAnswerLimit}));
    });
}

void Engine::startThread(const juce::String& id) {
    run("thread", [host = host_, holder = holder(), id](Job& job) {
        return threadDone(authorised(*host, job, holder, Call{threadPath(id), nullptr, threadAnswerLimit}), id);
    });
}

// Everything needed from the outgoing entry is copied into the body before the job starts, so the
// model may change or erase the entry while the upload runs.
void Engine::startReply(const juce::String& id, const Outgoing& reply) {
    std::vector<std::shared_ptr<supportsend::Picture>> pictures;
    // A picture without prepared data is left out.
    for (const auto& picture : reply.pictures)
        if (picture.made != nullptr) pictures.push_back(picture.made);
    auto body = std::make_shared<supportsend::Body>(
        supportsend::replyBody(reply.requestKey, reply.text.toStdString(), pictures));
    body->path = repliesPath(id);
    const bool hasPictures = !pictures.empty();
    run(
        "reply",
        [host = host_, holder = holder(), id, body, hasPictures](Job& job) {
            // The answer is the whole thread, so it may be as long as one.
            CallResult result = authorised(*host, job, holder, Call{body->path, body.get(), threadAnswerLimit});
            // The Call holds only a pointer to the body, so the wipe has to wait until authorised
            // has returned.
            supportsend::wipe(*body);
            return replyDone(std::move(result), id, hasPictures);
        },
        id);
}

void Engine::startWrite(supportsend::Draft draft) {
    draft.osName = host_->osName ? host_->osName() : std::string();
    draft.appVersion = host_->appVersion ? host_->appVersion() : std::string();
    // Without a language function in the host, the request is marked as French.
    draft.locale = host_->language ? host_->language() : std::string("fr");
    auto shared = std::make_shared<supportsend::Draft>(std::move(draft));
    run("write", [host = host_, holder = holder(), shared](Job& job) -> Completion {
        supportsend::Result result;
        // This text contains no "http 5", so writeOutcome reports it to the model as a network
        // failure.
        if (holder == nullptr || !host->agent) {
            result.kind = supportsend::failed;
            result.text = "no token holder";
        } else {
            // These callbacks refer to the job and host of this thread, which both outlast the
            // access record. Passing the job's flag lets a cancel reach the agent call and the
            // pause as well.
            const supportsend::TokenAccess access{
                [&host, &job](MessageType type) { return host->agent(type, &job.cancel); },
                [&host, &job] { return host->pause(&job.cancel); }};
            // The shared draft and the token holder stay alive through the captures for as long as
            // send runs.
            result = supportsend::send(*shared, *holder, access, &job.cancel, {},
                                       [&host, &job](const supportsend::Body& body, const std::string& token) {
                                           return post(*host, body.path, token, body, job, plainAnswerLimit);
                                       });
        }
        return [result](Engine& engine) {
            if (result.kind == supportsend::cancelled) return;
            if (result.kind != supportsend::sent) engine.log("inbox: write not sent, " + juce::String(result.text));
            engine.writeOutcome(result);
        };
    });
}

void Engine::startPicture(const juce::String& key, int number, const juce::Image& image) {
    // The copy is made in the capture, on the calling thread, so the worker encodes pixels of its
    // own and not the caller's image.
    run("picture", [key, number, copy = ui::softwareCopy(image)](Job&) {
        return finishPicture(key, number, ui::supportPictureEncode(copy, true));
    });
}

void Engine::startPicture(const juce::String& key, int number, const std::string& file) {
    // Here loading happens on the worker too; only the path is carried over.
    run("picture", [key, number, file](Job&) { return finishPicture(key, number, ui::supportPictureLoad(file)); });
}

// Called on the worker, but it touches no model state itself: the returned completion does that
// later, finding the picture by key and number.
Engine::Completion Engine::finishPicture(const juce::String& key, int number, supportimage::Made made) {
    return [key, number, made = std::move(made)](Engine& engine) {
        if (made.problem != supportimage::prepared) {
            engine.log("inbox: an image was not taken (" + juce::String(made.problem) + ")");
            engine.pictureFailed(key, number, made.problem);
            return;
        }
        engine.pictureReady(key, number, made.made, made.thumbnail);
    };
}

// Static, so that a job can post with just its Host and Job, whether or not the engine still
// exists.
supportsend::Answer Engine::post(const Host& host, const std::string& path, const std::string& token,
                                 const supportsend::Body& body, Job& job, std::uint64_t answerLimit) {
    supporthttp::Request request;
    request.method = "POST";
    request.url = (host.origin ? host.origin() : std::string()) + path;
    request.bearerToken = token;
    request.body = &body;
    request.answerLimit = answerLimit;
    // The fraction goes into an atomic that holds one value, so collect sees the latest and
    // intermediate ones may be skipped.
    supportsend::Answer answer = host.fetch(
        request, [&job](double fraction) { job.progress = static_cast<float>(fraction); }, &job.cancel);
    // Clears the copy of the token made for this request; the caller's own string is constant here
    // and remains.
    supportsend::wipe(request.bearerToken);
    return answer;
}

void Engine::collect() {
    // The index moves on only past unfinished jobs. After a finished one is erased, the next job
    // has slid into its place.
    for (std::size_t i = 0; i < jobs_.size();) {
        // A share of its own keeps the job alive if a listener told below empties the list.
        const std::shared_ptr<Job> job = jobs_[i];
        if (job->key.isNotEmpty()) {
            // Taking the value and leaving -1 means each stored fraction is told at most once; a
            // negative value says there is nothing new.
            const float sent = job->progress.exchange(-1.0f);
            if (const auto it = outgoing.find(job->key); sent >= 0.0f && it != outgoing.end()) {
                it->second.progress = sent;
                tell(progress, job->key);
            }
        }
        Completion done;
        {
            // The lock covers only taking the result out. The completion runs after it is
            // released, so it does not hold up the worker.
            std::lock_guard lock(job->mutex);
            done = std::move(job->result);
            job->result = nullptr;
        }
        if (!done) {
            ++i;
            continue;
        }
        // A listener told of the progress may have cancelled the jobs.
        const auto at = std::find(jobs_.begin(), jobs_.end(), job);
        // A job no longer in the list was cancelled, so its completion is dropped even though it
        // had finished.
        if (at == jobs_.end()) continue;
        i = static_cast<std::size_t>(at - jobs_.begin());
        // Removed before the call, because the completion may start new jobs or cancel all of
        // them, which would make the position invalid.
        jobs_.erase(at);
        done(*this);
    }
}

// The flag lets the threads stop early; emptying the list is what silences them. busy is false at
// once, while runningJobs may stay above zero for a time.
void Engine::cancelAll() {
    for (const auto& job : jobs_) job->cancel = true;
    jobs_.clear();
}

bool Engine::busy() { return !jobs_.empty(); }

// With no path or no file, the marks come back empty and nothing is logged.
ReadMarks Engine::readMarks(const juce::String& owner) {
    const std::string path = host_->marksFile ? host_->marksFile() : std::string();
    if (path.empty() || !platform::fileExists(path)) return {};
    const auto info = platform::fileInfo(path);
    if (!info) return {};
    // The size is checked before reading, so an oversized file is never loaded.
    if (info->size > static_cast<std::uint64_t>(largestMarksFile)) {
        log("inbox: the read marks were too long, not read");
        return {};
    }
    const auto text = platform::readTextFile(path, static_cast<std::uint64_t>(largestMarksFile));
    if (!text) return {};
    // A byte that is no UTF-8 spoils only its own line, which is skipped.
    return readMarksText(lenientText(*text), owner);
}

bool Engine::writeMarks(const juce::String& text) {
    const std::string path = host_->marksFile ? host_->marksFile() : std::string();
    if (path.empty()) return false;
    const std::string folder = platform::parentPath(path);
    // A path without a parent folder needs no folder made; a folder that cannot be created counts
    // as a failed write.
    bool written = folder.empty() || platform::createFolders(folder) == platform::winerr::success;
    if (written) {
        // The model's line feeds become Windows line ends in the file: "a\nb" is stored as
        // "a\r\nb".
        const std::string bytes = text.replace("\n", "\r\n").toStdString();
        written = platform::writeFileReplacing(path, bytes, ".tmp") == platform::winerr::success;
    }
    // Only the first failure in a row is logged; a successful write resets the flag, so a later
    // failure is reported again.
    if (!written && !marksWriteFailed_) log("inbox: the read marks could not be written, this launch only");
    marksWriteFailed_ = !written;
    return written;
}

// Returns a reference so that the caller can set or release the engine through it. The pointer is
// null until one is assigned, so it needs checking before use.
std::shared_ptr<Engine>& engineHolder() {
    static std::shared_ptr<Engine> engine;
    return engine;
}

}  // namespace torva::nexory::inbox
