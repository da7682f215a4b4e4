/*
 * Keeps a user's notification icons, balloons and open requests as tab-separated lines in a folder
 * of her profile. shellNotifyIcon is the program's side: under the folder's lock it reads the icon
 * list, changes one entry and writes the whole list back. Balloons and open requests are only ever
 * appended. The shell's side reads the same lines and reaches the owners through
 * postWindowMessage. Icons of ended processes are filtered on reading, so their lines may stay on
 * disk until the next write.
 */
#include "platform/shell/notification_area.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/host_state_file.h"
#include "platform/base/machine.h"
#include "platform/base/machine_standin.h"
#include "platform/processes/process.h"
#include "platform/security/accounts.h"
#include "platform/security/profile_folders.h"
#include "platform/shell/message_window.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

// A user's folder of the area, held open: "Microsoft\\Windows\\Notifications"
// of the user's local application data, in the profile only the user and
// the administrator may enter. Not open when the SID names no account of
// the machine or its profile cannot be reached as the user's own.
HeldFolder userFolder(std::string_view userSid, bool create) {
    if (userSid.empty() || machineRoot().empty()) return {};
    const auto account = lookupAccountSid(userSid);
    if (!account || account->kind == AccountKind::group) return {};
    static constexpr std::string_view below[] = {"AppData", "Local", "Microsoft", "Windows", "Notifications"};
    auto folder = openProfileFolder(*account, below, create);
    return folder ? std::move(*folder) : HeldFolder();
}

// Tab-separated fields, empty ones kept.
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        // Splitting comes before unescaping, so a tab that belongs to a tip does not start a new
        // field. For the last field the length runs past the end and substr cuts it there.
        fields.push_back(hoststate::unescapeField(line.substr(start, tab - start)));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// Text that does not start with a number, or one too large to convert, gives 0 instead of an
// exception; characters after the digits are ignored, so "12x" gives 12.
std::uint32_t number(const std::string& text) {
    try {
        return static_cast<std::uint32_t>(std::stoul(text));
    } catch (...) {
        return 0;
    }
}

std::vector<NotifyIconRecord> readIcons(const fs::path& folder) {
    std::vector<NotifyIconRecord> icons;
    const auto text = hoststate::readWhole(folder / "icons.txt");
    if (!text) return icons;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        const auto f = fieldsOf(line);
        // A line with any other number of fields is passed over, and the next write of the list
        // leaves it out.
        if (f.size() != 6) continue;
        NotifyIconRecord icon{f[0], number(f[1]), number(f[2]), static_cast<int>(number(f[3])), f[4], number(f[5])};
        // No one removes the icon of a process that ended by itself, so each reading checks the
        // owner. The test is by process id alone.
        if (processAlive(icon.ownerProcess)) icons.push_back(std::move(icon));
    }
    return icons;
}

bool writeIcons(const fs::path& folder, const std::vector<NotifyIconRecord>& icons) {
    std::string text;
    for (const auto& i : icons) {
        // The order of the fields is the one readIcons expects by position. Only the two texts are
        // escaped, as the numbers cannot hold a tab or a line end.
        text += hoststate::escapeField(i.windowClass) + '\t' + std::to_string(i.id) + '\t' +
                std::to_string(i.callbackMessage) + '\t' + std::to_string(i.iconSize) + '\t' +
                hoststate::escapeField(i.tip) + '\t' + std::to_string(i.ownerProcess) + '\n';
    }
    return hoststate::writeReplacing(folder / "icons.txt", text);
}

bool recordBalloon(const fs::path& folder, const NotifyIconData& data) {
    std::ofstream out(folder / "balloons.txt", std::ios::app | std::ios::binary);
    out << static_cast<long long>(std::time(nullptr)) << '\t' << hoststate::escapeField(data.windowClass) << '\t'
        << data.id << '\t' << data.infoFlags << '\t' << hoststate::escapeField(data.infoTitle) << '\t'
        << hoststate::escapeField(data.info) << '\n';
    // Flushed before the stream is tested; otherwise a failed write could still sit in the buffer
    // and be reported as success.
    out.flush();
    return static_cast<bool>(out);
}

bool windowLives(std::string_view userSid, std::string_view className) {
    for (const auto& name : messageWindowClasses(userSid))
        if (name == className) return true;
    return false;
}

}  // namespace

