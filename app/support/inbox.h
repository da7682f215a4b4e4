#pragma once
// The support inbox as the pages and the Shell see it: the account's
// threads with their unread state, the opened threads, what the user is
// typing, the pictures of those drafts, the replies and the new request on
// their way, and the gates that say whether reading and writing are
// possible. All state and every decision live here, on the message thread;
// the work that leaves the process is the engine's (inbox_engine.h).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include "app/support/outcome.h"
#include "app/support/read_marks.h"
#include "app/support/request_body.h"
#include "app/support/send_result.h"
#include "app/support/support_records.h"

namespace torva::nexory::inbox {

enum Event : int {
    listChanged = 0,
    threadChanged = 1,
    picturesChanged = 2,
    replyChanged = 3,
    writeChanged = 4,
    gatesChanged = 6,
    progress = 7,
};

// What reply and write answer; 0 accepted.
enum SendCode : int {
    accepted = 0,
    emptyText = 1,
    tooShort = 2,
    picturePending = 4,
    alreadySending = 5,
    waitInForce = 6,
    unavailable = 7,
};

inline constexpr const char* newRequestKey = "new";
inline constexpr const char* helpKey = "help";

struct ThreadLoad {
    int state = 0;  // 0 none, 1 loading, 2 loaded, 3 failed
    int failure = 0;
    int minutes = 0;
    bool busy = false;
    std::int64_t loadedAt = 0;
    std::optional<Thread> thread;
};

struct Picture {
    int number = 0;
    juce::String name;
    std::int64_t size = 0;
    juce::Image thumbnail;
    bool prepared = false;
    std::shared_ptr<supportsend::Picture> made;
};

struct DraftState {
    juce::String text;
    std::vector<Picture> pictures;
    int problem = 0;  // 1 the limit was reached, else a picture's problem code
    std::string requestKey;
    juce::String fingerprint;
};

struct Outgoing {
    bool active = false;
    // Sent whole, its answer unreadable: the thread is being read again to
    // see whether the store has it.
    bool checking = false;
    int failure = 0;
    int minutes = 0;
    float progress = 0.0f;
    juce::String text;
    std::vector<Picture> pictures;
    std::string requestKey;
};

struct WriteState {
    int state = 0;  // 0 idle, 1 sending, 2 failed, 3 sent
    int failure = 0;
    int minutes = 0;
    int number = 0;
    juce::String requestId;
};

// The name of a request's kind. A technical question about one plug-in is
// named after it (`productName`, else its id): only one without a plug-in
// is about all of them.
juce::String kindLabel(int kind, const juce::String& productId, const juce::String& productName = {});
// The display title of a thread; `productName` names the plug-in it is about.
juce::String titleOf(const ThreadSummary& summary, const juce::String& productName = {});

class Inbox : public juce::Timer {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void inboxChanged(int event, const juce::String& key) = 0;
    };

    static constexpr std::int64_t closedFor = 1800000;
    static constexpr std::int64_t listFreshFor = 10000;
    static constexpr std::int64_t threadFreshFor = 30000;
    static constexpr std::int64_t refreshWithAttention = 900000;
    static constexpr std::int64_t refreshQuietly = 86400000;

    Inbox() = default;
    ~Inbox() override = default;
    Inbox(const Inbox&) = delete;
    Inbox& operator=(const Inbox&) = delete;

    // The work the engine does.
    virtual std::int64_t now();
    virtual bool accountCheck(const juce::String& agentVersion) = 0;
    virtual void startList() = 0;
    virtual void startThread(const juce::String& id) = 0;
    virtual void startReply(const juce::String& id, const Outgoing& outgoing) = 0;
    virtual void startWrite(supportsend::Draft draft) = 0;
    virtual void startPicture(const juce::String& key, int number, const juce::Image& image) = 0;
    // A picture file named by its Windows path.
    virtual void startPicture(const juce::String& key, int number, const std::string& file) = 0;
    virtual void cancelAll() = 0;
    virtual ReadMarks readMarks(const juce::String& owner) = 0;
    virtual bool writeMarks(const juce::String& text) = 0;
    virtual void collect() {}
    virtual bool busy() { return false; }

    void addListener(Listener* listener);
    void removeListener(Listener* listener);
    void tell(int event, const juce::String& key = {});

    // Gates.
    bool readBlocked();
    bool writeBlocked();
    void markClosed(const Outcome& outcome, std::int64_t& stamp);

