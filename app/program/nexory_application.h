#pragma once
// The desktop application's application object: it owns what lives for the
// whole run and is not part of a page (look and feel, main window, tray,
// the later parts' senders and controllers, the periodic tick), fills the
// process-wide hooks at start-up and decides how the program starts:
// visible, hidden in the notification area, or on a product's page.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/core/single_instance.h"
#include "app/core/tray_icon.h"
#include "app/core/window_content.h"
#include "app/program/application_parts.h"

namespace torva::nexory {

class NexoryApplication : public juce::JUCEApplication {
public:
    class Window;

    // The periodic work of the application.
    class Retry : public juce::Timer {
    public:
        std::function<void()> callback;
        void timerCallback() override {
            if (callback) callback();
        }
    };

    // Makes the component the main window shows.
    using PanelFactory = std::function<std::unique_ptr<ui::WindowContent>()>;

    NexoryApplication();
    ~NexoryApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    // The framework's own single-instance gate locks a host-wide file and
    // cannot hand the command line over here; the user's instance pipe
    // (SingleInstance) keeps the program to one instance per user instead.
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;
    void systemRequestedQuit() override { quit(); }
    void suspended() override {}
    void resumed() override {}
    void unhandledException(const std::exception*, const juce::String&, int) override {}
    void memoryWarningReceived() override {}
    bool backButtonPressed() override { return false; }

    void showWindow();
    void openNoticeAction(const std::string& action);
    void ready(std::optional<bool> show);
    void checkUpdateIfIdle();
    void readNotificationState();

    // The status line of the tray's menu.
    std::string trayTooltip() const;

    ApplicationParts& parts() { return parts_; }
    Window* mainWindow() const { return window_.get(); }
    TrayIcon* tray() const { return tray_.get(); }
    bool startsVisible() const { return startVisible_; }

private:
    void fillFirstHooks();
    void fillSecondHooks();
    void periodicTick();
    void balloonRequest(const std::string& title, const std::string& text, const std::string& action,
                        std::function<void(bool)> completion);

    std::unique_ptr<SingleInstance> instance_;
    ApplicationParts parts_;
    PanelFactory panelFactory_;
    std::unique_ptr<juce::LookAndFeel> lookAndFeel_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<TrayIcon> tray_;
    Retry retry_;
    Retry crashRetry_;
    bool startVisible_ = true;
    juce::String requestedProduct_;
    bool updateSettled_ = false;
    bool handedOver_ = false;
};

}  // namespace torva::nexory
