#include "app/store/catalogue/account_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <system_error>

#include "app/core/program_log.h"
#include "app/look/text_lookup.h"
#include "app/store/catalogue/beta_choices.h"
#include "common/tvrc/tvrc_payloads.h"
#include "support/as_account.h"
#include "tests/app/store/store_test_support.h"

namespace {

using namespace torva::nexory;
using namespace store_testing;
using Bytes = std::vector<std::uint8_t>;

struct Call {
    MessageType type;
    Bytes payload;
    std::uint32_t cursor = 0;
    std::string language;
    bool beta = false;
};

Reply signedIn(const char* version = "1.0.64") {
    Reply reply;
    reply.status = ReplyStatus::ok;
    reply.affirmative = true;
    reply.account = "ada@example.test";
    reply.agentVersion = version;
    return reply;
}

Reply failure(ReplyStatus status, const char* code = "") {
    Reply reply;
    reply.status = status;
    reply.code = code;
    return reply;
}

Reply interrupted() { return failure(ReplyStatus::timeout, "AGENT_INTERRUPTED"); }

// A page of products p<from>... of a catalogue of `total`, 20 a page.
Reply page(std::uint32_t from, int total, const char* extraFacts = "") {
    const int count = std::min(20, total - static_cast<int>(from));
    juce::Array<juce::var> ids;
    std::string records;
    for (int i = 0; i < count; ++i) {
        const std::string id = "p" + std::to_string(from + static_cast<std::uint32_t>(i));
        ids.add(juce::String(id));
        records += std::string(i ? "," : "") + R"({"productId": ")" + id + R"(", "inLibrary": true})";
    }
    const int next = static_cast<int>(from) + count < total ? static_cast<int>(from) + count : -1;
    Reply reply = signedIn();
    reply.code = R"({"products": )" + juce::JSON::toString(ids, true).toStdString() + R"(, "next": )" + std::to_string(next) + "}";
    const std::string facts = std::string(R"({"available": true)") + extraFacts + R"(, "products": [)" + records + "]}";
    reply.payload.assign(facts.begin(), facts.end());
    return reply;
}

// The agent as the reading sees it: every call recorded, answered by the
// test's script, and held at a gate when the test wants a reading to stay busy.
class FakeAgent {
public:
    std::function<Reply(const Call&)> script;

    AccountReader::AgentCall call() {
        return [this](MessageType type, Bytes payload, int, const std::atomic<bool>* cancel) {
            Call c{type, payload};
            if (type == MessageType::catalogQuery) tvrc::decodeCatalogPage(payload, c.cursor, c.language, c.beta);
            std::unique_lock lock(mutex_);
            calls_.push_back(c);
            changed_.notify_all();
            // The cancel flag is nobody's to notify: look at it every few milliseconds.
            while (held_ && !cancel->load()) changed_.wait_for(lock, std::chrono::milliseconds(5));
            if (cancel->load()) return failure(ReplyStatus::agentMissing);
            lock.unlock();
            return script(c);
        };
    }
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    // Waits until `n` calls arrived.
    void waitForCalls(std::size_t n) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(5), [&] { return calls_.size() >= n; });
    }
    std::vector<Call> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<MessageType> types() {
        std::vector<MessageType> out;
        for (const auto& c : calls()) out.push_back(c.type);
        return out;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
    bool held_ = false;
};

class RecordingHost : public AccountReader::Host {
public:
    void noteIncident(const char* word) override { incidents.push_back(word); }
    void readingStarted() override { ++started; }
    void readingNotStarted(bool quiet) override { notStarted.push_back(quiet); }
    std::vector<std::string> incidents;
    int started = 0;
    std::vector<bool> notStarted;
};

