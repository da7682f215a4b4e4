#pragma once
// The process-wide way to open a web address: the shell fills it, pages and
// the migration screens call it.
#include <functional>

#include <juce_core/juce_core.h>

namespace torva::nexory::ui {

using OpenLinkHook = std::function<void(const juce::String& url, const char* purpose)>;

inline OpenLinkHook& openLinkHook() {
    static OpenLinkHook hook;
    return hook;
}

// Calls the hook when it is set; otherwise nothing.
inline void openLink(const juce::String& url, const char* purpose) {
    if (const auto hook = openLinkHook())
        hook(url, purpose);
}

}  // namespace torva::nexory::ui
