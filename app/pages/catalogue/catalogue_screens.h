#pragma once
// The screens of the catalogue pages for the shell's page factory: the
// plug-ins catalogue, the software page, a product's page, the creators
// page, a creator's page and the library page.
#include <functional>
#include <memory>

#include "app/actions/page.h"
#include "app/look/screen.h"

namespace torva::nexory::ui {

// Null for a page that is not one of these. `search` hands a page's own
// search text to the shell.
std::unique_ptr<Screen> catalogueScreen(Page page, const juce::String& argument, Actions& actions,
                                        const Session& session, std::function<void(const juce::String&)> search);

}  // namespace torva::nexory::ui
