#pragma once
// The pages of the signed-in window. Pages, cards and the shell name a page
// by this value; the shell alone builds the page component for it.
#include <optional>
#include <string>

#include <juce_core/juce_core.h>

namespace torva::nexory::ui {

enum class Page : int {
    plugins = 0,
    product = 1,
    software = 2,
    creators = 3,
    creator = 4,
    library = 5,
    account = 6,
    help = 7,
    home = 8,
    restore = 9,
    requests = 10,
    write = 11,
};

// The page's name in usage statistics; empty outside the enumeration.
inline std::string pageName(Page page) {
    static const char* const names[] = {"plugins", "product", "software", "creators", "creator",  "library",
                                        "account", "help",    "home",     "restore",  "requests", "write"};
    const int index = static_cast<int>(page);
    return index >= 0 && index < 12 ? names[index] : std::string();
}

// The page of a navigation entry of the appearance layout; "link" and
// unknown ids have none.
inline std::optional<Page> pageOfNavId(const juce::String& id) {
    if (id == "home") return Page::home;
    if (id == "plugins") return Page::plugins;
    if (id == "software") return Page::software;
    if (id == "creators") return Page::creators;
    if (id == "library") return Page::library;
    if (id == "help") return Page::help;
    if (id == "account") return Page::account;
    return std::nullopt;
}

// The pages that hold the help notice: a web page or the system settings
// that failed to open from them is said there; from any other page, on the
// help page.
inline bool holdsHelpNotice(Page page) {
    return page == Page::account || page == Page::help || page == Page::requests || page == Page::write;
}

}  // namespace torva::nexory::ui
