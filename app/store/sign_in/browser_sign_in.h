#pragma once
// Sign-in on the store site in the system browser. The connect page gets a
// one-time state and a PKCE challenge; a one-shot HTTP/1.1 listener on
// 127.0.0.1 waits, at most 600 s, for the site's redirect back to
// "/nexory/callback" with the state and a code or "error=cancelled". Only
// the message thread holds the attempt (`pending`); the listener holds a weak
// reference, so releasing `pending` abandons the attempt and nothing is
// delivered afterwards.
//
// The listener serves only this user's own processes (the owner of each
// loopback connection, from the system's connection table; anyone else's
// connection is closed unanswered), and reads its connections side by side,
// so silent ones never hold up the callback. The browser is opened at the
// listener's own "/nexory/start", which sends it on to the connect page:
// the state and the challenge never stand on a command line, which other
// users of the computer may read.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace juce {
class StreamingSocket;
}

namespace torva::nexory::nexoryweb {

using ResultCallback = std::function<void(std::string code, std::string verifier, std::string error)>;
// Opens the connect address; true when the browser was asked to.
using AddressOpener = std::function<bool(const std::string&)>;

// The clocks of an attempt; tests shorten them.
struct ListenerTiming {
    std::chrono::milliseconds attempt{600000};  // the whole attempt
    std::chrono::milliseconds head{2000};       // one request head
};

class BrowserSignIn {
public:
    struct Pending {
        std::string verifier;  // never leaves the message thread but in the delivered result
        ResultCallback onResult;
    };

    BrowserSignIn() = default;
    ~BrowserSignIn();  // stop()
    BrowserSignIn(const BrowserSignIn&) = delete;
    BrowserSignIn& operator=(const BrowserSignIn&) = delete;

    // Message thread. True when the browser was asked to open the connect
    // page, or when it did not open but the listener waits for the user to
    // open its address by hand (`browserFailed`, `manualAddress`); false (the
    // callback and opener destroyed) when the origin is not the store site's,
    // the method is neither "site" nor "link", or no loopback listener or
    // randomness is to be had. An empty opener means the system's browser.
    bool start(const std::string& origin, const std::string& method, ResultCallback onResult, AddressOpener opener,
               bool english);

    // Releases the attempt and joins the listener; from the listener thread
    // itself it throws std::system_error instead of joining.
    void stop();

    bool waiting() const { return pending != nullptr; }
    // The last start failed because the browser did not open the page.
    bool browserFailed() const { return browserFailed_; }
    // The listener's own start address (no secret in it) to open by hand
    // when the browser did not open; empty otherwise.
    const std::string& manualAddress() const { return manualAddress_; }

    ListenerTiming timing;
    std::shared_ptr<Pending> pending;
    std::thread listener;

private:
    bool browserFailed_ = false;
    std::string manualAddress_;
    static void receive(std::unique_ptr<juce::StreamingSocket> socket, std::weak_ptr<Pending> attempt, int port,
                        std::string state, std::string address, bool english, ListenerTiming timing);
};

// "<origin>/nexory/connect?port=..&state=..&code_challenge=..&method=.."
std::string connectAddress(const std::string& origin, int port, const std::string& state,
                           const std::string& challenge, const std::string& method);

// "http://127.0.0.1:<port>/nexory/start": what the browser is opened at.
std::string startAddress(int port);

// Reads what has come of one request head on a non-blocking connection into
// `head`: complete at its CR LF CR LF; failed when the connection ends or
// fails, or the head grows past 16383 bytes (the caller gives up on a head
// that is not complete within the head time).
enum class HeadState { incomplete, complete, failed };
HeadState readRequest(juce::StreamingSocket& connection, std::string& head);

// Exactly "GET /nexory/start HTTP/1.1" with the one Host header of the listener.
bool isStartRequest(std::string_view head, int port);
// Sends the browser on to the connect page (302, never cached, no referrer).
std::string startAnswerText(const std::string& address);
void answerStart(juce::StreamingSocket& connection, const std::string& address);

// The 64-digit code, "cancelled", or empty for anything that is not exactly
// the callback of this attempt (request line, the two parameters, the state
// compared in constant time, one Host header naming 127.0.0.1 and the port).
std::string parseCallback(std::string_view head, int port, std::string_view state);

enum class PageKind { received, cancelled, invalid };

// The whole HTTP answer for a parse result: 200 for a code or "cancelled",
// 400 otherwise, never cached or framed, its one style allowed by nonce.
std::string answerText(const std::string& result, bool english, const std::string& nonce);
void answer(juce::StreamingSocket& connection, const std::string& result, bool english);

std::string resultPage(PageKind kind, bool english, const std::string& nonce);

// Message thread: hands the result to the attempt's callback once.
void deliver(const std::weak_ptr<BrowserSignIn::Pending>& attempt, std::string code, std::string error);

}  // namespace torva::nexory::nexoryweb
