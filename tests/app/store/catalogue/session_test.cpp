/*
 * Checks the catalogue model on sessions built by hand: what the public may see, which products
 * are visible or found, what changes the fingerprint, how records are read and searched, and how
 * the home shelf and public pages are chosen. Product records are mostly inline JSON, while the
 * public session test takes both its input and its expected result from a fixture. Lookups and the
 * home shelf return pointers to products held by the session, so that session must outlive them
 * and its product list must stay unchanged while they are in use.
 */
#include "app/store/catalogue/session.h"

#include <gtest/gtest.h>

#include "app/store/catalogue/product_record.h"
#include "app/store/catalogue/public_view.h"
#include "tests/app/store/store_test_support.h"

namespace {

using namespace torva::nexory;
using namespace store_testing;

// The list must be a JSON array: getArray() gives null for anything else, and the loop
// dereferences it. An entry that lacks "inLibrary" is read with false as its fallback.
std::vector<ui::ProductState> productsOf(const juce::var& list) {
    std::vector<ui::ProductState> products;
    for (const auto& entry : *list.getArray())
        products.push_back({entry["name"].toString(), entry["productId"].toString(), entry["product"],
                            flagOf(entry, "inLibrary", false)});
    return products;
}

// One fixture holds both sides: "products" feeds the full session and "public" is the expected
// view, in the same order. Origin, reading time and catalogue availability must survive the
// reduction, while the account and the right to preview preparations must not.
TEST(PublicSession, KeepsWhatThePublicSeesAndNothingMore) {
    const juce::var document = fixture("public-session.json");
    ui::Session full;
    full.account = "camille@example.test";
    full.origin = "https://store.nexory.localtest";
    full.readAt = 1234;
    full.catalogueAvailable = false;
    full.mayPreviewPreparations = true;
    full.showPreparations = true;
    full.products = productsOf(document["products"]);

    const ui::Session view = ui::publicSession(full);
    EXPECT_TRUE(view.publicView);
    EXPECT_TRUE(view.account.isEmpty());
    EXPECT_EQ(view.origin, full.origin);
    EXPECT_EQ(view.readAt, 1234);
    EXPECT_FALSE(view.catalogueAvailable);
    EXPECT_FALSE(view.mayPreviewPreparations);
    // The full session never sets this, yet the public view must report the installed state as
    // known.
    EXPECT_TRUE(view.installed.known);

    const auto expected = productsOf(document["public"]);
    // The loop indexes both lists by the same position, so a differing size has to stop the test
    // here rather than read past the end.
    ASSERT_EQ(view.products.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].productId.toStdString());
        EXPECT_EQ(view.products[i].name, expected[i].name);
        EXPECT_EQ(view.products[i].productId, expected[i].productId);
        // Ownership is personal, so it must be false whatever the fixture says;
        // expected[i].inLibrary is deliberately not compared.
        EXPECT_FALSE(view.products[i].inLibrary);
        // juce::var compares two objects by pointer, not by content, so separately built records
        // need a comparison of their JSON.
        EXPECT_TRUE(sameJson(view.products[i].product, expected[i].product))
            << juce::JSON::toString(view.products[i].product, true);
    }
    // The preview never writes into the records of the full session.
    EXPECT_EQ(full.products[0].product["creator"]["creatorId"].toString(), "  studio-one  ");
}

// canSee() judges the record and the preparation switches, while shows() also admits what the
// library holds. The same empty record is refused by canSee() for p[5] but accepted by shows() for
// the owned p[3].
TEST(Session, VisibilityAndLookUp) {
    ui::Session session;
    // The assertions address these by position, p[0] to p[5], so a new case belongs at the end.
    session.products = {
        productOf("public", json(R"({"isPublic": true})"), false),
        productOf("preparation", json(R"({"isPublic": false, "isPreparation": true})"), false),
        productOf("owned-preparation", json(R"({"isPreparation": true})"), true),
        productOf("owned", json(R"({})"), true),
        productOf("says-yes", json(R"({"isPublic": "true"})"), false),
        {"Named only", "", json("{}"), false},
    };
    const auto& p = session.products;
    EXPECT_TRUE(session.canSee(p[0]));
    EXPECT_FALSE(session.canSee(p[1]));     // a preparation of a creator who did not switch them on
    EXPECT_FALSE(session.shows(p[2]));
    EXPECT_TRUE(session.shows(p[3]));       // in the library, not a preparation
    EXPECT_TRUE(session.canSee(p[4]));      // the library's conversion of the text
    EXPECT_FALSE(session.canSee(p[5]));     // no "isPublic": not public

    // Previewing takes two flags: the permission alone leaves p[1] hidden, and only with
    // showPreparations as well do p[1] and the owned p[2] appear.
    session.mayPreviewPreparations = true;
    EXPECT_FALSE(session.canSee(p[1]));
    session.showPreparations = true;
    EXPECT_TRUE(session.canSee(p[1]));
    EXPECT_TRUE(session.shows(p[2]));

    EXPECT_EQ(ui::findProduct(session, "owned"), &p[3]);
    EXPECT_EQ(ui::findProduct(session, "Named only"), &p[5]);  // no id: found by its name
    // Look-up is case-sensitive, so "OWNED" does not find "owned".
    EXPECT_EQ(ui::findProduct(session, "OWNED"), nullptr);
    EXPECT_EQ(ui::findProduct(ui::Session{}, "owned"), nullptr);

    // Migration ids, unlike look-up, match without regard to case: "OWNED" covers the product
    // "owned".
    session.migration.products = {"OWNED"};
    EXPECT_TRUE(session.inMigration(p[3]));
    EXPECT_FALSE(session.inMigration(p[0]));
}

