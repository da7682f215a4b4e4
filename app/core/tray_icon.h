#pragma once
// The program's icon in the notification area: a left click opens the
// program, a right click shows the menu (status line, open, quit), and the
// program's balloons are shown through it; a click on a balloon performs
// that balloon's action. Made by the application at start-up, kept for the
// whole run. Message thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace platform {
class MessageWindow;
}

namespace torva::nexory {

class BalloonNotice;
class TrayMenuHolder;

struct TrayCallbacks {
    std::function<std::string()> statusText;                   // 0: the menu's status line
    std::function<void()> open;                                 // 1
    std::function<void()> quit;                                 // 2
    std::function<std::string()> openLabel;                     // 3: also the source of the tooltip
    std::function<std::string()> quitLabel;                     // 4
    std::function<void(const std::string& action)> noticeAction;  // 5: a balloon was clicked
};

// The notification area's callback message of the tray (WM_APP + 41) and its icon.
inline constexpr std::uint32_t trayCallbackMessage = 0x8000 + 41;
inline constexpr std::uint32_t trayIconId = 1;
inline constexpr const char* trayWindowClass = "TorvaNexoryTrayWindow";

// One entry of the tray's menu.
struct TrayMenuItem {
    enum class Kind { status, separator, command };
    Kind kind = Kind::command;
    std::string text;
    int command = 0;  // 1 open, 2 quit
    bool isDefault = false;
};

class TrayIcon {
public:
    explicit TrayIcon(TrayCallbacks callbacks);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Shows a balloon (title cut to 63 characters, text to 255); the
    // completion is called once with whether the system took it.
    void notify(const std::string& title, const std::string& text, const std::string& action,
                std::function<void(bool)> completion);
    // Calls back at once with 1: this system never reports notifications as
    // refused (0) or held back (2).
    void notificationState(std::function<void(int)> callback);
    // Calls back at once (where other systems first ask for permission).
    void runNow(std::function<void()> callback);

    bool added() const { return added_; }
    // The icon's tooltip: the open label without its first word.
    std::string tooltip() const;
    std::vector<TrayMenuItem> menuItems() const;
    // The notification area's callback, by its event (the window procedure).
    void handleEvent(std::uint32_t event);
    // The notification area was made again: the icon goes back in.
    void taskbarCreated();
    // A menu choice (1 open, 2 quit).
    void choose(int command);

private:
    void addIcon();
    void showMenu();
    void received(std::uint32_t message, std::uint64_t lParam);

    TrayCallbacks callbacks_;
    std::unique_ptr<platform::MessageWindow> window_;
    std::uint32_t taskbarCreatedMessage_ = 0;
    bool added_ = false;
    std::string pendingAction_;
    juce::Image largeIcon_;
    std::unique_ptr<BalloonNotice> notice_;
    std::unique_ptr<TrayMenuHolder> menuHolder_;
    std::shared_ptr<TrayIcon*> self_;
};

// Opens the system's notification settings.
void openNotificationSettings();

// The program's icon at a size.
juce::Image iconForSize(int size);

// Texts cut to a number of UTF-16 units, never inside a surrogate pair.
std::string cutToUtf16(const std::string& text, int units);

// What the tray's status line says, from the main window's panel.
enum class TrayStatus {
    none,         // no main window yet: no status line
    needsRestart, // "menu.stopped"
    checking,     // "common.checking"
    readOnly,     // "admin.readOnly"
    signedIn,     // "menu.connected" with the e-mail
    signedOut,    // "menu.signedOut"
};

struct TrayFacts {
    bool windowExists = false;
    bool rechecking = false;
    bool agentMissing = false;
    bool firstReadDone = false;
    bool publicViewOpen = false;
    bool accountKnown = false;
};

TrayStatus trayStatusOf(const TrayFacts& facts);

}  // namespace torva::nexory
