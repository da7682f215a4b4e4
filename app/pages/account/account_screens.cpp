/*
 * Picks one of two screens for the account page from a single text argument.
 */
#include "app/pages/account/account_screens.h"

#include "app/pages/account/account_page.h"
#include "app/pages/account/settings_page.h"

namespace torva::nexory::ui {

std::unique_ptr<Screen> accountScreen(const juce::String& argument, Actions& actions, const Session& session,
                                      std::function<void(bool)> setDark) {
    // The match is exact; on this path setDark goes unused and is dropped.
    if (argument == "migration") return std::make_unique<AccountPage>(actions, session, true);
    return std::make_unique<SimpleAccount>(actions, session, argument, std::move(setDark));
}

}  // namespace torva::nexory::ui
