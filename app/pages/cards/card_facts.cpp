#include "app/pages/cards/card_facts.h"

#include "app/actions/actions.h"
#include "common/catalogue/catalogue_text.h"
#include "app/look/colour_rules.h"
#include "app/look/dominant_hue.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/pages/cards/price_display.h"
#include "app/store/catalogue/beta_release.h"
#include "app/store/catalogue/product_record.h"

namespace torva::nexory::ui {
namespace {

bool installedState(int state) { return state == 2 || state == 3 || state == 4 || state == 5; }

bool forSale(const ProductState& product) { return !product.inLibrary && product.field("price").isNotEmpty(); }

juce::Colour toneColour(int tone) {
    const auto& c = appearance::colours();
    switch (tone) {
        case 1: return appearance::readableAccent();
        case 2: return c.muted;
        case 3: return c.text2;
        case 4: return c.errorText;
        default: return c.text;
    }
}

juce::String joined(const juce::StringArray& parts) {
    juce::StringArray kept;
    for (const auto& part : parts)
        if (part.isNotEmpty()) kept.add(part);
    return kept.joinIntoString(juce::String::fromUTF8(" · "));
}

}  // namespace

CardFacts cardFacts(const Session& session, const ProductState& product, bool betaOffer) {
    const offer::Offer o = offerState(session, product, betaOffer, betaOffer);
    CardFacts facts;
    facts.statusColour = appearance::colours().muted;
    const bool installed = installedState(o.install.state);
    if (installed && o.install.installedVersion.isNotEmpty()) facts.versionText = "v" + o.install.installedVersion;
    if (forSale(product)) facts.priceText = product.field("price");
    const int stage = stageOf(product);
    if (stage == 1) facts.stageText = text(Text::cardStageAlpha);
    if (stage == 2) facts.stageText = text(Text::cardStagePublicBeta);
    facts.promo = promotionState(session, product, juce::Time::currentTimeMillis());

    if (!static_cast<bool>(product.product.getProperty("isPublic", false)) && !product.inLibrary) {
        facts.statusText = text(Text::cardPrivate);
        return facts;
    }
    const bool restored = session.formerRestored(product);
    if (restored && installed) {
        facts.statusText = text(Text::cardInstalled);
        facts.statusColour = appearance::colours().text2;
    } else {
        facts.statusText = o.title;
        facts.statusColour = toneColour(o.tone);
    }
    facts.shortStatus = o.figureLabel.isNotEmpty() ? o.figureLabel : facts.statusText;
    // Formats still missing are no finished install: no mark.
    facts.installedMark = installed && o.install.state != 4 && o.primary != offer::Do::beta && (o.kind == 7 || restored);
    return facts;
}

CardFacts cardFactsWhileRemoving(const Actions& actions, const Session& session, const ProductState& product) {
    CardFacts facts = cardFacts(session, product, false);
    if (actions.isRemoving(product.key())) {
        facts.statusText = facts.shortStatus = text(Text::installerRemoving);
        facts.statusColour = appearance::colours().muted;
        facts.installedMark = false;
    }
    return facts;
}

juce::String cardSpokenSummary(const Session& session, const ProductState& product, bool betaOffer) {
    const CardFacts facts = cardFacts(session, product, betaOffer);
    const juce::String price = facts.promo.active ? joined({promoPercentText(facts.promo), facts.promo.regularPrice,
                                                            facts.priceText})
                                                  : facts.priceText;
    return joined({creatorField(product, "name"), facts.stageText, facts.versionText, price, facts.statusText});
}

juce::Colour pluginTint(const Session& session, const ProductState& product, const juce::Image& cover) {
    return pluginTint(session.images.get(), product.field("tint"), product.field("coverPath"), cover,
                      appearance::colours().placeholder);
}

juce::Colour pluginTint(CatalogueImages* images, const juce::String& tintField, const juce::String& coverPath,
                        const juce::Image& cover, juce::Colour placeholder) {
    const juce::String tint = tintField.trimCharactersAtStart("#");
    if (tint.length() == 6 && onlyCharactersOf(tint, "0123456789ABCDEFabcdef"))
        return juce::Colour(0xff000000u | static_cast<juce::uint32>(tint.getHexValue32()));
    if (cover.isValid() && images != nullptr) {
        const juce::Image sample = images->derived(coverPath, cover, 1, 1, false, [&cover] { return tintSample(cover); });
        if (sample.isValid()) return sample.getPixelAt(0, 0);
    }
    return placeholder;
}

juce::Image tintSample(const juce::Image& cover) {
    const auto hue = dominantHue(cover).value_or(Tint{});
    juce::Image one(juce::Image::ARGB, 1, 1, false);
    one.setPixelAt(0, 0, juce::Colour::fromHSV(hue.hue, hue.saturation * 0.72f, 0.91f, 1.0f));
    return one;
}

}  // namespace torva::nexory::ui
