/*
 * Passes links to one shared hook that can be replaced; while it is empty, links are ignored.
 */
#include "app/shell/open_link.h"

namespace torva::nexory::ui {

OpenLinkHook& openLinkHook() {
    static OpenLinkHook hook;
    return hook;
}

void openLink(const juce::String& url, const char* purpose) {
    if (const auto hook = openLinkHook())
        hook(url, purpose);
}

}  // namespace torva::nexory::ui
