// The help flow's diagnostic without its screens: the options as the
// application fills them, the run through the help screens' runner, then
// the French report and its JSON sent with a new support request through
// the agent's support token. Installed as "TorvaNexory.exe" and signed by
// the maker, the agent takes it for the desktop application.
//   help_client EMAIL PASSWORD PRODUCT NAME
// prints one line of JSON: the texts' sizes, the advice codes, the client
// advice names, whether NAME (the account's) shows in a text, and the send.
#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include <juce_core/juce_core.h>

#include "app/core/agent_request.h"
#include "app/core/app_settings.h"
#include "app/core/support_http.h"
#include "app/diagnostic/advice/client_advice.h"
#include "app/diagnostic/report/run.h"
#include "app/diagnostic/report/runner.h"
#include "app/support/request_send.h"
#include "common/names/names.h"
#include "common/tvrc/tvrc_payloads.h"

namespace {

using namespace torva::nexory;

// Filled inside the runner's callback and read by main once the wait is over. The sizes are kept
// instead of the texts, so the printed line never carries the report itself.
struct Seen {
    std::size_t textFr = 0, textEn = 0, json = 0;
    bool accountNamed = false;
    juce::var advice;
};

}  // namespace

int main(int argc, char** argv) {
    // sodium_init returns 1 when the library is already initialised, so only a negative value is a
    // failure. argc is 5 with the program name and the four arguments.
    if (sodium_init() < 0 || argc != 5) return 1;
    const std::string email = argv[1], password = argv[2], product = argv[3];

    tvrc::Bytes payload = tvrc::loginPayload(email, password);
    const Reply login = agentRequest(MessageType::accountLogin, payload, 60000);
    // The payload holds the password. sodium_memzero is used because a plain memset on a buffer
    // that is not read again may be optimised away.
    sodium_memzero(payload.data(), payload.size());

    diagnostic::Options options;
    options.bundleId = "store.torva.nexory.localtest";
    options.agentPipe = names::agentPipe;
    options.productName = "Harbelle Nexory";
    options.nexoryVersion = names::version;
    options.storeOrigin = appsettings::storeOrigin;
    // agentFacts has to be created before its members are set. The connected fact comes from the
    // login above, so the login must be done first; a refused one does not stop the program but is
    // reported as not connected.
    options.agentFacts.emplace();
    options.agentFacts->known = true;
    options.agentFacts->connected = login.affirmative;
    options.agentFacts->agentAsked = options.agentFacts->agentReached = true;
    options.choice = 1;
    options.product = options.productId = product;
    options.writeAbout = false;

    // Shared with the callback, which holds its own reference, so the record lives as long as
    // either side needs it.
    auto seen = std::make_shared<Seen>();
    const std::string account = argv[4];
    // Wraps the real run to measure the result before it is handed to the runner.
    diagnostic::Runner runner([seen, account](const diagnostic::Options& o, const std::atomic<bool>* cancel) {
        diagnostic::Result result = diagnostic::run(o, cancel);
        // Sizes are in UTF-8 bytes without the final zero, so an accented French letter counts for
        // two.
        seen->textFr = result.textFr.getNumBytesAsUTF8();
        seen->textEn = result.textEn.getNumBytesAsUTF8();
        seen->json = result.json.getNumBytesAsUTF8();
        // An empty NAME is left out because it would be found in any text. The comparison ignores
        // case.
        for (const auto& text : {result.textFr, result.textEn, result.json})
            if (!account.empty() && text.containsIgnoreCase(juce::String(account))) seen->accountNamed = true;
        // A deep copy, so the kept advice shares no array or object with the result returned to
        // the runner.
        seen->advice = result.report["advice"].clone();
        return result;
    });
    runner.start(options);
    std::optional<diagnostic::Findings> findings;
    // At most 3000 × 20 ms, about 60 seconds; the loop ends as soon as findings are there.
    for (int i = 0; i < 3000 && !findings; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        findings = runner.takeFindings();
    }

    // Reference counted: the var built for the printing at the end takes it over and frees it.
    auto* out = new juce::DynamicObject();
    out->setProperty("login", static_cast<int>(login.status));
    out->setProperty("finished", findings.has_value());
    juce::Array<juce::var> codes, clientAdvice;
    for (const auto& item : *seen->advice.getArray()) codes.add(item["code"]);
    if (findings)
        for (const auto& advice : findings->clientAdvice) clientAdvice.add(juce::String(diagnostic::clientAdviceName(advice.code)));
    out->setProperty("advice", codes);
    out->setProperty("clientAdvice", clientAdvice);
    out->setProperty("textFr", static_cast<juce::int64>(seen->textFr));
    out->setProperty("textEn", static_cast<juce::int64>(seen->textEn));
    out->setProperty("json", static_cast<juce::int64>(seen->json));
    out->setProperty("accountNamed", seen->accountNamed);

    const auto report = runner.reportFor(false, "", 0);
    out->setProperty("report", report.has_value());
    // Without a report nothing is sent, and the line lacks the members sent, number and sendText.
    if (report) {
        supportsend::Draft draft;
        draft.requestKey = juce::Uuid().toDashedString().toStdString();
        draft.diagnosticKey = juce::Uuid().toDashedString().toStdString();
        draft.productId = product;
        draft.message = "Sonwick closes Live";
        draft.locale = "fr";
        draft.kind = "technical";
        draft.diagnostic = supportsend::Diagnostic{report->text.toStdString(), report->json.toStdString()};
        // A new holder starts empty, so the send has to get its token from the agent.
        supportsend::Token token;
        const supportsend::TokenAccess access{
            [](MessageType type) { return agentRequest(type, {}, 15000); },
            [] {
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
                return true;
            }};
        const supportsend::Result sent = supportsend::send(
            std::move(draft), token, access, nullptr, {}, [](const supportsend::Body& body, const std::string& bearer) {
                supporthttp::Request request;
                request.method = "POST";
                request.url = std::string(appsettings::storeOrigin) + body.path;
                request.bearerToken = bearer;
                // The request points at the body and does not copy it. That holds because perform
                // returns before this callback does.
                request.body = &body;
                request.answerLimit = 65536;
                return supporthttp::perform(request, {}, nullptr);
            });
        out->setProperty("sent", sent.kind);
        out->setProperty("number", sent.number);
        out->setProperty("sendText", juce::String(sent.text));
    }
    std::printf("%s\n", juce::JSON::toString(juce::var(out), true).toRawUTF8());
    // The exit code is 0 even when the login or the send failed: a caller has to read the JSON.
    return 0;
}