// Equal fingerprints mean that nothing worth noticing has changed. Each variant below alters one
// aspect of the same base session, so a failure points to the aspect that was wrongly counted or
// ignored.
TEST(Session, FingerprintIgnoresPicturesAndAddressesOnly) {
    // Each argument fills every place of its sort: cover goes into coverPath and logoPath, url
    // into the artifact addresses of both installations. Changing one argument therefore tests
    // those fields together.
    const auto record = [](const char* cover, const char* url, const char* version) {
        return json(std::string(R"({"productId": "p", "coverPath": ")") + cover +
                    R"(", "creator": {"logoPath": ")" + cover + R"("}, "installation": {"version": ")" + version +
                    R"(", "artifacts": [{"format": "vst3", "path": ")" + url + R"(", "url": ")" + url +
                    R"(", "size": 1.5}]}, "publicInstallation": {"artifacts": [{"path": ")" + url + R"("}]}})");
    };
    ui::Session a;
    a.account = "ada@example.test";
    a.products = {productOf("p", record("/api/nexory/catalog-media/one", "/api/nexory/download/one", "1.0"))};
    // Copying a session copies its juce::var records by reference, so the product list is replaced
    // as a whole instead of editing the record, which would change a as well.
    ui::Session b = a;
    b.products = {productOf("p", record("/api/nexory/catalog-media/two", "/api/nexory/download/two", "1.0"))};
    EXPECT_EQ(ui::sessionFingerprint(a), ui::sessionFingerprint(b));
    // The fingerprint worked on a copy.
    EXPECT_EQ(a.products[0].product["coverPath"].toString(), "/api/nexory/catalog-media/one");

    // A picture's address is ignored but its presence is not: "one" against "two" is equal, "one"
    // against an empty path differs.
    ui::Session noPicture = a;
    noPicture.products = {productOf("p", record("", "/api/nexory/download/one", "1.0"))};
    ui::Session newer = a;
    newer.products = {productOf("p", record("/api/nexory/catalog-media/one", "/api/nexory/download/one", "1.1"))};
    // This differs from a only if productOf() without a third argument yields an owned product.
    ui::Session notOwned = a;
    notOwned.products[0].inLibrary = false;
    ui::Session problem = a;
    problem.readProblem = true;
    problem.readMessage = "Catalogue unavailable.";
    // The message counts only together with readProblem; alone it leaves the fingerprint as it
    // was.
    ui::Session messageOnly = a;
    messageOnly.readMessage = "shown only with a problem";
    for (const auto* other : {&noPicture, &newer, &notOwned, &problem})
        EXPECT_NE(ui::sessionFingerprint(a), ui::sessionFingerprint(*other));
    EXPECT_EQ(ui::sessionFingerprint(a), ui::sessionFingerprint(messageOnly));

    // Pins the exact layout for an empty session, so adding or removing a line in the fingerprint
    // means updating this string.
    EXPECT_EQ(ui::sessionFingerprint(ui::Session{}), "\n\n\n\n\n\ncatalogue\n\n0\n\n");
}

// field() turns text and numbers into text, 38 giving "38" and 1.5 giving "1.5". Booleans, arrays
// and missing members give an empty string.
TEST(ProductRecord, FieldsAndFacts) {
    const ui::ProductState product = productOf(
        "p", json(R"({"latestVersion": "2.0", "percent": 38, "ratio": 1.5, "free": true, "flag": true, "list": [1],
                      "creator": {"name": "Studio One", "creatorId": 7}, "downloadsPath": "/account",
                      "installation": {"version": "2.0"}, "inLibrary": true})"));
    EXPECT_EQ(product.field("latestVersion"), "2.0");
    EXPECT_EQ(product.field("percent"), "38");
    EXPECT_EQ(product.field("ratio"), "1.5");
    EXPECT_EQ(product.field("flag"), "");
    EXPECT_EQ(product.field("list"), "");
    EXPECT_EQ(product.field("missing"), "");
    EXPECT_EQ(ui::creatorField(product, "name"), "Studio One");
    EXPECT_EQ(ui::creatorField(product, "creatorId"), "7");
    EXPECT_TRUE(product.isFree());
    EXPECT_TRUE(product.hasInstallation());
    // Being free needs a real JSON boolean: the text "true" does not count here, although canSee()
    // accepts it for "isPublic".
    EXPECT_FALSE(productOf("q", json(R"({"free": "true", "installation": "x"})")).isFree());
    // An installation that is not an object reads as void instead of being passed on.
    EXPECT_TRUE(productOf("q", json(R"({"installation": "x"})")).installation().isVoid());

    EXPECT_EQ(ui::joinWithDot("", "Reverb"), "Reverb");
    EXPECT_EQ(ui::joinWithDot("Aurelia", ""), "Aurelia");
    EXPECT_EQ(ui::joinWithDot("Aurelia", "Reverb"), juce::String::fromUTF8("Aurelia \xc2\xb7 Reverb"));
}

