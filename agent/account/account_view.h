#pragma once
// What the catalogue and the grants use of the account session. The service
// fills it from its session when it is built; empty functions mean that the
// service has no account session.
#include <functional>
#include <string>

namespace torva::nexory {

class AccountSession;

struct AccountView {
    std::function<bool()> signedIn;             // the session's status is affirmative
    std::function<std::string()> accessToken;   // the caller wipes its copy
    std::function<std::string()> displayName;
    std::function<void()> logout;               // stores the signed-out state

    bool present() const { return static_cast<bool>(signedIn); }
};

// The view of whatever session `current` names at the time of each call
// (a session may be replaced after the view is made); no session reads as
// signed out.
AccountView sessionAccountView(std::function<AccountSession*()> current);

}  // namespace torva::nexory
