// What the window's controls do: busy state, language, Install, and the
// outcome of a setup run.
#include "installer/background.h"
#include "installer/installer_state.h"
#include "installer/installer_texts.h"
#include "installer/setup_run.h"
#include "installer/welcome_window.h"

namespace torva::nexory::installer {
namespace {

// Menu ids start at 1, because JUCE reports 0 when a menu is dismissed without a choice.
constexpr int menuFrench = 1;
constexpr int menuEnglish = 2;

void setCursorForBusy(WelcomeWindow& window) {
    // Reads the shared busy flag, so the flag has to be changed before this is called. While busy,
    // all controls show the wait cursor, even the minimise button that still works.
    const auto cursor = busy ? juce::MouseCursor::WaitCursor : juce::MouseCursor::NormalCursor;
    window.setMouseCursor(cursor);
    for (const auto& row : kControls)
        if (auto* c = window.control(row.id))
            c->setMouseCursor(busy ? cursor : row.button ? juce::MouseCursor::PointingHandCursor : cursor);
}

}  // namespace

// Returns at once; `closed` runs later from the message loop, so whatever it captures must stay
// valid or be checked by then.
void showMessageBox(WelcomeWindow* owner, const juce::String& text, bool error, std::function<void()> closed) {
    auto options = juce::MessageBoxOptions()
                       .withIconType(error ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::InfoIcon)
                       .withTitle(programTitle)
                       .withMessage(text)
                       .withButton("OK");
    if (owner != nullptr && owner->isOnDesktop()) options = options.withAssociatedComponent(owner);
    juce::AlertWindow::showAsync(options, [closed = std::move(closed)](int) {
        if (closed) closed();
    });
}

void setBusy(WelcomeWindow& window, bool on) {
    busy = on;
    // The minimise button is left out on purpose: command accepts it while busy.
    for (const int id : {closeButton, languageButton, installButton})
        if (auto* c = window.control(id)) c->setEnabled(!on);
    window.setControlText(installButton,
                          juce::String::fromUTF8(on ? texts::busyInstall.in(french) : controlRow(installButton)->text.in(french)));
    setCursorForBusy(window);
    if (auto* c = window.control(installButton)) c->repaint();
}

void switchLanguage(WelcomeWindow& window, bool toFrench) {
    if (french == toFrench) return;
    // The new picture is loaded before anything changes. If that fails, the old picture and
    // language both stay, so the two cannot disagree.
    juce::Image picture = loadBackground(toFrench);
    if (!picture.isValid()) return;
    background = picture;
    // Comes before setControlsForLanguage, which reads this flag to choose the texts.
    french = toFrench;
    window.setControlsForLanguage();
    window.repaint();
}

void openLanguageMenu(WelcomeWindow& window) {
    auto* button = window.control(languageButton);
    if (button == nullptr) return;
    juce::PopupMenu menu;
    menu.addItem(menuFrench, juce::String::fromUTF8(texts::menuFrench.in(french)), true, french);
    menu.addItem(menuEnglish, juce::String::fromUTF8(texts::menuEnglish.in(french)), true, !french);
    // Under the button, right-aligned with it.
    const auto area = button->getScreenBounds();
    juce::Component::SafePointer<WelcomeWindow> self(&window);
    // The target is a strip one pixel high at the button's lower edge. A button at (200, 40), 90
    // wide and 30 high, gives {200, 70, 90, 1}.
    menu.showMenuAsync(juce::PopupMenu::Options()
                           .withTargetScreenArea({area.getX(), area.getBottom(), area.getWidth(), 1})
                           .withMinimumWidth(area.getWidth())
                           .withParentComponent(nullptr),
                       [self](int chosen) {
                           // The menu is asynchronous: by the time of the choice the window may be
                           // gone or an installation may have begun.
                           if (self == nullptr || busy) return;
                           if (chosen == menuFrench) switchLanguage(*self, true);
                           if (chosen == menuEnglish) switchLanguage(*self, false);
                       });
}

void startInstall(WelcomeWindow& window) {
    if (preview) {
        ++previewClicks;
        if (!selfTestMode) showMessageBox(&window, juce::String::fromUTF8(texts::previewOnly.in(french)), false);
        return;
    }
    // Set before the thread starts, because the posted outcome is dropped unless the window is
    // busy. It also blocks a second start, and assigning to setupThread while it is still joinable
    // would end the program.
    setBusy(window, true);
    juce::Component::SafePointer<WelcomeWindow> self(&window);
    try {
        setupThread = std::thread(runnerThread, french, [self](unsigned kind, unsigned code) {
            // WM_APP + 1, posted from the setup thread.
            juce::MessageManager::callAsync([self, kind, code] {
                if (self != nullptr && busy) showResult(*self, kind, code);
            });
        });
    } catch (const std::system_error&) {
        // No thread was started, so no outcome will arrive to end the busy state.
        setBusy(window, false);
        showMessageBox(&window, juce::String::fromUTF8(texts::startFailed.in(french)), true);
    }
}

void showResult(WelcomeWindow& window, unsigned kind, unsigned code) {
    if (!busy) return;
    // The thread has already posted its outcome, so this waits only for its last instructions.
    // Joining also leaves setupThread free for another attempt.
    if (setupThread.joinable()) setupThread.join();
    setBusy(window, false);
    const ResultMessage message = resultMessage(kind, code, french);
    juce::Component::SafePointer<WelcomeWindow> self(&window);
    if (kind == outcomeInstalled || kind == outcomeRestartNeeded) {
        // After a success the window closes only once the user has dismissed the message.
        showMessageBox(&window, juce::String::fromUTF8(message.text.c_str()), false, [self] {
            if (self != nullptr) self->destroy();
        });
        return;
    }
    // After a failure or a cancelled setup the focus returns to Install for another try. This
    // needs the button enabled, which setBusy has done above. A cancelled setup shows no message,
    // so the focus moves at once.
    auto focusInstall = [self] {
        if (self == nullptr) return;
        if (auto* install = self->control(installButton)) install->grabKeyboardFocus();
    };
    if (message.shown)
        showMessageBox(&window, juce::String::fromUTF8(message.text.c_str()), true, focusInstall);
    else
        focusInstall();
}

}  // namespace torva::nexory::installer