// The search is trimmed and split into words, and each word must occur somewhere in the product.
// "DUNE studio" matches through the name and the creator, while "tape reverb" fails because
// nothing contains "reverb".
TEST(ProductRecord, SearchMatch) {
    const ui::ProductState product{
        juce::String::fromUTF8("Écho Dune"), "dune-delay",
        json(R"({"tagline": "Tape echoes", "category": "Delay", "creator": {"name": "Studio One"}})"), false};
    // The literals with accents are split after the escape because the following "c" or "C" is a
    // hex digit and would otherwise be read as part of it.
    const struct {
        const char* search;
        bool match;
    } cases[] = {
        {"", true},          {"delay", true},         {"  tape  ", true},      {"DUNE studio", true},
        {"dune-delay", true}, {"reverb", false},       {"tape reverb", false},  {"\xc3\xa9" "cho", true},
        {"\xc3\x89" "CHO", true},
    };
    for (const auto& c : cases) EXPECT_EQ(product.matches(juce::String::fromUTF8(c.search)), c.match) << c.search;
}

// The promoted product leads, or else the first eligible one in list order; then comes the open
// beta not yet owned, then the rest in list order. The software, hidden, closed-beta and
// preparation entries never appear.
TEST(ProductRecord, HomeShelfOrder) {
    ui::Session session;
    const auto add = [&](const char* id, const char* record, bool owned) {
        session.products.push_back(productOf(id, json(record), owned));
    };
    add("owned-first", R"({"isPublic": true, "stage": "launched"})", true);
    add("software", R"({"isPublic": true, "kind": "desktop_app"})", false);
    add("hidden", R"({"isPublic": false})", false);
    add("owned", R"({"isPublic": true, "stage": "launched"})", true);
    add("closed-not-owned", R"({"isPublic": true, "stage": "beta_closed"})", false);
    add("public-beta-owned", R"({"isPublic": true, "stage": "beta_public"})", true);
    add("hidden-preparation-beta", R"({"isPreparation": true, "stage": "beta_public"})", true);
    add("new", R"({"isPublic": true, "stage": "beta_open"})", false);
    add("promoted", R"({"isPublic": true, "stage": "launched"})", true);

    juce::StringArray order;
    // The shelf points into session.products, so every add() has to come before this call: a later
    // push_back could move the products.
    for (const auto* product : ui::homeShelf(session, {"promoted"})) order.add(product->key());
    EXPECT_EQ(order.joinIntoString(" "), "promoted new owned-first owned public-beta-owned");

    order.clear();
    // With no promotion "owned-first" takes the lead and "promoted" drops back to its place at the
    // end of the list.
    for (const auto* product : ui::homeShelf(session, {})) order.add(product->key());
    EXPECT_EQ(order.joinIntoString(" "), "owned-first new owned public-beta-owned promoted");
}

}  // namespace

namespace {

// A page whose product or creator is absent from the public view falls back to the matching list
// page, with its argument emptied.
TEST(PublicView, FallsBackWhenWhatItShowsIsGone) {
    using namespace torva::nexory;
    ui::Session full;
    full.products = {store_testing::productOf(
        "aurelia", store_testing::json(R"({"isPublic": true, "stage": "launched", "creator": {"creatorId": "studio-one"}})"))};
    // The search is trimmed but does not filter the list: "verb" does not occur in "aurelia", yet
    // the product is still there.
    const ui::Session view = catalogue::publicViewSession(full, "  verb  ");
    EXPECT_EQ(view.search, "verb");
    ASSERT_EQ(view.products.size(), 1u);

    // "gone" leads to the plugins page and "studio-two" to the creators page; pages that need no
    // argument, such as 8, pass through unchanged.
    const struct {
        int page;
        const char* argument;
        int shown;
        const char* shownArgument;
    } cases[] = {
        {catalogue::productPage, "aurelia", catalogue::productPage, "aurelia"},
        {catalogue::productPage, "gone", catalogue::pluginsPage, ""},
        {catalogue::creatorPage, "studio-one", catalogue::creatorPage, "studio-one"},
        {catalogue::creatorPage, "studio-two", catalogue::creatorsPage, ""},
        {catalogue::creatorsPage, "", catalogue::creatorsPage, ""},
        {8, "", 8, ""},
    };
    for (const auto& c : cases) {
        const auto shown = catalogue::publicViewPage(view, c.page, c.argument);
        EXPECT_EQ(shown.page, c.shown) << c.page << " " << c.argument;
        EXPECT_EQ(shown.argument, c.shownArgument);
    }
}

}  // namespace
