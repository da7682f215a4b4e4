/*
 * Calls the agent's request dispatch directly in the test process, passing the role and the peer
 * record by hand, and compares the reply's status, code and other fields with expected values. The
 * fixture builds one context with a service and a host registry. Sends within a test share it, so
 * a host recorded by one request shows up in the count a later hostQuery returns. A pair of
 * functions supplies the payload and the expected reply per type and role for the sweep over type
 * numbers. The tests without the fixture check the helpers that build error codes and classify
 * request fields.
 */
#include "agent/service/request_dispatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "agent/base/agent_files.h"
#include "agent/log/agent_log_line.h"
#include "agent/pipe/process_snapshot.h"
#include "agent/base/reply_builders.h"
#include "agent/log/request_fields.h"
#include "common/names/names.h"
#include "tests/agent/agent_test_support.h"
#include "common/tvrc/tvrc_names.h"
#include "support/temp_machine.h"
#include "tests/agent/vault/vault_test_support.h"

namespace {

using namespace torva::nexory;
using namespace agent_testing;
using ::testing::HasSubstr;

// The same text errorReply puts in when it is given denied and an empty code; ErrorCodeOfMessages
// checks that link.
const std::string notAllowed = "Opération non autorisée";

// GoogleTest builds a new fixture object for each test, so hosts registered or versions seeded in
// one test do not reach the context of the next.
class DispatcherTest : public testing_support::MachineTest {
protected:
    DispatcherTest() {
        context.service = std::make_shared<AgentService>();
        context.hosts = std::make_shared<HostRegistry>(hostsFilePath(), processCreationTime);
    }
    Reply send(MessageType type, std::span<const std::uint8_t> payload, PeerRole role, const PeerProcess& peer) {
        return dispatchRequest(context, type, payload, role, peer);
    }
    // Takes a plain number so that values without a MessageType name can be sent too. The peer is
    // the same hostapp.exe whatever the role, because the role is an argument here and is not
    // worked out from the peer.
    Reply send(std::uint16_t type, std::span<const std::uint8_t> payload, PeerRole role) {
        return send(static_cast<MessageType>(type), payload, role, peerOf("C:\\Program Files\\Host\\hostapp.exe"));
    }
    // Members are initialised before the constructor body runs, so this account is already in
    // place when the body calls hostsFilePath(). Being declared before context, it is also
    // destroyed after it.
    vault_testing::ScopedAccount asAgent{vault_testing::agentAccount};
    DispatchContext context;
};

// The payload a well-behaved client sends with each type.
tvrc::Bytes payloadFor(std::uint16_t type) {
    switch (static_cast<MessageType>(type)) {
    case MessageType::updateQuery: return productQueryPayload("synth", "1.0.0");
    case MessageType::usageQuery: return bytesOf("usage/1 read -");
    case MessageType::catalogQuery: return tvrc::catalogQueryPayload(0);
    case MessageType::deliveryGrant: return bytesOf("HNGRANT1\n");
    // accountLogin and installationLink get an empty payload here, which expectedFor pairs with
    // protocolError.
    default: return {};
    }
}

struct Expected {
    ReplyStatus status;
    std::string code;
};

// What each role gets for each type; the types this system does not use
// are refused like catalogue-less requests.
Expected expectedFor(std::uint16_t type, PeerRole role) {
    const auto t = static_cast<MessageType>(type);
    // These four give rejected and host peers the same refusal. For the other types the two roles
    // differ: integrityFailure for rejected, denied for a host, with updateQuery as the host's
    // exception.
    const bool answeredByGateFirst = t == MessageType::hostQuery || t == MessageType::usageQuery ||
                                     t == MessageType::agentLog || t == MessageType::deliveryGrant;
    if (role == PeerRole::rejected)
        return answeredByGateFirst ? Expected{ReplyStatus::denied, "NEXORY_NOT_RECOGNISED"}
                                   : Expected{ReplyStatus::integrityFailure, "La vérification du logiciel a échoué"};
    if (role == PeerRole::host) {
        // The code is empty because the fresh service has no newer version to name.
        if (t == MessageType::updateQuery) return {ReplyStatus::ok, ""};
        return answeredByGateFirst ? Expected{ReplyStatus::denied, "NEXORY_NOT_RECOGNISED"}
                                   : Expected{ReplyStatus::denied, notAllowed};
    }
    switch (t) {
    // In the sweep the host role sends each type just before nexory does, so a host peer has
    // already spoken when this count is asked. It must still be 0: a peerOf record is not counted
    // as a live host.
    case MessageType::hostQuery: return {ReplyStatus::ok, "0"};
    case MessageType::usageQuery: return {ReplyStatus::internalError, ""};  // this agent has no counter
    case MessageType::agentLog: return {ReplyStatus::storageError, "AGENT_LOG_ABSENT"};
    // Nobody is signed in on a fresh machine.
    case MessageType::accountStatus: return {ReplyStatus::needsLogin, agentStatusText(ReplyStatus::needsLogin)};
    case MessageType::accountLogin: return {ReplyStatus::protocolError, agentStatusText(ReplyStatus::protocolError)};
    case MessageType::accountLogout: return {ReplyStatus::needsLogin, "LOGGED_OUT"};
    case MessageType::supportToken:
    case MessageType::usageToken: return {ReplyStatus::needsLogin, "ACCOUNT_NOT_CONNECTED"};
    case MessageType::installationLink: return {ReplyStatus::protocolError, "LINK_REFUSED"};
    case MessageType::deliveryGrant: return {ReplyStatus::protocolError, ""};  // "HNGRANT1\n" alone is malformed
    case MessageType::catalogQuery: return {ReplyStatus::needsLogin, agentStatusText(ReplyStatus::needsLogin)};
    // updateQuery ends here as well: what a host is granted is refused to the nexory role.
    default: return {ReplyStatus::denied, notAllowed};
    }
}

TEST_F(DispatcherTest, RoleGateAnswersEveryTypeForEveryRole) {
    for (std::uint16_t type = 1; type <= 29; ++type) {
        if (type == static_cast<std::uint16_t>(MessageType::hello)) continue;  // the pipe server answers it
        for (PeerRole role : {PeerRole::rejected, PeerRole::host, PeerRole::nexory}) {
            const tvrc::Bytes payload = payloadFor(type);
            const Reply reply = send(type, payload, role);
            const Expected expected = expectedFor(type, role);
            // Types without a name share one word, so the number is what tells them apart in a
            // failure message.
            SCOPED_TRACE(std::string(tvrc::messageTypeName(type)) + " " + std::to_string(type) + " role " +
                         std::to_string(static_cast<int>(role)));
            EXPECT_EQ(reply.status, expected.status);
            EXPECT_EQ(reply.code, expected.code);
            // ok and affirmative are separate: hostQuery from nexory and updateQuery from a host
            // succeed without being affirmative.
            EXPECT_FALSE(reply.affirmative);
            if (role == PeerRole::host) {
                // A host may send only updateQuery.
                EXPECT_EQ(reply.status == ReplyStatus::ok, type == static_cast<std::uint16_t>(MessageType::updateQuery));
            }
        }
    }
}

TEST_F(DispatcherTest, OversizedPayloadIsAProtocolError) {
    // 8 × 1024 × 1024 + 1 bytes. The same type and role with a proper payload gets needsLogin, so
    // the payload is refused before the sign-in state decides the answer.
    const tvrc::Bytes big(8388609, 'x');
    const Reply reply = send(static_cast<std::uint16_t>(MessageType::catalogQuery), big, PeerRole::nexory);
    EXPECT_EQ(reply.status, ReplyStatus::protocolError);
    EXPECT_EQ(reply.code, "Versions de Nexory et du plugin incompatibles");
    EXPECT_EQ(reply.agentVersion, names::version);
}

TEST_F(DispatcherTest, UpdateQueryEchoesTheNonceAndAnswersANewerVersion) {
    context.service->catalogueState().latestVersions = {{"synth", "1.3.0"}, {"drum", "2.0"}};
    struct Case {
        std::string product;
        std::string version;
        ReplyStatus status;
        std::string code;
    };
    // The code is the newer version, or empty when there is none to offer. Parts compare as
    // numbers: 1.10 is above 1.3.0 since 10 > 3, whereas a text comparison would offer 1.3.0. An
    // unknown product and an unreadable version also get ok with an empty code, just like an
    // up-to-date one. Malformed product names, 65 characters long or starting with a hyphen, are
    // protocol errors instead.
    const Case cases[] = {
        {"synth", "1.2.9", ReplyStatus::ok, "1.3.0"},
        {"synth", "1.3.0", ReplyStatus::ok, ""},
        {"synth", "1.3.0+build7", ReplyStatus::ok, ""},
        {"synth", "1.10", ReplyStatus::ok, ""},
        {"drum", "1.9", ReplyStatus::ok, "2.0"},
        {"drum", "not a version", ReplyStatus::ok, ""},
        {"Synth", "1.0", ReplyStatus::ok, ""},  // looked up case-sensitively
        {"absent", "1.0", ReplyStatus::ok, ""},
        {std::string(65, 'a'), "1.0", ReplyStatus::protocolError, "Versions de Nexory et du plugin incompatibles"},
        {"-synth", "1.0", ReplyStatus::protocolError, "Versions de Nexory et du plugin incompatibles"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product + " " + c.version);
        const tvrc::Bytes payload = productQueryPayload(c.product, c.version);
        const Reply reply = send(MessageType::updateQuery, payload, PeerRole::host, peerOf("C:\\Host\\daw.exe"));
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.code, c.code);
        if (c.status == ReplyStatus::ok) {
            EXPECT_EQ(reply.nonce, testNonce());
            EXPECT_TRUE(reply.agentVersion.empty());
            EXPECT_GE(reply.elapsedMs, 0);
            EXPECT_EQ(reply.logFormat, "vst3");
        }
    }
    const tvrc::Bytes whole = productQueryPayload("synth", "1.0");
    // The nonce is the last 24 bytes of the payload, so cutting one byte leaves it incomplete and
    // the query must be refused.
    const tvrc::Bytes truncated(whole.begin(), whole.end() - 1);
    EXPECT_EQ(send(MessageType::updateQuery, truncated, PeerRole::host, peerOf("x")).status, ReplyStatus::protocolError);
}

