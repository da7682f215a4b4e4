#pragma once
// The screen of the page "account": the account page while a migration
// waits for the user to pick the plug-in folders ("migration"), otherwise
// the settings page with the argument as its tab.
#include <functional>
#include <memory>

#include "app/look/screen.h"

namespace torva::nexory::ui {

std::unique_ptr<Screen> accountScreen(const juce::String& argument, Actions& actions, const Session& session,
                                      std::function<void(bool)> setDark);

}  // namespace torva::nexory::ui
