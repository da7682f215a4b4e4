#pragma once
// The services through which the help flow reaches the rest of the
// application: one process-wide record the application fills at start-up
// and empties at shutdown. Every member may be empty; callers test it first.
#include <atomic>
#include <functional>
#include <string>

#include <juce_core/juce_core.h>

#include "app/diagnostic/base/options.h"
#include "app/diagnostic/report/result.h"
#include "app/support/request_body.h"
#include "app/support/send_result.h"
#include "app/support/support_token.h"

namespace torva::nexory::help {

using SendProgress = std::function<void(supportsend::Stage, float)>;

struct Services {
    // Starts a web address, a settings address or a program through the
    // system shell; true when it started.
    std::function<bool(const juce::String& target, const juce::String& arguments)> openLink;
    // Puts the text on the clipboard; true only when reading it back gives the same text.
    std::function<bool(const juce::String& text)> copyText;
    std::function<void(const juce::String& line)> log;
    std::function<diagnostic::Options()> diagnosticOptions;
    std::function<diagnostic::Result(const diagnostic::Options&, const std::atomic<bool>* cancel)> runDiagnostic;
    std::function<supportsend::Result(const supportsend::Draft&, supportsend::Token&, const SendProgress& progress,
                                      const std::atomic<bool>* cancel)>
        sendRequest;
    // The agent's log, or an empty text.
    std::function<std::string()> agentLog;
};

Services& services();

// "help: <text> (<detail>)" through the log service, when it is set.
void note(const juce::String& text, const juce::String& detail);

// The services as this application fills them: the system shell, the
// clipboard, the program log, the diagnostic and the store's request path
// through the agent's support token.
Services applicationServices();

}  // namespace torva::nexory::help