class Reader : public ::testing::Test {
protected:
    AccountReader::Options options() {
        AccountReader::Options o;
        o.agent = agent.call();
        o.waitBeforeRetry = [this](const std::atomic<bool>& cancel) {
            ++waits;
            return !cancel && !cancelWaits;
        };
        o.english = [] { return true; };
        o.choices = &choices;
        return o;
    }
    // The next reading the reader hands back, waiting for it at most 5 s.
    AccountReading next(AccountReader& reader) {
        for (int i = 0; i < 5000; ++i) {
            if (auto reading = reader.take()) return std::move(*reading);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "no reading";
        return {};
    }

    FakeAgent agent;
    RecordingHost host;
    BetaChoices choices;
    std::atomic<int> waits{0};
    bool cancelWaits = false;
};

TEST_F(Reader, ASignedInReadingReadsEveryPageThenChecksTheAccount) {
    agent.script = [](const Call& c) { return c.type == MessageType::catalogQuery ? page(c.cursor, 45) : signedIn(); };
    AccountReader reader(host, options());
    reader.submit(MessageType::accountLogin, tvrc::loginPayload("ada@example.test", "secret"));
    EXPECT_TRUE(reader.running());
    EXPECT_EQ(host.incidents, std::vector<std::string>{"login"});
    EXPECT_EQ(host.started, 1);
    const AccountReading reading = next(reader);
    EXPECT_FALSE(reader.running());
    EXPECT_EQ(reading.request, MessageType::accountLogin);
    EXPECT_TRUE(reading.reply.affirmative);
    EXPECT_TRUE(reading.complete);
    EXPECT_EQ(reading.products.size(), 45u);
    EXPECT_EQ(reading.cause, nullptr);

    const auto calls = agent.calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].type, MessageType::accountLogin);
    std::string email, password;
    EXPECT_TRUE(tvrc::decodeLogin(calls[0].payload, email, password));
    EXPECT_EQ(password, "secret");
    for (std::size_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(calls[i].type, MessageType::catalogQuery);
        EXPECT_EQ(calls[i].cursor, (i - 1) * 20);
        EXPECT_EQ(calls[i].language, "en");  // the agent translates pages from 0.2.58 on
        EXPECT_TRUE(calls[i].payload.size() > 4);
    }
    EXPECT_EQ(calls[4].type, MessageType::accountStatus);
    EXPECT_TRUE(calls[4].payload.empty());
    EXPECT_TRUE(reader.features().agentTranslatesPages);
    EXPECT_FALSE(reader.take());  // handed over once
}

TEST_F(Reader, NotSignedInReadsNoCatalogue) {
    agent.script = [](const Call&) { return failure(ReplyStatus::needsLogin); };
    AccountReader reader(host, options());
    reader.submit(MessageType::accountStatus, {});
    const AccountReading reading = next(reader);
    EXPECT_EQ(reading.reply.status, ReplyStatus::needsLogin);
    EXPECT_EQ(agent.types(), std::vector<MessageType>{MessageType::accountStatus});
    EXPECT_EQ(host.incidents, std::vector<std::string>{"sync"});
}

TEST_F(Reader, TheQueueWhileAReadingRuns) {
    agent.script = [](const Call&) { return failure(ReplyStatus::needsLogin); };
    agent.hold();
    AccountReader reader(host, options());
    reader.submit(MessageType::accountStatus, {});
    agent.waitForCalls(1);
    reader.submit(MessageType::accountStatus, {});  // a second status: dropped
    reader.submit(MessageType::accountStatus, {});
    EXPECT_EQ(reader.queued(), 1u);
    reader.submit(MessageType::accountLogin, tvrc::loginPayload("a@b.c", "one"));
    reader.submit(MessageType::accountLogin, tvrc::loginPayload("a@b.c", "two"));  // same type queued: dropped
    EXPECT_EQ(reader.queued(), 2u);
    EXPECT_FALSE(reader.drainQueue());  // not while a reading runs

    reader.submit(MessageType::accountLogout, {});  // drops everything that waited
    EXPECT_EQ(reader.queued(), 1u);
    reader.submit(MessageType::accountStatus, {});  // nothing after a sign-out
    reader.submit(MessageType::accountLogin, tvrc::loginPayload("a@b.c", "three"));
    EXPECT_EQ(reader.queued(), 1u);

    agent.release();
    next(reader);
    EXPECT_TRUE(reader.drainQueue());
    EXPECT_FALSE(reader.drainQueue());  // one at a time
    next(reader);
    EXPECT_EQ(agent.types(), (std::vector<MessageType>{MessageType::accountStatus, MessageType::accountLogout}));
    EXPECT_EQ(host.incidents, (std::vector<std::string>{"sync", "logout"}));
}

