/*
 * Runs one sign-in attempt across two threads. start opens a loopback socket, makes the state and
 * the verifier, moves the socket to a listener thread running receive, and only then sends the
 * browser to the start address. receive redirects that request, waits for the callback and posts
 * the outcome to the message thread, where deliver hands it on. The two sides share just the
 * Pending object, which the listener holds weakly, so releasing it is the signal to end.
 */
#include "app/store/sign_in/browser_sign_in.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <vector>

#include <system_error>

#include <juce_events/juce_events.h>

#include "app/core/app_settings.h"
#include "app/store/sign_in/pkce.h"
#include "common/tvrc/tvrc_wipe.h"
#include "platform/network/loopback_owners.h"
#include "platform/shell/shell_open.h"

namespace torva::nexory::nexoryweb {

namespace {

bool makeNonBlocking(juce::StreamingSocket& socket) {
    const int handle = socket.getRawSocketHandle();
    const int flags = ::fcntl(handle, F_GETFL, 0);
    return flags != -1 && ::fcntl(handle, F_SETFL, flags | O_NONBLOCK) == 0;
}

// receive shares one of these with the posted lambda, since a lambda kept in a std::function must
// be copyable and every copy of the text itself would need its own wiping.
struct HeldCode {
    std::string text;
    ~HeldCode() { tvrc::wipeBytes(text); }
};

}  // namespace

// When stop throws, detaching keeps the std::thread destructor from ending the program. The
// detached receive can run on, being static and owning its arguments by value.
BrowserSignIn::~BrowserSignIn() {
    try {
        stop();
    } catch (const std::system_error&) {
        // Destroyed by its own listener: the thread cannot be joined there.
        if (listener.joinable()) listener.detach();
    }
}

void BrowserSignIn::stop() {
    // Released before the join: receive checks the weak reference on each round and then ends by
    // itself. Joining first would wait for a callback or for the attempt's full time.
    pending.reset();
    if (!listener.joinable()) return;
    if (listener.get_id() == std::this_thread::get_id())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    listener.join();
}

std::string startAddress(int port) { return "http://127.0.0.1:" + std::to_string(port) + "/nexory/start"; }

std::string connectAddress(const std::string& origin, int port, const std::string& state,
                           const std::string& challenge, const std::string& method) {
    return origin + "/nexory/connect?port=" + std::to_string(port) + "&state=" + state +
           "&code_challenge=" + challenge + "&method=" + method;
}

bool BrowserSignIn::start(const std::string& origin, const std::string& method, ResultCallback onResult,
                          AddressOpener opener, bool english) {
    // An earlier attempt ends here even when the arguments below are then refused.
    stop();
    browserFailed_ = false;
    manualAddress_.clear();
    if (!onResult || (method != "site" && method != "link") || origin != appsettings::storeOrigin) return false;

    auto socket = std::make_unique<juce::StreamingSocket>();
    // Port 0 lets the system pick a free one. The socket must not block, because receive accepts
    // in a loop until nothing is waiting.
    if (!socket->createListener(0, "127.0.0.1") || !makeNonBlocking(*socket)) return false;
    const int port = socket->getBoundPort();
    if (port < 1024 || port > 65535) return false;

    std::string state = randomHex64();
    pending = std::make_shared<Pending>();
    pending->verifier = randomHex64();
    pending->onResult = std::move(onResult);
    std::string challenge = codeChallenge(pending->verifier);
    const auto giveUp = [&] {
        tvrc::wipeBytes(state);
        stop();
        return false;
    };
    if (state.empty() || pending->verifier.empty() || challenge.empty()) return giveUp();

    // The connect address carries the state and the challenge: it never goes
    // on the browser's command line, which other users of the computer may
    // read, but from the listener itself, to this user's processes alone.
    std::string address = connectAddress(origin, port, state, challenge, method);
    try {
        // The listener runs before the browser is opened, so the browser's first request finds it
        // there. It gets its own copies of the state and the address and wipes those itself.
        listener = std::thread(&BrowserSignIn::receive, std::move(socket), std::weak_ptr<Pending>(pending), port,
                               state, address, english, timing);
    } catch (const std::system_error&) {
        tvrc::wipeBytes(address);
        return giveUp();
    }
    tvrc::wipeBytes(address);
    const std::string start = startAddress(port);
    const bool opened = opener ? opener(start) : platform::shellOpen(start);
    if (!opened) {
        // The user may still open it in a browser by hand.
        browserFailed_ = true;
        manualAddress_ = start;
    }
    tvrc::wipeBytes(state);
    return true;
}

namespace {

// A connection of the user's own, until its request head is complete.
struct OpenConnection {
    std::unique_ptr<juce::StreamingSocket> socket;
    std::chrono::steady_clock::time_point opened;
    std::string head;
    ~OpenConnection() { tvrc::wipeBytes(head); }
};

// Connections read side by side: a silent one never holds up the one that
// carries the callback, and at most this many are open at once.
constexpr std::size_t mostOpen = 32;

// Whether a new connection may be served: from 127.0.0.1, by a process that
// runs as this user (as the host's connection table tells its owner).
bool fromThisUser(juce::StreamingSocket& connection, int port) {
    if (connection.getHostName() != "127.0.0.1") return false;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(connection.getRawSocketHandle(), reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
        peer.sin_family != AF_INET)
        return false;
    return platform::net::loopbackClientIsOurs(ntohs(peer.sin_port), static_cast<std::uint16_t>(port));
}

}  // namespace

void BrowserSignIn::receive(std::unique_ptr<juce::StreamingSocket> socket, std::weak_ptr<Pending> attempt, int port,
                            std::string state, std::string address, bool english, ListenerTiming timing) {
    const auto started = std::chrono::steady_clock::now();
    const auto timeUp = [&] { return std::chrono::steady_clock::now() - started >= timing.attempt; };
    std::string code;
    // Stands when the clock ends the loop; a callback or a listener failure replaces it.
    std::string error = "timeout";
    std::vector<std::unique_ptr<OpenConnection>> open;
    bool done = false;
    while (!done && !attempt.expired()) {
        if (timeUp()) break;
        std::vector<pollfd> ready{{socket->getRawSocketHandle(), POLLIN, 0}};
        for (const auto& c : open) ready.push_back({c->socket->getRawSocketHandle(), POLLIN, 0});
        // The 25 ms limit bounds how late an idle listener notices an abandoned or timed-out
        // attempt. A poll broken off by a signal is no failure: revents stay 0 and the connections
        // are still tried below.
        if (::poll(ready.data(), ready.size(), 25) < 0 && errno != EINTR) {
            error = "listener";
            break;
        }
        if (ready[0].revents & (POLLERR | POLLNVAL)) {
            error = "listener";
            break;
        }
        if (ready[0].revents & POLLIN) {
            // At most 16 per round, so a burst of new connections cannot keep the loop from
            // reading those already open.
            for (int accepted = 0; accepted < 16; ++accepted) {
                std::unique_ptr<juce::StreamingSocket> connection(socket->waitForNextConnection());
                if (connection == nullptr) break;
                // Another address, another user's process, or one too many: closed without a word.
                if (open.size() >= mostOpen || !fromThisUser(*connection, port) || !makeNonBlocking(*connection)) {
                    connection->close();
                    continue;
                }
                auto entry = std::make_unique<OpenConnection>();
                entry->socket = std::move(connection);
                entry->opened = std::chrono::steady_clock::now();
                open.push_back(std::move(entry));
            }
        }
        for (auto it = open.begin(); !done && it != open.end();) {
            OpenConnection& c = **it;
            // Each connection is tried whatever poll said of it, which also covers those accepted
            // just now.
            const HeadState head = readRequest(*c.socket, c.head);
            // Past the head time an incomplete head is answered as invalid, while one completed by
            // this very read still counts. With the default 2000 ms, a client silent for 2.1 s
            // gets the 400 page.
            const bool late = std::chrono::steady_clock::now() - c.opened >= timing.head;
            if (head == HeadState::incomplete && !late) {
                ++it;
                continue;
            }
            // Checked again because time passed since the top of the loop: a code must not be
            // taken for an attempt that has ended.
            if (attempt.expired() || timeUp()) {
                done = true;
                break;
            }
            if (head == HeadState::complete && isStartRequest(c.head, port)) {
                // Leaves done unset: the callback comes later, on another connection.
                answerStart(*c.socket, address);
            } else {
                std::string result = head == HeadState::complete ? parseCallback(c.head, port, state) : std::string();
                // Answered before result is moved from. An empty result gets the error page and
                // the loop goes on, so a stray request cannot end the attempt.
                answer(*c.socket, result, english);
                if (result == "cancelled") {
                    error = "cancelled";
                    done = true;
                } else if (!result.empty()) {
                    code = std::move(result);
                    error.clear();
                    done = true;
                }
            }
            c.socket->close();
            it = open.erase(it);
        }
    }
    for (auto& c : open) c->socket->close();
    open.clear();
    socket->close();
    socket.reset();
    tvrc::wipeBytes(state);
    tvrc::wipeBytes(address);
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
    // The lock keeps the Pending alive to the end of this function, even if the callback stops the
    // sign-in.
    const auto pending = attempt.lock();
    if (!pending) {
        tvrc::wipeBytes(code);
        return;
    }
    ResultCallback callback = std::move(pending->onResult);
    // A moved-from std::function is in an unspecified state; this makes a second delivery find no
    // callback.
    pending->onResult = nullptr;
    std::string verifier;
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
