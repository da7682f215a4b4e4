/*
 * Connects the help flow to the agent, the system shell, the clipboard, the diagnostic and the
 * store. services() holds the one shared record, which note() and the help state read;
 * applicationServices() builds a filled record but does not install it. A send goes through
 * sendThroughStore(), which hands supportsend::send its ways to ask the agent, to wait and to
 * post, all obeying the caller's cancel flag.
 */
#include "app/support/help_services.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/core/agent_request.h"
#include "app/core/app_settings.h"
#include "app/core/marker_settings.h"
#include "app/core/program_log.h"
#include "app/diagnostic/report/run.h"
#include "app/install/windows/places_scan.h"
#include "app/support/request_send.h"
#include "app/support/support_calls.h"
#include "common/names/names.h"
#include "platform/shell/shell_open.h"
#include "update_feed_settings.h"

namespace torva::nexory::help {
namespace {

constexpr int agentTimeoutMs = 15000;
constexpr int pauseSteps = 10;
constexpr int pauseStepMs = 40;

// Waits 10 x 40 = 400 ms in short steps, so a cancel is noticed after about 40 ms. True means the
// whole wait passed; without a flag it cannot be cut short.
bool pause(const std::atomic<bool>* cancel) {
    for (int i = 0; i < pauseSteps; ++i) {
        if (cancel != nullptr && cancel->load()) return false;
        juce::Thread::sleep(pauseStepMs);
    }
    return cancel == nullptr || !cancel->load();
}

// Blocks until the send has ended, so it belongs on a worker thread. The holder and the cancel
// flag are used by reference and pointer and must outlive the call.
supportsend::Result sendThroughStore(const supportsend::Draft& draft, supportsend::Token& holder,
                                     const SendProgress& progress, const std::atomic<bool>* cancel) {
    supportsend::TokenAccess access;
    access.agent = [cancel](MessageType type) { return agentRequest(type, {}, agentTimeoutMs, cancel); };
    access.pause = [cancel] { return pause(cancel); };
    const std::string url = std::string(appsettings::storeOrigin) + supportsend::requestPath;
    const supportsend::Poster poster = [url, progress, cancel](const supportsend::Body& body, const std::string& token) {
        return supporthttp::post(url, token, body,
                                 [progress](double f) {
                                     // A fraction of 0.4 is reported as sending; 1.0 as sent,
                                     // although post() has not returned yet. That stage is
                                     // therefore no proof of success: the returned Result decides.
                                     if (progress)
                                         progress(f >= 1.0 ? supportsend::Stage::sent : supportsend::Stage::sending,
                                                  static_cast<float>(f));
                                 },
                                 cancel);
    };
    return supportsend::send(draft, holder, access, cancel, progress, poster);
}

}  // namespace

// The record is created once, thread-safely, but its members have no lock. Worker threads should
// be given copies of the functions they need, as HelpState does.
Services& services() {
    static Services record;
    return record;
}

void note(const juce::String& text, const juce::String& detail) {
    if (const auto& log = services().log) log("help: " + text + " (" + detail + ")");
}

Services applicationServices() {
    Services s;
    s.openLink = [](const juce::String& target, const juce::String& arguments) {
        // The stand-in's shell opens web addresses only; settings pages and
        // programs given by name do not start here.
        if (arguments.isNotEmpty()) return false;
        return platform::shellOpen(target.toStdString());
    };
    s.copyText = [](const juce::String& text) {
        // The copy call returns nothing, so reading the text back is the way to learn whether it
        // worked.
        juce::SystemClipboard::copyTextToClipboard(text);
        return juce::SystemClipboard::getTextFromClipboard() == text;
    };
    s.log = [](const juce::String& line) { torva::nexory::log(line); };
    // Runs afresh for each diagnostic, on the thread that asks, so the folder scan sees plug-ins
    // installed since the last run.
    s.diagnosticOptions = [] {
        diagnostic::Options options;
        options.bundleId = feed_settings::bundleIdentifier;
        options.agentPipe = names::agentPipe;
        options.productName = "Harbelle Nexory";
        options.nexoryVersion = names::version;
        options.storeOrigin = appsettings::storeOrigin;
        // The folders where plug-ins already lie, as the installer finds them.
        options.foundPlaces = scanPlaces();
        return options;
    };
    s.runDiagnostic = [](const diagnostic::Options& options, const std::atomic<bool>* cancel) {
        return diagnostic::run(options, cancel);
    };
    s.sendRequest = sendThroughStore;
    s.agentLog = [] { return readAgentLog(); };
    return s;
}

}  // namespace torva::nexory::help
