/*
 * Checks the payloads of three kinds of TVRC message: catalogue pages, logins and product queries.
 * Texts travel as a two-byte little-endian length followed by their bytes, and each decoder must
 * use up its input exactly. Builders are compared with hand-made bytes and then fed to the
 * decoders; product queries are put together by a helper here. On malformed input a decoder
 * returns false and leaves its outputs untouched, which the tests check by filling them
 * beforehand.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/tvrc/tvrc.h"
#include "tests/common/tvrc/tvrc_test_support.h"

namespace {

using namespace tvrc_testing;

// One malformed payload and the name that identifies it in a failure message.
struct BadInput {
    const char* name;
    Bytes bytes;
};

// Without beta, a language other than exactly "fr" or "en" among those tried is left out silently,
// so the payload is just the four page bytes.
TEST(TvrcCatalogPage, BuildersWriteThePageAndAKnownLanguageOnly)
{
    const Bytes page3 = bytesOf({3, 0, 0, 0});
    EXPECT_EQ(tvrc::catalogQueryPayload(3), page3);
    EXPECT_EQ(tvrc::catalogQueryPayload(3, "de"), page3);
    EXPECT_EQ(tvrc::catalogQueryPayload(3, ""), page3);
    EXPECT_EQ(tvrc::catalogQueryPayload(3, "FR"), page3);
    EXPECT_EQ(tvrc::catalogQueryPayload(3, "fr"), concat({page3, rawText("fr")}));
    EXPECT_EQ(tvrc::catalogPagePayload(3, "de", false), page3);
    EXPECT_EQ(tvrc::catalogPagePayload(3, "en", false), concat({page3, rawText("en")}));
    // The page goes low byte first, so 0x01020304 becomes 4, 3, 2, 1. The beta mark is the third
    // item, after the language.
    EXPECT_EQ(tvrc::catalogPagePayload(0x01020304, "en", true),
              concat({bytesOf({4, 3, 2, 1}), rawText("en"), rawText("beta")}));
    // The beta mark has its place only behind a language. Where the plain page would drop the
    // language, the beta page must throw.
    for (const char* language : {"de", "", "EN"})
        expectThrowText<std::invalid_argument>([&] { tvrc::catalogPagePayload(3, language, true); },
                                               "A beta catalogue page needs its language");
}

TEST(TvrcCatalogPage, DecodesWhatTheBuildersWrite)
{
    struct Case {
        Bytes bytes;
        std::uint32_t page;
        std::string language;
        bool beta;
    };
    const Case cases[] = {
        {tvrc::catalogQueryPayload(7), 7, "", false},
        {tvrc::catalogQueryPayload(0xFFFFFFFF, "fr"), 0xFFFFFFFF, "fr", false},
        {tvrc::catalogPagePayload(20, "en", true), 20, "en", true},
    };
    for (const auto& c : cases) {
        // The start values differ from what each case expects, so the decoder has to write all
        // three outputs, including the empty language and the false flag.
        std::uint32_t page = 99;
        std::string language = "xx";
        bool beta = !c.beta;
        ASSERT_TRUE(tvrc::decodeCatalogPage(c.bytes, page, language, beta));
        EXPECT_EQ(page, c.page);
        EXPECT_EQ(language, c.language);
        EXPECT_EQ(beta, c.beta);
    }
}

TEST(TvrcCatalogPage, MalformedPayloadsAreRefused)
{
    const Bytes page = bytesOf({1, 0, 0, 0});
    // The decoder is stricter than the builder: "de" and "FR" are refused here, not dropped. A
    // text cut short claims two bytes and has one, and a lone byte is only half a length.
    const BadInput cases[] = {
        {"empty", {}},
        {"3 bytes", bytesOf({1, 0, 0})},
        {"empty language", concat({page, rawText("")})},
        {"language FR", concat({page, rawText("FR")})},
        {"language de", concat({page, rawText("de")})},
        {"beta in place of the language", concat({page, rawText("beta")})},
        {"third text Beta", concat({page, rawText("fr"), rawText("Beta")})},
        {"third text empty", concat({page, rawText("fr"), rawText("")})},
        {"language over 8 bytes", concat({page, rawText("frfrfrfrf")})},
        {"text cut short", concat({page, bytesOf({2, 0, 'f'})})},
        {"lone byte after the page", concat({page, bytesOf({0})})},
        {"byte after beta", concat({page, rawText("fr"), rawText("beta"), bytesOf({0})})},
        {"fourth text", concat({page, rawText("fr"), rawText("beta"), rawText("beta")})},
    };
    for (const auto& c : cases) {
        // Only a decoder that finishes its checks before writing leaves these values in place,
        // since the page at the front is readable in most cases.
        std::uint32_t outPage = 42;
        std::string language = "keep";
        bool beta = true;
        EXPECT_FALSE(tvrc::decodeCatalogPage(c.bytes, outPage, language, beta)) << c.name;
        EXPECT_EQ(outPage, 42u) << c.name;
        EXPECT_EQ(language, "keep") << c.name;
        EXPECT_TRUE(beta) << c.name;
    }
}

TEST(TvrcLogin, RoundTripAtTheLimits)
{
    // The longest values allowed, counted in bytes: 512 for the address and 4096 for the password.
    const std::string email(512, 'e');
    const std::string password(4096, 'p');
    std::string first;
    std::string second;
    ASSERT_TRUE(tvrc::decodeLogin(tvrc::loginPayload(email, password), first, second));
    EXPECT_EQ(first, email);
    EXPECT_EQ(second, password);

    // The outputs still hold the long texts, which must be replaced in full. Text beyond ASCII
    // passes through unchanged.
    ASSERT_TRUE(tvrc::decodeLogin(tvrc::loginPayload("a@b.fr", "mot de passe é"), first, second));
    EXPECT_EQ(first, "a@b.fr");
    EXPECT_EQ(second, "mot de passe é");

    expectThrowText<std::length_error>([&] { tvrc::loginPayload(email + "e", "p"); }, "TVRC string limit");
    expectThrowText<std::length_error>([&] { tvrc::loginPayload("a", password + "p"); }, "TVRC string limit");
    // The explicit length keeps the NUL and what follows it, since a plain literal would end at
    // "p". A NUL inside a text is refused with the same error as an overlong one.
    expectThrowText<std::length_error>([&] { tvrc::loginPayload("a", std::string("p\0q", 3)); },
                                       "TVRC string limit");
}

TEST(TvrcLogin, MalformedPayloadsAreRefused)
{
    // Both texts must be present, not empty, within their limits and free of NUL, with nothing
    // after them. The password cut short announces six bytes but brings two.
    const BadInput cases[] = {
        {"empty", {}},
        {"only the address", rawText("a@b.fr")},
        {"empty address", concat({rawText(""), rawText("secret")})},
        {"empty password", concat({rawText("a@b.fr"), rawText("")})},
        {"address of 513 bytes", concat({rawText(std::string(513, 'e')), rawText("secret")})},
        {"password of 4097 bytes", concat({rawText("a@b.fr"), rawText(std::string(4097, 'p'))})},
        {"NUL in the password", concat({rawText("a@b.fr"), rawText(std::string("se\0cret", 7))})},
        {"password cut short", concat({rawText("a@b.fr"), bytesOf({6, 0, 's', 'e'})})},
        {"trailing byte", concat({rawText("a@b.fr"), rawText("secret"), bytesOf({0})})},
    };
    for (const auto& c : cases) {
        std::string first = "old first";
        std::string second = "old second";
        EXPECT_FALSE(tvrc::decodeLogin(c.bytes, first, second)) << c.name;
        EXPECT_EQ(first, "old first") << c.name;
        EXPECT_EQ(second, "old second") << c.name;
    }
}

// Builds a query by hand with no checks. The nonce follows the four texts without a length of its
// own, so a wrong nonceLength can only be noticed from the size of the whole payload.
Bytes productQuery(std::string_view id, std::string_view detail, std::string_view version,
                   std::string_view location, std::size_t nonceLength = 24)
{
    // Neighbouring bytes differ, 0xA0 up to 0xB7 for 24 bytes, so a nonce read from a shifted
    // position would not match.
    Bytes nonce(nonceLength);
    for (std::size_t i = 0; i < nonceLength; ++i)
        nonce[i] = static_cast<std::uint8_t>(0xA0 + i);
    return concat({rawText(id), rawText(detail), rawText(version), rawText(location), nonce});
}

TEST(TvrcProductQuery, DecodesFieldsAndNonceAtTheLimits)
{
    // The product id and the location are at their longest here, 96 and 4096 bytes; the malformed
    // cases go one byte over.
    const std::string id(96, 'i');
    const std::string location(4096, 'L');
    tvrc::ProductQuery query;
    ASSERT_TRUE(tvrc::decodeProductQuery(productQuery(id, "d", "1.2.3", location), query));
    EXPECT_EQ(query.productId, id);
    EXPECT_EQ(query.detail, "d");
    EXPECT_EQ(query.version, "1.2.3");
    EXPECT_EQ(query.location, location);
    for (std::size_t i = 0; i < query.nonce.size(); ++i)
        EXPECT_EQ(query.nonce[i], 0xA0 + i);
}

TEST(TvrcProductQuery, MalformedPayloadsAreRefused)
{
    // The four texts must not be empty. With 23 nonce bytes the payload ends too early, and with
    // 25 one byte is left over; both are refused although the texts are good.
    const BadInput cases[] = {
        {"empty", {}},
        {"empty product id", productQuery("", "d", "1.0", "vst3")},
        {"empty detail", productQuery("p", "", "1.0", "vst3")},
        {"empty version", productQuery("p", "d", "", "vst3")},
        {"empty location", productQuery("p", "d", "1.0", "")},
        {"product id of 97 bytes", productQuery(std::string(97, 'p'), "d", "1.0", "vst3")},
        {"detail of 97 bytes", productQuery("p", std::string(97, 'd'), "1.0", "vst3")},
        {"version of 97 bytes", productQuery("p", "d", std::string(97, '1'), "vst3")},
        {"location of 4097 bytes", productQuery("p", "d", "1.0", std::string(4097, 'L'))},
        {"NUL in the location", productQuery("p", "d", "1.0", std::string("C:\\a\0b", 6))},
        {"nonce of 23 bytes", productQuery("p", "d", "1.0", "vst3", 23)},
        {"nonce of 25 bytes", productQuery("p", "d", "1.0", "vst3", 25)},
    };
    for (const auto& c : cases) {
        // Only the id and one nonce byte are preset. The version starts empty and must stay so,
        // which catches a decoder that stores texts before it reaches a bad nonce.
        tvrc::ProductQuery query;
        query.productId = "old";
        query.nonce[0] = 0x11;
        EXPECT_FALSE(tvrc::decodeProductQuery(c.bytes, query)) << c.name;
        EXPECT_EQ(query.productId, "old") << c.name;
        EXPECT_TRUE(query.version.empty()) << c.name;
        EXPECT_EQ(query.nonce[0], 0x11) << c.name;
    }
}

} // namespace
