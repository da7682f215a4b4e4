#pragma once
// What a card, a product header or a library row offers for one product:
// install, update, install its beta, buy, or open its page on the store
// site, with a title, a figure and a line of detail; and the price
// promotion running beside it.
#include <cstdint>

#include <juce_core/juce_core.h>

#include "app/store/catalogue/install_state.h"
#include "app/store/catalogue/session.h"

namespace torva::nexory::ui {

namespace offer {

// The action of a button; its label comes from the offer's page.
enum class Do : int {
    none = 0,
    install = 2,
    run = 3,         // what the install state calls for: update, finish, repair, reinstall
    buy = 4,         // open buyUrl
    site = 5,        // open pageUrl
    betaUpdate = 10,
    beta = 11,
};

struct Offer {
    int kind = 9;  // 6 owned, not installed; 7 owned, installed; 8 owned, update available; 9 not owned
    int tone = 0;  // 0 neutral, 2 not owned and not free, 3 owned and installed
    juce::String title, badge, figureLabel, figure, detail;
    Do primary = Do::none;
    Do secondary = Do::none;
    juce::String price, buyUrl, pageUrl, freeUrl;
    bool owned = false;
    InstallState install;
    bool installable = false;  // online, a valid store origin and an installation descriptor
    bool online = false;
    juce::String betaVersion;
};

}  // namespace offer

offer::Offer offerState(const Session& session, const ProductState& product, bool onlineAllowed, bool considerBeta);

struct Promotion {
    bool active = false;
    bool lastDay = false;  // it ends today, by the computer's local date
    juce::String price, regularPrice, label;
    int percent = 0;
    std::int64_t endsAt = 0;  // ms since 1970
};

// The label of a button that installs what the install state calls for:
// "Switch back" for a product whose former edition the migration put back,
// else by the state (checking, installed, update, finish, newer, repair or
// install this version, download and install).
juce::String installLabel(const Session& session, const ProductState& product, const InstallState& install);

// `now` in ms since 1970.
Promotion promotionState(const Session& session, const ProductState& product, std::int64_t now);

// "YYYY-MM-DDTHH:MM:SSZ" in ms since 1970, or none.
std::optional<std::int64_t> isoTime(const juce::String& text);

}  // namespace torva::nexory::ui