TEST_F(Reader, QueuedRequestsRunInTheirOrder) {
    agent.script = [](const Call&) { return failure(ReplyStatus::needsLogin); };
    agent.hold();
    AccountReader reader(host, options());
    reader.submit(MessageType::accountStatus, {});
    agent.waitForCalls(1);
    reader.submit(MessageType::accountLogin, tvrc::loginPayload("a@b.c", "one"));
    reader.submit(MessageType::accountStatus, {});
    agent.release();
    for (int i = 0; i < 3; ++i) {
        next(reader);
        reader.drainQueue();
    }
    EXPECT_EQ(agent.types(),
              (std::vector<MessageType>{MessageType::accountStatus, MessageType::accountLogin, MessageType::accountStatus}));
}

TEST_F(Reader, AnInterruptedSignInIsNeverSentTwice) {
    const struct {
        const char* name;
        Reply status;
        ReplyStatus expected;
    } cases[] = {
        {"the status after it decides", failure(ReplyStatus::needsLogin, "ACCOUNT_BAD_CREDENTIALS"), ReplyStatus::needsLogin},
        {"an interrupted status keeps the first answer", interrupted(), ReplyStatus::timeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAgent local;
        agent.script = nullptr;
        local.script = [&](const Call& call) { return call.type == MessageType::accountLogin ? interrupted() : c.status; };
        AccountReader::Options o = options();
        o.agent = local.call();
        AccountReader reader(host, o);
        waits = 0;
        reader.submit(MessageType::accountLogin, tvrc::loginPayload("a@b.c", "pw"));
        const AccountReading reading = next(reader);
        EXPECT_EQ(waits, 1);
        EXPECT_EQ(local.types(), (std::vector<MessageType>{MessageType::accountLogin, MessageType::accountStatus}));
        EXPECT_EQ(reading.reply.status, c.expected);
        EXPECT_EQ(reading.reply.code, c.status.code);
    }
}

TEST_F(Reader, AnInterruptedStatusIsAskedOnceMore) {
    int asked = 0;
    agent.script = [&](const Call&) { return ++asked == 1 ? interrupted() : failure(ReplyStatus::needsLogin); };
    AccountReader reader(host, options());
    reader.submit(MessageType::accountStatus, {});
    EXPECT_EQ(next(reader).reply.status, ReplyStatus::needsLogin);
    EXPECT_EQ(asked, 2);
}

TEST_F(Reader, ClosingDuringTheWaitSendsNothingMore) {
    agent.script = [](const Call&) { return interrupted(); };
    cancelWaits = true;  // the panel closes while the reading waits
    AccountReader reader(host, options());
    reader.submit(MessageType::accountLogout, {});
    const AccountReading reading = next(reader);
    EXPECT_EQ(agent.types(), std::vector<MessageType>{MessageType::accountLogout});
    EXPECT_EQ(reading.reply.code, "AGENT_INTERRUPTED");
}

TEST_F(Reader, TheClosingStatusCheck) {
    const struct {
        const char* name;
        Reply check;
        bool signedInAfter;
        const char* cause;
    } cases[] = {
        {"the session ended while reading", failure(ReplyStatus::needsLogin, "ACCOUNT_SESSION_ENDED"), false, nullptr},
        {"a timeout says nothing of the account", failure(ReplyStatus::timeout), true, "timeout"},
        {"no network says nothing of the account", failure(ReplyStatus::needsNetwork), true, nullptr},
        {"an interrupted check, asked twice", interrupted(), true, "interrupted"},
        {"a protocol error", failure(ReplyStatus::protocolError), true, "protocol"},
        {"an internal error", failure(ReplyStatus::internalError), true, "internal"},
        {"the agent went away", failure(ReplyStatus::agentMissing), false, "missing"},
        {"still signed in", signedIn(), true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAgent local;
        int statuses = 0;
        local.script = [&](const Call& call) {
            if (call.type == MessageType::catalogQuery) return page(call.cursor, 3);
            return ++statuses == 1 ? signedIn() : c.check;
        };
        AccountReader::Options o = options();
        o.agent = local.call();
        AccountReader reader(host, o);
        reader.submit(MessageType::accountStatus, {});
        const AccountReading reading = next(reader);
        EXPECT_EQ(reading.reply.affirmative, c.signedInAfter);
        EXPECT_EQ(std::string(reading.cause ? reading.cause : "-"), std::string(c.cause ? c.cause : "-"));
        EXPECT_EQ(reading.products.size(), 3u);  // the catalogue read stays
    }
}

TEST_F(Reader, AnOlderAgentGetsPagesWithoutLanguageAndNoBeta) {
    choices.update("p1", true);
    agent.script = [](const Call& c) {
        if (c.type != MessageType::catalogQuery) return signedIn("0.2.57");
        Reply reply = page(c.cursor, 2);
        reply.agentVersion = "0.2.57";
        return reply;
    };
    AccountReader reader(host, options());
    reader.submit(MessageType::accountStatus, {});
    next(reader);
    const auto calls = agent.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].payload.size(), 4u);  // the cursor alone
    EXPECT_FALSE(reader.features().agentTranslatesPages);
}

