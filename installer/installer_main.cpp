/*
 * Runs the installer from its arguments to its exit code. installerMain wraps installerRun, which
 * either verifies the resources without a GUI or starts JUCE, creates the window and then runs the
 * self-test or the dispatch loop. The modes and the language live in shared state that is set
 * before any window exists. A failed start comes back as startFailed, and outside the test modes
 * installerMain then shows an error.
 */
#include "installer/installer_main.h"

#include <cstdio>
#include <exception>
#include <optional>

#include "installer/background.h"
#include "installer/command_line.h"
#include "installer/installer_look.h"
#include "installer/installer_state.h"
#include "installer/installer_texts.h"
#include "installer/payload.h"
#include "installer/self_test.h"
#include "installer/welcome_window.h"
#include "platform/base/ui_language.h"
#include "platform/windowing/display_errors.h"

namespace torva::nexory::installer {

// Only switches `french` on, for primary language 12; otherwise the variable keeps its initial
// value.
int defaultLanguage() {
    const unsigned primary = platform::primaryLanguage(platform::userDefaultUiLanguage());
    if (primary == 12) french = true;
    return static_cast<int>(primary);
}

namespace {

// The user's language is known before the entry point runs.
const int startLanguage = defaultLanguage();

// Also the value that makes installerMain show the startup error.
constexpr int startFailed = 1;

// JUCE's message manager and desktop, made once for the window modes and
// the error box, and gone when the program ends.
std::optional<juce::ScopedJuceInitialiser_GUI> guiHolder;

InstallerLook* lookInUse = nullptr;

// Can be called again: showStartupError does so whether or not installerRun got this far.
void startGui() {
    if (guiHolder) return;
    // The framework leaves the display's errors to Xlib's default handler,
    // which ends the process, unless it owns main.
    platform::handleDisplayErrors(startFailed);
    guiHolder.emplace();
    // Static, so the look outlives guiHolder; installerMain detaches it before the holder goes.
    static InstallerLook look;
    lookInUse = &look;
    juce::LookAndFeel::setDefaultLookAndFeel(&look);
}

bool haveDisplay() { return !juce::Desktop::getInstance().getDisplays().displays.isEmpty(); }

// Returns 0 when all passes, 1 when a picture fails and 2 when the payload does.
int verifyRun() {
    // loadBackground scales to these, so they need a size although no window opens.
    windowWidth = designWidth;
    windowHeight = designHeight;
    if (!loadBackground(true).isValid() || !loadBackground(false).isValid()) return startFailed;
    PayloadFile payload;
    const bool passed = extractPayload(payload);
    payload.cleanup();
    return passed ? 0 : 2;
}

void showStartupError() {
    const juce::String text = juce::String::fromUTF8(texts::openFailed.in(french));
    // Written first, so the message gets out even without a display.
    std::fprintf(stderr, "%s\n", text.toRawUTF8());
    startGui();
    if (!haveDisplay()) return;
    // The callback ends the loop started on the next line.
    showMessageBox(nullptr, text, true, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    juce::MessageManager::getInstance()->runDispatchLoop();
}

}  // namespace

InstallerLook* installerLook() { return lookInUse; }

int installerRun(const std::vector<std::string>& arguments) {
    (void)startLanguage;
    const auto parsed = parseArguments(arguments);
    if (!parsed) return exitInvalidArguments;
    preview = parsed->preview;
    verifyOnly = parsed->verify;
    selfTestMode = parsed->selfTest;
    // An explicit flag overrides the language found at startup.
    if (parsed->french) french = *parsed->french;
    if (verifyOnly) return verifyRun();

    startGui();
    if (!haveDisplay()) return startFailed;
    const auto mouse = juce::Desktop::getMousePosition();
    auto window = std::make_unique<WelcomeWindow>();
    if (!window->create(mouse)) return startFailed;

    if (selfTestMode) {
        const int result = selfTest(*window, parsed->capture);
        window->destroy();
        window.reset();
        background = {};
        return result;
    }

    if (!layoutForDpi(*window, windowDpi(*window), PixelRect{mouse.x, mouse.y, 1, 1}, true)) {
        window.reset();
        return startFailed;
    }
    window->setVisible(true);
    window->toFront(true);
    if (auto* install = window->control(installButton)) install->grabKeyboardFocus();

    juce::MessageManager::getInstance()->runDispatchLoop();

    // The window and the picture stay alive until the setup thread has ended.
    if (setupThread.joinable()) setupThread.join();
    window.reset();
    // Releases the shared picture while JUCE is still up; guiHolder is reset later, in
    // installerMain.
    background = {};
    return 0;
}

int installerMain(const std::vector<std::string>& arguments) {
    int result = startFailed;
    try {
        result = installerRun(arguments);
    } catch (const std::exception&) {
        result = startFailed;
    }
    // Invalid arguments return their own code and so bring up no box.
    if (result == startFailed && !selfTestMode && !verifyOnly) showStartupError();
    if (guiHolder) juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    guiHolder.reset();
    return result;
}

}  // namespace torva::nexory::installer
