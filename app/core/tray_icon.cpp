/*
 * Keeps the program's icon in the notification area and links its events to the callbacks. A
 * hidden window receives the messages and posts them to the message thread, where received sorts
 * them and handleEvent opens the program, shows the menu or passes on a balloon's action. Work
 * that runs later holds a weak pointer to self_, so it does nothing once the tray is gone.
 * Balloons need both the window and an added icon.
 */
#include "app/core/tray_icon.h"
#include "common/base/utf8_text.h"

#include "app/core/balloon_notice.h"
#include "platform/shell/message_window.h"
#include "platform/shell/notification_area.h"

namespace torva::nexory {
namespace {

constexpr int tipUnits = 127;
constexpr int titleUnits = 63;
constexpr int textUnits = 255;
constexpr int smallIconSize = 16;
constexpr int largeIconSize = 48;
const std::string productName = "Harbelle Nexory";

std::string textOf(const std::function<std::string()>& callback, const std::string& fallback) {
    return callback ? callback() : fallback;
}

// The message manager is tested first, so the desktop is not asked for when there is none.
bool displayed() {
    return juce::MessageManager::getInstanceWithoutCreating() != nullptr &&
           juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

}  // namespace

std::string cutToUtf16(const std::string& text, int units) {
    const juce::String whole = lenientText(text);
    juce::String cut;
    int used = 0;
    for (auto p = whole.getCharPointer(); !p.isEmpty(); ++p) {
        // Characters above U+FFFF take two units and go in whole or not at all: with 3 units, "ab"
        // followed by an emoji gives "ab", as 2 + 2 exceeds 3. The loop stops there, so nothing
        // after the gap is picked up.
        const int width = *p >= 0x10000 ? 2 : 1;
        if (used + width > units) break;
        used += width;
        cut += juce::String::charToString(*p);
    }
    return cut.toStdString();
}

juce::Image iconForSize(int size) {
    juce::Image image(juce::Image::ARGB, size, size, true);
    juce::Graphics g(image);
    const auto bounds = juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(size), static_cast<float>(size));
    g.setColour(juce::Colour(0xff16181d));
    g.fillRoundedRectangle(bounds.reduced(size * 0.04f), size * 0.22f);
    // The brand's mark: an "N" whose diagonal is cut like the controls' corners.
    juce::Path mark;
    const float s = static_cast<float>(size);
    mark.startNewSubPath(s * 0.30f, s * 0.72f);
    mark.lineTo(s * 0.30f, s * 0.28f);
    mark.lineTo(s * 0.70f, s * 0.72f);
    mark.lineTo(s * 0.70f, s * 0.28f);
    g.setColour(juce::Colour(0xffe9ff5c));
    g.strokePath(mark, juce::PathStrokeType(std::max(1.5f, s * 0.11f), juce::PathStrokeType::mitered,
                                            juce::PathStrokeType::square));
    return image;
}

TrayIcon::TrayIcon(TrayCallbacks callbacks)
    : callbacks_(std::move(callbacks)), self_(std::make_shared<TrayIcon*>(this)) {
    // The window callback and the posted call may run after the tray has gone, so they hold a weak
    // pointer instead of this.
    std::weak_ptr<TrayIcon*> weak = self_;
    auto window = platform::MessageWindow::create(trayWindowClass, [weak](const platform::WindowMessage& m) {
        // The window's thread: the tray lives on the message thread.
        juce::MessageManager::callAsync([weak, m] {
            if (const auto alive = weak.lock()) (*alive)->received(m.message, m.lParam);
        });
    });
    // Without a window the tray stays usable but inert: addIcon returns early, added() is false
    // and notify completes with false.
    if (window) window_ = std::move(*window);
    if (window_) {
        taskbarCreatedMessage_ = platform::registerWindowMessage("TaskbarCreated");
        largeIcon_ = iconForSize(largeIconSize);
    }
    addIcon();
}

TrayIcon::~TrayIcon() {
    // Goes first, so that posted messages, an open menu and the balloon's click find no tray from
    // here on. The icon is removed while its window still exists.
    self_.reset();
    notice_.reset();
    if (added_) {
        platform::NotifyIconData data;
        data.windowClass = trayWindowClass;
        data.id = trayIconId;
        platform::shellNotifyIcon(platform::nim::remove, data);
        added_ = false;
    }
    window_.reset();
}

std::string TrayIcon::tooltip() const {
    if (!callbacks_.openLabel) return productName;
    std::string tip = callbacks_.openLabel();
    // Drops the first word with its blank: "Ouvrir Harbelle Nexory" gives "Harbelle Nexory". A
    // label without a blank is kept whole.
    if (const auto blank = tip.find(' '); blank != std::string::npos) tip.erase(0, blank + 1);
    return cutToUtf16(tip, tipUnits);
}

void TrayIcon::addIcon() {
    if (!window_) return;
    platform::NotifyIconData data;
    data.windowClass = trayWindowClass;
    data.id = trayIconId;
    data.flags = platform::nif::message | platform::nif::icon | platform::nif::tip;
    data.callbackMessage = trayCallbackMessage;
    data.iconSize = smallIconSize;
    // The tooltip is read only when the icon is added, so a label that changes later shows once
    // the icon is added again.
    data.tip = tooltip();
    added_ = platform::shellNotifyIcon(platform::nim::add, data);
}

void TrayIcon::taskbarCreated() {
    // The old icon went with the old notification area, so the flag is cleared and then set by the
    // outcome of the new add.
    added_ = false;
    addIcon();
}

void TrayIcon::received(std::uint32_t message, std::uint64_t lParam) {
    if (message == trayCallbackMessage) {
        // The event is in the low 16 bits: 0x00010202 gives 0x0202, the left button's release.
        handleEvent(static_cast<std::uint32_t>(lParam & 0xFFFF));
    } else if (message == taskbarCreatedMessage_) {
        taskbarCreated();
    }
}

void TrayIcon::handleEvent(std::uint32_t event) {
    switch (event) {
        case platform::wm::contextMenu:
        case platform::wm::rButtonUp:
            showMenu();
            break;
        // A double click can call open more than once, so the callback has to bear repeats.
        case platform::wm::lButtonUp:
        case platform::wm::lButtonDblClk:
            if (callbacks_.open) callbacks_.open();
            break;
        case platform::ninBalloonUserClick:
            if (callbacks_.noticeAction) callbacks_.noticeAction(pendingAction_);
            break;
        default:
            break;
    }
}

std::vector<TrayMenuItem> TrayIcon::menuItems() const {
    std::vector<TrayMenuItem> items;
    const std::string status = textOf(callbacks_.statusText, {});
    // An empty status leaves out its separator too, so the menu has three entries instead of five.
    if (!status.empty()) {
        items.push_back({TrayMenuItem::Kind::status, status, 0, false});
        items.push_back({TrayMenuItem::Kind::separator, {}, 0, false});
    }
    items.push_back({TrayMenuItem::Kind::command, textOf(callbacks_.openLabel, "Ouvrir Harbelle Nexory"), 1, true});
    items.push_back({TrayMenuItem::Kind::separator, {}, 0, false});
    items.push_back({TrayMenuItem::Kind::command, textOf(callbacks_.quitLabel, "Quitter Harbelle Nexory"), 2, false});
    return items;
}

// A menu closed without a choice gives 0, which matches neither command.
void TrayIcon::choose(int command) {
    if (command == 1 && callbacks_.open) callbacks_.open();
    if (command == 2 && callbacks_.quit) callbacks_.quit();
}

void TrayIcon::showMenu() {
    if (!displayed()) return;
    juce::PopupMenu menu;
    for (const auto& item : menuItems()) {
        switch (item.kind) {
            case TrayMenuItem::Kind::status:
                menu.addItem(juce::PopupMenu::Item(juce::String::fromUTF8(item.text.c_str())).setEnabled(false));
                break;
            case TrayMenuItem::Kind::separator:
                menu.addSeparator();
                break;
            case TrayMenuItem::Kind::command: {
                juce::PopupMenu::Item entry(juce::String::fromUTF8(item.text.c_str()));
                entry.itemID = item.command;
                menu.addItem(entry);
                break;
            }
        }
    }
    const auto at = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    // showMenuAsync returns at once and the choice comes later, perhaps after the tray is
    // destroyed.
    std::weak_ptr<TrayIcon*> weak = self_;
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea({at.x, at.y, 1, 1}), [weak](int chosen) {
        if (const auto alive = weak.lock()) (*alive)->choose(chosen);
    });
}

