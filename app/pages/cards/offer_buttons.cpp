#include "app/pages/cards/offer_buttons.h"

#include "app/actions/actions.h"
#include "app/pages/cards/pressed_twice.h"
#include "app/look/icons.h"
#include "app/look/text_lookup.h"
#include "app/look/ui_clock.h"

namespace torva::nexory::ui {

using offer::Do;

juce::String offerLabel(const Session& session, const ProductState& product, const offer::Offer& o, Do action,
                        bool withPrice) {
    switch (action) {
        case Do::install: {
            const juce::String label = installLabel(session, product, o.install);
            return label == text(Text::installAbsent) ? text(Text::cardInstall) : label;
        }
        case Do::run: return installLabel(session, product, o.install);
        case Do::buy:
            if (withPrice && o.price.isNotEmpty() && o.kind != 9)
                return textWith(Text::productBuyPrice, {{"price", o.price}});
            return text(Text::productBuy);
        case Do::site: return text(Text::productOpenSite);
        case Do::betaUpdate:
        case Do::beta: return textWith(Text::betaInstallVersion, {{"version", o.betaVersion}});
        case Do::none: break;
    }
    return {};
}

namespace offer {

std::function<void()> pressOnce(Actions& actions, const Offer& o, Do action, const juce::String& productId) {
    if (action == Do::none) return {};
    if (actions.blocked) return actions.blocked;
    switch (action) {
        case Do::install:
        case Do::run:
        case Do::betaUpdate:
            return [&actions, productId] {
                if (actions.install) actions.install(productId);
            };
        case Do::beta:
            return [&actions, productId] {
                if (actions.installBeta) actions.installBeta(productId);
            };
        case Do::buy:
        case Do::site: {
            const juce::String address = action == Do::buy ? o.buyUrl : o.pageUrl;
            return [&actions, address] {
                if (actions.openLink && address.isNotEmpty()) actions.openLink(address, "product");
            };
        }
        case Do::none: break;
    }
    return {};
}

std::function<void()> press(Actions& actions, const Offer& o, Do action, const juce::String& productId) {
    std::function<void()> once = pressOnce(actions, o, action, productId);
    if (!once) return {};
    const juce::String guardKey = "press:" + juce::String(static_cast<int>(action)) + ":" + productId;
    return [once = std::move(once), guardKey] {
        if (!pressedTwice(guardKey, nowMs())) once();
    };
}

int styleOf(Do action) {
    if (action == Do::install) return 0;
    if (action == Do::run) return 1;
    return 2;
}

bool installs(Do action) {
    return action == Do::install || action == Do::run || action == Do::betaUpdate || action == Do::beta;
}

const char* iconOf(Do action) { return installs(action) ? icons::downloadArrow : nullptr; }

}  // namespace offer
}  // namespace torva::nexory::ui
