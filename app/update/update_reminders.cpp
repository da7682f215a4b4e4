/*
 * Decides when a balloon about plug-in updates is due and records what was already reminded.
 * remindOfUpdates drives it: on a change of account it loads that account's list, then it merges
 * the current updates, saves, asks due and shows one balloon. The counts move in the balloon's
 * callback, once it was taken, and are saved there. UpdateReminders holds the list and its text
 * form, while UpdateReminderKeeper adds the file, the account and the flag of an open balloon.
 */
#include "app/update/update_reminders.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cwctype>
#include <locale.h>

#include "app/core/user_files.h"
#include "app/look/text_lookup.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory {
namespace {

// Three days: 3 × 86400 seconds.
constexpr std::int64_t remindAgainAfter = 259200;

bool readCount(std::string_view& rest, std::int64_t& value) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    const auto* begin = rest.data();
    const auto result = std::from_chars(begin, begin + rest.size(), value);
    if (result.ec != std::errc() || result.ptr == begin) return false;
    rest.remove_prefix(static_cast<std::size_t>(result.ptr - begin));
    return true;
}

}  // namespace

std::string accountKey(const juce::String& account) {
    // Unicode's simple lower-case mapping, whatever the process's locale.
    static const locale_t table = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    // "Ab" is lower-cased to "ab" and gives 97 × 101 + 98 = 9895, written as "26a7"; an empty
    // account gives "0". If the locale could not be made, the letters keep their case. Overflow
    // wraps at 64 bits.
    std::uint64_t hash = 0;
    for (auto p = account.getCharPointer(); !p.isEmpty();) {
        auto c = static_cast<wint_t>(p.getAndAdvance());
        if (table != static_cast<locale_t>(nullptr)) c = ::towlower_l(c, table);
        hash = hash * 101u + static_cast<std::uint64_t>(c);
    }
    char digits[17];
    const auto end = std::to_chars(digits, digits + sizeof digits, hash, 16).ptr;
    return std::string(digits, end);
}

// A key that is missing from the call is forgotten, so an update that disappears and comes back
// counts as new.
void UpdateReminders::merge(const std::vector<std::string>& keys, std::int64_t now) {
    std::vector<Entry> next;
    for (const auto& key : keys) {
        const auto known = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.key == key; });
        if (known != entries.end()) {
            Entry kept = *known;
            // After the clock was set back, a stored time ahead of now would put off the next
            // reminder, so it is pulled back to now.
            kept.firstSeen = std::min(kept.firstSeen, now);
            kept.lastReminded = std::min(kept.lastReminded, now);
            next.push_back(std::move(kept));
        } else {
            next.push_back({key, now, 0, 0});
        }
    }
    entries = std::move(next);
}

// One due entry is enough, and then the keys of all entries are returned, as the balloon speaks of
// the updates together. An entry with count 1 and lastReminded 1000000 is due again from 1259200
// on.
UpdateReminders::Due UpdateReminders::due(bool allowed, bool dawRunning, std::int64_t now) const {
    Due result;
    if (!allowed || entries.empty()) return result;
    for (const auto& e : entries) {
        if (e.count == 0) result.due = true;
        if (e.count > 0 && now >= e.lastReminded + remindAgainAfter) result.due = result.again = true;
    }
    if (result.due && dawRunning) return {};
    if (result.due)
        for (const auto& e : entries) result.keys.push_back(e.key);
    return result;
}

// The key stands last because the loader takes the rest of the line for it, inner spaces included.
std::string UpdateReminders::text() const {
    std::string text;
    for (const auto& e : entries)
        text += std::to_string(e.firstSeen) + " " + std::to_string(e.lastReminded) + " " + std::to_string(e.count) + " " +
                e.key + "\n";
    return text;
}

UpdateReminders loadUpdateReminders(std::string_view text) {
    UpdateReminders reminders;
    std::size_t start = 0;
    for (int lines = 0; start < text.size() && lines < 400; ++lines) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() >= 200) continue;
        std::int64_t firstSeen = 0, lastReminded = 0, count = 0;
        if (!readCount(line, firstSeen) || !readCount(line, lastReminded) || !readCount(line, count)) continue;
        if (line.empty() || line.front() != ' ') continue;
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        if (line.empty() || line.find_first_of("\r\n") != std::string_view::npos) continue;
        // The limit on count also keeps the cast to 32 bits below lossless.
        if (firstSeen < 0 || lastReminded < 0 || count < 0 || count > 100000) continue;
        reminders.entries.push_back({std::string(line), firstSeen, lastReminded, static_cast<std::int32_t>(count)});
    }
    reminders.savedText = reminders.text();
    return reminders;
}

