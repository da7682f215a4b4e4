/*
 * Fills the record through which the inbox engine reaches the agent, the store, the user's files
 * and the log. applicationHost() stores callbacks, so the folder and the language are looked up
 * when the engine calls, not at start-up. Its accountCheck is agentIssuesTokens(), which compares
 * an agent's version text with firstTokenVersion number by number.
 */
#include "app/support/application_host.h"

#include "app/core/agent_request.h"
#include "app/core/app_settings.h"
#include "app/core/data_folders.h"
#include "app/core/program_log.h"
#include "app/core/system_facts.h"
#include "app/look/language.h"
#include "app/support/read_marks.h"
#include "common/names/names.h"
#include "platform/base/win_path.h"

namespace torva::nexory::inbox {
namespace {

constexpr int agentTimeoutMs = 15000;
constexpr int firstTokenVersion[] = {0, 2, 70};

}  // namespace

bool agentIssuesTokens(const juce::String& agentVersion) {
    const std::string text = agentVersion.toStdString();
    std::size_t at = 0;
    int numbers[3] = {};
    for (int n = 0; n < 3; ++n) {
        if (n > 0) {
            if (at >= text.size() || text[at] != '.') return false;
            ++at;
        }
        // Up to seven digits are read so that a seventh is seen and refused; stopping at six would
        // take 0.2.1234567 for 0.2.123456. With 1 to 6 digits std::stoi can neither throw nor
        // overflow.
        const std::size_t start = at;
        while (at < text.size() && at - start < 7 && text[at] >= '0' && text[at] <= '9') ++at;
        const std::size_t digits = at - start;
        if (digits == 0 || digits > 6) return false;
        numbers[n] = std::stoi(text.substr(start, digits));
    }
    // The first number that differs decides: 0.3.0 passes on 3 > 2, 0.2.9 fails on 9 < 70. Text
    // after the third number is not looked at, so 0.2.70-x passes.
    for (int n = 0; n < 3; ++n)
        if (numbers[n] != firstTokenVersion[n]) return numbers[n] > firstTokenVersion[n];
    return true;
}

Engine::Host applicationHost(std::function<std::shared_ptr<supportsend::Token>()> tokenHolder) {
    Engine::Host host;
    host.agent = [](MessageType type, const std::atomic<bool>* cancel) {
        return agentRequest(type, {}, agentTimeoutMs, cancel);
    };
    host.fetch = [](const supporthttp::Request& request, const supporthttp::Progress& progress,
                    const std::atomic<bool>* cancel) { return supporthttp::perform(request, progress, cancel); };
    host.origin = [] { return std::string(appsettings::storeOrigin); };
    host.tokenHolder = std::move(tokenHolder);
    // Without a user data folder the path stays empty instead of becoming a bare file name in the
    // working directory.
    host.marksFile = [] {
        const std::string folder = userDataFolder();
        return folder.empty() ? std::string() : platform::joinPath(folder, marksFileName);
    };
    host.log = [](const juce::String& line) { torva::nexory::log(line); };
    host.accountCheck = agentIssuesTokens;
    host.language = [] {
        return std::string(appearance::currentLanguage.load() == appearance::Language::english ? "en" : "fr");
    };
    host.osName = [] { return ui::osName(); };
    host.appVersion = [] { return std::string(names::version); };
    host.pauseMs = 40;
    return host;
}

}  // namespace torva::nexory::inbox