TEST_F(Reader, AnInterruptedCatalogueStartsAgainOnce) {
    int pages = 0;
    agent.script = [&](const Call& c) {
        if (c.type != MessageType::catalogQuery) return signedIn();
        ++pages;
        return pages == 2 || pages == 4 ? interrupted() : page(c.cursor, 45);
    };
    AccountReader reader(host, options());
    reader.submit(MessageType::accountStatus, {});
    const AccountReading reading = next(reader);
    // Page 0, page 20 broken, then from 0 again: page 0, page 20 broken again.
    std::vector<std::uint32_t> cursors;
    for (const auto& c : agent.calls())
        if (c.type == MessageType::catalogQuery) cursors.push_back(c.cursor);
    EXPECT_EQ(cursors, (std::vector<std::uint32_t>{0, 20, 0, 20}));
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(reading.products.size(), 20u);  // the first pass was dropped
    EXPECT_FALSE(reading.complete);
    EXPECT_EQ(reading.message, ui::text(ui::Text::statusTimeout));
    EXPECT_TRUE(reading.reply.affirmative);
}

TEST_F(Reader, ARefusedAnswerFailsTheWholeReading) {
    agent.script = [](const Call& c) {
        if (c.type != MessageType::catalogQuery) return signedIn();
        Reply reply = page(c.cursor, 45);
        if (c.cursor == 20) {
            reply.code = R"({"products": ["x"], "next": 20})";  // a cursor that does not move on
            reply.payload.clear();
        }
        return reply;
    };
    AccountReader reader(host, options());
    reader.submit(MessageType::accountStatus, {});
    const AccountReading reading = next(reader);
    EXPECT_EQ(reading.reply.status, ReplyStatus::protocolError);
    EXPECT_FALSE(reading.reply.affirmative);
    EXPECT_EQ(reading.products.size(), 21u);  // what was gathered stays
    EXPECT_FALSE(reading.complete);
    EXPECT_EQ(agent.types().back(), MessageType::catalogQuery);  // no closing check after a refusal
}

TEST_F(Reader, AQuietReadHasNoClosingCheck) {
    agent.script = [](const Call& c) { return c.type == MessageType::catalogQuery ? page(c.cursor, 25) : signedIn(); };
    AccountReader reader(host, options());
    ASSERT_TRUE(reader.startQuietRead());
    EXPECT_FALSE(reader.startQuietRead());  // one reading at a time
    const AccountReading reading = next(reader);
    EXPECT_TRUE(reading.quiet);
    EXPECT_EQ(reading.request, MessageType::accountStatus);
    EXPECT_TRUE(reading.complete);
    EXPECT_EQ(agent.types(), (std::vector<MessageType>{MessageType::accountStatus, MessageType::catalogQuery,
                                                       MessageType::catalogQuery}));
    EXPECT_TRUE(host.incidents.empty());
    EXPECT_EQ(host.started, 0);

    FakeAgent refusing;
    refusing.script = [](const Call& c) {
        if (c.type != MessageType::catalogQuery) return signedIn();
        Reply reply = page(c.cursor, 25);
        if (c.cursor == 20) reply.code = "no JSON";
        return reply;
    };
    AccountReader::Options o = options();
    o.agent = refusing.call();
    AccountReader quiet(host, o);
    quiet.startQuietRead();
    const AccountReading failed = next(quiet);
    EXPECT_FALSE(failed.complete);
    EXPECT_TRUE(failed.reply.affirmative);  // a quiet reading keeps its account answer
    EXPECT_EQ(failed.products.size(), 20u);
}

