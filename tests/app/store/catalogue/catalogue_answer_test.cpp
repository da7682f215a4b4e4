/*
 * Checks how catalogue::readPage turns the agent's replies into one AccountReading. The fixture
 * test builds each reply from JSON with replyOf and feeds the pages of a case to a single reading,
 * passing the cursor along until an outcome other than nextPage or a thrown refusal ends it. Two
 * further tests write their replies by hand: one follows a product record through its checks, the
 * other reads ten refused deliveries twice and looks for a single line in the program log.
 */
#include "app/store/catalogue/catalogue_answer.h"

#include <gtest/gtest.h>

#include "app/core/program_log.h"
#include "app/look/text_lookup.h"
#include "support/as_account.h"
#include "tests/app/store/store_test_support.h"

namespace {

using namespace torva::nexory;
using namespace store_testing;

const juce::String downloadOrigin = "https://download.nexory.localtest";

// Text under the raw key wins over the JSON object, so a case can send bytes that JSON::toString
// would not produce.
std::string bytesOf(const juce::var& page, const char* object, const char* raw) {
    std::string text = page.hasProperty(raw) ? page[raw].toString().toStdString()
                                             : juce::JSON::toString(page[object], true).toStdString();
    // The fixture marks a bad byte with U+00FF, which is C3 BF in UTF-8; each one becomes the lone
    // byte FF, which is never valid UTF-8. Every pass shortens the text by one byte, so the loop
    // ends.
    if (static_cast<bool>(page.getProperty("badUtf8", false)))
        for (std::size_t at; (at = text.find("\xC3\xBF")) != std::string::npos;) text.replace(at, 2, "\xFF");
    return text;
}

// The reply the agent gives for one page of the fixture.
Reply replyOf(const juce::var& page) {
    Reply reply;
    reply.status = static_cast<ReplyStatus>(static_cast<int>(page.getProperty("status", 0)));
    // A reply that is not ok carries only its code word: the payload stays empty, and the page's
    // code, payload and ids are not looked at.
    if (reply.status != ReplyStatus::ok) {
        reply.code = page["codeWord"].toString().toStdString();
        return reply;
    }
    reply.affirmative = true;
    juce::var code = page["code"];
    juce::var payload = page["payload"];
    // Generated pages: ids is how many to list, from the first number, and records how many of
    // them, counted from the front, get a record. With from 20, ids 3 and records 2, the code
    // lists p20, p21 and p22 while the payload describes p20 and p21.
    if (page.hasProperty("ids")) {
        const int from = page.getProperty("from", 0);
        const int records = page.getProperty("records", 0);
        juce::Array<juce::var> ids, products;
        for (int i = 0; i < static_cast<int>(page["ids"]); ++i) {
            const juce::String id = "p" + juce::String(from + i);
            ids.add(id);
            if (i < records) products.add(json(R"({"productId": ")" + id.toStdString() + R"(", "inLibrary": false})"));
        }
        auto* object = new juce::DynamicObject();
        object->setProperty("products", ids);
        object->setProperty("next", page["next"]);
        code = juce::var(object);
        // With no payload and no records the payload stays void, and the reply gets payload bytes
        // only if the page has payloadText. A payload object given by the page has its products
        // replaced, by an empty array when records is 0.
        if (payload.isVoid() && records > 0) payload = json("{}");
        if (auto* facts = payload.getDynamicObject()) facts->setProperty("products", products);
    }
    // juce::var shares its object by reference, so without the clone the two properties would be
    // set on the fixture's own page. The clone also carries codeText, payloadText and badUtf8
    // along for bytesOf.
    juce::var withCode = page.clone();
    if (auto* p = withCode.getDynamicObject()) {
        p->setProperty("code", code);
        p->setProperty("payload", payload);
    }
    reply.code = bytesOf(withCode, "code", "codeText");
    if (!payload.isVoid() || page.hasProperty("payloadText")) {
        const std::string bytes = bytesOf(withCode, "payload", "payloadText");
        reply.payload.assign(bytes.begin(), bytes.end());
    }
    return reply;
}

// The error and the message are checked for every case; the other expectations only where the case
// names them.
TEST(CatalogueAnswer, EveryCaseOfTheFixture) {
    const juce::var cases = fixture("catalogue-pages.json")["cases"];
    for (const auto& c : *cases.getArray()) {
        SCOPED_TRACE(c["name"].toString().toStdString());
        AccountReading reading;
        std::uint32_t cursor = 0;
        juce::Array<juce::var> outcomes;
        juce::String error;
        for (const auto& page : *c["pages"].getArray()) {
            // A start value that would reach cursor, and so the nextCursor check, if readPage
            // answered nextPage without setting next.
            std::uint32_t next = 9999;
            try {
                // A page that throws adds no outcome, so the list then ends with the page before
                // it.
                const int outcome = catalogue::readPage(reading, replyOf(page), cursor, next, downloadOrigin);
                outcomes.add(outcome);
                if (outcome != catalogue::nextPage) break;
                cursor = next;
            } catch (const std::runtime_error& refused) {
                error = refused.what();
                break;
            }
        }
        const juce::var expect = c["expect"];
        EXPECT_EQ(error, text(expect, "error"));
        if (expect.hasProperty("outcomes")) EXPECT_EQ(juce::JSON::toString(outcomes, true), juce::JSON::toString(expect["outcomes"], true));
        // After a completing or refused page, cursor still holds the value that page was read
        // with: if the first page leads to 20 and the second completes, it is 20.
        if (expect.hasProperty("nextCursor")) EXPECT_EQ(cursor, static_cast<std::uint32_t>(static_cast<int>(expect["nextCursor"])));
        if (expect.hasProperty("count")) EXPECT_EQ(reading.products.size(), static_cast<std::size_t>(static_cast<int>(expect["count"])));
        if (expect.hasProperty("names")) {
            juce::StringArray names;
            for (const auto& product : reading.products) names.add(product.name);
            EXPECT_EQ(names, strings(expect["names"]));
        }
        if (expect.hasProperty("inLibrary"))
            for (int i = 0; i < expect["inLibrary"].size(); ++i)
                EXPECT_EQ(reading.products.at(static_cast<std::size_t>(i)).inLibrary, static_cast<bool>(expect["inLibrary"][i]));
        if (expect.hasProperty("lastInLibrary")) EXPECT_EQ(reading.products.back().inLibrary, static_cast<bool>(expect["lastInLibrary"]));
        // A product can be in the list with a void record, so these are counted apart from the
        // list's size.
        if (expect.hasProperty("voidRecords")) {
            int voids = 0;
            for (const auto& product : reading.products) voids += product.product.isVoid() ? 1 : 0;
            EXPECT_EQ(voids, static_cast<int>(expect["voidRecords"]));
        }
        // A case that names no message must leave it empty, so an unexpected message fails too.
        if (expect.hasProperty("message"))
            EXPECT_EQ(reading.message, ui::text(static_cast<ui::Text>(static_cast<int>(expect["message"]))));
        else
            EXPECT_TRUE(reading.message.isEmpty()) << reading.message;
        if (expect.hasProperty("displayName")) EXPECT_EQ(reading.displayName, expect["displayName"].toString());
        if (expect.hasProperty("origin")) EXPECT_EQ(reading.origin, expect["origin"].toString());
        // The last branch below takes whatever name was not matched before it, so a flag added to
        // this list needs its own branch or it is compared with canPreviewPreparation.
        for (const char* member : {"available", "complete", "sessionEnded", "isCreator", "limited", "canPreviewPreparation"}) {
            if (!expect.hasProperty(member)) continue;
            const std::string m = member;
            const bool value = m == "available"      ? reading.available
                               : m == "complete"     ? reading.complete
                               : m == "sessionEnded" ? reading.sessionEnded
                               : m == "isCreator"    ? reading.isCreator
                               : m == "limited"      ? reading.limited
                                                     : reading.canPreviewPreparation;
            EXPECT_EQ(value, static_cast<bool>(expect[member])) << member;
        }
    }
}

// The record outlives its bad parts: the 161-character tagline comes out empty and the secret key
// is gone, while inLibrary and the non-ASCII price come through.
TEST(CatalogueAnswer, RecordsGoThroughTheRecordCheck) {
    AccountReading reading;
    Reply reply;
    reply.status = ReplyStatus::ok;
    reply.code = R"({"products": ["a"], "next": -1})";
    const std::string payload = R"({"available": true, "products": [{"productId": "a", "inLibrary": true, "tagline": ")" +
                                std::string(161, 't') + R"(", "secret": "dropped", "price": "49 €",
        "appearance": {"not": "here"}}], "appearance": {"appearanceVersion": "not a number"}})";
    reply.payload.assign(payload.begin(), payload.end());
    std::uint32_t next = 0;
    // This and the size check are assertions because the lines below index products[0].
    ASSERT_EQ(catalogue::readPage(reading, reply, 0, next, downloadOrigin), catalogue::complete);
    ASSERT_EQ(reading.products.size(), 1u);
    const juce::var& record = reading.products[0].product;
    EXPECT_TRUE(reading.products[0].inLibrary);
    EXPECT_EQ(record["tagline"].toString(), "");  // over its 160 characters
    EXPECT_FALSE(record.hasProperty("secret"));
    EXPECT_EQ(record["price"].toString(), juce::String::fromUTF8("49 \xe2\x82\xac"));
    EXPECT_TRUE(reading.appearance.isVoid());  // refused by the appearance gate
}

