#pragma once
// The notification area of the signed-in user's desktop (Shell_NotifyIcon):
// icons owned by message-only windows, their balloons, and the clicks the
// user makes on them.
//
// The stand-in keeps each user's area in her own profile,
// "AppData\Local\Microsoft\Windows\Notifications" (private to her, reached
// without following a link: `security/profile_folders.h`), where no other
// account can put or read anything: "icons.txt" (the icons shown now: owner
// window class, id, callback message, icon size, tip, owner process) and
// "balloons.txt" (every balloon shown, oldest first: time, window, id,
// flags, title, text). Nothing is drawn: a user's click on an icon or a balloon is played by
// clickNotificationIcon (`nexory-machine tray USER ...`), which posts the
// icon's callback message to its window as the shell does;
// restartNotificationArea plays a restart of the shell ("TaskbarCreated").
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace platform {

// Shell_NotifyIcon actions, NOTIFYICONDATA flags and balloon flags.
namespace nim {
inline constexpr std::uint32_t add = 0;
inline constexpr std::uint32_t modify = 1;
inline constexpr std::uint32_t remove = 2;  // NIM_DELETE
}  // namespace nim
namespace nif {
inline constexpr std::uint32_t message = 0x1;
inline constexpr std::uint32_t icon = 0x2;
inline constexpr std::uint32_t tip = 0x4;
inline constexpr std::uint32_t info = 0x10;
}  // namespace nif
namespace niif {
inline constexpr std::uint32_t user = 0x4;
inline constexpr std::uint32_t noSound = 0x10;
inline constexpr std::uint32_t largeIcon = 0x20;
}  // namespace niif

// Window messages the notification area sends in the low word of a
// callback message's lParam.
namespace wm {
inline constexpr std::uint32_t app = 0x8000;
inline constexpr std::uint32_t contextMenu = 0x007B;
inline constexpr std::uint32_t lButtonUp = 0x0202;
inline constexpr std::uint32_t lButtonDblClk = 0x0203;
inline constexpr std::uint32_t rButtonUp = 0x0205;
inline constexpr std::uint32_t nullMessage = 0x0000;
}  // namespace wm
inline constexpr std::uint32_t ninBalloonUserClick = 0x0405;

struct NotifyIconData {
    std::string windowClass;       // the owner: a message window of the current user
    std::uint32_t id = 0;
    std::uint32_t flags = 0;       // nif::
    std::uint32_t callbackMessage = 0;
    int iconSize = 0;              // side in pixels of the icon given; 0 for none
    std::string tip;               // UTF-8, at most 127 characters (the caller cuts)
    std::string infoTitle;         // balloon title, at most 63 characters
    std::string info;              // balloon text, at most 255 characters
    std::uint32_t infoFlags = 0;   // niif::
};

// Shell_NotifyIcon for the current user: true when the notification area
// took it. Adding needs a live owner window and fails for an icon that is
// there already; modifying and removing need the icon. A modification with
// nif::info shows (records) a balloon. An icon is its owner process's: the
// icon of a process that has ended is gone (it left without removing it),
// and a later window of the same class adds its own.
bool shellNotifyIcon(std::uint32_t action, const NotifyIconData& data);

// ---- the shell's side: what the user sees and does ------------------------

struct NotifyIconRecord {
    std::string windowClass;
    std::uint32_t id = 0;
    std::uint32_t callbackMessage = 0;
    int iconSize = 0;
    std::string tip;
    std::uint32_t ownerProcess = 0;
};

struct BalloonRecord {
    std::string windowClass;
    std::uint32_t id = 0;
    std::uint32_t flags = 0;
    std::string title;
    std::string text;
    std::int64_t shownAt = 0;  // seconds since 1970
};

std::vector<NotifyIconRecord> notificationIcons(std::string_view userSid);
std::vector<BalloonRecord> balloonsShown(std::string_view userSid);

// A click of the user on the icon: its window gets the callback message
// with the icon's id as wParam and the event (wm:: or ninBalloonUserClick)
// as lParam.
WinCode clickNotificationIcon(std::string_view userSid, const NotifyIconRecord& icon, std::uint32_t event);

// ShellExecute of a verb on a target (a web address, a settings page, a
// file): true when the shell accepts it. Nothing is opened on this machine:
// the request is kept in the user's "opened.txt".
bool shellExecute(std::string_view verb, std::string_view target, std::string_view parameters);

// The shell started again: the user's icons are gone, and each of the
// user's windows gets the registered message "TaskbarCreated".
void restartNotificationArea(std::string_view userSid);

}  // namespace platform
