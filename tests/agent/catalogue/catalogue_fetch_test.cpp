/*
 * Drives the catalogue fetch against scripted HTTP answers and a hand-moved clock, so paging,
 * refusals and the time budget are tested with no network and no waiting. A test lists its answers
 * in a Scripted object, passes the source it builds to fetchCatalogPage, then looks at the merged
 * page and at the request bodies recorded on the way. Parsing of a single page is also tested
 * directly, without a source.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/catalogue/catalogue_fetch.h"

namespace {

using namespace torva::nexory;

// Makes a version 1 page of products p<from> onwards: page(25, 3, "") holds p25, p26 and p27. The
// tail goes in after the products array as raw JSON, so a non-empty tail must begin with its own
// comma.
std::string page(int from, int count, const std::string& tail) {
    std::string products;
    for (int i = from; i < from + count; ++i)
        products += std::string(i > from ? "," : "") + R"({"productId": "p)" + std::to_string(i) + "\"}";
    return R"({"presentationVersion": 1, "products": [)" + products + "]" + tail + "}";
}

// Stands in for both the store and the clock. The source's callbacks capture this object's
// address, so it must stay alive and in place while the source is used.
struct Scripted {
    std::vector<tvlic::HttpResponse> answers;
    std::vector<std::string> bodies;
    std::chrono::steady_clock::time_point clock{};
    std::chrono::seconds step{0};

    CatalogueSource source() {
        CatalogueSource s;
        s.url = "https://store.nexory.localtest/api/nexory/catalog";
        s.downloadOrigin = "https://download.nexory.localtest";
        s.machine = "m 1";
        s.post = [this](const std::string&, const std::string& body, const std::string& headers, std::uint32_t limit) {
            EXPECT_EQ(headers, "Content-Type: application/x-www-form-urlencoded\r\n");
            EXPECT_EQ(limit, 2097152u);
            bodies.push_back(body);
            // Time passes only inside a request, by one step each, so a test can work out the
            // exact clock value before any page.
            clock += step;
            // The body is already recorded, so the first request reads answers[0]. A request
            // beyond the script makes at() throw, which fails the test instead of repeating an
            // answer.
            tvlic::HttpResponse r = answers.at(bodies.size() - 1);
            return r;
        };
        s.now = [this] { return clock; };
        return s;
    }
};

tvlic::HttpResponse answer(int status, const std::string& body = "") {
    tvlic::HttpResponse r;
    r.status = status;
    r.body = body;
    r.noAnswer = false;
    return r;
}

TEST(CatalogueFetch, FormAndPages) {
    // The token and machine are percent-encoded: "/" gives %2F, "+" gives %2B and a space gives
    // %20. The language "de" adds no locale field, while "en" does.
    EXPECT_EQ(catalogForm("t/k+n", "m 1", "windows", 25, "de", false),
              "token=t%2Fk%2Bn&machine=m%201&format=presentation-v1&platform=windows&offset=25");
    EXPECT_EQ(catalogForm("t", "m", "windows", 0, "en", true),
              "token=t&machine=m&format=presentation-v1&platform=windows&offset=0&locale=en&channel=beta");

    // The first page announces 25, which is its offset 0 plus its 25 products. The second has no
    // nextOffset, which ends the fetch with 25 + 3 = 28 entries, the last at index 27.
    Scripted s{{answer(200, page(0, 25, R"(, "nextOffset": 25)")), answer(200, page(25, 3, ""))}};
    const CataloguePage all = fetchCatalogPage(s.source(), "tok", "fr", false);
    EXPECT_EQ(all.status, CatalogueFetchStatus::ok);
    EXPECT_EQ(all.entries.size(), 28u);
    EXPECT_EQ(all.entries[27].name, "p27");  // no name: listed under its identifier
}

TEST(CatalogueFetch, FailuresEndTheFetch) {
    const tvlic::HttpResponse timedOut = [] { auto r = answer(0); r.timedOut = true; return r; }();
    // A single bad answer must fail the whole fetch. Where a second answer is listed, the first
    // page alone is acceptable or would be if misread: a next offset of 2^64 + 5 wrapped to 5
    // would fit its five products and go on to a valid last page. The nested arrays take about
    // 90000 characters, well under the 2097152 limit, so size is not what refuses them.
    const struct {
        const char* what;
        std::vector<tvlic::HttpResponse> answers;
        CatalogueFetchStatus status;
    } cases[] = {
        {"401", {answer(401)}, CatalogueFetchStatus::sessionEnded},
        {"429", {answer(429)}, CatalogueFetchStatus::tooManyRequests},
        {"500", {answer(500)}, CatalogueFetchStatus::failed},
        {"time-out", {timedOut}, CatalogueFetchStatus::failed},
        {"not JSON", {answer(200, "<html>")}, CatalogueFetchStatus::failed},
        {"next offset not offset plus count", {answer(200, page(0, 25, R"(, "nextOffset": 29)"))}, CatalogueFetchStatus::failed},
        {"26 products", {answer(200, page(0, 26, ""))}, CatalogueFetchStatus::failed},
        {"empty page with a next page", {answer(200, page(0, 0, R"(, "nextOffset": 1)"))}, CatalogueFetchStatus::failed},
        {"presentation version 2", {answer(200, R"({"presentationVersion": 2, "products": []})")}, CatalogueFetchStatus::failed},
        {"preview flag changes", {answer(200, page(0, 2, R"(, "nextOffset": 2)")),
                                  answer(200, page(2, 2, R"(, "canPreviewPreparation": true)"))}, CatalogueFetchStatus::failed},
        {"bad product id", {answer(200, R"({"products": [{"productId": "-x"}]})")}, CatalogueFetchStatus::failed},
        {"null presentation version", {answer(200, R"({"presentationVersion": null, "products": []})")},
         CatalogueFetchStatus::failed},
        {"null next offset", {answer(200, page(0, 2, R"(, "nextOffset": null)"))}, CatalogueFetchStatus::failed},
        // Numbers past 64 bits are refused, not wrapped to 5 or to version 1.
        {"next offset past 64 bits", {answer(200, page(0, 5, R"(, "nextOffset": 18446744073709551621)")),
                                      answer(200, page(5, 1, ""))}, CatalogueFetchStatus::failed},
        {"appearance version past 64 bits",
         {answer(200, page(0, 1, R"(, "appearance": {"appearanceVersion": 18446744073709551617})"))},
         CatalogueFetchStatus::failed},
        {"45000 nested arrays", {answer(200, R"({"products": [)" + std::string(45000, '[') + std::string(45000, ']') + "]}")},
         CatalogueFetchStatus::failed},
    };
    for (const auto& c : cases) {
        Scripted s{c.answers};
        const CataloguePage result = fetchCatalogPage(s.source(), "tok", "", false);
        EXPECT_EQ(result.status, c.status) << c.what;
        // Holds for the changed preview flag too, where the first page was good: products already
        // read are not handed out with a failure.
        EXPECT_TRUE(result.entries.empty()) << c.what;
    }
    // With an empty token the fetch must fail before it posts anything; the script has no answers,
    // so a request would throw.
    Scripted none{};
    EXPECT_EQ(fetchCatalogPage(none.source(), "", "fr", false).status, CatalogueFetchStatus::failed);
    EXPECT_TRUE(none.bodies.empty());
}

TEST(CatalogueFetch, BudgetIsCheckedBeforeEachPage) {
    Scripted s{{answer(200, page(0, 1, R"(, "nextOffset": 1)")), answer(200, page(1, 1, R"(, "nextOffset": 2)")),
                answer(200, page(2, 1, ""))}};
    // The clock reads 0 s before the first page, 20 s before the second and 40 s before the third,
    // so the budget runs out with two requests sent.
    s.step = std::chrono::seconds(20);
    EXPECT_EQ(fetchCatalogPage(s.source(), "tok", "", false).status, CatalogueFetchStatus::failed);
    EXPECT_EQ(s.bodies.size(), 2u);  // the second request ran past 35 s; no third was sent
}

TEST(CatalogueFetch, EarlierLayoutSkipsRepeatedIdentifiers) {
    // Without a presentationVersion, the second "a" is skipped and the first keeps its name. The
    // same repetition under version 1 refuses the page, as checked below.
    const CataloguePage old = parseCatalogPage(R"({"products": [{"productId": "a", "name": "A"}, {"productId": "a"}]})", "");
    ASSERT_EQ(old.status, CatalogueFetchStatus::ok);
    ASSERT_EQ(old.entries.size(), 1u);
    EXPECT_EQ(old.entries[0].name, "A");
    EXPECT_TRUE(old.entries[0].product.isVoid());
    EXPECT_EQ(parseCatalogPage(R"({"presentationVersion": 1, "products": [{"productId": "a"}, {"productId": "a"}]})", "").status,
              CatalogueFetchStatus::failed);
    // Unfit texts are replaced, not reported: the 65-character display name becomes empty, and the
    // name containing a tab gives way to the identifier "a".
    const CataloguePage names = parseCatalogPage(
        R"({"presentationVersion": 1, "displayName": ")" + std::string(65, 'n') + R"(", "products": [{"productId": "a", "name": "a\tb"}]})", "");
    EXPECT_EQ(names.entries[0].name, "a");
    EXPECT_EQ(names.displayName, "");
}

}  // namespace
