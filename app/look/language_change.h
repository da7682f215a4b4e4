#pragma once
// A change of the interface language asked for by the user: never applied
// inside the click that asked, but handed on from the message queue to the
// application's language switch (the hook it fills at start-up).
#include <functional>

#include "app/look/language.h"

namespace torva::nexory::appearance {

// The application's language switch; empty until the application fills it.
std::function<void(Language)>& languageChangedHook();

// The first start's language choice, kept as the user's choice; empty until
// the application fills it.
std::function<void(Language)>& languageHook();

// Posts the change; when it runs on the message thread it calls the hook,
// or does nothing when no hook is filled by then.
void postLanguageChange(Language language);

}  // namespace torva::nexory::appearance
