/*
 * Decides which support replies, former-version notices, beta versions and moved plug-ins still
 * need a balloon, asks for it and records the outcome. A round in announce takes the
 * moved-plug-ins notice first, loads the account's lists if the account changed, then handles
 * betas and last the other notices. A key waits in announcing_ while its balloon is pending and
 * reaches announced_ when the callback reports it shown; with notifications off it is recorded
 * without a balloon. The lists of several accounts share one text file.
 */
#include "app/core/announcements.h"
#include "common/base/utf8_text.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <system_error>

#include "app/core/gesture.h"
#include "app/core/service_hooks.h"
#include "app/core/user_files.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory {
namespace {

constexpr std::uint64_t announcedFileLimit = 65536;
constexpr std::uint64_t movedFileLimit = 256;
constexpr const char* accountLinePrefix = "account:";
// Must equal the length of the prefix above: loadFor cuts this many characters, so "account:26a7"
// gives the key "26a7".
constexpr int accountLinePrefixLength = 8;

std::string call(const std::function<std::string()>& f) { return f ? f() : std::string(); }

bool contains(const juce::StringArray& list, const std::string& key) { return list.contains(juce::String(key)); }

void addOnce(juce::StringArray& list, const std::string& key) { list.addIfNotAlreadyThere(juce::String(key)); }

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& t : texts) out += (out.empty() ? "" : ", ") + t;
    return out;
}

}  // namespace

std::string movedNoticeLine(const MovedNotice& notice) {
    return std::to_string(notice.movedAt) + " " + (notice.said ? "1" : "0") + " " + (notice.dismissed ? "1" : "0") + "\n";
}

MovedNotice readMovedNotice(const std::string& file) {
    const auto text = readOwnFile(file, movedFileLimit, "notice");
    if (!text) return {};
    // Exactly three whitespace-separated integers; anything else is no notice.
    std::int64_t values[3] = {};
    std::size_t count = 0, at = 0;
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (true) {
        while (at < text->size() && space((*text)[at])) ++at;
        if (at == text->size()) break;
        const std::size_t start = at;
        while (at < text->size() && !space((*text)[at])) ++at;
        if (count == 3) return {};
        std::int64_t value = 0;
        const char* first = text->data() + start;
        const char* last = text->data() + at;
        // std::from_chars takes no leading plus, so it is stepped over here: "+5" reads as 5.
        // "+-5" is refused, as the rest would parse as -5; a lone "+" leaves an empty range, which
        // from_chars reports as an error.
        if (first != last && *first == '+' && ++first != last && *first == '-') return {};
        const auto read = std::from_chars(first, last, value);
        // Both checks are needed: ec catches words that are no number or overflow 64 bits, ptr
        // catches a number with something after it, such as "12x".
        if (read.ec != std::errc() || read.ptr != last) return {};
        values[count++] = value;
    }
    if (count != 3 || values[0] <= 0) return {};
    MovedNotice notice;
    notice.movedAt = values[0];
    notice.said = values[1] == 1;
    notice.dismissed = values[2] == 1;
    return notice;
}

bool writeMovedNotice(const std::string& file, const MovedNotice& notice) {
    if (file.empty()) return false;
    platform::createFolders(platform::parentPath(file));
    return platform::writeFileReplacing(file, movedNoticeLine(notice), ".moving") == platform::winerr::success;
}

std::string announcementAccountKey(const juce::String& accountName) {
    std::uint64_t h = 0;
    const juce::String lower = accountName.toLowerCase();
    // "Ab" becomes "ab": 97, then 97 × 101 + 98 = 9895, printed as "26a7". Long names wrap modulo
    // 2^64 and an empty name gives "0". Saved files hold this key, so another formula would cut
    // accounts off from their lists.
    for (auto p = lower.getCharPointer(); !p.isEmpty(); ++p) h = h * 101u + static_cast<std::uint64_t>(*p);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(h));
    return hex;
}

