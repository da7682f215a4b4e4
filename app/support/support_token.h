#pragma once
// The one holder of the short-lived support token that every support
// exchange of the process shares, and the step that fills it from the agent.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/support/send_result.h"
#include "common/tvrc/tvrc_types.h"

namespace torva::nexory::supportsend {

inline constexpr auto tokenLifetime = std::chrono::seconds(540);
inline constexpr int tokenAttempts = 75;
inline constexpr int busyAttempts = 100;

// 1 to 2048 bytes of A-Z, a-z, 0-9, "-", "." and "_".
bool acceptableToken(std::string_view text);

// "ok", "needsLogin", ... for 0 to 16; "unknown" above.
const char* statusName(int status);

// "token <status name> <code>", the code kept only when it is 1 to 64
// characters of A-Z, 0-9 and "_", else "-".
std::string replyText(const Reply& reply);

class Token {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Tests hand a clock; empty is the steady clock.
    explicit Token(Clock clock = {});
    ~Token();
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;

    // A copy of the held token, empty when none is held or it has expired
    // (an expired one is wiped first).
    std::string current();
    // Keeps the token for 540 seconds, wiping the one held before.
    void store(std::string_view token);
    // Wipes and drops the held token (the server refused it).
    void forget();

    // Held while one caller asks the agent; only ever try-locked.
    std::mutex useMutex;

private:
    std::chrono::steady_clock::time_point clockNow() const;

    Clock clock_;
    std::mutex valueMutex_;
    std::string value_;
    std::chrono::steady_clock::time_point expiresAt_{};
};

// How the token step reaches the agent and waits between attempts. The
// agent call sends one request of the given type and returns its reply; the
// pause returns false when the caller was cancelled.
struct TokenAccess {
    std::function<Reply(MessageType)> agent;
    std::function<bool()> pause;
};

// Empty when the holder holds a usable token on return, else the failure.
std::optional<Result> tokenFor(Token& holder, const TokenAccess& access, const std::atomic<bool>* cancel);

// Overwrites the text's bytes with zeros and empties it.
void wipe(std::string& text);

}  // namespace torva::nexory::supportsend