bool shellNotifyIcon(std::uint32_t action, const NotifyIconData& data) {
    const std::string sid = currentUserSid();
    const HeldFolder held = userFolder(sid, true);
    if (!held.isOpen()) return false;
    const fs::path folder = held.path();
    // Held from the reading to the writing. Without it, two processes adding icons together could
    // both start from the same list, and the later write would lose the other's icon.
    const hoststate::FileLock lock(folder / ".lock");
    if (!lock.held()) return false;
    auto icons = readIcons(folder);
    const std::uint32_t self = ownProcessId();
    auto it = std::find_if(icons.begin(), icons.end(), [&](const NotifyIconRecord& i) {
        // An icon is known by class, id and process together, so a process can neither change nor
        // remove an icon that another one added, even with the same class and id.
        return i.windowClass == data.windowClass && i.id == data.id && i.ownerProcess == self;
    });
    switch (action) {
        case nim::add: {
            if (it != icons.end() || !windowLives(sid, data.windowClass)) return false;
            NotifyIconRecord record{data.windowClass, data.id, 0, 0, {}, self};
            // Only flagged values are taken; the rest stay 0 or empty. An icon added without
            // nif::message keeps callback 0, and clickNotificationIcon refuses it.
            if (data.flags & nif::message) record.callbackMessage = data.callbackMessage;
            if (data.flags & nif::icon) record.iconSize = data.iconSize;
            if (data.flags & nif::tip) record.tip = data.tip;
            icons.push_back(record);
            return writeIcons(folder, icons);
        }
        case nim::modify: {
            if (it == icons.end()) return false;
            // Values without their flag keep what the icon had, so a change of the tip alone
            // leaves the callback and the size as they were.
            if (data.flags & nif::message) it->callbackMessage = data.callbackMessage;
            if (data.flags & nif::icon) it->iconSize = data.iconSize;
            if (data.flags & nif::tip) it->tip = data.tip;
            if (!writeIcons(folder, icons)) return false;
            // The balloon comes after the icon list is stored, so false here can also mean that
            // the icon was changed and only the balloon was not recorded.
            return (data.flags & nif::info) == 0 || recordBalloon(folder, data);
        }
        case nim::remove:
            if (it == icons.end()) return false;
            icons.erase(it);
            return writeIcons(folder, icons);
        default:
            return false;
    }
}

std::vector<NotifyIconRecord> notificationIcons(std::string_view userSid) {
    // Looking does not create the folder; a user who never had an icon simply gets an empty list.
    const HeldFolder held = userFolder(userSid, false);
    if (!held.isOpen()) return {};
    const fs::path folder = held.path();
    const hoststate::FileLock lock(folder / ".lock");
    return readIcons(folder);
}

std::vector<BalloonRecord> balloonsShown(std::string_view userSid) {
    std::vector<BalloonRecord> balloons;
    const HeldFolder held = userFolder(userSid, false);
    if (!held.isOpen()) return balloons;
    const fs::path folder = held.path();
    const auto text = hoststate::readWhole(folder / "balloons.txt");
    if (!text) return balloons;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        const auto f = fieldsOf(line);
        if (f.size() != 6) continue;
        BalloonRecord b;
        try {
            b.shownAt = std::stoll(f[0]);
        } catch (...) {
            // A balloon without a readable time is left out, while an unreadable id or flags value
            // only becomes 0.
            continue;
        }
        b.windowClass = f[1];
        b.id = number(f[2]);
        b.flags = number(f[3]);
        b.title = f[4];
        b.text = f[5];
        balloons.push_back(std::move(b));
    }
    return balloons;
}

WinCode clickNotificationIcon(std::string_view userSid, const NotifyIconRecord& icon, std::uint32_t event) {
    // 0 means the owner never named a callback message, so there is nothing to post.
    if (icon.callbackMessage == 0) return winerr::invalidParameter;
    // A left click on icon 7 arrives with wParam 7 and lParam 0x0202.
    return postWindowMessage(userSid, icon.windowClass, {icon.callbackMessage, icon.id, event});
}

bool shellExecute(std::string_view verb, std::string_view target, std::string_view parameters) {
    // Refused before the folder is opened, so an empty target creates nothing on disk.
    if (target.empty()) return false;
    const HeldFolder held = userFolder(currentUserSid(), true);
    if (!held.isOpen()) return false;
    const fs::path folder = held.path();
    const hoststate::FileLock lock(folder / ".lock");
    // One line per request: verb, target, parameters. Appending keeps the earlier requests.
    std::ofstream out(folder / "opened.txt", std::ios::app | std::ios::binary);
    out << hoststate::escapeField(std::string(verb)) << '\t' << hoststate::escapeField(std::string(target)) << '\t'
        << hoststate::escapeField(std::string(parameters)) << '\n';
    out.flush();
    return static_cast<bool>(out);
}

void restartNotificationArea(std::string_view userSid) {
    const HeldFolder held = userFolder(userSid, false);
    // The lock is released at the end of this block, before any message goes out: a window that
    // answers by adding its icon again needs the same lock in shellNotifyIcon.
    if (held.isOpen()) {
        const fs::path folder = held.path();
        const hoststate::FileLock lock(folder / ".lock");
        // Only the icon list is emptied; recorded balloons and open requests stay.
        writeIcons(folder, {});
    }
    const std::uint32_t taskbarCreated = registerWindowMessage("TaskbarCreated");
    // Results are ignored so that one window that cannot be reached does not keep the message from
    // the others.
    for (const auto& className : messageWindowClasses(userSid)) postWindowMessage(userSid, className, {taskbarCreated, 0, 0});
}

}  // namespace platform