TEST_F(DispatcherTest, HostQueryChecksItsPayload) {
    // With no payload this request gets ok, so a single extra byte is enough to refuse it. The
    // code stays empty here, unlike the refusals that carry the status text.
    const tvrc::Bytes one{1};
    const Reply reply = send(MessageType::hostQuery, one, PeerRole::nexory, peerOf("C:\\Nexory\\TorvaNexory.exe"));
    EXPECT_EQ(reply.status, ReplyStatus::protocolError);
    EXPECT_EQ(reply.code, "");
}

TEST_F(DispatcherTest, RequestLinesNameTheRoleAndAnUnrecognisedProgram) {
    LogCapture capture;
    const PeerProcess host = peerOf("C:\\Program Files\\Host\\hostapp.exe");
    send(MessageType::hostQuery, {}, PeerRole::host, host);
    send(MessageType::catalogQuery, {}, PeerRole::host, host);
    send(MessageType::hostQuery, {}, PeerRole::nexory, peerOf("C:\\Nexory\\TorvaNexory.exe"));
    const tvrc::Bytes read = bytesOf("usage/1 read -");
    send(MessageType::usageQuery, read, PeerRole::nexory, peerOf("x"));  // not ok: logged
    const auto lines = capture.lines();
    // Asserted, not just expected, because the checks below index lines[0] to lines[3].
    ASSERT_EQ(lines.size(), 4u);
    // The reason is built from the program's file name: hostapp.exe becomes HOSTAPP_EXE behind the
    // prefix.
    EXPECT_THAT(lines[0], HasSubstr(" hostQuery role=host status=denied authorized=0 NEXORY_NOT_RECOGNISED "
                                    "reason=PROGRAMME_HOSTAPP_EXE"));
    // The reply's code is a sentence with spaces and an accent, which does not fit the log's code
    // field, so "-" stands in. As ms= follows directly, no reason is given for this kind of
    // refusal.
    EXPECT_THAT(lines[1], HasSubstr(" catalogQuery role=host status=denied authorized=0 - ms="));
    // The first 0 is the affirmative flag, the second is the reply's code, the host count.
    EXPECT_THAT(lines[2], HasSubstr(" hostQuery role=nexory status=ok authorized=0 0"));
    EXPECT_THAT(lines[3], HasSubstr(" usageQuery role=nexory status=internalError authorized=0 -"));
    for (const auto& line : lines) EXPECT_TRUE(isAgentLogLine(line)) << line;
}