TEST_F(Reader, AWorkerThatCannotBeMadeLeavesNothingRunning) {
    agent.script = [](const Call&) { return signedIn(); };
    AccountReader::Options o = options();
    o.startThread = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    AccountReader reader(host, o);
    EXPECT_NO_THROW(reader.submit(MessageType::accountLogin, tvrc::loginPayload("a@b.c", "pw")));
    EXPECT_FALSE(reader.running());
    EXPECT_EQ(host.notStarted, std::vector<bool>{false});
    EXPECT_EQ(host.started, 0);
    EXPECT_FALSE(reader.startQuietRead());
    EXPECT_EQ(host.notStarted, (std::vector<bool>{false, true}));
    EXPECT_FALSE(reader.running());
    EXPECT_TRUE(agent.calls().empty());
    // Nothing waits either: the next request is started, not queued.
    reader.submit(MessageType::accountStatus, {});
    EXPECT_EQ(reader.queued(), 0u);
}

TEST_F(Reader, ClosingStopsAReadingInFlight) {
    agent.script = [](const Call&) { return signedIn(); };
    agent.hold();
    auto reader = std::make_unique<AccountReader>(host, options());
    reader->submit(MessageType::accountStatus, {});
    agent.waitForCalls(1);
    reader->submit(MessageType::accountLogin, tvrc::loginPayload("a@b.c", "pw"));
    const auto start = std::chrono::steady_clock::now();
    reader.reset();  // the held request sees the cancel flag
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(agent.calls().size(), 1u);
}

class BetaReading : public Reader {
protected:
    // Product p1 has a beta release 2.1 that the account chose.
    static Reply mainPage(const Call& c) {
        Reply reply = signedIn();
        reply.code = R"({"products": ["p1", "p2"], "next": -1})";
        const std::string facts = R"({"available": true, "products": [
            {"productId": "p1", "stage": "launched", "latestVersion": "2.0", "betaRelease": {"version": "2.1"}},
            {"productId": "p2", "stage": "launched"}]})";
        reply.payload.assign(facts.begin(), facts.end());
        (void)c;
        return reply;
    }
    static Reply betaPage(const char* ids, const char* next, const char* records) {
        Reply reply = signedIn();
        reply.code = std::string(R"({"products": )") + ids + R"(, "next": )" + next + "}";
        const std::string facts = std::string(R"({"available": true, "products": )") + records + "}";
        reply.payload.assign(facts.begin(), facts.end());
        return reply;
    }
    static std::string betaBuild(const char* productId) {
        return std::string(R"({"productId": ")") + productId + R"(", "stage": "launched", "installation": {"schemaVersion": 1,
            "productId": ")" + productId + R"(", "buildId": "b-3", "version": "2.1", "artifacts": [{"format": "vst3",
            "sha256": ")" + std::string(64, 'a') + R"(", "size": 10, "path": "/api/nexory/download/)" + std::string(40, 'd') + R"("}]}})";
    }
    void SetUp() override { choices.update("p1", true); }
    testing_support::TempMachine machine;
    testing_support::ScopedAccount alice_{"alice"};
};

