// The inbox model's gates, look-ups, list and threads.
#include <algorithm>

#include "app/look/text_lookup.h"
#include "app/support/inbox.h"
#include "app/support/text_cleaning.h"

namespace torva::nexory::inbox {
namespace {

constexpr std::int64_t minute = 60000;
// A wait further ahead than an hour counts as none in minutesUntil, so a clock set back cannot
// stretch a wait without limit. Exactly an hour still counts, and that is the most waitMinutes
// gives.
constexpr std::int64_t longestWait = 3600000;

// The highest message number the user did not write; 0 when none.
std::int64_t lastAnswer(const Thread& thread) {
    std::int64_t highest = 0;
    for (const auto& message : thread.messages)
        if (message.from != you) highest = std::max(highest, message.id);
    return highest;
}

}  // namespace

juce::String kindLabel(int kind, const juce::String& productId, const juce::String& productName) {
    switch (kind) {
    case technical:
        // A product with no known name is shown by its id.
        if (productId.isNotEmpty() && productId != "all") return productName.isNotEmpty() ? productName : productId;
        return ui::text(ui::Text::helpWhichAll);
    case licence: return ui::text(ui::Text::requestsKindLicence);
    case machine: return ui::text(ui::Text::requestsKindMachine);
    case billing: return ui::text(ui::Text::requestsKindBilling);
    default: return ui::text(ui::Text::requestsKindOther);
    }
}

juce::String titleOf(const ThreadSummary& summary, const juce::String& productName) {
    const juce::String line = (summary.firstLine.isNotEmpty() ? summary.firstLine : summary.subject).trim();
    if (line.isNotEmpty()) return line;
    if (summary.title.isNotEmpty()) return summary.title;
    // Still needed after the check above: a firstLine of blanks only is chosen over subject there
    // and trims to nothing.
    if (summary.subject.isNotEmpty()) return summary.subject;
    return kindLabel(summary.kind, summary.productId, productName);
}

std::int64_t Inbox::now() { return juce::Time::currentTimeMillis(); }

void Inbox::addListener(Listener* listener) {
    // Null and repeated registrations are ignored, so a listener hears an event once. The list
    // holds plain pointers, so a listener must be removed before it is destroyed.
    if (listener != nullptr && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void Inbox::removeListener(Listener* listener) {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void Inbox::tell(int event, const juce::String& key) {
    // A listener removed during the broadcast is not called afterwards.
    const std::vector<Listener*> told = listeners;
    // Copied because a listener may change the model and destroy the string that key refers to.
    const juce::String copy = key;
    // The loop runs over a snapshot, so listeners may add or remove themselves while being told;
    // one added now first hears the next event.
    for (Listener* listener : told)
        if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end()) listener->inboxChanged(event, copy);
}

// Whole minutes left until t, rounded up: 90000 ms ahead gives (90000 + 59999) / 60000 = 2. A time
// that is past or still 0 gives 0, which callers read as no wait.
int Inbox::minutesUntil(std::int64_t t) {
    const std::int64_t ahead = t - now();
    if (ahead <= 0 || ahead > longestWait) return 0;
    return static_cast<int>((ahead + minute - 1) / minute);
}

void Inbox::waitFor(int minutes, std::int64_t& retryTime) { retryTime = now() + std::max(1, minutes) * minute; }

// A stamp of 0 means the gate was never closed. A stamp later than now can only come from a clock
// set back and counts as open, so the gate does not stay shut until the clock catches up.
bool Inbox::gateOpen(std::int64_t closedAt) {
    const std::int64_t t = now();
    return closedAt == 0 || closedAt > t || t - closedAt >= closedFor;
}

bool Inbox::readBlocked() { return !(accountCheck(agentVersion) && gateOpen(readClosedAt)); }

bool Inbox::writeBlocked() { return !(accountCheck(agentVersion) && gateOpen(writeClosedAt)); }

// stamp is the gate the exchange belongs to; closedEverywhere shuts the read and write gates
// together with the same time.
void Inbox::markClosed(const Outcome& outcome, std::int64_t& stamp) {
    const std::int64_t t = now();
    stamp = t;
    if (outcome.closedEverywhere) readClosedAt = writeClosedAt = t;
    tell(gatesChanged);
}

// The pointer leads into summaries and is good only until the list is replaced, sorted or cut, as
// listArrived, hold and threadArrived do.
const ThreadSummary* Inbox::thread(const juce::String& id) const {
    for (const auto& summary : summaries)
        if (summary.id == id) return &summary;
    return nullptr;
}

bool Inbox::fresh(const juce::String& id) const {
    const auto* summary = thread(id);
    // A thread without a mark has number 0, so its first answer makes it fresh; a thread not in
    // the list never is.
    return summary != nullptr && summary->lastReply > marks.numberOf(id);
}

std::vector<ThreadSummary> Inbox::freshThreads() const {
    std::vector<ThreadSummary> found;
    for (const auto& summary : summaries)
        if (fresh(summary.id)) found.push_back(summary);
    return found;
}

juce::String Inbox::draft(const juce::String& key) const {
    // Looked up with find, so asking for a draft that does not exist creates no entry.
    const auto it = drafts.find(key);
    return it == drafts.end() ? juce::String() : it->second.text;
}

std::vector<Picture> Inbox::pictures(const juce::String& key) const {
    const auto it = drafts.find(key);
    return it == drafts.end() ? std::vector<Picture>() : it->second.pictures;
}

const Outgoing* Inbox::outgoingFor(const juce::String& id) const {
    const auto it = outgoing.find(id);
    return it == outgoing.end() ? nullptr : &it->second;
}

// Called with the account and version now in force. The new key is stored after reset because
// reset empties it, and listeners told by reset therefore see a model without an account. reset
// keeps agentVersion, so the version is compared separately.
void Inbox::accountRead(const juce::String& key, const juce::String& version) {
    if (key != accountKey) {
        reset();
        accountKey = key;
        if (key.isNotEmpty()) marks = readMarks(marksOwner(key));
    }
    if (version != agentVersion) {
        agentVersion = version;
        tell(gatesChanged);
    }
}

// Starts a list read when one is due. The period runs from the last asking and not from the last
// answer, so a failed read is not repeated on the next tick either.
void Inbox::tick(bool isActive) {
    active = isActive;
    if (accountKey.isEmpty() || readBlocked() || listing || minutesUntil(retryAt) > 0 || !active) return;
    const std::int64_t t = now();
    const std::int64_t period = attention ? refreshWithAttention : refreshQuietly;
    // Never asked, or asked at a time the clock has since gone back behind, counts as due at once.
    if (listAskedAt == 0 || listAskedAt > t || t - listAskedAt >= period) beginList(t);
}

// The time at which tick would next start a read, for a caller that schedules it; 0 when time
// alone will not make one due. It must follow the same conditions as tick. The latest of the
// gate's reopening, the retry time and the period's end decides.
std::int64_t Inbox::tickDueAt(bool isActive) {
    // accountCheck is asked directly instead of through readBlocked, because a closed gate has a
    // known end and still gives a time.
    if (accountKey.isEmpty() || listing || !isActive || !accountCheck(agentVersion)) return 0;
    const std::int64_t t = now();
    std::int64_t due = t;
    if (!gateOpen(readClosedAt)) due = std::max(due, readClosedAt + closedFor);
    if (minutesUntil(retryAt) > 0) due = std::max(due, retryAt);
    const std::int64_t period = attention ? refreshWithAttention : refreshQuietly;
    if (listAskedAt != 0 && listAskedAt <= t) due = std::max(due, listAskedAt + period);
    return due;
}

// Asks now whatever the period says, but still respects the gates, a running read and the wait.
void Inbox::refresh() {
    if (accountKey.isEmpty() || readBlocked() || listing || minutesUntil(retryAt) > 0) return;
    beginList(now());
}

void Inbox::openList() {
    if (accountKey.isEmpty() || readBlocked()) {
        tell(gatesChanged);
        return;
    }
    const std::int64_t t = now();
    if (listing) return;
    // A list held without failure for less than listFreshFor is shown as it is. The test for a
    // negative age makes a clock set back lead to a new read.
    if (listState == 2 && listFailure == 0 && t - listHeldAt >= 0 && t - listHeldAt < listFreshFor) return;
    if (const int m = minutesUntil(retryAt); m > 0) {
        // The wait already in force is shown; asking again does not lengthen it.
        listFailure = wait;
        listMinutes = m;
        listStale = listState == 2;
        if (listState != 2) listState = 3;
        tell(listChanged);
        return;
    }
    beginList(t);
}

void Inbox::beginList(std::int64_t t) {
    // listing is set before startList and cleared by listArrived; between the two, tick, refresh
    // and openList start no second read.
    listAskedAt = t;
    listing = true;
    // The states are 0 for nothing held, 1 for a first read running, 2 for a list held and 3 for a
    // failure with none held. A held list stays at 2 through later reads and failures, so it
    // remains on show.
    if (listState != 2) listState = 1;
    startList();
    tell(listChanged);
}

void Inbox::listFailed(int kind, int minutes) {
    listFailure = kind;
    listMinutes = minutes;
    if (kind == wait) waitFor(minutes, retryAt);
    // A failure over a held list only marks that list stale.
    listStale = listState == 2;
    if (listState != 2) listState = 3;
    tell(listChanged);
}

bool Inbox::listUnreadable() const {
    // An empty list whose renewal failed also counts as unreadable, except while another read is
    // running.
    return summaries.empty() && (listState == 3 || (listState == 2 && listStale && !listing));
}

bool Inbox::listReadEmpty() const { return summaries.empty() && listState == 2 && !listStale; }

void Inbox::sortSummaries() {
    // Newest first; the stable sort leaves threads with equal times in the order they had.
    std::stable_sort(summaries.begin(), summaries.end(),
                     [](const ThreadSummary& a, const ThreadSummary& b) { return a.lastAt > b.lastAt; });
}

// Ends the read begun by beginList in one of three ways: the feature is closed, the read failed,
// or a new list replaces the held one.
void Inbox::listArrived(const Outcome& outcome, std::optional<ThreadList> list) {
    listing = false;
    if (outcome.closed) {
        // Leaves state 1, which would otherwise go on showing a read that has ended. A closed
        // feature is no list failure, so listFailure is untouched.
        listState = summaries.empty() ? 0 : 2;
        markClosed(outcome, readClosedAt);
        return;
    }
    if (!list) {
        // No list and no stated reason counts as a server failure.
        listFailed(outcome.kind != none ? outcome.kind : server, outcome.detail);
        return;
    }
    summaries = std::move(list->threads);
    sortSummaries();
    more = list->more;
    listStale = false;
    listFailure = listMinutes = 0;
    listState = 2;
    imagesPerMessage = list->images;
    // One thread that is still open, or has an answer beyond its mark, is enough to make tick use
    // refreshWithAttention.
    attention = std::any_of(summaries.begin(), summaries.end(), [this](const ThreadSummary& s) {
        return (s.status != resolved && s.status != closedStatus) || s.lastReply > marks.numberOf(s.id);
    });
    listHeldAt = now();
    if (marks.seed) {
        // Threads waiting for the customer start unread, every other one read.
        marks.seed = false;
        // raise puts each mark in front, so going from the oldest thread to the newest leaves the
        // newest first, and past 100 the oldest are dropped.
        for (auto it = summaries.rbegin(); it != summaries.rend(); ++it)
            if (it->status != waitingCustomer) marks.raise(it->id, it->lastReply);
        saveMarks();
    }
    tell(listChanged);
}

void Inbox::openThread(const juce::String& id) { readThread(id, false); }

// Reads one thread unless the copy held will do. evenWhenFresh skips only the freshness test; a
// running read and the wait still hold it back.
void Inbox::readThread(const juce::String& id, bool evenWhenFresh) {
    if (accountKey.isEmpty() || !isThreadId(id)) return;
    ThreadLoad& load = loads[id];
    const std::int64_t t = now();
    const ThreadSummary* summary = thread(id);
    // The list may know of an answer the held thread lacks: with lastReply 12 and a highest held
    // answer of 9, the thread is read again even if it was loaded a moment ago.
    const bool newer = load.thread && summary != nullptr && summary->lastReply > lastAnswer(*load.thread);
    if (load.busy) return;
    if (!evenWhenFresh && load.thread && load.failure == 0 && !newer && t - load.loadedAt >= 0 &&
        t - load.loadedAt < threadFreshFor)
        return;
    // The wait is shared with the list: a wait answered to either holds back both.
    if (const int m = minutesUntil(retryAt); m > 0) {
        load.failure = wait;
        load.minutes = m;
        load.state = load.thread ? 2 : 3;
        tell(threadChanged, id);
        return;
    }
    load.busy = true;
    if (!load.thread) load.state = 1;
    startThread(id);
    tell(threadChanged, id);
}

void Inbox::threadArrived(const juce::String& id, const Outcome& outcome, std::optional<Thread> arrived) {
    ThreadLoad& load = loads[id];
    load.busy = false;
    if (const auto sent = outgoing.find(id); sent != outgoing.end() && sent->second.checking) {
        // The reply whose answer was lost: the thread says whether the store has it.
        Outgoing& o = sent->second;
        // Texts are compared trimmed, so blanks at the ends do not make a stored reply look lost.
        const bool there = arrived && std::any_of(arrived->messages.begin(), arrived->messages.end(),
                                                  [&o](const Message& m) {
                                                      return m.from == you && m.body.trim() == o.text.trim();
                                                  });
        if (there) {
            outgoing.erase(sent);
        } else {
            o.checking = false;
            o.active = false;
            // A thread that was read and lacks the text shows that the reply did not arrive;
            // without a thread nothing is known, so it stays maybeSent.
            o.failure = arrived ? network : maybeSent;
        }
        tell(replyChanged, id);
    }
    if (outcome.closed) {
        load.state = load.thread ? 2 : 0;
        markClosed(outcome, readClosedAt);
        return;
    }
    if (arrived) {
        hold(std::move(*arrived));
        tell(threadChanged, id);
        return;
    }
    load.failure = outcome.kind != none ? outcome.kind : server;
    load.minutes = outcome.detail;
    if (outcome.kind == wait) waitFor(outcome.detail, retryAt);
    if (outcome.kind == notFound) {
        // The thread no longer exists.
        load.thread.reset();
        summaries.erase(std::remove_if(summaries.begin(), summaries.end(),
                                       [&id](const ThreadSummary& s) { return s.id == id; }),
                        summaries.end());
        tell(listChanged);
    }
    // Looked up again because listeners told of the list change may have cleared loads, which
    // would leave load dangling.
    loads[id].state = loads[id].thread ? 2 : 3;
    tell(threadChanged, id);
}

// Stores a thread just read and brings its list entry up to date, so list and thread agree without
// another list read.
void Inbox::hold(Thread arrived) {
    // Copied, since arrived is moved from below while id is still in use.
    const juce::String id = arrived.id;
    ThreadLoad& load = loads[id];
    load.state = 2;
    load.failure = 0;
    load.minutes = 0;
    load.loadedAt = now();
    for (auto& summary : summaries) {
        if (summary.id != id) continue;
        summary.status = arrived.status;
        if (arrived.firstLine.isNotEmpty()) summary.firstLine = arrived.firstLine;
        summary.diagnosticSent = summary.diagnosticSent || arrived.diagnosticSent;
        if (!arrived.messages.empty()) {
            const Message& last = arrived.messages.back();
            summary.lastAt = last.at;
            summary.lastFrom = last.from;
            // Only ever raised: a thread read that lags behind the list must not hide an answer
            // the list already reported.
            summary.lastReply = std::max(summary.lastReply, lastAnswer(arrived));
            summary.excerpt = excerptOf(last.body);
        }
        break;
    }
    sortSummaries();
    loads[id].thread = std::move(arrived);
    tell(listChanged);
}

void Inbox::saveMarks() {
    if (accountKey.isEmpty()) return;
    writeMarks(marksText(marksOwner(accountKey), marks));
}

// Puts back everything that belongs to an account; agentVersion and active stay. Listeners are
// told last, when nothing of the old account is left to read.
void Inbox::reset() {
    cancelAll();
    listState = 0;
    listFailure = listMinutes = 0;
    more = false;
    listStale = false;
    summaries.clear();
    loads.clear();
    drafts.clear();
    outgoing.clear();
    writeState = {};
    // A fresh ReadMarks has seed set, so the next list seeds the marks unless accountRead finds
    // stored ones.
    marks = {};
    accountKey = {};
    listing = false;
    imagesPerMessage = 0;
    // With listAskedAt at 0 the next permitted tick asks for the list at once.
    listAskedAt = listHeldAt = retryAt = sendRetryAt = readClosedAt = writeClosedAt = 0;
    attention = true;
    tell(gatesChanged);
    tell(listChanged);
    tell(writeChanged);
}

}  // namespace torva::nexory::inbox
