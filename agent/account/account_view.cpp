/*
 * Wraps the session in functions that look it up again at each call and answer with false or empty
 * text when there is none.
 */
#include "agent/account/account_view.h"

#include <utility>

#include "agent/account/account_session.h"

namespace torva::nexory {

AccountView sessionAccountView(std::function<AccountSession*()> current) {
    AccountView view;
    view.signedIn = [current] {
        AccountSession* session = current();
        // This can contact the account endpoint, since status() refreshes a statement that is due.
        return session != nullptr && session->status().affirmative;
    };
    view.accessToken = [current] {
        AccountSession* session = current();
        return session != nullptr ? session->accessToken() : std::string();
    };
    view.displayName = [current] {
        AccountSession* session = current();
        return session != nullptr ? session->displayName().toStdString() : std::string();
    };
    // The last function may take current by move; the earlier ones needed copies.
    view.logout = [current = std::move(current)] {
        if (AccountSession* session = current()) session->logout();
    };
    return view;
}

}  // namespace torva::nexory
