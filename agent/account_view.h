#pragma once
// What the catalogue and the grants use of the account session. The session
// fills it when the service builds it; empty functions mean that the service
// has no account session.
#include <functional>
#include <string>

namespace torva::nexory {

struct AccountView {
    std::function<bool()> signedIn;             // the session's status is affirmative
    std::function<std::string()> accessToken;   // the caller wipes its copy
    std::function<std::string()> displayName;
    std::function<void()> logout;               // stores the signed-out state

    bool present() const { return static_cast<bool>(signedIn); }
};

}  // namespace torva::nexory
