#pragma once
// The panel's announcements: what is new for the signed-in account (support
// replies, former-version notices, beta versions, plug-ins moved into their
// standard folders) told once through a balloon of the notification area.
// Announced keys are kept per account in "announced.txt" (the signed-in
// account's first, as older builds read it, then the other accounts' of this
// user, each after its "account:<key>" line); while
// notifications are off, new items are recorded without a balloon. Message
// thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/core/window_content.h"

namespace torva::nexory {

inline constexpr int announcedKeep = 200;
inline constexpr int announcedOffKeep = 100;
inline constexpr int announcedAccountsKeep = 8;  // accounts whose lists the file keeps, the signed-in one included
inline constexpr std::int64_t movedNoticeLifetimeSeconds = 2592000;

// The Shell's notices as the announcements see them.
enum class NoticeKind { supportReply, formerVersion, other };
struct AnnouncedNotice {
    NoticeKind kind = NoticeKind::other;
    std::string id, title, detail, text;
};

// A beta version of the home page that can be run or installed here.
struct BetaEntry {
    std::string productId, name, version, stage;
};

// The moved-plug-ins notice: when the plug-ins were moved, whether its
// balloon was said, whether the user dismissed it.
struct MovedNotice {
    std::int64_t movedAt = 0;  // seconds since 1970
    bool said = false;
    bool dismissed = false;
};

// "plugins-moved.txt": "<time> <said> <dismissed>\n".
std::string movedNoticeLine(const MovedNotice& notice);
// Read only below 256 bytes, as exactly three whitespace-separated integers;
// anything else, or a time of 0 or less, gives time 0 and both flags false.
MovedNotice readMovedNotice(const std::string& file);
// Replaced through a temporary file beside it; false on failure.
bool writeMovedNotice(const std::string& file, const MovedNotice& notice);

// The account key: the 64-bit hash of the lower-cased account name
// (h = h × 101 + code point), in lower-case hexadecimal.
std::string announcementAccountKey(const juce::String& accountName);

// "payment:<id>" for a support reply with a detail text and for a
// former-version notice; none for the others.
std::optional<std::string> noticeKey(const AnnouncedNotice& notice);

struct AnnouncementDecision {
    std::vector<std::string> toAnnounce, toRecord;
};
// Each key once, in order, unless already announced or on screen: to
// announce when notifications are on, else to record.
AnnouncementDecision decideAnnouncements(const std::vector<std::string>& keys, const juce::StringArray& announced,
                                         const juce::StringArray& announcing, bool on);

// The texts of the balloons, in the language in force.
struct AnnouncementTexts {
    std::function<std::string(int count)> several;                                       // "bell.notifySeveral"
    std::function<std::string(const std::string& name, const std::string& stage)> betaOne;  // "beta.notifyOne"
    std::function<std::string()> betaBody;                                                // "beta.notifyBody"
    std::function<std::string(int count)> betaMany;                                      // "beta.notifyMany"
    std::function<std::string()> movedTitle;                                              // "bell.movedTitle"
    std::function<std::string()> movedText;                                               // "bell.movedNotify"
};

// The Shell's moved-plug-ins record: read afresh, kept when it changes.
struct MovedNoticeAccess {
    std::function<MovedNotice()> read;
    std::function<void(const MovedNotice&)> keep;
};

class Announcer {
public:
    explicit Announcer(AnnouncementTexts texts);
    ~Announcer();
    Announcer(const Announcer&) = delete;
    Announcer& operator=(const Announcer&) = delete;

    // One round, when the Shell's notices changed. `request` is the panel's
    // balloon request (empty: notifications count as off).
    void announce(const juce::String& accountName, const std::vector<AnnouncedNotice>& notices,
                  const std::vector<BetaEntry>& betas, const ui::BalloonRequest& request,
                  const MovedNoticeAccess& moved, std::int64_t nowSeconds);

    // Whether balloons may be asked for: a request to ask with, no
    // "no-notifications", and a system that does not hold them back.
    static bool notificationsOn(const ui::BalloonRequest& request);

    void saveAnnounced();

    const juce::StringArray& announced() const { return announced_; }
    const juce::StringArray& announcedOff() const { return announcedOff_; }
    const juce::StringArray& announcing() const { return announcing_; }

private:
    // Another account's lines of "announced.txt", kept as read.
    struct AccountLines {
        std::string key;
        juce::StringArray lines;
    };

    void loadFor(const std::string& key);
    std::string fileText() const;
    void announceMoved(bool on, const ui::BalloonRequest& request, const MovedNoticeAccess& moved, std::int64_t now);
    void announceTests(bool on, const std::vector<BetaEntry>& betas, const ui::BalloonRequest& request);
    void requestBalloon(const ui::BalloonRequest& request, const std::string& title, const std::string& text,
                 const std::string& action, std::vector<std::string> keys);
    void balloonDone(const std::vector<std::string>& keys, bool shown);

    AnnouncementTexts texts_;
    std::string announcedAccount_;
    juce::StringArray announced_, announcedOff_, announcing_;
    std::vector<AccountLines> others_;  // the latest signed-in first
    // The file's text as last read or written: an unchanged list is not
    // written again on every round.
    std::string savedText_;
    bool movedBalloonShowing_ = false;
    std::shared_ptr<Announcer*> self_;
};

}  // namespace torva::nexory
