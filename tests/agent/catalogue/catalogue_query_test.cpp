/*
 * Sends catalogue queries through the real request dispatcher to an agent service whose store is a
 * local double, then checks both halves of the reply. The code text carries the identifiers, names
 * and next offset, and the payload carries the facts about the same products. The fixture supplies
 * the account through callbacks on its own state, so a test can sign the user out or see the
 * service do so. Requests recorded by the double show when the list held by the service was reused
 * and when the store was read again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "agent/service/request_dispatcher.h"
#include "tests/agent/agent_test_support.h"
#include "common/tvrc/tvrc_payloads.h"
#include "support/store_double.h"
#include "support/temp_machine.h"

namespace {

using namespace torva::nexory;
using namespace agent_testing;

// The name is pasted into the JSON unescaped, so it must not contain quotes or backslashes. The
// version follows the index: product 44 has version "1.44", which the paging test looks up.
std::string productJson(int i, const std::string& name = "") {
    const std::string id = "product-" + std::to_string(i);
    return R"({"productId": ")" + id + R"(", "name": ")" + (name.empty() ? "Product " + std::to_string(i) : name) +
           R"(", "stage": "launched", "deploymentState": "available", "latestVersion": "1.)" + std::to_string(i) +
           R"(", "pagePath": "/products/)" + id + "\"}";
}

// The extra members follow the beta list and must begin with a comma. Tests use them to add a
// "fault" member that makes the store double misbehave.
std::string catalogueJson(int count, const std::string& extra = "", const std::string& beta = "[]") {
    std::string products;
    for (int i = 0; i < count; ++i) products += (i ? "," : "") + productJson(i);
    return R"({"displayName": "Camille", "products": [)" + products + "], \"beta\": " + beta + extra + "}";
}

class CatalogueQueryTest : public testing_support::MachineTest {
protected:
    CatalogueQueryTest() {
        // The callbacks read the fixture each time they are called, so changing signedIn takes
        // effect on the next query without rebuilding the service.
        AccountView account;
        account.signedIn = [this] { return signedIn.load(); };
        account.accessToken = [] { return std::string("account-token-1"); };
        account.displayName = [] { return std::string("Account Name"); };
        // Logging out also clears signedIn, so a query after a session the store has ended sees a
        // signed-out account, as it would in use.
        account.logout = [this] { signedIn = false; ++logouts; };
        AgentServiceSettings settings;
        settings.account = std::move(account);
        context.service = std::make_shared<AgentService>(std::move(settings));
    }

    // Calls the dispatcher directly on the calling thread, with the payload encoded as a client
    // would encode it. It returns only when the reply is complete, so a test that needs an overlap
    // must run it on another thread.
    Reply query(std::uint32_t offset, const std::string& language = "fr", bool beta = false) {
        const tvrc::Bytes payload = tvrc::catalogPagePayload(offset, language, beta);
        return dispatchRequest(context, MessageType::catalogQuery, payload, PeerRole::nexory,
                               peerOf("C:\\Program Files\\TORVA\\Nexory\\TorvaNexory.exe"));
    }

    // Keeps only catalogue reads, so requests to other paths cannot upset the counts.
    std::vector<testing_support::RecordedRequest> catalogueRequests() const {
        std::vector<testing_support::RecordedRequest> out;
        for (auto& r : store.requests())
            if (r.path == "/api/nexory/catalog") out.push_back(r);
        return out;
    }

    // The byte count is passed along because the payload is a byte buffer, which need not end with
    // a zero.
    static juce::var payloadOf(const Reply& reply) {
        return juce::JSON::parse(juce::String::fromUTF8(reinterpret_cast<const char*>(reply.payload.data()),
                                                        static_cast<int>(reply.payload.size())));
    }
    static juce::var codeOf(const Reply& reply) { return juce::JSON::parse(juce::String::fromUTF8(reply.code.c_str())); }

    testing_support::StoreDouble store;
    DispatchContext context;
    // Atomic because one test changes it while a query runs on another thread.
    std::atomic<bool> signedIn = true;
    int logouts = 0;
};

TEST_F(CatalogueQueryTest, PagesOfTwentyFromTheListHeld) {
    store.setCatalogue(catalogueJson(45));
    // The 45 products split into 20, 20 and 5, and a next offset of -1 marks the last page. These
    // pages are independent of the store's pages of 25: the one at offset 20 takes products 20 to
    // 39, from both store pages.
    const struct {
        std::uint32_t offset;
        int count;
        int next;
    } pages[] = {{0, 20, 20}, {20, 20, 40}, {40, 5, -1}};
    for (const auto& page : pages) {
        const Reply reply = query(page.offset);
        ASSERT_EQ(reply.status, ReplyStatus::ok);
        EXPECT_TRUE(reply.affirmative);
        const juce::var code = codeOf(reply);
        ASSERT_EQ(code["products"].size(), page.count);
        EXPECT_EQ(static_cast<int>(code["next"]), page.next);
        const std::string first = "product-" + std::to_string(page.offset);
        EXPECT_EQ(code["products"][0].toString(), juce::String(first));
        // Names are keyed by product identifier, while the products array gives the order.
        EXPECT_EQ(code["names"][juce::Identifier(first)].toString().toStdString(), "Product " + std::to_string(page.offset));
        const juce::var facts = payloadOf(reply);
        EXPECT_EQ(facts["products"].size(), page.count);
        EXPECT_TRUE(static_cast<bool>(facts["available"]));
        EXPECT_EQ(facts["displayName"].toString(), "Camille");
        EXPECT_EQ(facts["origin"].toString(), "https://store.nexory.localtest");
        EXPECT_EQ(facts["products"][0]["productId"].toString(), juce::String(first));
    }
    // The store was read once, in its two pages of 25 and 20.
    auto requests = catalogueRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].body.find("token=account-token-1&machine="), std::string::npos);
    EXPECT_NE(requests[0].body.find("&format=presentation-v1&platform=windows&offset=0&locale=fr"), std::string::npos);
    EXPECT_NE(requests[1].body.find("&offset=25&locale=fr"), std::string::npos);
    EXPECT_EQ(requests[1].body.find("channel=beta"), std::string::npos);
    // Product 44 is on the second store page, so the versions recorded cover the whole list and
    // not just the first read.
    EXPECT_EQ(context.service->catalogueState().latestVersions.at("product-44"), "1.44");

    // Past the end: an empty page.
    EXPECT_EQ(query(500).code, R"({"names": {}, "products": [], "next": -1})");
    // A later page in another language refreshes the list first.
    EXPECT_EQ(codeOf(query(20, "en"))["products"].size(), 20);
    requests = catalogueRequests();
    // The two reads in French are followed by two in English. The refresh starts at offset 0
    // although the query asked for 20, because the whole list is replaced.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_NE(requests[2].body.find("&offset=0&locale=en"), std::string::npos);
}

TEST_F(CatalogueQueryTest, CodeTextStaysWithinItsLimit) {
    // Names of 128 two-byte characters: the code text fills up before 20 products.
    std::string products;
    // Each name takes 256 bytes in UTF-8, so 16 names alone would fill the 4096 bytes, before
    // identifiers and punctuation.
    std::string name;
    for (int i = 0; i < 128; ++i) name += "\xC3\xA9";
    for (int i = 0; i < 30; ++i) products += (i ? "," : "") + productJson(i, name);
    store.setCatalogue(R"({"products": [)" + products + "]}");
    const Reply first = query(0);
    const int count = codeOf(first)["products"].size();
    EXPECT_LT(count, 20);
    EXPECT_GT(count, 0);
    EXPECT_LE(first.code.size(), 4096u);
    // The average size per product shows the page was filled and not cut short early: one more
    // product of that size would pass 4096 bytes.
    const std::size_t perProduct = first.code.size() / static_cast<std::size_t>(count);
    EXPECT_GT(first.code.size() + perProduct, 4096u);
    EXPECT_EQ(static_cast<int>(codeOf(first)["next"]), count);
    // Both halves of the reply must stop at the same product, or a client would have names without
    // facts or facts without names.
    EXPECT_EQ(payloadOf(first)["products"].size(), count);
    // Asking again at the returned offset must give the very next product, so a shortened page
    // neither skips nor repeats one.
    EXPECT_EQ(codeOf(query(static_cast<std::uint32_t>(count)))["products"][0].toString(),
              "product-" + juce::String(count));
}

TEST_F(CatalogueQueryTest, SessionEndedAndTooManyRequests) {
    // Being limited by the store is not a failed request: the reply stays ok, with the catalogue
    // marked unavailable and limited. The name comes from the account, not the "Camille" of the
    // catalogue.
    store.setCatalogue(catalogueJson(3, R"(, "fault": "too-many-requests")"));
    Reply reply = query(0);
    ASSERT_EQ(reply.status, ReplyStatus::ok);
    juce::var facts = payloadOf(reply);
    EXPECT_FALSE(static_cast<bool>(facts["available"]));
    EXPECT_TRUE(static_cast<bool>(facts["limited"]));
    EXPECT_EQ(facts["products"].size(), 0);
    EXPECT_EQ(facts["displayName"].toString(), "Account Name");

    // Put in by hand so that the check below proves the ended session emptied the map, which would
    // otherwise have been empty anyway.
    context.service->catalogueState().latestVersions["product-1"] = "1.1";
    store.setCatalogue(catalogueJson(3, R"(, "fault": "session-ended")"));
    reply = query(0);
    EXPECT_EQ(reply.status, ReplyStatus::needsLogin);
    EXPECT_EQ(reply.code, "ACCOUNT_SESSION_ENDED");
    EXPECT_EQ(logouts, 1);
    EXPECT_TRUE(context.service->catalogueState().latestVersions.empty());
    // The logout above has cleared signedIn, so this second refusal comes from the account check
    // and carries a message for the user instead of the session code.
    reply = query(0);
    EXPECT_EQ(reply.status, ReplyStatus::needsLogin);
    EXPECT_EQ(reply.code, "Connectez-vous dans Harbelle Nexory");
    EXPECT_EQ(catalogueRequests().size(), 2u);  // signed out: the store is not asked again
}

TEST_F(CatalogueQueryTest, TheStoresRetryAfterIsPassedOnWithAnUnavailableCatalogue) {
    // A 503 or a 429 naming its wait: the facts carry it; without one, or
    // once the catalogue is read again, they do not.
    store.setCatalogue(catalogueJson(3));
    // Only a wait given as a number of seconds is passed on; the date form of the header counts as
    // no wait at all.
    const struct {
        const char* answer;
        int retryAfter;  // -1: no "retryAfter" in the facts
    } cases[] = {
        {R"({"status": 503, "headers": {"Retry-After": "120"}})", 120},
        {R"({"status": 429, "headers": {"Retry-After": "30"}})", 30},
        {R"({"status": 503, "headers": {"Retry-After": "Wed, 21 Oct 2037 07:28:00 GMT"}})", -1},
        {R"({"status": 503})", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // One answer is queued for each query, so every case needs a fresh read of the store: an
        // unavailable result must not be held and served again. The query after the loop finds
        // nothing queued and gets the catalogue set above.
        store.queue("/api/nexory/catalog", std::string("[") + c.answer + "]");
        const juce::var facts = payloadOf(query(0));
        EXPECT_FALSE(static_cast<bool>(facts["available"]));
        if (c.retryAfter < 0)
            EXPECT_FALSE(facts.hasProperty("retryAfter"));
        else
            EXPECT_EQ(static_cast<int>(facts["retryAfter"]), c.retryAfter);
    }
    const juce::var read = payloadOf(query(0));
    EXPECT_TRUE(static_cast<bool>(read["available"]));
    EXPECT_FALSE(read.hasProperty("retryAfter"));
}

TEST_F(CatalogueQueryTest, PageFaultsEmptyTheList) {
    for (const char* fault : {"duplicate-id", "wrong-next-offset", "layout-change"}) {
        SCOPED_TRACE(fault);
        // Thirty products need two store pages, so these faults are met during a fetch of several
        // pages. Nothing read before the fault may show: the reply is an ok with an empty list.
        store.setCatalogue(catalogueJson(30, std::string(R"(, "fault": ")") + fault + "\""));
        const Reply reply = query(0);
        ASSERT_EQ(reply.status, ReplyStatus::ok);
        EXPECT_FALSE(static_cast<bool>(payloadOf(reply)["available"]));
        EXPECT_EQ(reply.code, R"({"names": {}, "products": [], "next": -1})");
    }
}

TEST_F(CatalogueQueryTest, BetaListAndFirstPageFacts) {
    // The download address is on a foreign origin. That costs the product its installation, not
    // its place in the list, and the reason goes into the reply's logReason.
    const std::string badUrl = R"({"productId": "product-1", "name": "P1", "installation": {"schemaVersion": 1, "productId": "product-1",
        "buildId": "b1", "version": "1.1", "artifacts": [{"format": "vst3", "sha256": ")" + std::string(64, 'a') +
                               R"(", "size": 10, "path": "/api/nexory/download/)" + std::string(40, 'x') +
                               R"(", "url": "https://elsewhere.example/x"}]}})";
    store.setCatalogue(R"({"isCreator": true, "appearance": {"appearanceVersion": 1}, "products": [)" + badUrl +
                       "], \"beta\": [" + productJson(7) + "]}");
    Reply reply = query(0);
    juce::var facts = payloadOf(reply);
    EXPECT_TRUE(static_cast<bool>(facts["isCreator"]));
    EXPECT_TRUE(facts["appearance"].isObject());
    EXPECT_TRUE(facts["products"][0]["installation"].isVoid());
    EXPECT_EQ(reply.logReason, "FILES_URL_ORIGIN");

    // The beta query has a product list of its own, here just product-7. It also leaves out
    // isCreator and appearance, although the store's catalogue still contains them.
    reply = query(0, "fr", true);
    ASSERT_EQ(reply.status, ReplyStatus::ok);
    EXPECT_EQ(codeOf(reply)["products"][0].toString(), "product-7");
    facts = payloadOf(reply);
    EXPECT_TRUE(static_cast<bool>(facts["available"]));
    EXPECT_FALSE(facts.hasProperty("isCreator"));
    EXPECT_FALSE(facts.hasProperty("appearance"));
    EXPECT_TRUE(reply.logReason.empty());
    const auto requests = catalogueRequests();
    // The second request shows that the ordinary list already held is not used to answer a beta
    // query.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].body.find("&locale=fr&channel=beta"), std::string::npos);
    // The beta mark comes only after a language.
    const tvrc::Bytes betaWithoutLanguage = [] {
        tvrc::Bytes out = tvrc::catalogQueryPayload(0);
        tvrc::putText(out, "beta", 16);
        return out;
    }();
    reply = dispatchRequest(context, MessageType::catalogQuery, betaWithoutLanguage, PeerRole::nexory, peerOf("C:\\x.exe"));
    EXPECT_EQ(reply.status, ReplyStatus::protocolError);
}

// The store is read with the request mutex released; a sign-out (and a new
// sign-in) meanwhile leaves the pages of the ended session unused.
TEST_F(CatalogueQueryTest, PagesReadForASessionThatEndedMeanwhileAreDropped) {
    // The delay keeps the first query waiting on the store for 1.5 seconds, during which the
    // sign-out and new sign-in below must both happen.
    store.queue("/api/nexory/catalog",
                R"([{"status": 200, "delay_ms": 1500, "headers": {"Content-Type": "application/json"}, "body": )" +
                    testing_support::jsonString(catalogueJson(3)) + "}]");
    auto first = std::async(std::launch::async, [this] { return query(0); });
    // Waits until the store has received the request, so the sign-out falls during the read and
    // not before it. The deadline turns a request that never comes into a failed check instead of
    // an endless loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (catalogueRequests().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(catalogueRequests().size(), 1u);

    signedIn = false;
    EXPECT_EQ(query(0).status, ReplyStatus::needsLogin);  // answered while the store is read
    // Signing in again matters: when the pages arrive the account is signed in, so looking at that
    // flag alone would accept pages from the old session.
    signedIn = true;
    // A zero wait only asks whether the query is finished. It must still be pending, or the test
    // would not have exercised the overlap.
    ASSERT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    const Reply dropped = first.get();
    ASSERT_EQ(dropped.status, ReplyStatus::ok);
    EXPECT_FALSE(static_cast<bool>(payloadOf(dropped)["available"]));
    EXPECT_EQ(codeOf(dropped)["products"].size(), 0);
    // The dropped pages must leave no trace in the shared state either, so no version from them is
    // recorded.
    EXPECT_TRUE(context.service->catalogueState().latestVersions.empty());
}

}  // namespace