    // Lookups.
    const ThreadSummary* thread(const juce::String& id) const;
    bool fresh(const juce::String& id) const;
    std::vector<ThreadSummary> freshThreads() const;
    juce::String draft(const juce::String& key) const;
    std::vector<Picture> pictures(const juce::String& key) const;
    const Outgoing* outgoingFor(const juce::String& id) const;
    // With no thread to show: the list could not be read (never read, or
    // the read that followed an empty list failed), so the pages say so
    // rather than "No requests"; and the list that was read is empty.
    bool listUnreadable() const;
    bool listReadEmpty() const;

    // The account reader's hand-over after each account read: the signed-in
    // account's key (empty when signed out) and the agent's version.
    void accountRead(const juce::String& key, const juce::String& version);
    // The application's tick: whether the account is signed in and online;
    // starts a background list read when one is due.
    void tick(bool isActive);
    // When tick(isActive) would next start a list read by the clock alone:
    // the wall-clock millisecond from which it is due, 0 when nothing on the
    // clock brings one (signed out, inactive, a read under way, no account
    // check). The application's timer rests until then.
    std::int64_t tickDueAt(bool isActive);
    // The user's Refresh: the list is read now, even a fresh one, unless a
    // read runs, reads are blocked or the store asked to wait.
    void refresh();

    // Actions.
    void openList();
    void beginList(std::int64_t t);
    void openThread(const juce::String& id);
    void setDraft(const juce::String& key, const juce::String& text);
    // A picture file the user chose, named by its Windows path.
    void addPicture(const juce::String& key, const std::string& file);
    void removePicture(const juce::String& key, int number);
    int reply(const juce::String& id);
    void editFailed(const juce::String& id);
    int write(int kind, const juce::String& productId, const juce::String& pluginVersion);
    void clearWrite();
    void saveMarks();
    void reset();

    // Arrivals, from the engine's completions.
    void listArrived(const Outcome& outcome, std::optional<ThreadList> list);
    void listFailed(int kind, int minutes);
    void threadArrived(const juce::String& id, const Outcome& outcome, std::optional<Thread> arrived);
    void replyArrived(const juce::String& id, const Outcome& outcome, std::optional<Thread> arrived);
    // The store took the reply but its answer could not be read: the reply
    // counts as sent and the thread is read again.
    void replyTaken(const juce::String& id);
    // The reply went out whole but no answer could be read: it may have been
    // taken. The thread read again tells: there, the reply is sent; read and
    // not there, it was not; unreadable, the user is told it may have gone
    // and keeps the reply.
    void replyUnanswered(const juce::String& id);
    void writeArrived(const Outcome& outcome, int number, const juce::String& requestId, bool sent);
    // The write job's result, as the write-outcome table says.
    void writeOutcome(const supportsend::Result& result);
    void pictureReady(const juce::String& key, int number, std::shared_ptr<supportsend::Picture> made,
                      const juce::Image& thumbnail);
    void pictureFailed(const juce::String& key, int number, int problem);
    void hold(Thread arrived);

    juce::String accountKey;
    juce::String agentVersion;
    bool active = false;
    int listState = 0;  // 0 never read, 1 reading, 2 read, 3 failed
    int listFailure = 0;
    int listMinutes = 0;
    bool more = false;
    bool listStale = false;
    std::vector<ThreadSummary> summaries;  // newest lastAt first
    int imagesPerMessage = 0;
    ReadMarks marks;
    std::map<juce::String, ThreadLoad> loads;
    std::map<juce::String, DraftState> drafts;
    std::map<juce::String, Outgoing> outgoing;
    WriteState writeState;
    std::int64_t listAskedAt = 0;
    std::int64_t listHeldAt = 0;
    bool listing = false;
    bool attention = false;
    std::int64_t retryAt = 0;
    std::int64_t sendRetryAt = 0;
    std::int64_t readClosedAt = 0;
    std::int64_t writeClosedAt = 0;
    int pictureCounter = 0;

private:
    int minutesUntil(std::int64_t t);
    void waitFor(int minutes, std::int64_t& retryTime);
    bool gateOpen(std::int64_t closedAt);
    void sortSummaries();
    void readThread(const juce::String& id, bool evenWhenFresh);

    std::vector<Listener*> listeners;
};

}  // namespace torva::nexory::inbox