std::optional<std::string> noticeKey(const AnnouncedNotice& notice) {
    if (notice.kind == NoticeKind::supportReply && !notice.detail.empty()) return "payment:" + notice.id;
    if (notice.kind == NoticeKind::formerVersion) return "payment:" + notice.id;
    return std::nullopt;
}

AnnouncementDecision decideAnnouncements(const std::vector<std::string>& keys, const juce::StringArray& announced,
                                         const juce::StringArray& announcing, bool on) {
    AnnouncementDecision decision;
    // Catches a key repeated within keys itself: with a, b, b and a already announced, b is placed
    // once.
    const auto placed = [&](const std::string& key) {
        return std::find(decision.toAnnounce.begin(), decision.toAnnounce.end(), key) != decision.toAnnounce.end() ||
               std::find(decision.toRecord.begin(), decision.toRecord.end(), key) != decision.toRecord.end();
    };
    for (const auto& key : keys) {
        if (contains(announced, key) || contains(announcing, key) || placed(key)) continue;
        (on ? decision.toAnnounce : decision.toRecord).push_back(key);
    }
    return decision;
}

Announcer::Announcer(AnnouncementTexts texts) : texts_(std::move(texts)), self_(std::make_shared<Announcer*>(this)) {}

// Balloon callbacks hold a weak pointer to self_; one that arrives after this fails to lock it and
// leaves the members alone.
Announcer::~Announcer() { self_.reset(); }

bool Announcer::notificationsOn(const ui::BalloonRequest& request) {
    return static_cast<bool>(request) && !markerPresent(noNotificationsFile()) && notificationPermission().load() != 2;
}

// Replaces the lists with those of key. The previous account's lists are not carried over in
// memory: they return from the file as an entry of others_, so they must have been saved before
// the switch.
void Announcer::loadFor(const std::string& key) {
    announcedAccount_ = key;
    announced_.clear();
    announcedOff_.clear();
    announcing_.clear();
    others_.clear();
    savedText_.clear();
    const auto text = readOwnFile(announcedFile(), announcedFileLimit, "notice");
    if (!text) return;
    savedText_ = *text;
    juce::StringArray lines;
    lines.addLines(lenientText(*text));
    // Line 1 names the account of the lines after it; an "account:" line
    // starts another account's.
    std::vector<AccountLines> sections;
    for (int i = 0; i < lines.size(); ++i) {
        const juce::String line = lines[i].trimCharactersAtEnd("\r");
        // The first line opens a section with or without the prefix, so sections.back() below has
        // an element for every later line.
        if (i == 0 || line.startsWith(accountLinePrefix)) {
            const bool marked = line.startsWith(accountLinePrefix);
            sections.push_back({(marked ? line.substring(accountLinePrefixLength) : line).toStdString(), {}});
        } else if (line.isNotEmpty()) {
            sections.back().lines.add(line);
        }
    }
    bool found = false;
    for (auto& section : sections) {
        const bool seen = std::any_of(others_.begin(), others_.end(),
                                      [&](const AccountLines& other) { return other.key == section.key; });
        if (section.key == key) {
            if (found) continue;
            found = true;
            for (const auto& line : section.lines) {
                if (line.startsWith("off:"))
                    announcedOff_.add(line.substring(4));
                else
                    announced_.add(line);
            }
        } else if (!seen && !section.key.empty() && static_cast<int>(others_.size()) < announcedAccountsKeep - 1) {
            // At most 7 others, which with the signed-in account makes 8. The file starts with the
            // account that saved it, so after a switch that one comes to the front of others_ and
            // saveAnnounced can drop from the back.
            others_.push_back(std::move(section));
        }
    }
}

