/*
 * Signs in through the user's browser: start() listens on a free loopback port, opens an address
 * carrying the port, a state and a challenge made from a secret verifier, and a thread waits for
 * the browser's request. Pending holds the verifier and the callback; the thread has only a weak
 * reference to it, so dropping Pending ends the attempt. The outcome is posted to the message
 * thread, where deliver() hands over the code with its verifier, or an error word.
 */
#include "app/store/browser_sign_in.h"

#include <fcntl.h>

#include <system_error>

#include <juce_events/juce_events.h>

#include "app/core/app_settings.h"
#include "app/store/pkce.h"
#include "common/tvrc/tvrc_wipe.h"
#include "platform/shell/shell_open.h"

namespace torva::nexory::nexoryweb {

namespace {

// A connection reported as ready can vanish before it is accepted; a blocking accept would then
// hang the listener, and stop() with it.
bool makeNonBlocking(juce::StreamingSocket& socket) {
    const int handle = socket.getRawSocketHandle();
    const int flags = ::fcntl(handle, F_GETFL, 0);
    return flags != -1 && ::fcntl(handle, F_SETFL, flags | O_NONBLOCK) == 0;
}

struct HeldCode {
    std::string text;
    ~HeldCode() { tvrc::wipeBytes(text); }
};

}  // namespace

BrowserSignIn::~BrowserSignIn() {
    try {
        stop();
    } catch (const std::system_error&) {
        // Destroyed by its own listener: the thread cannot be joined there.
        if (listener.joinable()) listener.detach();
    }
}

void BrowserSignIn::stop() {
    // Dropped before the join, since the loop ends when its weak reference expires; joining first
    // could wait out the whole attempt.
    pending.reset();
    if (!listener.joinable()) return;
    // A thread cannot join itself. The attempt is already dropped here, and the destructor handles
    // the error by detaching.
    if (listener.get_id() == std::this_thread::get_id())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    listener.join();
}

std::string connectAddress(const std::string& origin, int port, const std::string& state,
                           const std::string& challenge, const std::string& method) {
    return origin + "/nexory/connect?port=" + std::to_string(port) + "&state=" + state +
           "&code_challenge=" + challenge + "&method=" + method;
}

bool BrowserSignIn::start(const std::string& origin, const std::string& method, ResultCallback onResult,
                          AddressOpener opener, bool english) {
    stop();
    browserFailed_ = false;
    if (!onResult || (method != "site" && method != "link") || origin != appsettings::storeOrigin) return false;

    auto socket = std::make_unique<juce::StreamingSocket>();
    if (!socket->createListener(0, "127.0.0.1") || !makeNonBlocking(*socket)) return false;
    const int port = socket->getBoundPort();
    // Also rejects the -1 that getBoundPort() gives on failure.
    if (port < 1024 || port > 65535) return false;

    std::string state = randomHex64();
    pending = std::make_shared<Pending>();
    pending->verifier = randomHex64();
    pending->onResult = std::move(onResult);
    std::string challenge = codeChallenge(pending->verifier);
    // Serves the failures from here on: stop() drops Pending and joins the thread if it was
    // started, so a false return leaves no listener behind.
    const auto giveUp = [&] {
        tvrc::wipeBytes(state);
        stop();
        return false;
    };
    if (state.empty() || pending->verifier.empty() || challenge.empty()) return giveUp();

    const std::string address = connectAddress(origin, port, state, challenge, method);
    try {
        listener = std::thread(&BrowserSignIn::receive, std::move(socket), std::weak_ptr<Pending>(pending), port,
                               state, english, timing);
    } catch (const std::system_error&) {
        return giveUp();
    }
    const bool opened = opener ? opener(address) : platform::shellOpen(address);
    if (!opened) {
        // Set so the caller can tell a browser that did not open from the other false returns; the
        // stop() in giveUp leaves it set.
        browserFailed_ = true;
        return giveUp();
    }
    tvrc::wipeBytes(state);
    return true;
}

void BrowserSignIn::receive(std::unique_ptr<juce::StreamingSocket> socket, std::weak_ptr<Pending> attempt, int port,
                            std::string state, bool english, ListenerTiming timing) {
    const auto started = std::chrono::steady_clock::now();
    const auto timeUp = [&] { return std::chrono::steady_clock::now() - started >= timing.attempt; };
    std::string code;
    // Stands unless the loop ends otherwise: "listener" for a failed socket, "cancelled" for a
    // refusal, empty once a code came.
    std::string error = "timeout";
    while (!attempt.expired()) {
        if (timeUp()) break;
        // Waits in slices of 25 ms, so an idle listener soon notices a dropped attempt or the end
        // of its time.
        const int ready = socket->waitUntilReady(true, 25);
        if (ready < 0) {
            error = "listener";
            break;
        }
        if (ready == 0) continue;
        std::unique_ptr<juce::StreamingSocket> connection(socket->waitForNextConnection());
        if (connection == nullptr) continue;
        // Another address on the loopback is no browser of this user's.
        if (connection->getHostName() != "127.0.0.1") {
            connection->close();
            continue;
        }
        std::string head = readRequest(*connection, attempt, timing.head);
        if (attempt.expired() || timeUp()) {
            tvrc::wipeBytes(head);
            connection->close();
            break;
        }
        std::string result = parseCallback(head, port, state);
        tvrc::wipeBytes(head);
        answer(*connection, result, english);
        connection->close();
        // A request that yields no result does not end the attempt; the port stays open for the
        // next one.
        if (result.empty()) continue;
        if (result == "cancelled") {
            error = "cancelled";
        } else {
            code = std::move(result);
            error.clear();
        }
        break;
    }
    socket->close();
    socket.reset();
    tvrc::wipeBytes(state);
    // A dropped attempt reports nothing, not even an error, as its owner has stopped waiting.
    if (attempt.expired()) {
        tvrc::wipeBytes(code);
        return;
    }
    // The code is wiped also when the message never runs (the loop is gone).
    auto held = std::make_shared<HeldCode>();
    held->text = std::move(code);
    juce::MessageManager::callAsync([attempt, held, error = std::move(error)]() mutable {
        deliver(attempt, std::move(held->text), std::move(error));
    });
}

void deliver(const std::weak_ptr<BrowserSignIn::Pending>& attempt, std::string code, std::string error) {
    const auto pending = attempt.lock();
    if (!pending) {
        tvrc::wipeBytes(code);
        return;
    }
    // Taken out before the call, so a second delivery finds no callback. The local shared pointer
    // keeps Pending alive even if the callback stops or restarts the sign-in.
    ResultCallback callback = std::move(pending->onResult);
    pending->onResult = nullptr;
    std::string verifier;
    // The verifier leaves only together with a code; on an error it is wiped and the callback gets
    // an empty one.
    if (!error.empty())
        tvrc::wipeBytes(pending->verifier);
    else
        verifier = std::move(pending->verifier);
    pending->verifier.clear();
    if (callback)
        callback(std::move(code), std::move(verifier), std::move(error));
    else
        tvrc::wipeBytes(code);
}

}  // namespace torva::nexory::nexoryweb