class CatalogueAnswerLog : public testing_support::MachineTest {
protected:
    // Built after the MachineTest base and destroyed before it, so it is held for the whole test
    // body, the reading of the log included.
    testing_support::ScopedAccount alice_{"alice"};
};

TEST_F(CatalogueAnswerLog, ADeliveryRefusalIsLoggedOncePerProcess) {
    // Differs from the artifact's path on the download origin only by the trailing percent sign,
    // which starts no complete escape.
    const std::string badUrl = "https://download.nexory.localtest/api/nexory/download/" + std::string(40, 'a') + "%";
    std::string records;
    juce::Array<juce::var> ids;
    for (int i = 0; i < 10; ++i) {
        const std::string id = "p" + std::to_string(i);
        ids.add(juce::String(id));
        records += std::string(i ? "," : "") + R"({"productId": ")" + id + R"(", "installation": {"schemaVersion": 1,
            "productId": ")" + id + R"(", "buildId": "b", "version": "1", "artifacts": [{"format": "vst3", "sha256": ")" +
                   std::string(64, 'a') + R"(", "size": 1, "path": "/api/nexory/download/)" + std::string(40, 'a') +
                   R"(", "url": ")" + badUrl + R"("}]}})";
    }
    Reply reply;
    reply.status = ReplyStatus::ok;
    reply.code = R"({"products": )" + juce::JSON::toString(ids, true).toStdString() + R"(, "next": -1})";
    const std::string payload = R"({"available": true, "products": [)" + records + "]}";
    reply.payload.assign(payload.begin(), payload.end());
    for (int reading = 0; reading < 2; ++reading) {
        // A fresh reading each round, so nothing kept in the reading itself can account for the
        // single log line after twenty refusals.
        AccountReading into;
        std::uint32_t next = 0;
        catalogue::readPage(into, reply, 0, next, downloadOrigin);
        ASSERT_EQ(into.products.size(), 10u);
        EXPECT_FALSE(into.products[0].hasInstallation());  // refused for its delivery, the product stays
    }
    const std::string log = testing_support::readHostFile(machine.host(programLogFile()));
    const std::string line = "catalogue: delivery refused (FILES_URL_CHARACTERS)";
    // Must come before the next check: without a match, find and rfind both give npos and would
    // compare equal. For a real match, equal positions mean the line occurs once.
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line));
}

}  // namespace