// Account "26a7" with payment:7 announced and payment:9 recorded while off gives the lines "26a7",
// "payment:7" and "off:payment:9", then one section per entry of others_.
std::string Announcer::fileText() const {
    juce::String text(announcedAccount_);
    for (const auto& key : announced_) text << "\r\n" << key;
    for (const auto& key : announcedOff_) text << "\r\noff:" << key;
    for (const auto& other : others_) {
        text << "\r\n" << accountLinePrefix << juce::String(other.key);
        for (const auto& line : other.lines) text << "\r\n" << line;
    }
    return text.toStdString();
}

void Announcer::saveAnnounced() {
    while (announced_.size() > announcedKeep) announced_.remove(0);
    while (announcedOff_.size() > announcedOffKeep) announcedOff_.remove(0);
    std::string bytes = fileText();
    // A file too large is never read: the accounts signed in longest ago go first.
    while (bytes.size() >= announcedFileLimit && !others_.empty()) {
        others_.pop_back();
        bytes = fileText();
    }
    if (bytes == savedText_) return;
    const std::string file = announcedFile();
    if (file.empty() || platform::createFolders(platform::parentPath(file)) != platform::winerr::success) return;
    // savedText_ changes only after a successful write, so a failed save is tried again on the
    // next call.
    if (platform::writeFileReplacing(file, bytes) == platform::winerr::success) savedText_ = std::move(bytes);
}

void Announcer::announce(const juce::String& accountName, const std::vector<AnnouncedNotice>& notices,
                         const std::vector<BetaEntry>& betas, const ui::BalloonRequest& request,
                         const MovedNoticeAccess& moved, std::int64_t nowSeconds) {
    const std::string key = announcementAccountKey(accountName);
    const bool on = notificationsOn(request);
    // Needs no account lists, so it can run before loadFor; announceTests reads announced_ and
    // must come after it.
    announceMoved(on, request, moved, nowSeconds);
    if (key != announcedAccount_) loadFor(key);
    announceTests(on, betas, request);

    std::map<std::string, const AnnouncedNotice*> byKey;
    std::vector<std::string> fresh;
    for (const auto& notice : notices) {
        const auto noticeKeyText = noticeKey(notice);
        if (!noticeKeyText) continue;
        byKey[*noticeKeyText] = &notice;
        if (contains(announced_, *noticeKeyText) || contains(announcedOff_, *noticeKeyText) ||
            contains(announcing_, *noticeKeyText))
            continue;
        if (std::find(fresh.begin(), fresh.end(), *noticeKeyText) == fresh.end()) fresh.push_back(*noticeKeyText);
    }
    // A key recorded while notifications were off moves on to announced_ in a later round, unless
    // its balloon is pending. This runs before new keys are added below, so those stay in
    // announcedOff_ for now. Counting down keeps the index valid during removal.
    for (int i = announcedOff_.size(); --i >= 0;) {
        const juce::String offKey = announcedOff_[i];
        if (announcing_.contains(offKey)) continue;
        announcedOff_.remove(i);
        announced_.addIfNotAlreadyThere(offKey);
    }
    if (!on)
        for (const auto& k : fresh) addOnce(announcedOff_, k);
    // Pending keys are not in the saved text: if the program ends before a balloon is reported
    // shown, its keys are fresh again at the next start.
    saveAnnounced();
    if (!on || fresh.empty()) return;

    if (fresh.size() == 1) {
        const AnnouncedNotice& notice = *byKey[fresh[0]];
        requestBalloon(request, notice.title, notice.text, "library", fresh);
        return;
    }
    std::vector<std::string> titles;
    for (const auto& k : fresh) titles.push_back(byKey[k]->title);
    requestBalloon(request, texts_.several ? texts_.several(static_cast<int>(fresh.size())) : std::string(),
                  joined(titles), "", fresh);
}