UpdateReminderKeeper::UpdateReminderKeeper(std::string folder) : folder_(std::move(folder)) {}

// The file holds one account's list, with the account on its first line. savedText covers the
// entries alone and moves on after a successful write, so a failed save is tried again.
void UpdateReminderKeeper::save() {
    const std::string text = reminders_.text();
    if (text == reminders_.savedText) return;
    if (platform::createFolders(folder_) != platform::winerr::success) return;
    if (platform::writeFileReplacing(platform::joinPath(folder_, "update-reminders.txt"), remindersAccount_ + "\n" + text,
                                     ".tmp") == platform::winerr::success)
        reminders_.savedText = text;
}

void UpdateReminderKeeper::remindOfUpdates(const std::vector<ReminderNotice>& notices, const std::string& account,
                                           bool allowed, const ReminderNotify& notify,
                                           const std::function<bool()>& dawRunning, std::int64_t now) {
    if (account != remindersAccount_) {
        remindersAccount_ = account;
        reminders_ = {};
        reminderShown_ = false;
        if (auto file = readOwnFile(platform::joinPath(folder_, "update-reminders.txt"), 65536, "notice")) {
            std::string text;
            // A carriage return before a line feed is dropped, or the comparison of the first line
            // with the account would fail. A file of another account leaves the list empty.
            for (std::size_t i = 0; i < file->size(); ++i)
                if (!((*file)[i] == '\r' && i + 1 < file->size() && (*file)[i + 1] == '\n')) text += (*file)[i];
            if (text.starts_with(account + "\n")) reminders_ = loadUpdateReminders(std::string_view(text).substr(account.size() + 1));
        }
    }
    std::vector<std::string> keys;
    std::vector<const ReminderNotice*> ofKey;
    for (const auto& notice : notices) {
        const std::string key = "update:" + notice.productId + ":" + notice.version;
        // Duplicates are dropped here, since merge takes its keys as they come; keys and ofKey
        // stay parallel.
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        keys.push_back(key);
        ofKey.push_back(&notice);
    }
    reminders_.merge(keys, now);
    save();
    if (reminderShown_) return;

    auto due = reminders_.due(allowed, false, now);
    // The process list is read only when a reminder would be shown.
    if (due.due && dawRunning && dawRunning()) due = {};
    if (!due.due || !notify) return;
    juce::String title, link;
    if (due.keys.size() == 1) {
        // merge keeps the order of keys, so with a single entry ofKey.front() is its notice.
        const ReminderNotice& notice = *ofKey.front();
        title = ui::textWith(ui::Text::updatesNotifyOne, {{"name", juce::String::fromUTF8(notice.productName.c_str())},
                                                          {"version", juce::String::fromUTF8(notice.version.c_str())}});
        link = "product:" + juce::String::fromUTF8(notice.productId.c_str());
    } else {
        title = ui::textWith(ui::Text::updatesBackMany, {{"n", juce::String(static_cast<int>(due.keys.size()))}});
    }
    reminderShown_ = true;
    std::weak_ptr<bool> alive = alive_;
    notify(title, ui::text(ui::Text::updatesNotifyBody), link,
           [this, alive, heldAccount = account, heldKeys = due.keys, again = due.again, now](bool taken) {
               if (alive.expired()) return;
               reminderShown_ = false;
               // Another account's list may have been loaded while the balloon was open; its
               // entries must not be marked.
               if (!taken || remindersAccount_ != heldAccount) return;
               for (auto& e : reminders_.entries) {
                   if (std::find(heldKeys.begin(), heldKeys.end(), e.key) == heldKeys.end()) continue;
                   // If the balloon came for new keys alone, those reminded earlier keep their
                   // time: with A reminded a day ago and B new, just B is marked. If a key was due
                   // again, the keys of the balloon all restart their three days together. now is
                   // the time the balloon was shown, not when it was taken.
                   if (e.count == 0 || now >= e.lastReminded + remindAgainAfter || again) {
                       e.lastReminded = now;
                       ++e.count;
                   }
               }
               save();
           });
}

}  // namespace torva::nexory
