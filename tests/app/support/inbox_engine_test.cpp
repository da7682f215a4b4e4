/*
 * Runs the inbox engine on its real job threads against a host made of lambdas, and checks what
 * the engine publishes, sends and logs. A test sets `answers` first, then builds the engine with
 * `makeEngine`, starts jobs and calls `settle`, which waits for the threads and then delivers
 * their completions through `collect` on the test's own thread. The host records requests and
 * bodies under a mutex because job threads write them; the tests read them back when no job runs.
 * Gates hold a job at a known point, so that cancelling, progress and overlapping jobs can be
 * tested without relying on timing.
 */
#include "app/support/inbox_engine.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <thread>

#include "app/support/support_answers.h"
#include "support/temp_machine.h"
#include "tests/app/support/support_test_support.h"

namespace {

using namespace torva::nexory;
using namespace torva::nexory::inbox;
using namespace std::chrono_literals;
using support_testing::readParts;
using support_testing::threadId;

// Waits until every job thread of the process has stored its completion.
void waitForJobs() {
    // The deadline turns a job that never ends into a failed assertion instead of a hanging test
    // run. The counter belongs to the class, not to one engine, so it also covers jobs whose
    // engine is already destroyed.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (Engine::runningJobs.load() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(Engine::runningJobs.load(), 0);
}

// A gate a job thread waits at until the test opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    // Stays true once set: a job that arrives after `release` passes straight through, and
    // releasing twice does no harm. TearDown counts on both.
    bool open = false;
    void wait() {
        std::unique_lock lock(mutex);
        // The predicate is checked under the lock before sleeping and after each wake-up, so
        // neither an early release nor a spurious wake-up is misread.
        opened.wait(lock, [this] { return open; });
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

// Status and body are all these tests vary; the other fields keep their defaults.
supportsend::Answer answer(int status, const std::string& body = "") {
    supportsend::Answer a;
    a.status = status;
    a.body = body;
    return a;
}

// Records events in the order they are told. The hook runs after the event is stored and inside
// the engine's own broadcast, which is how a test can start a new job from within a completion.
struct Heard : Inbox::Listener {
    std::vector<std::pair<int, juce::String>> events;
    std::function<void(int)> onEvent;
    void inboxChanged(int event, const juce::String& key) override {
        events.emplace_back(event, key);
        if (onEvent) onEvent(event);
    }
    int count(int event) const {
        return static_cast<int>(std::count_if(events.begin(), events.end(), [event](const auto& e) { return e.first == event; }));
    }
};

class InboxEngine : public ::testing::Test {
protected:
    void TearDown() override {
        // The gates open first, since a job still held at one would keep `waitForJobs` busy until
        // its ten seconds are over. The wait comes last because the host lambdas use members of
        // this fixture, which must outlive the job threads.
        for (auto& gate : gates) gate->release();
        engine.reset();
        waitForJobs();
    }

    // The answer a path gets, and whether it waits at a gate first.
    std::function<supportsend::Answer(const supporthttp::Request&, const supporthttp::Progress&)> answers =
        [](const supporthttp::Request&, const supporthttp::Progress&) { return answer(500); };

    // Builds a host that issues a token at once and answers requests from `answers`. Tests change
    // single services on the returned value before handing it to `makeEngine`.
    Engine::Host host() {
        Engine::Host h;
        h.agent = [](MessageType, const std::atomic<bool>*) {
            Reply r;
            r.status = ReplyStatus::ok;
            r.affirmative = true;
            const std::string token = "job-token";
            r.payload.assign(token.begin(), token.end());
            return r;
        };
        h.fetch = [this](const supporthttp::Request& request, const supporthttp::Progress& progress, const std::atomic<bool>*) {
            {
                // Guards the two recording vectors, since jobs may overlap. The lock ends before
                // `answers` is called; otherwise a job held at a gate would stop other requests
                // from being recorded.
                std::lock_guard lock(seenMutex);
                seen.push_back(request);
                // The request holds just a pointer to its body, so the bytes are copied here for
                // checks made after the job is gone.
                if (request.body != nullptr) bodies.push_back(*request.body);
            }
            return answers(request, progress);
        };
        h.origin = [] { return std::string("https://store.example.test"); };
        h.tokenHolder = [this] { return holder; };
        h.log = [this](const juce::String& line) { lines.add(line); };
        h.accountCheck = [](const juce::String&) { return true; };
        h.now = [this] { return clock.load(); };
        // One step of a pause, in milliseconds. A whole pause takes ten steps, so a retry waits
        // about 10 ms here.
        h.pauseMs = 1;
        return h;
    }

    // Signs in right after construction, then forgets the events this caused, so that counts in a
    // test start at zero. Calling it again replaces the engine, while `lines`, `seen` and `bodies`
    // keep what the earlier one left.
    void makeEngine(Engine::Host h) {
        engine = std::make_unique<Engine>(std::move(h));
        engine->addListener(&heard);
        engine->accountRead("ada@example.test", "1.0.64");
        heard.events.clear();
    }

    // Finished jobs change nothing visible until `collect` runs. A job started by a completion
    // during that `collect` may still be running on return, so such tests settle a second time.
    void settle() {
        waitForJobs();
        engine->collect();
    }

    // Each gate has its own allocation, so the returned reference stays valid when the vector
    // grows.
    Gate& gate() { return *gates.emplace_back(std::make_unique<Gate>()); }

    std::atomic<std::int64_t> clock{1900000000000};
    std::shared_ptr<supportsend::Token> holder = std::make_shared<supportsend::Token>();
    std::mutex seenMutex;
    // Filled by job threads under `seenMutex`. The tests read it without the lock, but after
    // `settle` or `waitForJobs`, when no job is writing.
    std::vector<supporthttp::Request> seen;
    std::vector<supportsend::Body> bodies;
    juce::StringArray lines;
    Heard heard;
    std::vector<std::unique_ptr<Gate>> gates;
    std::unique_ptr<Engine> engine;
};

// One thread and three pictures per message: enough for the engine to know thread 1 and to accept
// pictures for it.
std::string listAnswer() { return R"({"threads":[)" + support_testing::summaryJson(1) + R"(],"images":3})"; }

// Messages are numbered from 1, odd ones from the studio and even ones from the customer. So
// `threadAnswer(3)` ends with a studio message, and `threadAnswer(4)` is the same thread with the
// customer's reply added.
std::string threadAnswer(int lastId) {
    std::vector<std::string> messages;
    for (int i = 1; i <= lastId; ++i) messages.push_back(support_testing::messageJson(i, i % 2 == 0 ? "you" : "harbelle"));
    return support_testing::threadJson(1, messages);
}

TEST_F(InboxEngine, ListThreadAndReply) {
    answers = [](const supporthttp::Request& r, const supporthttp::Progress& progress) {
        if (r.url.ends_with("/threads")) return answer(200, listAnswer());
        if (r.method == "GET") return answer(200, threadAnswer(3));
        // Three fractions are reported before the test collects, so just the newest can still be
        // published.
        for (double f : {0.25, 0.5, 1.0}) progress(f);
        return answer(201, threadAnswer(4));
    };
    makeEngine(host());
    engine->openList();
    EXPECT_TRUE(engine->busy());
    settle();
    EXPECT_FALSE(engine->busy());
    ASSERT_EQ(engine->summaries.size(), 1u);
    EXPECT_EQ(engine->imagesPerMessage, 3);
    EXPECT_EQ(seen[0].url, "https://store.example.test/api/v2/nexory/support/threads");
    EXPECT_EQ(seen[0].bearerToken, "job-token");

    const juce::String id = threadId(1);
    engine->openThread(id);
    settle();
    ASSERT_TRUE(engine->loads[id].thread);
    EXPECT_EQ(engine->loads[id].thread->messages.size(), 3u);

    engine->setDraft(id, "It works now");
    ASSERT_EQ(engine->reply(id), accepted);
    // Dropping the events told by `reply` itself lets the checks below see exactly what one
    // `collect` publishes.
    heard.events.clear();
    settle();
    // The last fraction is published once, before the completion.
    ASSERT_GE(heard.events.size(), 2u);
    EXPECT_EQ(heard.count(progress), 1);
    EXPECT_EQ(heard.events[0], std::make_pair(static_cast<int>(progress), id));
    EXPECT_EQ(engine->outgoingFor(id), nullptr);
    // The fourth message comes from the answer to the reply, which carries the whole thread.
    EXPECT_EQ(engine->loads[id].thread->messages.size(), 4u);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(seen.back().url, "https://store.example.test/api/v2/nexory/support/threads/" + threadId(1) + "/replies");
    EXPECT_EQ(seen.back().answerLimit, 524288u);
    // The multipart boundary is whatever follows the first equals sign of the content type;
    // `readParts` needs it to split the body. The JSON part comes first.
    const auto parts = readParts(bodies[0].bytes, bodies[0].contentType.substr(bodies[0].contentType.find('=') + 1));
    ASSERT_TRUE(parts);
    EXPECT_NE((*parts)[0].content.find("\"message\":\"It works now\""), std::string::npos);
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(InboxEngine, ProgressBetweenTicksAndJobsWithoutKey) {
    // Holds the reply's job after it has reported 0.3 and 0.6 but before it answers, so the test
    // can collect while the reply is still being sent.
    Gate& reply = gate();
    std::atomic<int> reported{0};
    answers = [&](const supporthttp::Request& r, const supporthttp::Progress& progress) {
        if (r.method == "GET") return answer(200, listAnswer());
        if (r.url.ends_with("/threads")) {
            progress(0.5);  // a new request's job has no key: nothing is published
            return answer(201, R"({"number":7})");
        }
        progress(0.3);
        progress(0.6);
        // Counted after both fractions are reported. Once the test sees 1, the value waiting to be
        // published is certainly 0.6 and not 0.3.
        ++reported;
        reply.wait();
        return answer(503);
    };
    makeEngine(host());
    engine->openList();
    settle();
    engine->setDraft(newRequestKey, "Hello there");
    ASSERT_EQ(engine->write(technical, "", ""), accepted);
    settle();
    EXPECT_EQ(engine->writeState.state, 3);
    EXPECT_EQ(heard.count(progress), 0);

    const juce::String id = threadId(1);
    engine->setDraft(id, "Hello");
    ASSERT_EQ(engine->reply(id), accepted);
    while (reported.load() == 0) std::this_thread::sleep_for(1ms);
    heard.events.clear();
    engine->collect();
    // The second call finds no newer fraction and must stay silent, so the count remains one.
    engine->collect();
    EXPECT_EQ(heard.count(progress), 1);
    EXPECT_FLOAT_EQ(engine->outgoingFor(id)->progress, 0.6f);
    reply.release();
    settle();
    EXPECT_EQ(heard.count(progress), 1);
    EXPECT_FALSE(engine->outgoingFor(id)->active);
    EXPECT_EQ(lines, juce::StringArray("inbox: reply http 503 -"));
}

TEST_F(InboxEngine, CancelledJobsChangeNothing) {
    Gate& late = gate();
    answers = [&](const supporthttp::Request&, const supporthttp::Progress&) {
        late.wait();
        return answer(200, listAnswer());
    };
    makeEngine(host());
    engine->openList();
    // The job is still held at its gate here. The engine counts as idle at once, without waiting
    // for the thread to end.
    engine->cancelAll();
    EXPECT_FALSE(engine->busy());
    late.release();
    settle();
    EXPECT_TRUE(engine->summaries.empty());
    // The late 200 is dropped whole: it fills no summaries and does not clear the flag set when
    // the read began.
    EXPECT_TRUE(engine->listing);
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(InboxEngine, ACompletionMayStartAJob) {
    Gate& thread = gate();
    answers = [&](const supporthttp::Request& r, const supporthttp::Progress&) {
        if (r.url.ends_with("/threads")) return answer(200, listAnswer());
        thread.wait();
        return answer(200, threadAnswer(1));
    };
    makeEngine(host());
    // Opens the thread from inside the list's completion, so a job is added while `collect` is
    // walking through the jobs. The check for summaries passes over a listChanged told before the
    // list has arrived.
    heard.onEvent = [this](int event) {
        if (event == listChanged && !engine->summaries.empty()) engine->openThread(threadId(1));
    };
    engine->openList();
    settle();
    EXPECT_TRUE(engine->busy());  // the thread's job, examined in the same walk and still running
    EXPECT_TRUE(engine->loads[threadId(1)].busy);
    // Detached before the thread arrives, because a thread's arrival can tell listChanged too and
    // would call `openThread` again.
    heard.onEvent = nullptr;
    thread.release();
    settle();
    EXPECT_FALSE(engine->busy());
    EXPECT_TRUE(engine->loads[threadId(1)].thread);
}

TEST_F(InboxEngine, EmptyServices) {
    Engine::Host h = host();
    // Without a clock service the engine uses JUCE's system time, so the value has to lie between
    // two readings taken around it.
    h.now = nullptr;
    h.language = nullptr;
    h.fetch = nullptr;
    makeEngine(h);
    const std::int64_t before = juce::Time::currentTimeMillis();
    EXPECT_GE(engine->now(), before);
    EXPECT_LE(engine->now(), juce::Time::currentTimeMillis());

    // Without an HTTPS service the job ends as interrupted.
    engine->openList();
    settle();
    EXPECT_EQ(lines, juce::StringArray("inbox: list interrupted"));
    EXPECT_TRUE(engine->listing);

    Engine::Host noHolder = host();
    noHolder.tokenHolder = nullptr;
    noHolder.accountCheck = nullptr;
    Engine bare(noHolder);
    // Without a check to ask, the engine treats the agent as not accepted rather than accepted.
    EXPECT_FALSE(bare.accountCheck("1.0.64"));
}

TEST_F(InboxEngine, NewRequestsCarryTheHostFacts) {
    answers = [](const supporthttp::Request& r, const supporthttp::Progress&) {
        if (r.url.ends_with("/threads") && r.method == "GET") return answer(200, listAnswer());
        return answer(201, R"({"number":4200,"id":")" + threadId(5) + R"("})");
    };
    Engine::Host h = host();
    // With no language service the request still carries a locale: "fr", as checked below.
    h.language = nullptr;
    h.osName = [] { return std::string("Windows 11 Pro"); };
    h.appVersion = [] { return std::string("1.0.64"); };
    makeEngine(h);
    engine->openList();
    settle();
    engine->setDraft(newRequestKey, "My licence is not found");
    ASSERT_EQ(engine->write(licence, "", ""), accepted);
    settle();
    EXPECT_EQ(engine->writeState.state, 3);
    EXPECT_EQ(engine->writeState.number, 4200);
    EXPECT_EQ(engine->writeState.requestId, juce::String(threadId(5)));
    // The list read has no body, so the single recorded one belongs to the new request.
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(seen.back().url, "https://store.example.test/api/v2/nexory/support/threads");
    // A new request is answered with little more than a number, so its limit is 64 KiB; a reply
    // gets 512 KiB because its answer is a whole thread.
    EXPECT_EQ(seen.back().answerLimit, 65536u);
    const auto parts = readParts(bodies[0].bytes, bodies[0].contentType.substr(bodies[0].contentType.find('=') + 1));
    ASSERT_TRUE(parts);
    const juce::var request = juce::JSON::parse(juce::String::fromUTF8((*parts)[0].content.c_str()));
    EXPECT_EQ(request["locale"].toString(), "fr");
    EXPECT_EQ(request["kind"].toString(), "licence");
    EXPECT_EQ(request["environment"]["osName"].toString(), "Windows 11 Pro");
    EXPECT_EQ(request["environment"]["nexoryVersion"].toString(), "1.0.64");

    // Without an agent no token can be had. The request must end in a failure the user can see,
    // state 2 with `network`, and not stay in sending.
    Engine::Host noAgent = host();
    noAgent.agent = nullptr;
    lines.clear();
    makeEngine(noAgent);
    engine->openList();
    settle();
    engine->setDraft(newRequestKey, "Another question");
    engine->write(billing, "", "");
    settle();
    EXPECT_EQ(engine->writeState.state, 2);
    EXPECT_EQ(engine->writeState.failure, network);
    EXPECT_TRUE(lines.contains("inbox: write not sent, no token holder"));
}

TEST_F(InboxEngine, AReplyTakenWhoseAnswerCannotBeReadIsSent) {
    std::atomic<int> threadReads{0};
    answers = [&](const supporthttp::Request& r, const supporthttp::Progress&) {
        if (r.url.ends_with("/threads")) return answer(200, listAnswer());
        if (r.method == "GET") {
            ++threadReads;
            // The first read shows message 1 alone; later ones add message 2, the reply the store
            // took although its answer was empty.
            return answer(200, threadAnswer(threadReads == 1 ? 1 : 2));
        }
        return answer(201, "");  // the whole thread was longer than the answer limit
    };
    makeEngine(host());
    engine->openList();
    settle();
    const juce::String id = threadId(1);
    engine->openThread(id);
    settle();
    engine->setDraft(id, "One more thing");
    ASSERT_EQ(engine->reply(id), accepted);
    // Collecting the 201 drops the outgoing reply and starts a new thread read. That read is
    // collected by the second `settle` below.
    settle();
    EXPECT_EQ(engine->outgoingFor(id), nullptr);
    EXPECT_EQ(lines, juce::StringArray("inbox: reply answered, thread unreadable"));
    settle();  // the thread read again
    EXPECT_EQ(threadReads.load(), 2);
    EXPECT_EQ(engine->loads[id].thread->messages.size(), 2u);
}

TEST_F(InboxEngine, ClosingTheEngineEndsATokenPause) {
    std::atomic<int> asked{0};
    Engine::Host h = host();
    // Ten steps of 40 ms make a full pause of 400 ms. Closing within 200 ms therefore proves that
    // the pause was cut short.
    h.pauseMs = 40;
    h.agent = [&](MessageType, const std::atomic<bool>*) {
        ++asked;
        Reply r;
        // A pending reply makes the job pause and ask again. The second question shows that the
        // first pause is over and the loop is running.
        r.status = ReplyStatus::pending;
        return r;
    };
    makeEngine(h);
    engine->openList();
    while (asked.load() < 2) std::this_thread::sleep_for(1ms);
    const auto closing = std::chrono::steady_clock::now();
    engine.reset();
    waitForJobs();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 200ms);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(InboxEngine, APauseIsTenStepsAndSeesACancel) {
    Engine::Host h;
    h.pauseMs = 5;
    std::atomic<bool> cancel{false};
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(h.pause(&cancel));
    EXPECT_GE(std::chrono::steady_clock::now() - before, 50ms);
    cancel = true;
    EXPECT_FALSE(h.pause(&cancel));
    // Even with steps of no length the flag is examined, so a cancelled job does not go on just
    // because there was nothing to wait for.
    h.pauseMs = 0;
    EXPECT_FALSE(h.pause(&cancel));
    cancel = false;
    EXPECT_TRUE(h.pause(&cancel));
}

TEST_F(InboxEngine, PictureJobs) {
    testing_support::TempMachine machine;
    answers = [](const supporthttp::Request&, const supporthttp::Progress&) { return answer(200, listAnswer()); };
    makeEngine(host());
    // The list comes first, because it tells how many pictures a message may have; before it the
    // answer is none.
    engine->openList();
    settle();
    const juce::String id = threadId(1);
    // Writes the bytes where the temporary machine keeps that Windows path, and returns the
    // Windows path, which is the form `addPicture` takes.
    const auto write = [&](const std::string& name, const std::string& bytes) {
        const std::string path = "C:\\Users\\Public\\" + name;
        testing_support::writeHostFile(machine.host(path), bytes);
        return path;
    };
    juce::Image picture(juce::Image::ARGB, 30, 20, true, juce::SoftwareImageType());
    picture.clear(picture.getBounds(), juce::Colours::orange);
    engine->addPicture(id, write("good.png", ui::encodePicture(picture, true, 1.0f)));
    engine->addPicture(id, write("moving.gif", "GIF89a\x01\x00\x01\x00"));
    settle();
    const auto pictures = engine->pictures(id);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_TRUE(pictures[0].prepared);
    EXPECT_TRUE(pictures[0].made->isPng);
    EXPECT_EQ(pictures[0].thumbnail.getWidth(), 30);
    // The refused file leaves the draft, and its reason stays as the draft's problem; the picture
    // added before it is untouched.
    EXPECT_EQ(engine->drafts[id].problem, 3);
    EXPECT_EQ(lines, juce::StringArray("inbox: an image was not taken (3)"));

    // The job runs to its end, but no picture has number 99 when it completes. The result is
    // dropped and not added to the draft.
    engine->startPicture(id, 99, picture);  // an image given directly, for a picture no draft holds
    settle();
    EXPECT_EQ(engine->pictures(id).size(), 1u);
}

}  // namespace
