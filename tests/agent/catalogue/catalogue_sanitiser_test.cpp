/*
 * Feeds hand-written JSON to the rules that filter what the store sends, from single links, paths
 * and texts up to products, offers, beta releases and appearances. The rules differ in how much a
 * bad value costs: a product text is emptied, an offer or beta release can be dropped whole, and
 * an appearance is refused altogether. Results are mostly compared as compact JSON, so member
 * order and number form are checked along with the values. Tables keep accepted and refused inputs
 * side by side, often one character or one unit apart.
 */
#include <gtest/gtest.h>

#include <string>

#include "agent/catalogue/internal/appearance_sanitiser.h"
#include "common/catalogue/catalogue_product.h"
#include "common/catalogue/catalogue_text.h"
#include "common/base/json_writer.h"

namespace {

using namespace torva::nexory;

juce::var json(const std::string& text) { return juce::JSON::parse(juce::String::fromUTF8(text.c_str())); }
std::string compact(const juce::var& v) { return compactJson(v); }
// Forty characters after the prefix are accepted; the path tests below show 39 refused.
const std::string media40 = "/api/nexory/catalog-media/" + std::string(40, 'm');

TEST(CatalogueRules, Links) {
    const struct {
        std::string link;
        bool kept;
    } cases[] = {
        {"https://harbelle.example", true},
        {"https://harbelle.example:8443/a/b?q=1#top", true},
        {"  https://harbelle.example/x  ", true},
        {"https://user@harbelle.example", false},
        {"https://harbelle%2eexample", false},
        {"https://harbelle.example/a b", false},
        {"https://harbelle.example\\a", false},
        {"http://harbelle.example", false},
        {"https:///path", false},
        {"https://" + std::string(492, 'a'), true},   // 500 characters
        {"https://" + std::string(493, 'a'), false},  // 501
    };
    for (const auto& c : cases) {
        // A rule answers with the text to keep, or with an empty string for a refusal, so
        // emptiness is the verdict.
        const juce::String kept = catalogue::linkRule(juce::String(c.link));
        EXPECT_EQ(kept.isNotEmpty(), c.kept) << c.link;
        if (c.kept) {
            EXPECT_EQ(kept, juce::String(c.link).trim());
        }
    }
    // A number is refused and not converted to the text "12".
    EXPECT_TRUE(catalogue::linkRule(juce::var(12)).isEmpty());
}

TEST(CatalogueRules, Paths) {
    // Each row names its rule, because the same path can suit one and not another. The free path
    // takes exactly one segment between "/products/" and "/acheter", so a missing, empty or
    // doubled segment is refused. The buy path is looser, but refuses "..", a leading "//", a
    // query and a path without its leading slash.
    const struct {
        juce::String (*rule)(const juce::var&);
        std::string path;
        bool kept;
    } cases[] = {
        {catalogue::mediaPathRule, media40, true},
        {catalogue::mediaPathRule, "/api/nexory/catalog-media/" + std::string(39, 'm'), false},
        {catalogue::mediaPathRule, media40 + ".png", false},
        {catalogue::mediaPathRule, "/api/nexory/download/" + std::string(40, 'm'), false},
        {catalogue::pagePathRule, "/products/", true},
        {catalogue::pagePathRule, "/products/dune-delay_%20", true},
        {catalogue::pagePathRule, "/products/dune/delay", false},
        {catalogue::pagePathRule, "/plugins/dune", false},
        {catalogue::buyPathRule, "/account", true},
        {catalogue::buyPathRule, "/products/dune-delay/acheter.v2", true},
        {catalogue::buyPathRule, "/products/../admin", false},
        {catalogue::buyPathRule, "//evil.example/x", false},
        {catalogue::buyPathRule, "account", false},
        {catalogue::buyPathRule, "/a?b=1", false},
        {catalogue::freePathRule, "/products/cedar-eq/acheter", true},
        {catalogue::freePathRule, "/products//acheter", false},
        {catalogue::freePathRule, "/products/acheter", false},
        {catalogue::freePathRule, "/products/a/b/acheter", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.rule(juce::String(c.path)).isNotEmpty(), c.kept) << c.path;
}

TEST(CatalogueRules, CleanTextCountsCodePointsAndRefusesControls) {
    // In the raw string, \t is a JSON escape, so the parsed text holds a real tab.
    const juce::var object = json(R"({"a": "  héllo  ", "b": "tab\there", "c": 5, "d": "é€"})");
    // The limit applies after trimming and counts characters: "héllo" is five, though it takes six
    // bytes in UTF-8. With a limit of 4 the text is emptied, not cut.
    EXPECT_EQ(jsonCleanText(object, "a", 5), juce::String::fromUTF8("héllo"));
    EXPECT_EQ(jsonCleanText(object, "a", 4), "");
    EXPECT_EQ(jsonCleanText(object, "b", 20), "");
    // The last argument lets the tab through, which the call above refuses.
    EXPECT_EQ(jsonCleanText(object, "b", 20, true), "tab\there");
    EXPECT_EQ(jsonCleanText(object, "c", 20), "");
    EXPECT_EQ(jsonText(object, "d", 2), juce::String::fromUTF8("é€"));  // two characters, five bytes
    EXPECT_EQ(jsonText(object, "d", 1), "");

    // Trimming looks at the low 16 bits of a code point, as on Windows: U+10020
    // reads as a space, U+10041 does not.
    const juce::var wide = json("{\"e\": \"\xF0\x90\x80\xA0 x \xF0\x90\x80\xA0\", \"f\": \"\xF0\x90\x81\x81x\"}");
    EXPECT_EQ(jsonCleanText(wide, "e", 1), "x");
    EXPECT_EQ(jsonCleanText(wide, "f", 2), juce::String::fromUTF8("\xF0\x90\x81\x81x"));
}

TEST(CatalogueProduct, KeepsKnownMembersInOrderAndEmptiesFailures) {
    // The input mixes good members with ones to be lost: "secret" and the creator's "extra" are
    // unknown, and the tagline holds a control character. Its member order differs from the
    // expected one, so the result must follow the parser's order and not the input's.
    const juce::var element = json(R"({
        "productId": "dune-delay", "name": " Dune Delay ", "tagline": "x\u0001", "secret": "dropped",
        "website": "https://a.example", "coverPath": ")" + media40 + R"(",
        "kind": "plugin", "stage": "launched", "pagePath": "/products/dune-delay",
        "deploymentState": "available", "latestVersion": "3.0.1", "downloadsPath": "/account",
        "buyPath": "/account", "price": "39 EUR", "free": true, "freePath": "/products/dune-delay/acheter",
        "installationRefusal": "not_beta_tester", "promo": {"regularPrice": "49 EUR", "percent": 20, "endsAt": "2031-01-31T23:59:59Z"},
        "creator": {"creatorId": "  north-bench ", "name": "North Bench", "extra": 1}})");
    juce::String issue;
    const juce::var product = parseCatalogProduct(element, "https://download.nexory.localtest", issue);
    // Text members that are absent come out as empty strings. The element has no isPublic, yet the
    // result is true, because its page path is valid.
    EXPECT_EQ(compact(product),
              R"({"name":"Dune Delay","tagline":"","description":"","website":"https://a.example","instagram":"","youtube":"",)"
              R"("coverPath":")" + media40 + R"(","logoPath":"","installation":null,"productId":"dune-delay","kind":"plugin",)"
              R"("stage":"launched","isPublic":true,"isPreparation":false,"inLibrary":false,"pagePath":"/products/dune-delay",)"
              R"("deploymentState":"available","latestVersion":"3.0.1","releaseNotes":"","downloadsPath":"/account",)"
              R"("buyPath":"/account","price":"39 EUR","free":true,"freePath":"/products/dune-delay/acheter",)"
              R"("installationRefusal":"not_beta_tester","promo":{"regularPrice":"49 EUR","percent":20,"endsAt":"2031-01-31T23:59:59Z"},)"
              R"("creator":{"name":"North Bench","tagline":"","description":"","website":"","instagram":"","youtube":"",)"
              R"("coverPath":"","logoPath":"","creatorId":"north-bench"}})");
    // A product without an installation is normal: the member is null and no issue is reported.
    EXPECT_TRUE(issue.isEmpty());
}

TEST(CatalogueProduct, PublicFlagDeploymentAndDownloads) {
    // The members are pasted in after the product identifier, so a non-empty argument must begin
    // with a comma.
    const auto product = [](const std::string& members) {
        juce::String issue;
        return parseCatalogProduct(json(R"({"productId": "p")" + members + "}"), "https://download.nexory.localtest", issue);
    };
    // Without the flag, or with a null one, a valid page path makes the product public. An
    // explicit false wins over the path, and a path the rule refuses leaves nothing to be public.
    EXPECT_TRUE(static_cast<bool>(product(R"(, "pagePath": "/products/p")")["isPublic"]));
    EXPECT_FALSE(static_cast<bool>(product(R"(, "pagePath": "/products/p", "isPublic": false)")["isPublic"]));
    EXPECT_FALSE(static_cast<bool>(product(R"(, "pagePath": "/plugins/p")")["isPublic"]));
    EXPECT_TRUE(static_cast<bool>(product(R"(, "isPublic": null, "pagePath": "/products/p")")["isPublic"]));
    // The text "true" is not a boolean, so the flag stays false.
    EXPECT_FALSE(static_cast<bool>(product(R"(, "isPreparation": "true")")["isPreparation"]));

    // States are matched by exact case, so "Available" is emptied as unknown. The downloads path
    // goes with it, valid as it is, and is also dropped for "unavailable".
    const juce::var upper = product(R"(, "deploymentState": "Available", "downloadsPath": "/account")");
    EXPECT_EQ(upper["deploymentState"].toString(), "");
    EXPECT_EQ(upper["downloadsPath"].toString(), "");
    EXPECT_EQ(product(R"(, "deploymentState": "unavailable", "downloadsPath": "/account")")["downloadsPath"].toString(), "");
    const juce::var plain = product("");
    // These members are left out entirely when they do not apply, unlike promo, which reads as
    // void. Code reading a product must therefore allow for their absence.
    EXPECT_FALSE(plain.hasProperty("free"));
    EXPECT_FALSE(plain.hasProperty("freePath"));
    EXPECT_FALSE(plain.hasProperty("betaRelease"));
    EXPECT_TRUE(plain["promo"].isVoid());
}

TEST(CatalogueProduct, Offers) {
    // Only the label is optional in itself: at 25 characters it is dropped and the offer stays.
    // Any other flaw here voids the offer. The percentage must lie strictly between 0 and 100 and
    // be an integer in the JSON, so 25.0 is refused; the end needs its "Z", a real month and a
    // time after the epoch.
    const struct {
        std::string offer;
        std::string expected;  // compact, or "null"
    } cases[] = {
        {R"({"regularPrice": "49 EUR", "percent": 25, "endsAt": "2031-01-31T23:59:59Z", "label": "Hiver"})",
         R"({"regularPrice":"49 EUR","percent":25,"endsAt":"2031-01-31T23:59:59Z","label":"Hiver"})"},
        {R"({"regularPrice": "49 EUR", "percent": 25, "endsAt": "2031-01-31T23:59:59Z", "label": ")" + std::string(25, 'l') + R"("})",
         R"({"regularPrice":"49 EUR","percent":25,"endsAt":"2031-01-31T23:59:59Z"})"},
        {R"({"regularPrice": "49 EUR", "percent": 0, "endsAt": "2031-01-31T23:59:59Z"})", "null"},
        {R"({"regularPrice": "49 EUR", "percent": 100, "endsAt": "2031-01-31T23:59:59Z"})", "null"},
        {R"({"regularPrice": "49 EUR", "percent": 25.0, "endsAt": "2031-01-31T23:59:59Z"})", "null"},
        {R"({"regularPrice": "49 EUR", "percent": 25, "endsAt": "2031-01-31T23:59:59"})", "null"},
        {R"({"regularPrice": "49 EUR", "percent": 25, "endsAt": "1970-01-01T00:00:00Z"})", "null"},
        {R"({"regularPrice": "49 EUR", "percent": 25, "endsAt": "2031-13-31T23:59:59Z"})", "null"},
        {R"({"regularPrice": "", "percent": 25, "endsAt": "2031-01-31T23:59:59Z"})", "null"},
        {R"("25%")", "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(compact(catalogue::readOffer(json(c.offer))), c.expected) << c.offer;
}

TEST(CatalogueProduct, BetaReleases) {
    const auto beta = [](const std::string& members) {
        return compact(catalogue::readBetaRelease(json(R"({"productId": "p")" + members + "}")));
    };
    // Supplies the current version, 2.1.0, that a beta has to exceed.
    const std::string installation = R"(, "installation": {"version": "2.1.0"})";
    // Bad formats are skipped one by one: of the five, the number, the empty text and the one with
    // a control character go, and " CLAP " is trimmed. The notes keep their inner tab and line
    // break.
    EXPECT_EQ(beta(R"(, "stage": "launched", "betaRelease": {"version": "2.2.0", "notes": " a\tb\nc ", "formats": ["VST3", 5, " CLAP ", "", "x\u0001"]})" + installation),
              R"({"version":"2.2.0","notes":"a\tb\nc","formats":["VST3","CLAP"]})");
    // The beta_release spelling would be read too, but 2.1.0 is not newer than 2.1.0.
    EXPECT_EQ(beta(R"(, "stage": "launched", "beta_release": {"version": "2.1.0"})" + installation), "null");  // equal
    EXPECT_EQ(beta(R"(, "stage": "beta", "betaRelease": {"version": "2.2.0"})" + installation), "null");
    // A version that is not purely numeric cannot be shown to be newer than 2.1.0, so the beta is
    // dropped. The next case has no current version to compare with and accepts the same text.
    EXPECT_EQ(beta(R"(, "stage": "launched", "betaRelease": {"version": "2.2-beta"})" + installation), "null");
    EXPECT_EQ(beta(R"(, "stage": "launched", "betaRelease": {"version": "2.2-beta"})"),
              R"({"version":"2.2-beta","notes":"","formats":[]})");  // no current version
    // With no installation, latestVersion is the one to beat, and 2.1.1 is newer than 2.1.
    EXPECT_EQ(beta(R"(, "stage": "launched", "latestVersion": "2.1", "betaRelease": {"version": "2.1.1", "notes": "v\u000bt"})"),
              R"({"version":"2.1.1","notes":"","formats":[]})");  // a vertical tab empties the notes
    // A current version that cannot be compared refuses the beta; it is not treated as if it were
    // absent.
    EXPECT_EQ(beta(R"(, "stage": "launched", "latestVersion": "word", "betaRelease": {"version": "2.1.1"})"), "null");
    std::string many;
    for (int i = 0; i < 20; ++i) many += std::string(i ? "," : "") + "\"f" + std::to_string(i) + "\"";
    // Twenty valid formats are given and the list stops at 16, without voiding the release.
    const juce::var sixteen = catalogue::readBetaRelease(
        json(R"({"stage": "launched", "betaRelease": {"version": "1", "formats": [)" + many + "]}}"));
    EXPECT_EQ(sixteen["formats"].size(), 16);
}

TEST(CatalogueAppearance, AcceptedWholeOrNotAtAll) {
    // The accepted form is normalised: the accent becomes lower case, the metric 10 becomes 10.0,
    // the unknown "extra" disappears, and an empty textsEn is added although the input has none.
    const juce::var full = parseAppearance(json(R"({"appearanceVersion": 1, "revision": 4, "extra": true,
        "colors": {"accent": "#C8553D", "shade": "#11223344"}, "metrics": {"radius": 10, "scale": 1.25},
        "options": {"showSymbol": true, "mode": "compact"}, "texts": {"title": "Ligne\nsuivante"},
        "layout": {"pages": {"home": [{"type": "banner", "height": 120}]}}})"));
    EXPECT_EQ(compact(full),
              R"({"appearanceVersion":1,"revision":4,"colors":{"accent":"#c8553d","shade":"#11223344"},)"
              R"("metrics":{"radius":10.0,"scale":1.25},"options":{"showSymbol":true,"mode":"compact"},)"
              R"("texts":{"title":"Ligne\nsuivante"},"textsEn":{},"layout":{"pages":{"home":[{"type":"banner","height":120}]}}})");
    // Only the version is required; the revision defaults to 0 and each group to an empty object,
    // so readers need not test for missing groups.
    EXPECT_EQ(compact(parseAppearance(json(R"({"appearanceVersion": 1})"))),
              R"({"appearanceVersion":1,"revision":0,"colors":{},"metrics":{},"options":{},"texts":{},"textsEn":{},"layout":{}})");

    // The loop wraps the number in nine objects, and nineDeep copies that before one more is
    // added. As a layout, nine levels are accepted and ten refused, which fixes the limit from
    // both sides.
    std::string tenDeep = "1";
    for (int i = 0; i < 9; ++i) tenDeep = "{\"a\": " + tenDeep + "}";
    std::string nineDeep = tenDeep;
    tenDeep = "{\"a\": " + tenDeep + "}";
    // Each text has one fault in an otherwise acceptable appearance, and that fault must void all
    // of it. Among them are a colour of five digits, a metric just past 100000, a tab in a text,
    // an identifier starting with a digit, a null inside the layout and a text of 2001 characters.
    const std::string refused[] = {
        R"({"appearanceVersion": 2})",
        R"({"appearanceVersion": "1"})",
        R"({"appearanceVersion": 1, "colors": {"accent": "#abcde"}})",
        R"({"appearanceVersion": 1, "colors": {"accent": "#ggggggg"}})",
        R"({"appearanceVersion": 1, "metrics": {"radius": 100000.5}})",
        R"({"appearanceVersion": 1, "metrics": {"radius": "10"}})",
        R"({"appearanceVersion": 1, "texts": {"title": "a\tb"}})",
        R"({"appearanceVersion": 1, "texts": {"title": ""}})",
        R"({"appearanceVersion": 1, "options": {"mode": "two words"}})",
        R"({"appearanceVersion": 1, "options": {"9lives": true}})",
        R"({"appearanceVersion": 1, "colors": []})",
        R"({"appearanceVersion": 1, "layout": [1]})",
        R"({"appearanceVersion": 1, "layout": {"a": null}})",
        R"({"appearanceVersion": 1, "layout": )" + tenDeep + "}",
        R"({"appearanceVersion": 1, "texts": {"big": ")" + std::string(2001, 'x') + R"("}})",
    };
    for (const auto& text : refused) {
        ASSERT_TRUE(json(text).isObject()) << text.substr(0, 120);  // refused for its content, not its syntax
        EXPECT_TRUE(parseAppearance(json(text)).isVoid()) << text.substr(0, 120);
    }
    EXPECT_TRUE(parseAppearance(json(R"({"appearanceVersion": 1, "layout": )" + nineDeep + "}")).isObject());

    std::string items;
    for (int i = 0; i < 33; ++i) items += std::string(i ? "," : "") + "1";
    // The limit on list length applies inside the layout too: 33 items are too many, even as plain
    // numbers.
    EXPECT_TRUE(parseAppearance(json(R"({"appearanceVersion": 1, "layout": {"list": [)" + items + "]}}")).isVoid());
}

TEST(CatalogueAppearance, ValueChecks) {
    // The bound of 100000 is included, on both the positive and the negative side, and applies to
    // integers and doubles alike. Infinity and numeric text are refused.
    EXPECT_TRUE(appearance::isNumberValue(juce::var(100000)));
    EXPECT_TRUE(appearance::isNumberValue(juce::var(-100000.0)));
    EXPECT_FALSE(appearance::isNumberValue(juce::var(100001)));
    EXPECT_FALSE(appearance::isNumberValue(juce::var(std::numeric_limits<double>::infinity())));
    EXPECT_FALSE(appearance::isNumberValue(juce::var("1")));
    // A line feed is allowed and counts towards the limit, so "a\nb" just fits 3. A carriage
    // return is refused even when the length is right.
    EXPECT_TRUE(appearance::isTextValue("a\nb", 3));
    EXPECT_FALSE(appearance::isTextValue("a\rb", 3));
    EXPECT_FALSE(appearance::isTextValue("abcd", 3));
    // Digits, dots, underscores and hyphens may follow the first character, but a digit may not
    // come first. At 65 characters an identifier is too long.
    EXPECT_TRUE(appearance::isIdentifier("a.b_c-9"));
    EXPECT_FALSE(appearance::isIdentifier("9a"));
    EXPECT_FALSE(appearance::isIdentifier(juce::String(std::string(65, 'a'))));
}

}  // namespace
