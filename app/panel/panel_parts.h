#pragma once
// What the main panel is built from besides its own children: the parts of
// the shell it builds, the reader's outside world, the program's services
// it calls (agent start, help card, language switch, hooks), and its clocks
// and display facts. The program's composition root fills it; tests fill it
// with their own. An empty function is skipped.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/look/language.h"
#include "app/shell/shell_parts.h"
#include "app/support/inbox.h"
#include "app/store/catalogue/account_reader.h"
#include "app/store/sign_in/browser_sign_in.h"

namespace torva::nexory {

struct PanelParts {
    ui::ShellParts shell;
    AccountReader::Options reader;

    // Starts or checks the agent service; its outcome text (UTF-8), empty
    // or a plain "started" text when all went well.
    std::function<std::string()> startAgentService;
    // The console offers the help card.
    bool helpCard = false;
    // Opens a web address for the console's links; false when it did not open.
    std::function<bool(const juce::String& address)> openLink;
    // Opens the browser sign-in's connect address; the user's browser when empty.
    nexoryweb::AddressOpener browserOpener;

    // The support inbox, told who is signed in after each reading and ticked
    // by the panel's periodic work; none: no inbox.
    inbox::Inbox* inbox = nullptr;

    // The per-user data folder (Windows form): "appearance.json", "studio-theme".
    std::string settingsFolder;
    // The program was started with "--default-appearance".
    bool defaultAppearance = false;
    // The language is only a proposal: the console asks for it first.
    bool languageToChoose = false;
    // The user chose the language on the console: the language hook, and the
    // process-wide "still to choose" cleared.
    std::function<void(appearance::Language)> languageChosen;
    // The process-wide check-for-updates hook.
    std::function<void()> checkForUpdates;

    // The incident trail: a word (slot 0), an agent-contact incident (phase,
    // cause, agent version; slot 1) and an outcome (slot 2).
    std::function<void(std::string_view word)> incidentNote;
    std::function<void(const std::string& phase, const std::string& cause, const std::string& version)>
        agentContactIncident;
    std::function<void(std::vector<std::string> names, std::string, std::string, std::string version)> outcome;
    // After a sign-in: the installation link with the account and the agent's version.
    std::function<void(const juce::String& account, const std::string& agentVersion)> linkInstallation;
    // Usage statistics learn who is signed in (empty when nobody).
    std::function<void(const juce::String& account, const juce::String& agentVersion)> usageAccount;
    // Usage statistics: a screen was shown.
    std::function<void(const std::string& screen)> usageScreen;

    // The home page's hero begun from what the last one showed, at a
    // sign-in's submit and at the account's answer of a reading that opens
    // a shell; once a reading is handed over (or never started), what no
    // page kept goes.
    std::function<void()> heroAhead, heroAheadSettled;

    // The main window's zoom for a display's usable height and the text zoom.
    std::function<float(int usableHeight, float textScale)> zoomFactor;
    // The user area of the display that holds the panel (the main display
    // when it is not on screen); none when no display holds it.
    std::function<std::optional<juce::Rectangle<int>>(juce::Rectangle<int> screenBounds)> displayArea;
    // The application is the foreground application.
    std::function<bool()> foreground;

    // Wall-clock milliseconds; the system clock when empty.
    std::function<std::int64_t()> clock;
    // The schedule's random source; the system's when empty.
    std::function<std::int64_t(std::int64_t bound)> random;
    // The one-shot wait before the account is read after an agent start.
    int agentStartPauseMs = 1200;
};

}  // namespace torva::nexory
