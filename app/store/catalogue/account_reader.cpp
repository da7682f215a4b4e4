#include "app/store/catalogue/account_reader.h"

#include <chrono>
#include <map>
#include <stdexcept>

#include <juce_events/juce_events.h>

#include "app/core/agent_request.h"
#include "app/core/app_settings.h"
#include "app/core/program_log.h"
#include "app/core/reply_checks.h"
#include "app/look/language.h"
#include "app/store/catalogue/beta_choices.h"
#include "app/store/catalogue/beta_release.h"
#include "app/store/catalogue/catalogue_answer.h"
#include "app/store/catalogue/status_texts.h"
#include "common/catalogue/catalogue_product.h"
#include "common/tvrc/tvrc_payloads.h"
#include "common/tvrc/tvrc_wipe.h"

namespace torva::nexory {

struct AccountReader::Shared : std::enable_shared_from_this<AccountReader::Shared> {
    Options options;
    // The worker's own: the requests of one reading go on one connection,
    // closed before the reading is handed over.
    AgentConnection line;
    std::atomic<bool> cancel{false};
    AgentFeatures features;
    std::mutex mutex;
    std::optional<AccountReading> pending;
    // Message thread only: cleared by close(), so a call posted by a worker
    // that ended late reaches nobody.
    Host* host = nullptr;
};

namespace {

using Shared = AccountReader::Shared;
using Bytes = std::vector<std::uint8_t>;

constexpr int betaPageLimit = 40;

// The bytes of a sign-in go with the worker and are zeroed when it drops
// them, also when the worker never ran.
struct SecretBytes {
    Bytes bytes;
    ~SecretBytes() { tvrc::wipeBytes(bytes); }
};

Reply send(Shared& s, MessageType type, const Bytes& payload) {
    const int seam = AccountReader::deadlineSeam().load();
    const int deadline = seam > 0 ? seam : s.options.deadlineMs;
    if (s.options.agent) return s.options.agent(type, payload, deadline, &s.cancel);
    return s.line.request(type, payload, deadline, &s.cancel);
}

// The request of a reading. Only an interrupted exchange is tried again, once,
// after a pause; a sign-in or sign-out is never sent twice: the account's
// status after it tells how it went.
Reply accountRequest(Shared& s, MessageType type, const Bytes& payload) {
    Reply first = send(s, type, payload);
    if (!wasInterrupted(first) || !s.options.waitBeforeRetry(s.cancel)) return first;
    if (type == MessageType::accountStatus) return send(s, type, payload);
    Reply status = send(s, MessageType::accountStatus, {});
    return wasInterrupted(status) ? first : status;
}

Reply accountStatus(Shared& s) { return accountRequest(s, MessageType::accountStatus, {}); }

const char* causeOf(const Reply& reply) {
    if (wasInterrupted(reply)) return "interrupted";
    switch (reply.status) {
        case ReplyStatus::protocolError: return "protocol";
        case ReplyStatus::timeout: return "timeout";
        case ReplyStatus::agentMissing: return "missing";
        case ReplyStatus::internalError: return "internal";
        default: return nullptr;
    }
}

std::string language(const Shared& s) { return s.options.english() ? "en" : "fr"; }

Bytes pagePayload(const Shared& s, std::uint32_t cursor) {
    return s.features.agentTranslatesPages ? tvrc::catalogQueryPayload(cursor, language(s)) : tvrc::catalogQueryPayload(cursor);
}

// The agent broke an exchange off (it went away mid-reading): the pages are
// read again from the first one, once, after a pause. False when they are
// not: tried already, another failure, or the pause cancelled.
bool readAgainOnce(Shared& s, const Reply& reply, bool& retried) {
    if (retried || !wasInterrupted(reply)) return false;
    retried = true;
    return s.options.waitBeforeRetry(s.cancel);
}

void readAll(Shared& s, AccountReading& reading) {
    bool retried = false;
    std::uint32_t cursor = 0;
    while (!s.cancel) {
        const Reply reply = send(s, MessageType::catalogQuery, pagePayload(s, cursor));
        if (readAgainOnce(s, reply, retried)) {
            // What the broken pass gathered goes.
            reading.products.clear();
            reading.message.clear();
            reading.sessionEnded = false;
            reading.agentLost = false;
            cursor = 0;
            continue;
        }
        std::uint32_t next = 0;
        if (catalogue::readPage(reading, reply, cursor, next, s.options.downloadOrigin, &s.cancel) != catalogue::nextPage)
            return;
        cursor = next;
    }
}

void readBeta(Shared& s, AccountReading& reading) {
    if (!reading.complete || !s.features.agentTranslatesPages || !s.features.agentHasBetaPages || s.cancel) return;
    const std::set<juce::String> chosen = s.options.choices->all();
    if (!catalogue::anyChosenBetaRelease(reading.products, chosen)) return;

    catalogue::BetaRecords found;
    std::int64_t last = 0;
    std::uint32_t cursor = 0;
    bool retried = false;
    for (int page = 0; page < betaPageLimit && !s.cancel; ++page) {
        const Reply reply = send(s, MessageType::catalogQuery, tvrc::catalogPagePayload(cursor, language(s), true));
        if (readAgainOnce(s, reply, retried)) {
            found.clear();
            last = 0;
            cursor = 0;
            page = -1;  // counted as the first again
            continue;
        }
        if (reply.status != ReplyStatus::ok) {
            log("catalogue: beta reading failed (" + juce::String(statusName(reply)) + ")");
            // The agent went away after answering the catalogue: the reading
            // lost it as a page would have, so its service is started and the
            // whole reading asked again.
            if (reply.status == ReplyStatus::agentMissing) {
                reading.complete = false;
                reading.agentLost = true;
            }
            return;
        }
        std::int64_t next = 0;
        try {
            const juce::var code = catalogue::parseField(reply.code);
            const juce::var facts = reply.payload.empty()
                                        ? juce::var()
                                        : catalogue::parseField(std::string(reply.payload.begin(), reply.payload.end()));
            if (!static_cast<bool>(facts.getProperty("available", false))) {
                log("catalogue: beta reading not available");
                return;
            }
            const juce::var ids = code.getProperty("products", {});
            const juce::var nextValue = code.getProperty("next", {});
            if (!ids.isArray() || !(nextValue.isInt() || nextValue.isInt64())) {
                log("catalogue: beta reading invalid");
                return;
            }
            const auto* records = facts.getProperty("products", {}).getArray();
            for (int i = 0; i < ids.size(); ++i) {
                if (records == nullptr || i >= records->size() || !(*records)[i].isObject()) continue;
                juce::String refusal;
                juce::var record = parseCatalogProduct((*records)[i], s.options.downloadOrigin, refusal);
                const juce::String id = ids[i].toString();
                if (ids[i].isString() && record.getProperty("productId", {}).toString() == id &&
                    found.size() < catalogue::maxProducts)
                    found[id] = record;
            }
            next = static_cast<juce::int64>(nextValue);
        } catch (const std::exception&) {
            log("catalogue: beta reading invalid");
            return;
        }
        if (next == -1) break;
        if (next <= last || next > catalogue::maxCursor) {
            log("catalogue: beta reading invalid cursor");
            return;
        }
        last = next;
        cursor = static_cast<std::uint32_t>(next);
    }
    catalogue::applyBetaCatalogue(reading.products, chosen, found);
}

void catalogueRead(Shared& s, const AccountReading& reading) {
    if (!s.options.catalogueRead || s.cancel) return;
    // Only a head start: the reading stands whatever becomes of it.
    try {
        s.options.catalogueRead(reading);
    } catch (...) {
    }
}

void hand(Shared& s, AccountReading reading) {
    AccountReader::connectionsSeam() = s.line.opened();
    s.line = AgentConnection();
    std::lock_guard lock(s.mutex);
    s.pending = std::move(reading);
}

// Posted: the host hears it while the worker goes on reading.
void tellAccountAnswered(Shared& s) {
    juce::MessageManager::callAsync([shared = s.shared_from_this()] {
        if (shared->host != nullptr) shared->host->accountAnswered();
    });
}

void fullReading(Shared& s, MessageType type, Bytes& payload) {
    AccountReading reading;
    reading.request = type;
    try {
        reading.reply = accountRequest(s, type, payload);
        tvrc::wipeBytes(payload);
        agentVersionGate(reading.reply.agentVersion, s.features);
        if (reading.reply.affirmative) {
            tellAccountAnswered(s);
            readAll(s, reading);
            readBeta(s, reading);
            catalogueRead(s, reading);
            Reply check = accountStatus(s);
            if (!check.affirmative) {
                reading.cause = causeOf(check);
                // The account changed while the catalogue was read (typically
                // a session that ended); a transient failure of the check says nothing
                // of it.
                if (!isTransient(check)) reading.reply = std::move(check);
            }
        }
    } catch (...) {
        // A refused answer, a codec error or a failed allocation: what was
        // gathered stays, the reading counts as failed and not signed in.
        reading.reply.status = ReplyStatus::protocolError;
        reading.reply.affirmative = false;
    }
    tvrc::wipeBytes(payload);
    hand(s, std::move(reading));
}

void quietReading(Shared& s) {
    AccountReading reading;
    reading.request = MessageType::accountStatus;
    reading.quiet = true;
    try {
        reading.reply = accountStatus(s);
        agentVersionGate(reading.reply.agentVersion, s.features);
        if (reading.reply.affirmative) {
            tellAccountAnswered(s);
            readAll(s, reading);
            readBeta(s, reading);
        }
    } catch (...) {
        reading.complete = false;
    }
    hand(s, std::move(reading));
}

bool pauseBeforeRetry(const std::atomic<bool>& cancel) {
    for (int step = 0; step < 25; ++step) {
        if (cancel) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    return !cancel;
}

const char* incidentWord(MessageType type) {
    switch (type) {
        case MessageType::accountLogin: return "login";
        case MessageType::accountLogout: return "logout";
        default: return "sync";
    }
}

}  // namespace

AccountReader::AccountReader(Host& host, Options options) : host_(host), shared_(std::make_shared<Shared>()) {
    shared_->host = &host;
    if (!options.waitBeforeRetry) options.waitBeforeRetry = pauseBeforeRetry;
    if (!options.startThread) options.startThread = [](std::function<void()> body) { return std::thread(std::move(body)); };
    if (options.downloadOrigin.isEmpty()) options.downloadOrigin = appsettings::downloadOrigin;
    if (!options.english) options.english = [] { return appearance::currentLanguage == appearance::Language::english; };
    if (options.choices == nullptr) options.choices = &betaChoices();
    shared_->options = std::move(options);
}

AccountReader::AccountReader(Host& host) : AccountReader(host, Options{}) {}

std::atomic<int>& AccountReader::connectionsSeam() {
    static std::atomic<int> opened{0};
    return opened;
}

std::atomic<int>& AccountReader::deadlineSeam() {
    static std::atomic<int> deadline{0};
    return deadline;
}

AccountReader::~AccountReader() { close(); }

const AgentFeatures& AccountReader::features() const { return shared_->features; }

void AccountReader::close() {
    shared_->cancel = true;
    shared_->host = nullptr;
    stopQueue();
    if (worker_.joinable()) worker_.join();
}

void AccountReader::stopQueue() {
    for (auto& request : queue_) tvrc::wipeBytes(request.payload);
    queue_.clear();
}

bool AccountReader::start(std::function<void()> body) {
    if (worker_.joinable()) worker_.join();
    running_ = true;
    try {
        // The answers have come: the panel is told at once, not at its next
        // tick (up to 80 ms later, on the way to the shell's first paint).
        worker_ = shared_->options.startThread([shared = shared_, body = std::move(body)] {
            body();
            juce::MessageManager::callAsync([shared] {
                if (shared->host != nullptr) shared->host->readingHanded();
            });
        });
        return true;
    } catch (const std::exception&) {
        // The thread library could not make a thread: nothing runs, so
        // nothing may look as if it did.
        running_ = false;
        return false;
    }
}

void AccountReader::submit(MessageType type, std::vector<std::uint8_t> payload) {
    if (running_) {
        if (type == MessageType::accountLogout) stopQueue();
        for (const auto& waiting : queue_)
            if (waiting.type == type || waiting.type == MessageType::accountLogout) {
                tvrc::wipeBytes(payload);
                return;
            }
        queue_.push_back({type, std::move(payload)});
        return;
    }
    host_.noteIncident(incidentWord(type));
    auto secret = std::make_shared<SecretBytes>();
    secret->bytes = std::move(payload);
    std::shared_ptr<Shared> shared = shared_;
    const bool started = start([shared, type, secret] { fullReading(*shared, type, secret->bytes); });
    if (!started) {
        tvrc::wipeBytes(secret->bytes);
        host_.readingNotStarted(false);
        return;
    }
    host_.readingStarted();
}

bool AccountReader::startQuietRead() {
    if (running_) return false;
    std::shared_ptr<Shared> shared = shared_;
    if (start([shared] { quietReading(*shared); })) return true;
    host_.readingNotStarted(true);
    return false;
}

bool AccountReader::drainQueue() {
    if (running_ || queue_.empty()) return false;
    QueuedRequest next = std::move(queue_.front());
    queue_.pop_front();
    submit(next.type, std::move(next.payload));
    return true;
}

std::optional<AccountReading> AccountReader::take() {
    std::optional<AccountReading> reading;
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->pending) return std::nullopt;
        reading = std::move(shared_->pending);
        shared_->pending.reset();
    }
    if (worker_.joinable()) worker_.join();
    running_ = false;
    return reading;
}

}  // namespace torva::nexory
