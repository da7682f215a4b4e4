#pragma once
// The page the account button opens while a migration waits for the user to
// pick the plug-in folders: the preferences row, then the session row.
#include "app/look/screen.h"

namespace torva::nexory::ui {

class AccountPage : public BlockScreen {
public:
    AccountPage(Actions& actions, const Session& session, bool migration);

    int arrange(int width) override;

    const bool migration;
};

}  // namespace torva::nexory::ui
