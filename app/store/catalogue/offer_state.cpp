/*
 * Decides what a product's card or header offers and whether a price promotion runs beside it.
 * offerState reads the product's build, compares it with what is installed, then picks kind, tone,
 * texts and buttons from ownership and install state. Buttons are chosen first and filtered
 * afterwards, so one whose link or installation is absent falls back or disappears. promotionState
 * calls offerState for ownership, price and buy link, then checks the end time with isoTime.
 * Nothing is kept between calls.
 */
#include "app/store/catalogue/offer_state.h"

#include <ctime>

#include "app/core/text_checks.h"
#include "app/look/product_status.h"
#include "app/look/text_lookup.h"
#include "app/store/catalogue/beta_choices.h"
#include "app/store/catalogue/beta_release.h"
#include "app/store/formats/format_texts.h"
#include "common/base/civil_date.h"

namespace torva::nexory::ui {
namespace {

using offer::Do;

juce::String formatList(const juce::StringArray& names) { return formats::displayName(names, false); }

// These four actions end in an installation, so checked() ties them to o.installable, while buy
// and site depend on a link. A new installing action has to be added here too, or it would pass
// checked() untested.
bool needsInstallable(Do action) {
    return action == Do::install || action == Do::run || action == Do::betaUpdate || action == Do::beta;
}

// The product's status sentence under its offer.
juce::String detailRule(const Session& session, const ProductState& product, const catalogue::Build& build,
                        const offer::Offer& o, bool updateDue) {
    const InstallState& install = o.install;
    const formats::Settings& settings = session.installed.formats;
    ProductStatusFacts facts;
    facts.catalogueVersion = build.version;
    facts.kind = install.state;
    // Of several older copies, the oldest is the one still to update.
    facts.installedVersion = install.oldestOlderVersion.isNotEmpty() ? install.oldestOlderVersion : install.installedVersion;
    facts.unticked = install.noWantedFormat;
    facts.untickedFormats = install.keptUnticked;
    facts.missingFormats = install.missing;
    facts.productFormats = install.buildFormats;
    facts.betaChosen = betaChoices().isChosen(product.key());
    facts.formatsRestricted = settings.choosing;
    facts.chosenFormats = settings.ticked;
    facts.formatsForProduct = formats::chosenFor(settings, product.key());
    // Passed in rather than derived from the state: an update held back by the migration has state
    // 3 but must not be announced as available.
    facts.updateAvailable = updateDue;
    facts.versionText = install.installedVersion;
    // A partial install counts: missing formats aside, a version is here.
    facts.installed = install.state >= 2 && install.state <= 5;
    return productStatusText(facts, [](const juce::StringArray& names, bool articles) {
        return formats::displayName(names, articles);
    });
}

// Keeps an action only when what it needs is there.
Do checked(Do action, const offer::Offer& o) {
    if (needsInstallable(action)) return o.installable ? action : Do::none;
    if (action == Do::buy) return o.buyUrl.isNotEmpty() ? action : Do::none;
    if (action == Do::site) return o.pageUrl.isNotEmpty() ? action : Do::none;
    return action;
}

// The computer's local calendar day of an instant.
std::tuple<int, int, int> localDay(std::int64_t ms) {
    // Instants here are in milliseconds and time_t counts seconds, so 86400000 becomes 86400.
    const std::time_t seconds = static_cast<std::time_t>(floorDivide(ms, 1000));
    std::tm parts{};
    // localtime_r fills the caller's own struct, where localtime would share one static buffer
    // between threads.
    localtime_r(&seconds, &parts);
    // tm_year counts from 1900 and tm_mon from 0. That does no harm while these tuples are
    // compared with each other and not displayed.
    return {parts.tm_year, parts.tm_mon, parts.tm_mday};
}

}  // namespace

offer::Offer offerState(const Session& session, const ProductState& product, bool onlineAllowed, bool considerBeta) {
    offer::Offer o;
    // A product without a readable descriptor gets an empty build, so the install state is still
    // worked out and the code below needs no separate path.
    const catalogue::Build build = catalogue::readBuild(product.installation()).value_or(catalogue::Build{});
    o.install = installState(session.installed, build);
    // Every link below is built on the origin. If it is refused, the three URLs stay empty and the
    // product is neither online nor installable, so checked() removes each button that depends on
    // them.
    const bool originValid = httpsLinkAllowed(session.origin.toStdString());
    o.online = onlineAllowed && originValid;
    o.installable = o.online && product.hasInstallation();

    // The numbers are those installLabel names: 2 current, 3 update, 4 partial, 5 newer, 6 another
    // version or a repair.
    const int state = o.install.state;
    // A partial install is installed: its formats are on disk, some are missing.
    const bool installed = state == 2 || state == 3 || state == 4 || state == 5;
    // During the migration, state 3 is not treated as due. An owned product then takes the
    // installed branch, with kind 7 and a plain install button instead of kind 8.
    const bool updateDue = state == 3 && !session.inMigration(product);
    const bool betaUpdateDue = updateDue && session.betaUpdateDue(product);
    const juce::String& version = build.version;
    if (betaUpdateDue) o.betaVersion = version;
    const Do updateAction = betaUpdateDue ? Do::betaUpdate : Do::run;

    o.price = product.field("price");
    if (originValid) {
        if (const juce::String path = product.field("buyPath"); path.isNotEmpty()) o.buyUrl = session.origin + path;
        // Unlike the other two links this has no test for an empty path: without a pagePath it is
        // the origin itself, so a site button still has a target.
        o.pageUrl = session.origin + product.field("pagePath");
        if (const juce::String path = product.field("freePath"); path.isNotEmpty()) o.freeUrl = session.origin + path;
    }
    o.owned = product.inLibrary;

    if (o.owned) {
        bool detailSet = false;
        if (updateDue) {
            o.kind = 8;
            o.tone = 0;
            o.primary = updateAction;
            o.title = betaUpdateDue ? betaStageText(product, version) : textWith(Text::cardNewVersion, {{"version", version}});
        } else if (installed) {
            o.kind = 7;
            o.tone = state == 4 ? 0 : 3;
            // An update the migration holds back; the formats still missing.
            if (state == 3 || state == 4) o.primary = Do::install;
        } else {
            o.kind = 6;
            o.tone = 0;
            o.primary = o.installable ? Do::install : Do::none;
            if (!product.hasInstallation()) {
                juce::String unavailable = text(Text::productUnavailable).trimEnd();
                // The text may or may not end with a full stop, so one is added when needed and
                // the detail reads as a sentence either way.
                if (!unavailable.endsWithChar('.')) unavailable << ".";
                o.detail = unavailable;
                detailSet = true;
            }
        }
        // detailSet protects the "unavailable" sentence, which detailRule would otherwise replace.
        if (!detailSet) o.detail = detailRule(session, product, build, o, updateDue);
    } else if (product.isFree()) {
        o.kind = 9;
        o.tone = 0;
        o.title = text(Text::cardFree);
        o.figureLabel = text(Text::productLabelPrice);
        o.figure = text(Text::cardFree);
        o.detail = installed ? detailRule(session, product, build, o, updateDue) : juce::String();
        // A free product outside the library leads to its page, not to an installation; installing
        // is offered in the owned branch.
        o.primary = Do::site;
    } else {
        o.kind = 9;
        o.tone = 2;
        // The price is shown together with a buy link. Without the link, the detail line points to
        // the site instead.
        if (o.buyUrl.isNotEmpty() && o.price.isNotEmpty()) {
            o.figureLabel = text(Text::productLabelPrice);
            o.figure = o.price;
        }
        o.detail = o.buyUrl.isNotEmpty() ? juce::String() : text(Text::productBuyOnSite);
        o.primary = Do::buy;
    }

    // A beta may fill an empty button but not displace an update or an unfinished install. That
    // leaves owned products in state 2 or 5 that can be installed now.
    if (considerBeta && o.kind == 7 && o.primary == Do::none && o.installable) {
        const BetaStage stage = betaStage(session, product);
        if (stage.state == 1 && stage.installedVersion.isNotEmpty() && isNewerVersion(stage.betaVersion, stage.installedVersion)) {
            o.title = textWith(Text::betaTag, {{"version", stage.betaVersion}});
            o.tone = 0;
            o.primary = Do::beta;
            o.betaVersion = stage.betaVersion;
        }
    }

    // Must come before checked(), which would turn a buy without a link into no button at all.
    // With a valid origin and no buyPath, buy becomes site here and then survives because pageUrl
    // is set.
    if (o.buyUrl.isEmpty()) {
        if (o.primary == Do::buy) o.primary = Do::site;
        if (o.secondary == Do::buy) o.secondary = Do::site;
    }
    o.secondary = checked(o.secondary, o);
    o.primary = checked(o.primary, o);
    if (o.primary == Do::none && o.secondary != Do::none) {
        o.primary = checked(o.secondary, o);
        o.secondary = Do::none;
    }

    // Tested after the filtering, so the sentence about formats replaces the detail just when an
    // install button is really left.
    if (o.install.noWantedFormat && (needsInstallable(o.primary) || needsInstallable(o.secondary)))
        o.detail = textWith(Text::productOutside, {{"formats", formatList(o.install.buildFormats)}});
    return o;
}

juce::String installLabel(const Session& session, const ProductState& product, const InstallState& install) {
    // Comes before the state, because a restored former edition takes this label whatever its
    // install state is.
    if (session.formerRestored(product)) return text(Text::migrationBackButton);
    switch (install.state) {
        case 0: return text(Text::commonChecking);
        case 2: return text(Text::installCurrent);
        case 3: return text(Text::installUpdate);
        case 4: return text(Text::installPartial);
        case 5: return text(Text::installNewer);
        case 6: return text(install.conflictOnly ? Text::installRepair : Text::installDifferent);
        // Covers state 1 and any number not listed above.
        default: return text(Text::installAbsent);
    }
}

std::optional<std::int64_t> isoTime(const juce::String& text) {
    // The fixed length is checked first, so each index used below lies inside the text.
    if (text.length() != 20 || text[19] != 'Z') return std::nullopt;
    const auto digits = [&](int from, int count) {
        int value = 0;
        for (int i = from; i < from + count; ++i) {
            // A non-digit gives -1, which falls below the lower bound of every field and is
            // refused by the range test below.
            if (text[i] < '0' || text[i] > '9') return -1;
            value = value * 10 + static_cast<int>(text[i] - '0');
        }
        return value;
    };
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') return std::nullopt;
    const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    const int hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
    // Second 60 admits a leap second: 23:59:60 gives the same instant as the following midnight.
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 60)
        return std::nullopt;
    const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // For 1970-01-02T01:01:01Z, days is 1: 25 hours, then 1501 minutes, then 90060000 ms, plus
    // 1000 makes 90061000.
    return ((days * 24 + hour) * 60 + minute) * 60000LL + second * 1000LL;
}

