#pragma once
// The creator's read-only preview of the catalogue as the public sees it,
// refreshed after each reading the shell takes.
#include <juce_core/juce_core.h>

#include "app/store/catalogue/session.h"

namespace torva::nexory::catalogue {

// The navigation's page numbers the preview falls back between.
inline constexpr int pluginsPage = 0;
inline constexpr int productPage = 1;
inline constexpr int creatorsPage = 3;
inline constexpr int creatorPage = 4;

// The preview's session: the public catalogue of the shell's session, with
// the preview's own search text.
ui::Session publicViewSession(const ui::Session& full, const juce::String& search);

struct ShownPage {
    int page = pluginsPage;
    juce::String argument;
};

// A product page whose product is gone falls back to the plug-ins page, a
// creator page whose creator has no product left to the creators page.
ShownPage publicViewPage(const ui::Session& view, int page, const juce::String& argument);

}  // namespace torva::nexory::catalogue
