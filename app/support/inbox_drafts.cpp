// The inbox model's drafts, pictures, replies and new request.
#include <algorithm>

#include "app/core/new_id.h"
#include "common/base/utf8_text.h"
#include "app/support/inbox.h"
#include "app/support/text_cleaning.h"

namespace torva::nexory::inbox {
namespace {

// Caps the merged list when editFailed puts a failed reply's pictures back beside the draft's own;
// adding pictures one at a time is limited by imagesPerMessage instead.
constexpr std::size_t mostPictures = 3;

// A number outside the four named kinds becomes "other", so the word is never null. write uses it
// both in the fingerprint and in the request itself.
const char* kindWord(int kind) {
    switch (kind) {
    case technical: return "technical";
    case licence: return "licence";
    case machine: return "machine";
    case billing: return "billing";
    default: return "other";
    }
}

bool allPrepared(const std::vector<Picture>& pictures) {
    return std::all_of(pictures.begin(), pictures.end(), [](const Picture& p) { return p.prepared; });
}

// The result tells whether a picture was really removed, which lets pictureFailed stay silent when
// removePicture had already taken it out.
bool removeNumber(std::vector<Picture>& pictures, int number) {
    const auto before = pictures.size();
    pictures.erase(std::remove_if(pictures.begin(), pictures.end(), [number](const Picture& p) { return p.number == number; }),
                   pictures.end());
    return pictures.size() != before;
}

}  // namespace

void Inbox::setDraft(const juce::String& key, const juce::String& text) {
    DraftState& d = drafts[key];
    // Compared before the assignment; afterwards the two texts would be equal and no refusal would
    // ever be cleared.
    const bool changed = d.text != text;
    d.text = text;
    // Typing again after a refusal clears it; a wait stays shown. The same
    // text handed again (a send of an unchanged request) keeps the failure,
    // and with it the request key the store may already hold.
    if (changed && key == newRequestKey && writeState.state == 2 && writeState.failure != wait) {
        writeState = {};
        tell(writeChanged);
    }
}

void Inbox::addPicture(const juce::String& key, const std::string& file) {
    if (accountKey.isEmpty()) return;
    DraftState& d = drafts[key];
    d.problem = 0;
    // Blocked reading makes the limit 0, so even a first picture is turned down with problem 1,
    // just as one beyond imagesPerMessage is.
    const int limit = readBlocked() ? 0 : imagesPerMessage;
    if (static_cast<int>(d.pictures.size()) >= limit) {
        d.problem = 1;
        tell(picturesChanged, key);
        return;
    }
    Picture picture;
    // One counter serves the drafts together, so a preparation that finishes late cannot be taken
    // for a picture added after it.
    picture.number = ++pictureCounter;
    const juce::String path = lenientText(file);
    // Cuts at the last backslash, then at the last slash, so both separators work: "C:\a/b.png"
    // becomes "a/b.png", then "b.png". A name with neither stays whole.
    picture.name = excerptOf(path.fromLastOccurrenceOf("\\", false, false).fromLastOccurrenceOf("/", false, false), 120);
    // The entry goes in before its job starts, because pictureReady and pictureFailed find it
    // again by key and number.
    d.pictures.push_back(picture);
    startPicture(key, picture.number, file);
    tell(picturesChanged, key);
}

// Looks the draft up with find rather than [], so a late result creates no empty draft. A picture
// removed in the meantime matches no number and its result is dropped.
void Inbox::pictureReady(const juce::String& key, int number, std::shared_ptr<supportsend::Picture> made,
                         const juce::Image& thumbnail) {
    if (made == nullptr) return;
    const auto d = drafts.find(key);
    if (d == drafts.end()) return;
    for (auto& picture : d->second.pictures) {
        if (picture.number != number) continue;
        // Read before the move on the next line, which leaves made empty.
        picture.size = static_cast<std::int64_t>(made->bytes.size());
        picture.made = std::move(made);
        picture.thumbnail = thumbnail;
        picture.prepared = true;
        tell(picturesChanged, key);
        return;
    }
}

// The picture disappears from the draft and only the problem code stays to explain why.
void Inbox::pictureFailed(const juce::String& key, int number, int problem) {
    const auto d = drafts.find(key);
    if (d == drafts.end() || !removeNumber(d->second.pictures, number)) return;
    d->second.problem = problem;
    tell(picturesChanged, key);
}

// Does not stop a preparation still running; its result later finds no such number. The problem
// code is cleared even when nothing was removed.
void Inbox::removePicture(const juce::String& key, int number) {
    DraftState& d = drafts[key];
    removeNumber(d.pictures, number);
    d.problem = 0;
    tell(picturesChanged, key);
}

// Each check that fails returns its code with the draft's text and pictures untouched, so nothing
// typed is lost. Pictures alone are not enough: the cleaned text must not be empty.
int Inbox::reply(const juce::String& id) {
    if (accountKey.isEmpty() || !isThreadId(id) || readBlocked()) return unavailable;
    // A failed reply keeps its entry too, so it also blocks a new one on this thread until the
    // entry is gone, for example through editFailed.
    if (outgoing.count(id) != 0) return alreadySending;
    DraftState& d = drafts[id];
    const juce::String text = supportsend::cleanMessage(d.text);
    if (text.isEmpty()) return emptyText;
    if (!allPrepared(d.pictures)) return picturePending;
    // The same retry time is checked by write, so a wait imposed on a reply also holds back a new
    // request, and the reverse.
    if (minutesUntil(sendRetryAt) > 0) return waitInForce;
    // Text and pictures are copied into the outgoing entry before the draft is emptied. The draft
    // is then free for the next message while this one is being sent.
    Outgoing& o = outgoing[id];
    o = {};
    o.active = true;
    o.text = text;
    o.pictures = d.pictures;
    o.requestKey = newId();
    d.text = {};
    d.pictures.clear();
    d.problem = 0;
    startReply(id, o);
    tell(picturesChanged, id);
    tell(replyChanged, id);
    return accepted;
}

// Does nothing without an outgoing entry. With a thread the entry is erased; without one it stays,
// inactive, so that editFailed can still give the text and pictures back.
void Inbox::replyArrived(const juce::String& id, const Outcome& outcome, std::optional<Thread> arrived) {
    const auto it = outgoing.find(id);
    if (it == outgoing.end()) return;
    if (arrived) {
        // The store took the reply; its answer is the whole thread.
        outgoing.erase(it);
        hold(std::move(*arrived));
        tell(replyChanged, id);
        tell(threadChanged, id);
        return;
    }
    Outgoing& o = it->second;
    o.active = false;
    // A closed outcome outranks its own kind, and a failure that names no kind is shown as a
    // server failure.
    o.failure = outcome.closed ? refusedKind : (outcome.kind != none ? outcome.kind : server);
    o.minutes = outcome.detail;
    if (outcome.kind == wait) waitFor(outcome.detail, sendRetryAt);
    tell(replyChanged, id);
    if (outcome.closed) markClosed(outcome, readClosedAt);
}

// For a reply that was accepted without a usable thread in the answer: the entry goes, and the
// thread is read anew to show the message.
void Inbox::replyTaken(const juce::String& id) {
    if (outgoing.erase(id) == 0) return;
    tell(replyChanged, id);
    readThread(id, true);
}

void Inbox::replyUnanswered(const juce::String& id) {
    const auto it = outgoing.find(id);
    if (it == outgoing.end()) return;
    Outgoing& o = it->second;
    // Noted before readThread, because only a read begun now can settle the question. One already
    // under way may have started before the reply reached the store.
    const bool wasReading = loads[id].busy;
    readThread(id, true);
    if (!wasReading && loads[id].busy) {
        // Still shown as sending until the thread tells.
        o.checking = true;
        return;
    }
    // No new read started, so the entry stops showing as sending and is marked as possibly sent.
    o.active = false;
    o.failure = maybeSent;
    tell(replyChanged, id);
}

void Inbox::editFailed(const juce::String& id) {
    const auto it = outgoing.find(id);
    if (it == outgoing.end() || it->second.active) return;
    DraftState& d = drafts[id];
    const Outgoing& o = it->second;
    // A blank draft is replaced by the failed text; otherwise the failed text goes first. "Hi"
    // with a newer "Also" gives "Hi", a line break, "Also".
    d.text = d.text.trim().isEmpty() ? o.text : o.text + "\n" + d.text;
    std::vector<Picture> pictures = o.pictures;
    pictures.insert(pictures.end(), d.pictures.begin(), d.pictures.end());
    // The failed reply's pictures come first, so the cut falls on the draft's own: two and two
    // make four, and the last one is dropped.
    if (pictures.size() > mostPictures) pictures.resize(mostPictures);
    d.pictures = std::move(pictures);
    // Erased only now, since o refers to this entry and is read above.
    outgoing.erase(it);
    tell(picturesChanged, id);
    tell(replyChanged, id);
}

int Inbox::write(int kind, const juce::String& productId, const juce::String& pluginVersion) {
    if (accountKey.isEmpty() || writeBlocked()) return unavailable;
    if (writeState.state == 1) return alreadySending;
    DraftState& d = drafts[newRequestKey];
    const juce::String text = supportsend::cleanMessage(d.text);
    if (text.isEmpty()) return emptyText;
    // Measured after cleaning: four characters are refused, five pass.
    if (text.length() < 5) return tooShort;
    if (!allPrepared(d.pictures)) return picturePending;
    if (minutesUntil(sendRetryAt) > 0) return waitInForce;

    // Pictures enter by number, not by content, so removing a file and adding it again makes a
    // different request with a new key.
    juce::String fingerprint = text + "\n" + kindWord(kind) + "\n" + productId;
    for (const auto& picture : d.pictures) fingerprint << "\n" << juce::String(picture.number);
    // An unchanged request sent again after a network or server failure
    // keeps its key, so the store can tell it is the same one.
    const bool again = writeState.state == 2 && (writeState.failure == network || writeState.failure == server) &&
                       !d.requestKey.empty() && fingerprint == d.fingerprint;
    if (!again) d.requestKey = newId();
    d.fingerprint = fingerprint;

    supportsend::Draft draft;
    draft.requestKey = d.requestKey;
    draft.message = text.toStdString();
    draft.productId = productId.toStdString();
    draft.pluginVersion = pluginVersion.toStdString();
    // A technical request without a product goes out as "other", while the fingerprint keeps the
    // word for the kind that was passed in.
    draft.kind = kind == technical && productId.isEmpty() ? "other" : kindWord(kind);
    for (const auto& picture : d.pictures)
        if (picture.made != nullptr) draft.pictures.push_back(picture.made);
    draft.wantThreads = !readBlocked();

    // The draft itself stays in place until writeArrived reports success, so a failed request can
    // be corrected or sent again.
    writeState = {};
    writeState.state = 1;
    startWrite(std::move(draft));
    tell(writeChanged);
    return accepted;
}

void Inbox::writeOutcome(const supportsend::Result& result) {
    // Only sets the state; each path below sends its own writeChanged afterwards.
    const auto failedWith = [this](int failure, int minutes = 0) {
        writeState = {};
        writeState.state = 2;
        writeState.failure = failure;
        writeState.minutes = minutes;
    };
    switch (result.kind) {
    case supportsend::cancelled: return;
    case supportsend::sent: writeArrived({}, result.number, juce::String(result.requestId), true); return;
    case supportsend::failed: {
        Outcome outcome;
        // Text such as "http 503" counts as a server failure and anything else as a network one.
        // Both let write reuse the request key.
        outcome.kind = result.text.find("http 5") != std::string::npos ? server : network;
        writeArrived(outcome, 0, {}, false);
        return;
    }
    case supportsend::rateLimited: {
        // Seconds are rounded up to minutes and kept within 1 to 60: 61 gives 2, 5000 gives 84 and
        // is cut to 60, and zero or less gives 1.
        const int minutes = result.retryAfter <= 0 ? 1 : std::min(60, (result.retryAfter + 59) / 60);
        failedWith(wait, minutes);
        waitFor(minutes, sendRetryAt);
        tell(writeChanged);
        return;
    }
    case supportsend::messageInvalid: failedWith(messageInvalid); break;
    case supportsend::picturesRefused: failedWith(fileInvalid); break;
    case supportsend::signInNeeded: failedWith(signIn); break;
    case supportsend::closed:
        failedWith(refusedKind);
        tell(writeChanged);
        writeClosedAt = now();
        tell(gatesChanged);
        return;
    default: failedWith(refusedKind); break;
    }
    tell(writeChanged);
}

// State 1 is a request being sent, 2 a failed one, 3 a sent one. Success erases the whole draft,
// request key included, so the next request cannot pass for this one.
void Inbox::writeArrived(const Outcome& outcome, int number, const juce::String& requestId, bool sent) {
    if (sent) {
        drafts.erase(newRequestKey);
        writeState = {};
        writeState.state = 3;
        writeState.number = number;
        // An id that is no valid thread id is replaced by an empty string, while the number is
        // still kept.
        writeState.requestId = isThreadId(requestId) ? requestId : juce::String();
        attention = true;
        listHeldAt = 0;  // the next openList reads again
        tell(writeChanged);
        return;
    }
    writeState = {};
    writeState.state = 2;
    writeState.failure = outcome.closed ? refusedKind : (outcome.kind != none ? outcome.kind : server);
    writeState.minutes = outcome.detail;
    if (outcome.kind == wait) waitFor(outcome.detail, sendRetryAt);
    tell(writeChanged);
    if (outcome.closed) markClosed(outcome, writeClosedAt);
}

// A request still being sent is left alone; resetting it would let write start a second one beside
// it.
void Inbox::clearWrite() {
    if (writeState.state != 2 && writeState.state != 3) return;
    writeState = {};
    tell(writeChanged);
}

}  // namespace torva::nexory::inbox