Promotion promotionState(const Session& session, const ProductState& product, std::int64_t now) {
    Promotion promotion;
    const juce::var promo = product.product.getProperty("promo", {});
    if (!promo.isObject() || !session.catalogueAvailable) return promotion;
    // Both flags can be false because ownership, price and buy link depend on neither of them.
    const offer::Offer o = offerState(session, product, false, false);
    if (o.owned || o.buyUrl.isEmpty() || o.price.isEmpty()) return promotion;
    const auto endsAt = isoTime(promo.getProperty("endsAt", {}).toString());
    // The end is exclusive: at now == endsAt the promotion is already over.
    if (!endsAt || *endsAt <= 0 || now >= *endsAt) return promotion;
    promotion.endsAt = *endsAt;
    promotion.regularPrice = promo.getProperty("regularPrice", {}).toString();
    promotion.label = promo.getProperty("label", {}).toString();
    const juce::var percent = promo.getProperty("percent", {});
    // A percentage sent as text or as a fraction counts as 0, which the 1 to 99 test below turns
    // into an inactive promotion.
    promotion.percent = percent.isInt() || percent.isInt64() ? static_cast<int>(percent) : 0;
    promotion.price = o.price;
    // The other fields may be filled while active is false, so a caller has to test active before
    // showing them.
    promotion.active = promotion.regularPrice.isNotEmpty() && promotion.percent >= 1 && promotion.percent <= 99;
    if (promotion.active) promotion.lastDay = localDay(*endsAt) == localDay(now);
    return promotion;
}

}  // namespace torva::nexory::ui
