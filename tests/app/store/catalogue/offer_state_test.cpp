/*
 * Checks the offer shown for a product, its promotion, and the time strings both tests and code
 * rely on. The offer test turns each JSON case of a fixture into a one-product session, saves the
 * beta choice, calls offerState and compares the fields the case lists, once per language. The
 * promotion tests pass explicit times to promotionState under a fixed time zone, because the
 * last-day flag depends on the local date. Language and TZ belong to the whole process, so SetUp
 * sets them before each test and TearDown resets them.
 */
#include "app/store/catalogue/offer_state.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/look/language.h"
#include "app/look/text_lookup.h"
#include "app/store/catalogue/beta_choices.h"
#include "tests/app/store/store_test_support.h"

namespace {

using namespace torva::nexory;
using namespace store_testing;
using ui::Text;

// A text of the fixture: a literal, or {"number", "with": {name: value}}
// where "{and}" in a value is the language's "and" and "{le }" the French
// article of a format name.
juce::String expectedText(const juce::var& wanted) {
    if (wanted.isString()) return wanted.toString();
    // The shared sentence is compared with a final full stop: trailing blanks go first, then a
    // stop is added if the text has none.
    if (static_cast<bool>(wanted.getProperty("unavailable", false))) {
        juce::String text = ui::text(Text::productUnavailable).trimEnd();
        return text.endsWithChar('.') ? text : text + ".";
    }
    // The fixture names a text by the number of its Text enumerator, so renumbering that enum
    // changes which sentence a case expects.
    juce::String text = ui::text(static_cast<Text>(static_cast<int>(wanted["number"])));
    // Without "with" the pointer is null and the text stays as it is. Markers inside a value are
    // resolved before it is inserted: "{le }X" gives "le X" in French and "X" in English.
    if (auto* values = wanted["with"].getDynamicObject())
        for (const auto& pair : values->getProperties())
            text = text.replace("{" + pair.name.toString() + "}",
                                pair.value.toString()
                                    .replace("{and}", ui::text(Text::prefFormatsAnd))
                                    .replace("{le }", appearance::currentLanguage == appearance::Language::french ? "le " : ""));
    return text;
}

ui::Session sessionOf(const juce::var& c) {
    ui::Session session;
    session.origin = text(c, "origin", "https://store.example");
    session.installed = installedOf(c);
    auto* record = new juce::DynamicObject();
    record->setProperty("productId", "p");
    if (c.hasProperty("build")) record->setProperty("installation", descriptorOf(c["build"]));
    // Copied last, so a member given by the case replaces the one set above, for example its own
    // "installation".
    if (auto* extra = c["record"].getDynamicObject())
        for (const auto& member : extra->getProperties()) record->setProperty(member.name, member.value);
    session.products = {productOf("p", juce::var(record), flagOf(c, "owned", true))};
    if (flagOf(c, "migration", false)) session.migration.products = {"p"};
    return session;
}

class Offers : public ::testing::TestWithParam<appearance::Language> {
protected:
    void SetUp() override { appearance::currentLanguage = GetParam(); }
    // Leaves French whatever was set before, so a later test that sets no language starts from it.
    void TearDown() override { appearance::currentLanguage = appearance::Language::french; }
};

TEST_P(Offers, EveryCaseOfTheFixture) {
    const juce::var cases = fixture("offers.json")["cases"];
    for (const auto& c : *cases.getArray()) {
        SCOPED_TRACE(c["name"].toString().toStdString());
        const ui::Session session = sessionOf(c);
        betaChoices().setPath("");
        // The choice is saved when false too: every case uses the product id "p", and a true left
        // by the case before would otherwise count here.
        betaChoices().saveChoice("p", flagOf(c, "betaChosen", false));
        const ui::offer::Offer got =
            ui::offerState(session, session.products[0], flagOf(c, "online", true), flagOf(c, "considerBeta", false));
        const juce::var expect = c["expect"];
        // A missing value converts to 0, so a case without "kind" or "primary" expects 0, while a
        // missing "tone" skips its check.
        EXPECT_EQ(got.kind, static_cast<int>(expect["kind"]));
        if (expect.hasProperty("tone")) EXPECT_EQ(got.tone, static_cast<int>(expect["tone"]));
        EXPECT_EQ(static_cast<int>(got.primary), static_cast<int>(expect["primary"]));
        // Not read from the fixture: no case may produce a second action.
        EXPECT_EQ(got.secondary, ui::offer::Do::none);
        for (const char* member : {"title", "detail", "figure", "figureLabel"}) {
            if (!expect.hasProperty(member)) continue;
            const std::string m = member;
            const juce::String value = m == "title" ? got.title : m == "detail" ? got.detail : m == "figure" ? got.figure : got.figureLabel;
            EXPECT_EQ(value, expectedText(expect[member])) << member;
        }
        // Addresses and versions are the same in both languages, so these are compared as plain
        // strings without expectedText.
        for (const char* member : {"buyUrl", "pageUrl", "freeUrl", "betaVersion"}) {
            if (!expect.hasProperty(member)) continue;
            const std::string m = member;
            // The last arm catches each name not tested before it; a name added to the list needs
            // its own arm, or it is compared with betaVersion.
            const juce::String value = m == "buyUrl" ? got.buyUrl : m == "pageUrl" ? got.pageUrl : m == "freeUrl" ? got.freeUrl : got.betaVersion;
            EXPECT_EQ(value, expect[member].toString()) << member;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, Offers,
                         ::testing::Values(appearance::Language::french, appearance::Language::english));

// A zone nine hours east of UTC, written out so that no zone data is needed.
class Promotions : public ::testing::Test {
protected:
    void SetUp() override {
        // The old value is copied because setenv may invalidate the pointer from getenv. In a
        // POSIX zone string the sign is reversed, so "JST-9" means UTC+9.
        if (const char* zone = std::getenv("TZ")) previous_ = zone, hadZone_ = true;
        ::setenv("TZ", "JST-9", 1);
        ::tzset();
    }
    void TearDown() override {
        // An unset TZ is unset again and not left empty, since the C library treats the two
        // differently.
        if (hadZone_)
            ::setenv("TZ", previous_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // Both strings are pasted into the JSON as they stand: "null" makes a null promo, and extra
    // would need its own leading comma.
    static ui::Session sessionWith(const char* promo, bool owned = false, const char* extra = "") {
        ui::Session session;
        session.origin = "https://store.example";
        session.products = {productOf("p", json(std::string(R"({"buyPath": "/products/p/acheter", "price": "29 €", "promo": )") + promo + extra + "}"), owned)};
        return session;
    }
    static std::int64_t at(const char* iso) { return *ui::isoTime(iso); }

private:
    std::string previous_;
    bool hadZone_ = false;
};

TEST_F(Promotions, Table) {
    // The end, 14:59:59Z, is 23:59:59 on 1 January in local time. At 00:30Z it is 09:30 that same
    // day, so it is the last day; an end one second later falls on 2 January locally, so it is
    // not.
    const char* winter = R"({"endsAt": "2030-01-01T14:59:59Z", "regularPrice": "49 €", "percent": 40, "label": "Hiver"})";
    const struct {
        const char* name;
        ui::Session session;
        const char* now;
        bool active;
        // False in every inactive row, even at the very moment of the end, when the local date
        // still matches.
        bool lastDay;
    } cases[] = {
        {"running, ends later that local day", sessionWith(winter), "2030-01-01T00:30:00Z", true, true},
        {"running, the day before by the local date", sessionWith(winter), "2029-12-31T14:59:59Z", true, false},
        {"the same UTC day is not the last local day",
         sessionWith(R"({"endsAt": "2030-01-01T15:00:00Z", "regularPrice": "49 €", "percent": 40})"), "2030-01-01T00:30:00Z", true, false},
        {"it ends now", sessionWith(winter), "2030-01-01T14:59:59Z", false, false},
        {"it ended", sessionWith(winter), "2030-01-02T00:00:00Z", false, false},
        {"100 %", sessionWith(R"({"endsAt": "2030-01-01T14:59:59Z", "regularPrice": "49 €", "percent": 100})"), "2030-01-01T00:00:00Z", false, false},
        {"0 %", sessionWith(R"({"endsAt": "2030-01-01T14:59:59Z", "regularPrice": "49 €", "percent": 0})"), "2030-01-01T00:00:00Z", false, false},
        {"no regular price", sessionWith(R"({"endsAt": "2030-01-01T14:59:59Z", "percent": 40})"), "2030-01-01T00:00:00Z", false, false},
        {"an owned product", sessionWith(winter, true), "2030-01-01T00:00:00Z", false, false},
        {"no end time", sessionWith(R"({"endsAt": "soon", "regularPrice": "49 €", "percent": 40})"), "2030-01-01T00:00:00Z", false, false},
        {"no promotion", sessionWith("null"), "2030-01-01T00:00:00Z", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ui::Promotion got = ui::promotionState(c.session, c.session.products[0], at(c.now));
        EXPECT_EQ(got.active, c.active);
        EXPECT_EQ(got.lastDay, c.lastDay);
    }
    const ui::Session running = sessionWith(winter);
    const ui::Promotion got = ui::promotionState(running, running.products[0], at("2030-01-01T00:00:00Z"));
    // The current price comes from the product record; the regular price, label, percentage and
    // end come from its promo object.
    EXPECT_EQ(got.price, juce::String::fromUTF8("29 \xe2\x82\xac"));
    EXPECT_EQ(got.regularPrice, juce::String::fromUTF8("49 \xe2\x82\xac"));
    EXPECT_EQ(got.label, juce::String::fromUTF8("Hiver"));
    EXPECT_EQ(got.percent, 40);
    EXPECT_EQ(got.endsAt, at("2030-01-01T14:59:59Z"));

    ui::Session unavailable = running;
    unavailable.catalogueAvailable = false;
    EXPECT_FALSE(ui::promotionState(unavailable, unavailable.products[0], at("2030-01-01T00:00:00Z")).active);
    // Copying a juce::var shares its DynamicObject, so this removal can also reach the sessions
    // above. Keep it after the checks that need a buy path.
    ui::Session noBuyPath = running;
    noBuyPath.products[0].product.getDynamicObject()->removeProperty("buyPath");
    EXPECT_FALSE(ui::promotionState(noBuyPath, noBuyPath.products[0], at("2030-01-01T00:00:00Z")).active);
}

TEST(IsoTime, Forms) {
    // The result is in milliseconds since 1970, so one second gives 1000. A numeric offset is
    // refused even though ISO 8601 allows it.
    EXPECT_EQ(ui::isoTime("1970-01-01T00:00:01Z"), 1000);
    EXPECT_EQ(ui::isoTime("2030-01-01T00:00:00Z"), 1893456000000LL);
    EXPECT_FALSE(ui::isoTime("2030-01-01 00:00:00Z"));
    EXPECT_FALSE(ui::isoTime("2030-13-01T00:00:00Z"));
    EXPECT_FALSE(ui::isoTime("2030-01-01T00:00:00+01:00"));
    EXPECT_FALSE(ui::isoTime(""));
}

}  // namespace