void TrayIcon::notify(const std::string& title, const std::string& text, const std::string& action,
                      std::function<void(bool)> completion) {
    bool shown = false;
    if (window_ && added_) {
        // One slot, set before the balloon can be clicked. A later notify that gets this far
        // replaces it, so a click hands over the latest action.
        pendingAction_ = action;
        platform::NotifyIconData data;
        data.windowClass = trayWindowClass;
        data.id = trayIconId;
        data.flags = platform::nif::info;
        data.infoTitle = cutToUtf16(title, titleUnits);
        data.info = cutToUtf16(text, textUnits);
        data.infoFlags = platform::niif::user | platform::niif::noSound |
                         (largeIcon_.isValid() ? platform::niif::largeIcon : 0u);
        shown = platform::shellNotifyIcon(platform::nim::modify, data);
        // The system draws no balloon here: the program shows its own notice.
        if (shown && displayed()) {
            // Made at the first balloon and reused after that. Its click takes the same way
            // through handleEvent as one reported by the system.
            if (!notice_) {
                std::weak_ptr<TrayIcon*> weak = self_;
                notice_ = std::make_unique<BalloonNotice>([weak] {
                    if (const auto alive = weak.lock()) (*alive)->handleEvent(platform::ninBalloonUserClick);
                });
            }
            notice_->show(juce::String::fromUTF8(data.infoTitle.c_str()), juce::String::fromUTF8(data.info.c_str()),
                          largeIcon_);
        }
    }
    // Called before notify returns, with false when the window or the icon is missing or the
    // system refused.
    if (completion) completion(shown);
}

void TrayIcon::notificationState(std::function<void(int)> callback) {
    if (callback) callback(1);
}

void TrayIcon::runNow(std::function<void()> callback) {
    if (callback) callback();
}

void openNotificationSettings() { platform::shellExecute("open", "ms-settings:notifications", ""); }

// The order of the tests is the rule. A missing agent shows needsRestart during a recheck, but
// checking before the first read is done; after that, an open public view or a known account hides
// it.
TrayStatus trayStatusOf(const TrayFacts& facts) {
    if (!facts.windowExists) return TrayStatus::none;
    if (facts.rechecking && facts.agentMissing) return TrayStatus::needsRestart;
    if (!facts.firstReadDone || facts.rechecking) return TrayStatus::checking;
    if (facts.publicViewOpen) return TrayStatus::readOnly;
    if (facts.accountKnown) return TrayStatus::signedIn;
    return facts.agentMissing ? TrayStatus::needsRestart : TrayStatus::signedOut;
}

}  // namespace torva::nexory