TEST_F(BetaReading, ChosenBetasAreMerged) {
    agent.script = [](const Call& c) {
        if (c.type != MessageType::catalogQuery) return signedIn();
        if (!c.beta) return mainPage(c);
        return betaPage(R"(["p1", "p2"])", "-1", ("[" + betaBuild("p1") + "," + betaBuild("p2") + "]").c_str());
    };
    AccountReader reader(host, options());
    reader.submit(MessageType::accountStatus, {});
    const AccountReading reading = next(reader);
    ASSERT_EQ(reading.products.size(), 2u);
    EXPECT_TRUE(reading.products[0].onBetaBuild());
    EXPECT_FALSE(reading.products[1].onBetaBuild());  // not chosen
    const auto calls = agent.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_TRUE(calls[2].beta);
    EXPECT_EQ(calls[2].language, "en");
}

TEST_F(BetaReading, BetaProblemsLeaveThePublicBuilds) {
    const struct {
        const char* name;
        std::function<Reply(std::uint32_t cursor)> page;
        const char* line;
    } cases[] = {
        {"a failed page", [](std::uint32_t) { return failure(ReplyStatus::timeout); }, "catalogue: beta reading failed (timeout -)"},
        {"not available", [](std::uint32_t) { Reply r = betaPage("[]", "-1", "[]");
                                              r.payload.clear(); return r; }, "catalogue: beta reading not available"},
        {"no id list", [](std::uint32_t) { return betaPage("{}", "-1", "[]"); }, "catalogue: beta reading invalid"},
        {"a cursor that stays", [](std::uint32_t cursor) {
             return cursor == 0 ? betaPage(R"(["p1"])", "5", ("[" + betaBuild("p1") + "]").c_str())
                                : betaPage(R"(["p1"])", "5", ("[" + betaBuild("p1") + "]").c_str());
         }, "catalogue: beta reading invalid cursor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAgent local;
        local.script = [&](const Call& call) {
            if (call.type != MessageType::catalogQuery) return signedIn();
            return call.beta ? c.page(call.cursor) : mainPage(call);
        };
        AccountReader::Options o = options();
        o.agent = local.call();
        AccountReader reader(host, o);
        reader.submit(MessageType::accountStatus, {});
        const AccountReading reading = next(reader);
        EXPECT_TRUE(reading.reply.affirmative);  // a beta problem never fails the reading
        EXPECT_TRUE(reading.complete);
        EXPECT_FALSE(reading.products[0].onBetaBuild());
        const std::string log = testing_support::readHostFile(machine.host(programLogFile()));
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
}

// The agent goes away after answering the catalogue: a broken-off beta page
// is asked again from the first one, once; an agent then missing loses the
// reading, as a page of the catalogue would.
TEST_F(BetaReading, AnAgentGoneWhileTheBetaChannelIsReadLosesTheReading) {
    const struct {
        const char* name;
        std::function<Reply(int asked)> page;  // the n-th beta page asked, from 1
        bool merged;
        bool lost;
    } cases[] = {
        {"interrupted once, then answered", [](int asked) {
             return asked == 1 ? interrupted() : betaPage(R"(["p1"])", "-1", ("[" + betaBuild("p1") + "]").c_str());
         }, true, false},
        {"interrupted, then missing", [](int asked) { return asked == 1 ? interrupted() : failure(ReplyStatus::agentMissing); },
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAgent local;
        int asked = 0;
        local.script = [&](const Call& call) {
            if (call.type != MessageType::catalogQuery) return signedIn();
            return call.beta ? c.page(++asked) : mainPage(call);
        };
        AccountReader::Options o = options();
        o.agent = local.call();
        AccountReader reader(host, o);
        ASSERT_TRUE(reader.startQuietRead());
        const AccountReading reading = next(reader);
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(reading.products[0].onBetaBuild(), c.merged);
        EXPECT_EQ(reading.complete, !c.lost);
        EXPECT_EQ(reading.agentLost, c.lost);
    }
}

TEST_F(BetaReading, NoBetaPagesWithoutAChosenBetaRelease) {
    BetaChoices none;
    agent.script = [](const Call& c) { return c.type == MessageType::catalogQuery ? mainPage(c) : signedIn(); };
    AccountReader::Options o = options();
    o.choices = &none;
    AccountReader reader(host, o);
    reader.submit(MessageType::accountStatus, {});
    next(reader);
    for (const auto& c : agent.calls()) EXPECT_FALSE(c.beta);
}

}  // namespace
