// A stand-in for the desktop application's requests to the agent: each
// argument group below is one request sent with agentRequest, as the desktop
// application sends it, and its answer is printed as one line of JSON
// ({"request", "status", "statusName", "affirmative", "validUntil",
// "account", "code", "agentVersion", "nonce" (hex), "payload"}). Installed as "TorvaNexory.exe" and signed
// by the maker, the agent takes it for the desktop application.
//   status                    accountStatus
//   login EMAIL               accountLogin with the password of the next line of
//                             standard input (never an argument: every user
//                             of the machine may read a program's arguments)
//   logout                    accountLogout
//   catalog OFFSET [LANG]     catalogQuery of the normal catalogue
//   support-token             supportToken, asked again while it is pending
//   grant TEXT                deliveryGrant with the grant text
//   hosts                     hostQuery
//   raw TYPE HEX              request type TYPE with the payload HEX ("-": none)
#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/core/agent_request.h"
#include "common/tvrc/tvrc_names.h"
#include "common/tvrc/tvrc_payloads.h"

namespace {

using namespace torva::nexory;
constexpr int requestTimeoutMs = 60000;

void print(const std::string& request, const Reply& reply) {
    auto* object = new juce::DynamicObject();
    const juce::var line(object);
    object->setProperty("request", juce::String(request));
    object->setProperty("status", static_cast<int>(reply.status));
    object->setProperty("statusName", juce::String(tvrc::replyStatusName(reply.status)));
    object->setProperty("affirmative", reply.affirmative);
    object->setProperty("validUntil", static_cast<juce::int64>(reply.validUntil));
    object->setProperty("account", juce::String::fromUTF8(reply.account.c_str()));
    object->setProperty("code", juce::String::fromUTF8(reply.code.c_str()));
    object->setProperty("agentVersion", juce::String::fromUTF8(reply.agentVersion.c_str()));
    object->setProperty("nonce", juce::String::toHexString(reply.nonce.data(), static_cast<int>(reply.nonce.size()), 0));
    object->setProperty("payload", juce::String::fromUTF8(reinterpret_cast<const char*>(reply.payload.data()),
                                                          static_cast<int>(reply.payload.size())));
    std::printf("%s\n", juce::JSON::toString(line, true).toRawUTF8());
    std::fflush(stdout);
}

tvrc::Bytes bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

tvrc::Bytes bytesOfHex(const std::string& hex) {
    tvrc::Bytes bytes;
    if (hex == "-") return bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The next line of standard input, without its line end.
std::string passwordLine() {
    std::string line;
    for (int c; (c = std::getchar()) != EOF && c != '\n';) line += static_cast<char>(c);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

int usage() {
    std::fprintf(stderr,
                 "usage: nexory_test_client [status | login EMAIL | logout | catalog OFFSET [LANG] |\n"
                 "                           support-token | grant TEXT | hosts | raw TYPE HEX]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (sodium_init() < 0) return 1;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& verb = args[i];
        const auto has = [&](std::size_t n) { return i + n < args.size(); };
        if (verb == "status") {
            print(verb, agentRequest(MessageType::accountStatus, {}, requestTimeoutMs));
        } else if (verb == "logout") {
            print(verb, agentRequest(MessageType::accountLogout, {}, requestTimeoutMs));
        } else if (verb == "hosts") {
            print(verb, agentRequest(MessageType::hostQuery, {}, requestTimeoutMs));
        } else if (verb == "login" && has(1)) {
            std::string password = passwordLine();
            tvrc::Bytes payload = tvrc::loginPayload(args[i + 1], password);
            sodium_memzero(password.data(), password.size());
            Reply reply = agentRequest(MessageType::accountLogin, payload, requestTimeoutMs);
            sodium_memzero(payload.data(), payload.size());
            print(verb, reply);
            ++i;
        } else if (verb == "catalog" && has(1)) {
            const auto offset = static_cast<std::uint32_t>(std::strtoul(args[i + 1].c_str(), nullptr, 10));
            const bool withLanguage = has(2) && (args[i + 2] == "fr" || args[i + 2] == "en");
            const std::string language = withLanguage ? args[i + 2] : "";
            print(verb, agentRequest(MessageType::catalogQuery, tvrc::catalogPagePayload(offset, language, false),
                                     requestTimeoutMs));
            i += withLanguage ? 2 : 1;
        } else if (verb == "support-token") {
            Reply reply = agentRequest(MessageType::supportToken, {}, requestTimeoutMs);
            for (int tries = 0; reply.status == ReplyStatus::pending && tries < 1000; ++tries) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                reply = agentRequest(MessageType::supportToken, {}, requestTimeoutMs);
            }
            print(verb, reply);
        } else if (verb == "grant" && has(1)) {
            print(verb, agentRequest(MessageType::deliveryGrant, bytesOf(args[i + 1]), requestTimeoutMs));
            ++i;
        } else if (verb == "raw" && has(2)) {
            const auto type = static_cast<MessageType>(std::strtoul(args[i + 1].c_str(), nullptr, 10));
            print(verb + " " + args[i + 1], agentRequest(type, bytesOfHex(args[i + 2]), requestTimeoutMs));
            i += 2;
        } else {
            return usage();
        }
    }
    return 0;
}