// Mend: nothing else registers hosts, so every host that speaks to the agent
// is recorded, when its record is complete.
TEST_F(DispatcherTest, AHostPeerIsRegisteredAndCounted) {
    const PeerProcess nexory = peerOf("C:\\Nexory\\TorvaNexory.exe");
    PeerProcess incomplete = ownPeer("C:\\Host\\daw.exe");
    // Path and request match those of the counted host further down, so this flag alone keeps the
    // peer out of the count.
    incomplete.complete = false;
    send(MessageType::updateQuery, productQueryPayload("synth", "1.0"), PeerRole::host, incomplete);
    EXPECT_EQ(send(MessageType::hostQuery, {}, PeerRole::nexory, nexory).code, "0");

    // A nexory peer is no host, whatever it sends.
    send(MessageType::updateQuery, productQueryPayload("synth", "1.0"), PeerRole::nexory, ownPeer("C:\\N\\TorvaNexory.exe"));
    EXPECT_EQ(send(MessageType::hostQuery, {}, PeerRole::nexory, nexory).code, "0");

    send(MessageType::updateQuery, productQueryPayload("synth", "1.0"), PeerRole::host, ownPeer("C:\\Host\\daw.exe"));
    EXPECT_EQ(send(MessageType::hostQuery, {}, PeerRole::nexory, nexory).code, "1");
    // Kept in the hosts file for the next start.
    HostRegistry reread(hostsFilePath(), processCreationTime);
    // Read through a second registry while the first is still alive, so the record must already
    // have been written when the host was registered, not at shutdown.
    EXPECT_EQ(reread.liveHostCount(), 1u);
}

