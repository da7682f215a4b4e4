/*
 * Rebuilds a product from the store's JSON into a new object, copying known keys only after a
 * check. parseCatalogProduct starts from brandProfile, which serves both the product and its
 * creator, and then adds the remaining members. The path and link rules turn a value that fails
 * into an empty text, while readOffer and readBetaRelease give their object whole or not at all.
 * Only the installation block can set `issue`.
 */
#include "common/catalogue/catalogue_product.h"

#include <cstring>

#include "common/catalogue/catalogue_text.h"
#include "common/catalogue/installation_block.h"
#include "common/catalogue/version_rules.h"
#include "common/base/civil_date.h"

namespace torva::nexory {
namespace {

constexpr const char* pathSegmentCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-%";

// A source that is no object, or that lacks the key, gives a void var, so callers can read nested
// members without testing the parent first.
juce::var member(const juce::var& object, const char* key) { return object.getProperty(juce::Identifier(key), {}); }

bool isDigit(juce::juce_wchar c) { return c >= '0' && c <= '9'; }

// The characters must already be known to be digits; isOfferEnd checks the shape before it calls
// this.
int digitsAt(const juce::String& text, int from, int count) {
    int value = 0;
    for (int i = from; i < from + count; ++i) value = value * 10 + static_cast<int>(text[i] - '0');
    return value;
}

// "YYYY-MM-DDTHH:MM:SSZ" of a readable time after 1970-01-01T00:00:00Z.
bool isOfferEnd(const juce::String& text) {
    if (text.length() != 20 || text[19] != 'Z') return false;
    for (int i = 0; i < 19; ++i) {
        // 0 marks a position that must hold a digit; the other positions name their separator.
        const juce::juce_wchar expected = i == 4 || i == 7 ? '-' : i == 10 ? 'T' : i == 13 || i == 16 ? ':' : 0;
        if (expected != 0 ? text[i] != expected : !isDigit(text[i])) return false;
    }
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    // Second 60 is let through for a leap second.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return false;
    const long long days = daysFromCivil(digitsAt(text, 0, 4), static_cast<unsigned>(month), static_cast<unsigned>(day));
    return days * 86400LL + hour * 3600LL + minute * 60LL + second > 0;
}

// The trimmed text of at most max characters with no control character; else empty.
juce::String trimmedText(const juce::var& value, int max, bool allowTabLineFeedReturn = false) {
    return cleanText(value, max, allowTabLineFeedReturn);
}

}  // namespace

namespace catalogue {

// Accepts an https link by its cleaned text and its host part, and returns the link itself
// unchanged apart from trimming.
juce::String linkRule(const juce::var& value) {
    const juce::String link = cleanText(value, 500);
    if (!link.startsWith("https://") || link.containsChar('\\')) return {};
    for (auto p = link.getCharPointer(); !p.isEmpty();) {
        const juce::juce_wchar c = p.getAndAdvance();
        // cleanText has already refused control characters and trimmed the ends, so what this loop
        // adds is the refusal of a space inside the link.
        if (c < 0x21 || c == 0x7F) return {};
    }
    juce::String host = link.substring(8);
    // Each stop cuts what the one before left, so the host ends at the earliest of the three
    // whatever their order: "host?a/b" becomes "host?a" and then "host".
    for (const char stop : {'/', '?', '#'})
        if (const int at = host.indexOfChar(stop); at >= 0) host = host.substring(0, at);
    // In a URL, text before an '@' is user information and not the host, so a link could appear to
    // lead somewhere else.
    if (host.isEmpty() || host.containsChar('@') || host.containsChar('%')) return {};
    return link;
}

juce::String mediaPathRule(const juce::var& value) {
    const juce::String path = cleanText(value, 1100);
    if (!path.startsWith(catalogueMediaPrefix)) return {};
    const juce::String rest = path.substring(static_cast<int>(std::strlen(catalogueMediaPrefix)));
    // The set has no slash, dot or '%', so exactly one plain segment follows the prefix. The
    // prefix takes 26 of the 1100 characters, which leaves that segment 40 to 1074.
    return rest.length() >= 40 && onlyCharactersOf(rest, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-")
               ? path
               : juce::String();
}

juce::String pagePathRule(const juce::var& value) {
    const juce::String path = cleanText(value, 300);
    // 10 is the length of "/products/". The set has no slash, so nothing can follow a single
    // segment.
    return path.startsWith("/products/") && onlyCharactersOf(path.substring(10), pathSegmentCharacters) ? path
                                                                                                        : juce::String();
}

juce::String buyPathRule(const juce::var& value) {
    const juce::String path = cleanText(value, 300);
    // A path that starts with "//" would be resolved as the address of another host, and ".."
    // could climb out of the path. Neither '?' nor '#' is in the set below, so no query or
    // fragment passes either.
    if (!path.startsWith("/") || path.startsWith("//") || path.contains("..")) return {};
    return onlyCharactersOf(path, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-%/.") ? path
                                                                                                      : juce::String();
}

juce::String freePathRule(const juce::var& value) {
    const juce::String path = cleanText(value, 300);
    if (!path.startsWith("/products/") || !path.endsWith("/acheter")) return {};
    // Takes what stands between the 10 characters of the prefix and the 8 of "/acheter". In
    // "/products/acheter" both share a slash, so the range runs from 10 to 9, is empty, and the
    // path is refused.
    const juce::String segment = path.substring(10, path.length() - 8);
    return segment.isNotEmpty() && onlyCharactersOf(segment, pathSegmentCharacters) ? path : juce::String();
}

juce::var brandProfile(const juce::var& source) {
    auto* out = new juce::DynamicObject();
    // The var takes ownership at once; `out` stays valid as long as some var refers to the object.
    // Every key is set even when its value is empty, so readers find the same members for any
    // source.
    const juce::var result(out);
    out->setProperty("name", jsonCleanText(source, "name", 160));
    out->setProperty("tagline", jsonCleanText(source, "tagline", 160));
    out->setProperty("description", jsonCleanText(source, "description", 8000, true));
    for (const char* key : {"website", "instagram", "youtube"}) out->setProperty(key, linkRule(member(source, key)));
    for (const char* key : {"coverPath", "logoPath"}) out->setProperty(key, mediaPathRule(member(source, key)));
    return result;
}

juce::var readOffer(const juce::var& source) {
    if (!source.isObject()) return {};
    const juce::String regularPrice = jsonCleanText(source, "regularPrice", 24);
    const juce::String label = jsonCleanText(source, "label", 24);
    const juce::String endsAt = jsonCleanText(source, "endsAt", 32);
    const juce::var percent = member(source, "percent");
    if (regularPrice.isEmpty() || !(percent.isInt() || percent.isInt64())) return {};
    // The range is tested on 64 bits before the cast to int below: 4294967297 narrowed first would
    // become 1 and pass.
    const auto share = static_cast<juce::int64>(percent);
    if (share < 1 || share > 99 || !isOfferEnd(endsAt)) return {};
    auto* out = new juce::DynamicObject();
    out->setProperty("regularPrice", regularPrice);
    out->setProperty("percent", static_cast<int>(share));
    out->setProperty("endsAt", endsAt);
    // The label is the one optional part; its key is missing when the text is empty or was
    // refused.
    if (label.isNotEmpty()) out->setProperty("label", label);
    return juce::var(out);
}

// Gives the beta only for a launched product and only when its version passes isNewerVersion
// against the current one. The block is looked up under two spellings, and the snake-case one wins
// when it is an object.
juce::var readBetaRelease(const juce::var& element) {
    juce::var block = member(element, "beta_release");
    if (!block.isObject()) block = member(element, "betaRelease");
    if (!block.isObject() || jsonCleanText(element, "stage", 32) != "launched") return {};
    const juce::String version = trimmedText(member(block, "version"), 96);
    if (!isValidId(version)) return {};
    // The current version is read from the raw element, so it counts even if parseInstallation
    // refuses that block. latestVersion is the fallback; with neither, the beta is offered without
    // a comparison.
    juce::String current = jsonText(member(element, "installation"), "version", 96);
    if (current.isEmpty()) current = jsonCleanText(element, "latestVersion", 128);
    if (current.isNotEmpty() && !isNewerVersion(version.toStdString(), current.toStdString())) return {};

    juce::Array<juce::var> formats;
    const juce::var list = member(block, "formats");
    if (list.isArray()) {
        for (const auto& item : *list.getArray()) {
            // The limit counts kept formats; skipped entries do not use it up.
            if (formats.size() == 16) break;
            if (!item.isString()) continue;
            const juce::String text = item.toString();
            // Unlike in cleanText, length and control characters are tested before trimming, so a
            // trailing tab or long padding drops the entry. A bad entry costs only itself, not the
            // whole beta.
            if (text.length() > 40 || hasControlCharacter(text)) continue;
            if (const juce::String trimmed = trimText(text); trimmed.isNotEmpty()) formats.add(trimmed);
        }
    }
    auto* out = new juce::DynamicObject();
    out->setProperty("version", version);
    out->setProperty("notes", trimmedText(member(block, "notes"), 8000, true));
    out->setProperty("formats", formats);
    return juce::var(out);
}

}  // namespace catalogue

juce::var parseCatalogProduct(const juce::var& element, const juce::String& downloadOrigin, juce::String& issue) {
    juce::var result = catalogue::brandProfile(element);
    // brandProfile returns an object for any source, so this pointer is not null, and `result`
    // keeps it alive until the return.
    auto* out = result.getDynamicObject();
    const juce::String productId = jsonCleanText(element, "productId", 64);
    // The cleaned id is passed on because the block must name the same product to be accepted.
    out->setProperty("installation", parseInstallation(member(element, "installation"), productId, downloadOrigin, issue));

    out->setProperty("productId", productId);
    out->setProperty("kind", jsonCleanText(element, "kind", 32));
    out->setProperty("stage", jsonCleanText(element, "stage", 32));
    out->setProperty("isPublic", isTrue(element, "isPublic"));
    out->setProperty("isPreparation", isTrue(element, "isPreparation"));
    out->setProperty("inLibrary", isTrue(element, "inLibrary"));
    const juce::String pagePath = catalogue::pagePathRule(member(element, "pagePath"));
    out->setProperty("pagePath", pagePath);
    // An absent isPublic is derived from the page path and replaces the false set above. A member
    // that is present but not the JSON value true stays false.
    if (member(element, "isPublic").isVoid()) out->setProperty("isPublic", pagePath.isNotEmpty());

    juce::String deploymentState = jsonCleanText(element, "deploymentState", 32);
    // Any other word becomes empty, so later code such as latestVersionOf meets only these three
    // states or none.
    if (deploymentState != "available" && deploymentState != "awaiting_first_delivery" && deploymentState != "unavailable")
        deploymentState = {};
    out->setProperty("deploymentState", deploymentState);
    out->setProperty("latestVersion", jsonCleanText(element, "latestVersion", 128));
    out->setProperty("releaseNotes", jsonCleanText(element, "releaseNotes", 8000, true));
    // The downloads page is offered only for an available product, and only as this one fixed
    // path; any other path becomes empty.
    const bool downloads = deploymentState == "available" && jsonCleanText(element, "downloadsPath", 30) == "/account";
    out->setProperty("downloadsPath", downloads ? "/account" : "");
    out->setProperty("buyPath", catalogue::buyPathRule(member(element, "buyPath")));
    out->setProperty("price", jsonCleanText(element, "price", 24));

    // The keys from here to installationRefusal are set only when they apply, so their absence
    // carries the answer. promo, in contrast, is always set and is void without a valid offer.
    if (isTrue(element, "free")) out->setProperty("free", true);
    if (const juce::String freePath = catalogue::freePathRule(member(element, "freePath")); freePath.isNotEmpty())
        out->setProperty("freePath", freePath);
    if (const juce::var beta = catalogue::readBetaRelease(element); beta.isObject()) out->setProperty("betaRelease", beta);
    if (jsonCleanText(element, "installationRefusal", 32) == "not_beta_tester")
        out->setProperty("installationRefusal", "not_beta_tester");
    out->setProperty("promo", catalogue::readOffer(member(element, "promo")));

    const juce::var creatorSource = member(element, "creator");
    // A missing creator still gives an object with empty members, so the creatorId can be set
    // without a null test.
    juce::var creator = catalogue::brandProfile(creatorSource);
    const juce::String creatorId = trimmedText(member(creatorSource, "creatorId"), 64);
    creator.getDynamicObject()->setProperty("creatorId", creatorId);
    out->setProperty("creator", creator);
    return result;
}

}  // namespace torva::nexory
