/*
 * Decides at start-up whether this process serves the instance pipe or passes its command line to
 * the one that does. claim tries to create the pipe and, failing that, connects and sends one
 * framed message. The process that got the pipe keeps a thread in serve, which reads such messages
 * and calls the receiver. Both ends check the other's account before any command line is sent or
 * read. encode and serve share the framing, so they must change together.
 */
#include "app/core/single_instance.h"
#include "common/base/utf8_text.h"

#include <array>
#include <chrono>

#include "app/core/program_log.h"
#include "platform/base/machine.h"
#include "platform/processes/process.h"
#include "platform/security/accounts.h"

namespace torva::nexory {
namespace {

constexpr std::array<std::uint8_t, 4> magic{'N', 'X', 'C', 'L'};
// A command line: "NXCL", and the length of its UTF-8 text at offset 12.
constexpr platform::MessageFraming framing{16, 12};
// Windows' longest command line, in UTF-8 bytes at most.
constexpr std::uint32_t maxCommandBytes = 32767 * 3;
constexpr auto exchangeWait = std::chrono::seconds(2);
constexpr int claimRounds = 3;

// Empty when the account lookup fails; claim then runs alone, and sameAccount refuses other
// processes.
std::string ownSid() {
    const auto account = platform::lookupAccountName(platform::currentAccountName());
    return account ? account->sid : std::string();
}

// The other end runs as this process's account (its process token's user).
bool sameAccount(const platform::PeerCredentials& peer) {
    if (peer.pid == platform::ownProcessId()) return true;
    const auto theirs = platform::processTokenAccount(peer.pid);
    const std::string ours = ownSid();
    return theirs && !ours.empty() && theirs->sid == ours;
}

std::vector<std::uint8_t> encode(const juce::String& commandLine) {
    const std::string text = commandLine.toStdString();
    // The cut matches the limit serve passes when reading. It may split a UTF-8 character.
    const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), maxCommandBytes));
    std::vector<std::uint8_t> out(magic.begin(), magic.end());
    out.resize(framing.headerBytes, 0);
    // The length goes in lowest byte first: 300 is stored as 44, 1, 0, 0 at offsets 12 to 15, and
    // the text follows at 16.
    for (int i = 0; i < 4; ++i) out[framing.lengthOffset + i] = static_cast<std::uint8_t>(length >> (8 * i));
    out.insert(out.end(), text.begin(), text.begin() + length);
    return out;
}

// Each call sets a new deadline, so the write and the read after it get two seconds each.
platform::PipeWait soon() { return {std::chrono::steady_clock::now() + exchangeWait, nullptr}; }

}  // namespace

std::string instancePipePath() { return "\\\\.\\pipe\\TorvaNexory.instance"; }

std::unique_ptr<SingleInstance> SingleInstance::claim(const juce::String& commandLine, Receiver receiver,
                                                      Outcome& outcome) {
    // Set first, so that each early return below means alone unless it says otherwise. A null
    // result stands for both alone and handedOver, so the caller has to look at the outcome.
    outcome = Outcome::alone;
    const std::string path = instancePipePath();
    const std::string sid = ownSid();
    if (sid.empty()) return nullptr;
    for (int round = 0; round < claimRounds; ++round) {
        if (auto listener = platform::PipeListener::createInSession(path)) {
            outcome = Outcome::first;
            return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(*listener), std::move(receiver)));
        }
        auto pipe = platform::connectSessionPipe(sid, path);
        if (!pipe) continue;  // the instance has just gone: claim the name again
        if (!sameAccount(pipe->peer())) {
            writeLogLine("instance: the instance pipe is served by another account, running alone");
            return nullptr;
        }
        if (pipe->writeAll(encode(commandLine), soon()) == platform::winerr::success) {
            pipe->shutdownWrite();
            // The instance closes once it has read the line.
            pipe->readMessage(framing, soon(), 0);
            // The successful write decides this; the result of the read is not looked at, so an
            // instance that is slow to close still counts as reached.
            outcome = Outcome::handedOver;
            return nullptr;
        }
    }
    writeLogLine("instance: the running instance could not be reached, running alone");
    return nullptr;
}

SingleInstance::SingleInstance(platform::PipeListener listener, Receiver receiver)
    : listener_(std::move(listener)), receiver_(std::move(receiver)) {
    // The thread starts in the body, once all members are built, because serve uses them at once.
    thread_ = std::thread([this] { serve(); });
}

SingleInstance::~SingleInstance() {
    // The order matters: serve may sleep in accept without a deadline, so the stop comes before
    // the join, and the listener closes only when the thread no longer uses it. The join also
    // waits for a running receiver, so the receiver must not destroy this object.
    stop_.raise();
    if (thread_.joinable()) thread_.join();
    listener_.close();
}

void SingleInstance::serve() {
    while (!stop_.raised()) {
        // Asleep until a second start knocks or the instance goes.
        auto connection = listener_.accept(platform::PipeWait{std::nullopt, nullptr, &stop_});
        if (!connection) {
            if (connection.error() == platform::winerr::operationAborted) return;
            // The pause keeps an accept that fails again and again from spinning.
            std::this_thread::sleep_for(platform::pipePollPeriod);
            continue;
        }
        if (!sameAccount(connection->peer())) continue;
        const auto message =
            connection->readMessage(framing, platform::PipeWait{std::chrono::steady_clock::now() + exchangeWait, nullptr, &stop_},
                                    maxCommandBytes);
        if (!message || !std::equal(magic.begin(), magic.end(), message->begin())) continue;
        const juce::String commandLine =
            lenientText(std::string_view(reinterpret_cast<const char*>(message->data() + framing.headerBytes),
                                         message->size() - framing.headerBytes));
        // Closed before the receiver runs, so the later start can end without waiting for the
        // receiver's work.
        connection->close();
        if (receiver_) receiver_(commandLine);
    }
}

}  // namespace torva::nexory
