// The desktop application's usage statistics without a window: the usage
// side of the application with its real agent line, HTTPS client and files,
// on a clock the steps set. Each step prints one line of JSON. Installed as
// "TorvaNexory.exe" and signed by the maker, the agent takes it for the
// desktop application.
//   login EMAIL PASSWORD   accountLogin through the agent
//   start                  the usage side starts (a new sender)
//   sign-in                accountStatus; the account and agent version go to usage
//   clock SECONDS          the clock now reads that UTC second
//   screen NAME            a page was shown
//   answer yes|no          the fast-support switch
//   tick                   the minute tick, then its worker pass to its end
//   stop                   the shutdown (the counted days through the journal)
#include <sodium.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <juce_events/juce_events.h>

#include "app/core/agent_request.h"
#include "app/core/app_settings.h"
#include "app/core/data_folders.h"
#include "app/core/program_log.h"
#include "app/reports/usage/usage_hooks.h"
#include "app/reports/usage/usage_statistics.h"
#include "common/tvrc/tvrc_payloads.h"
#include "platform/base/win_path.h"

namespace {

using namespace torva::nexory;
namespace nu = torva::nexory::usage;

juce::var object(std::initializer_list<std::pair<const char*, juce::var>> members) {
    auto* o = new juce::DynamicObject();
    for (const auto& [name, value] : members) o->setProperty(name, value);
    return juce::var(o);
}

void print(const juce::var& line) {
    std::printf("%s\n", juce::JSON::toString(line, true).toRawUTF8());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (sodium_init() < 0) return 1;
    juce::ScopedJuceInitialiser_GUI juce;
    std::int64_t now = 0;
    nu::StatisticsHost host;
    host.dataFolder = userDataFolder();
    host.privacyFolder = platform::joinPath(localDataFolder(), "Privacy");
    host.serverBase = appsettings::storeOrigin;
    host.log = [](const std::string& line) { writeLogLine(line); };
    host.inService = [] { return true; };
    host.english = [] { return true; };
    host.nowMs = [&now] { return now * 1000; };
    host.displayLanguage = [] { return std::string("en-GB"); };
    host.osVersion = [] { return std::string("10.0.22631"); };
    host.systemArch = [] { return std::string("x64"); };
    host.windowExists = [] { return false; };
    host.showNotice = [](int title, int message) { print(object({{"step", "notice"}, {"title", title}, {"message", message}})); };
    host.agent = nu::realAgent();
    host.random = [](std::int64_t) { return std::int64_t{0}; };
    auto statistics = std::make_unique<nu::Statistics>(host);

    const std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t at = 0; at < args.size(); ++at) {
        const std::string& step = args[at];
        if (step == "login") {
            tvrc::Bytes payload = tvrc::loginPayload(args.at(at + 1), args.at(at + 2));
            at += 2;
            const Reply reply = agentRequest(MessageType::accountLogin, payload, 60000);
            sodium_memzero(payload.data(), payload.size());
            print(object({{"step", "login"}, {"status", static_cast<int>(reply.status)}}));
        } else if (step == "start") {
            statistics->start();
            print(object({{"step", "start"}}));
        } else if (step == "sign-in") {
            const Reply reply = agentRequest(MessageType::accountStatus, {}, 15000);
            const juce::String account = reply.affirmative ? juce::String(reply.account) : juce::String();
            if (nu::signInHook()) nu::signInHook()(account, reply.agentVersion);
            print(object({{"step", "sign-in"}, {"account", account}, {"agentVersion", juce::String(reply.agentVersion)}}));
        } else if (step == "clock") {
            now = std::stoll(args.at(++at));
        } else if (step == "screen") {
            nu::hooks().screen(args.at(++at));
        } else if (step == "answer") {
            nu::hookConsent().set(args.at(++at) == "yes");
            print(object({{"step", "answer"}, {"consent", static_cast<int>(statistics->sender()->consentState())}}));
        } else if (step == "tick") {
            statistics->tick();
            const bool ended = statistics->sender()->waitForWorker(60000);
            auto* sender = statistics->sender();
            print(object({{"step", "tick"}, {"ended", ended}, {"consent", static_cast<int>(sender->consentState())},
                          {"counting", sender->counting()}, {"pausedUntil", static_cast<juce::int64>(sender->pausedUntil())},
                          {"daysStopped", sender->daySendingStopped()}}));
        } else if (step == "stop") {
            statistics->stop();
            print(object({{"step", "stop"}}));
        } else {
            print(object({{"step", juce::String(step)}, {"error", "unknown step"}}));
            return 2;
        }
    }
    statistics.reset();
    return 0;
}