void Announcer::announceMoved(bool on, const ui::BalloonRequest& request, const MovedNoticeAccess& moved,
                              std::int64_t now) {
    if (movedBalloonShowing_ || !moved.read) return;
    const MovedNotice notice = moved.read();
    if (!on || notice.said) return;
    // The notice lapses after 2592000 seconds, or 30 days: moved at 1000, it can still be said at
    // 2592999 but no longer at 2593000.
    if (notice.movedAt <= 0 || notice.dismissed || now - notice.movedAt >= movedNoticeLifetimeSeconds) return;
    // Set before the request, because a callback that ran at once would otherwise clear the flag
    // first and leave it set for good.
    movedBalloonShowing_ = true;
    std::weak_ptr<Announcer*> weak = self_;
    const auto keep = moved.keep;
    request(call(texts_.movedTitle), call(texts_.movedText), "home", [weak, keep, notice](bool shown) {
        Gesture gesture;
        gesture.kind = "note";
        gesture.from = "notification";
        gesture.step = "moved-notice";
        gesture.result = shown ? "placed" : "not-placed";
        gesture.write();
        const auto alive = weak.lock();
        if (!alive) return;
        (*alive)->movedBalloonShowing_ = false;
        // When the balloon was not shown, said stays false and a later round can ask again.
        if (shown && keep) {
            MovedNotice said = notice;
            said.said = true;
            keep(said);
        }
    });
}

void Announcer::announceTests(bool on, const std::vector<BetaEntry>& betas, const ui::BalloonRequest& request) {
    std::map<std::string, const BetaEntry*> byKey;
    std::vector<std::string> keys;
    for (const auto& entry : betas) {
        // The version is part of the key, so "test:p1:2.0" is announced even when "test:p1:1.9"
        // already was.
        const std::string key = "test:" + entry.productId + ":" + entry.version;
        byKey[key] = &entry;
        keys.push_back(key);
    }
    // Beta keys recorded while notifications are off go straight to announced_, without the stop
    // in announcedOff_ that other notices make.
    const auto decision = decideAnnouncements(keys, announced_, announcing_, on);
    for (const auto& key : decision.toRecord) {
        announcedOff_.removeString(juce::String(key));
        addOnce(announced_, key);
    }
    if (!decision.toRecord.empty()) saveAnnounced();
    std::vector<std::string> shown;
    for (const auto& key : decision.toAnnounce)
        if (byKey.count(key) != 0) shown.push_back(key);
    if (shown.empty()) return;
    if (shown.size() == 1) {
        const BetaEntry& entry = *byKey[shown[0]];
        requestBalloon(request, texts_.betaOne ? texts_.betaOne(entry.name, entry.stage) : std::string(),
                      call(texts_.betaBody), "product:" + entry.productId, shown);
        return;
    }
    std::vector<std::string> names;
    for (const auto& key : shown) names.push_back(byKey[key]->name);
    requestBalloon(request, texts_.betaMany ? texts_.betaMany(static_cast<int>(shown.size())) : std::string(),
                  joined(names), "home", shown);
}

void Announcer::requestBalloon(const ui::BalloonRequest& request, const std::string& title, const std::string& text,
                        const std::string& action, std::vector<std::string> keys) {
    // Marked before the request, so that balloonDone finds the keys to remove even if the callback
    // runs at once, and later rounds skip them while the balloon is pending.
    for (const auto& key : keys) addOnce(announcing_, key);
    std::weak_ptr<Announcer*> weak = self_;
    request(title, text, action, [weak, keys](bool shown) {
        if (const auto alive = weak.lock()) (*alive)->balloonDone(keys, shown);
    });
}

// Keys leave announcing_ either way. If the balloon was shown they move to announced_ and are
// saved; if not, they enter no list, so a later round can ask again.
void Announcer::balloonDone(const std::vector<std::string>& keys, bool shown) {
    for (const auto& key : keys) {
        announcing_.removeString(juce::String(key));
        if (shown) {
            announcedOff_.removeString(juce::String(key));
            addOnce(announced_, key);
        }
    }
    if (shown) saveAnnounced();
}

}  // namespace torva::nexory
