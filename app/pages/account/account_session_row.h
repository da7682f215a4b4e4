#pragma once
// The account page's last row: signing out, and the version line of the
// application and of its background service.
#include "app/pages/account/account_row.h"

namespace torva::nexory::ui {

class AccountSessionRow : public AccountRow {
public:
    AccountSessionRow(Actions& actions, const Session& session);

    float verticalInset() override;
    void paint(juce::Graphics& g) override;

    Clickable* signOut = nullptr;
    Clickable* version = nullptr;

protected:
    float body(juce::Graphics* g) override;
};

// "Harbelle Nexory · version 1.0.64", then " · service <version>" when the
// session knows the agent's version.
juce::String accountVersionLine(const Session& session);

}  // namespace torva::nexory::ui