TEST(ReplyBuildersTest, ErrorCodeOfMessages) {
    struct Case {
        std::string message;
        std::string word;
    };
    // 20 + 60 + 20 = 100 characters. Only the last 64 survive: the closing 20 and 44 of the 60
    // x's.
    const std::string hundred = "abcdefghij0123456789" + std::string(60, 'x') + "KLMNOPQRST9876543210";
    // Each run of other characters becomes one underscore, with none kept at either end, so ": "
    // in the first row gives a single "_". If nothing remains, the fallback word is used.
    const Case cases[] = {
        {"bad file: x.json", "BAD_FILE_X_JSON"},
        {" - - -  ", "ERREUR_NON_DECRITE"},
        {"", "ERREUR_NON_DECRITE"},
        {"__already__upper__", "ALREADY_UPPER"},
        {hundred, std::string(44, 'X') + "KLMNOPQRST9876543210"},
    };
    for (const Case& c : cases) {
        try {
            throw std::runtime_error(c.message);
        } catch (...) {
            // errorCodeOf takes no argument and reads the exception being handled, so it has to be
            // called inside the catch block.
            EXPECT_EQ(errorCodeOf(), c.word) << c.message;
        }
    }
    try {
        // An int carries no message, so it must reach the same fallback word as an empty one.
        throw 7;
    } catch (...) {
        EXPECT_EQ(errorCodeOf(), "ERREUR_NON_DECRITE");
    }
    const Reply reply = errorReply(ReplyStatus::denied, "");
    EXPECT_EQ(reply.code, notAllowed);
    EXPECT_EQ(reply.agentVersion, names::version);
    EXPECT_TRUE(replyWith(ReplyStatus::ok, "X").agentVersion.empty());
}

TEST(RequestFieldsTest, PluginFormatWords) {
    // Letter case and a trailing separator do not matter, and a bare format word such as CLAP is
    // accepted. An unknown extension or word gives an empty string.
    const std::map<std::string, std::string> cases = {
        {"C:\\Program Files\\Common Files\\VST3\\Synth.vst3\\", "vst3"},
        {"C:\\VstPlugins\\Synth.DLL", "vst2"},
        {"/Library/Audio/Plug-Ins/Components/Synth.component/", "au"},
        {"Synth.aaxplugin", "aax"},
        {"CLAP", "clap"},
        {"plugin", ""},
        {"C:\\Tools\\Synth.exe", ""},
    };
    for (const auto& [text, word] : cases) EXPECT_EQ(pluginFormatWord(text), word) << text;
    EXPECT_TRUE(isIdentifierUpTo(std::string(64, 'a'), 64));
    // 64 is inclusive; this is the same length at which
    // UpdateQueryEchoesTheNonceAndAnswersANewerVersion sees a product name refused.
    EXPECT_FALSE(isIdentifierUpTo(std::string(65, 'a'), 64));
    EXPECT_FALSE(isIdentifierUpTo("_a", 64));
    EXPECT_FALSE(isIdentifierUpTo("a b", 64));
}

}  // namespace

namespace {

TEST_F(DispatcherTest, TheEntryUsesTheThreadsPeerRecord) {
    auto shared = std::make_shared<DispatchContext>();
    shared->service = context.service;
    shared->hosts = context.hosts;
    const RequestEntry entry = makeDispatchEntry(shared);
    // The entry has no peer parameter, so this record must be set before the call; it is what gets
    // registered as the host.
    currentPeer() = ownPeer("C:\\Host\\daw.exe");
    entry(MessageType::updateQuery, productQueryPayload("synth", "1.0"), PeerRole::host);
    // Clearing the record does not lower the count, because the host is already held by the shared
    // registry.
    currentPeer() = PeerProcess{};
    EXPECT_EQ(entry(MessageType::hostQuery, {}, PeerRole::nexory).code, "1");
}

}  // namespace
