#pragma once
// Reminders of plug-in updates: one balloon for the updates the bell shows,
// and for the same update again only three days after it was last taken by
// the system. What was reminded is kept per account in
// "update-reminders.txt" beside "appearance.json".
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <juce_core/juce_core.h>

namespace torva::nexory {

// The account's key in per-account files: the identifier lower-cased,
// hashed (hash × 101 + code point, 64-bit), in lower-case hexadecimal.
std::string accountKey(const juce::String& account);

struct UpdateReminders {
    struct Entry {
        std::string key;  // "update:" + product id + ":" + version
        std::int64_t firstSeen = 0;
        std::int64_t lastReminded = 0;
        std::int32_t count = 0;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> entries;
    std::string savedText;

    // The list becomes the current keys, in their order, keeping what is known of each.
    void merge(const std::vector<std::string>& keys, std::int64_t now);
    struct Due {
        bool due = false;
        bool again = false;  // a reminded key is due again
        std::vector<std::string> keys;
    };
    Due due(bool allowed, bool dawRunning, std::int64_t now) const;
    std::string text() const;
};

// The entries of the text after the file's first line.
UpdateReminders loadUpdateReminders(std::string_view text);

// One plug-in update the bell shows.
struct ReminderNotice {
    std::string productId;
    std::string productName;
    std::string version;
};

using ReminderNotify = std::function<void(const juce::String& title, const juce::String& body, const juce::String& link,
                                          std::function<void(bool taken)> done)>;

// What the main panel keeps of the reminders: the account whose list is
// loaded and the list. Message thread.
class UpdateReminderKeeper {
public:
    explicit UpdateReminderKeeper(std::string folder);

    void remindOfUpdates(const std::vector<ReminderNotice>& notices, const std::string& account, bool allowed,
                         const ReminderNotify& notify, const std::function<bool()>& dawRunning, std::int64_t now);

    const UpdateReminders& reminders() const { return reminders_; }

private:
    void save();

    std::string folder_;
    std::string remindersAccount_;
    bool reminderShown_ = false;
    UpdateReminders reminders_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace torva::nexory
