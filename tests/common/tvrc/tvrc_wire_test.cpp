/*
 * Pins the bytes, limits, error texts and names of the TVRC codec that the tests call. Numbers and
 * counted texts go through the put functions into a byte vector and come back through a Reader,
 * while malformed input is built by hand with the helpers, since putText would refuse to write it.
 * Exception type and message are both checked, so changing either breaks a test. The tests share
 * no state, and the name and status tables are plain lookups by number.
 */
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "common/tvrc/tvrc.h"
#include "tests/common/tvrc/tvrc_test_support.h"

namespace {

using namespace tvrc_testing;

TEST(TvrcWire, NumbersAreLittleEndian)
{
    // Each byte value differs from the others, so a swapped or missing byte shows. 0x0102 must
    // give 02 then 01, and the widths 2 + 4 + 8 make 14 bytes with no padding.
    Bytes out;
    tvrc::putU16(out, 0x0102);
    tvrc::putU32(out, 0x03040506);
    tvrc::putU64(out, 0x0708090A0B0C0D0E);
    EXPECT_EQ(out, bytesOf({2, 1, 6, 5, 4, 3, 0x0E, 0x0D, 0x0C, 0x0B, 0x0A, 9, 8, 7}));

    tvrc::Reader reader(out);
    EXPECT_EQ(reader.u16(), 0x0102);
    EXPECT_EQ(reader.u32(), 0x03040506u);
    EXPECT_EQ(reader.u64(), 0x0708090A0B0C0D0Eu);
    // The three reads take 2, 4 and 8 bytes, which is the whole vector, so the end check has to
    // pass here.
    EXPECT_NO_THROW(reader.expectEnd());
}

TEST(TvrcWire, ReaderErrorsCarryTheirTexts)
{
    // One byte is too short for a u16 and is also left unread for the trailing data check at the
    // end.
    const Bytes one = bytesOf({1});
    expectThrowText<std::out_of_range>([&] { tvrc::Reader(one).u16(); }, "Truncated TVRC");
    expectThrowText<std::out_of_range>([&] { tvrc::Reader(Bytes(7, 0)).u64(); }, "Truncated TVRC");
    // The count of bytes() is 32 bits wide and announces 3 with 2 bytes behind it. The count of
    // text() is 16 bits wide, so 3, 0 announces 3 before "ab".
    expectThrowText<std::out_of_range>([&] { tvrc::Reader(concat({u32Bytes(3), Bytes(2, 0)})).bytes(); },
                                       "Truncated TVRC");
    expectThrowText<std::out_of_range>([&] { tvrc::Reader(bytesOf({3, 0, 'a', 'b'})).text(8); },
                                       "Truncated TVRC");
    // The text is complete here, so it is the limit of 2 that refuses its 3 bytes.
    expectThrowText<std::length_error>([&] { tvrc::Reader(rawText("abc")).text(2); }, "TVRC string limit");
    // The explicit length 2 keeps the NUL; built from the literal alone, the string would end
    // before it.
    expectThrowText<std::invalid_argument>([&] { tvrc::Reader(rawText(std::string("a\0", 2))).text(8); },
                                           "TVRC embedded NUL");
    expectThrowText<std::invalid_argument>([&] { tvrc::Reader(one).expectEnd(); }, "TVRC trailing data");
}

// A text field is UTF-8: a text that is not is refused like a NUL, so that
// no decoded text hands the framework bytes it would misread.
TEST(TvrcWire, TextsThatAreNoUtf8AreRefused)
{
    // In order: a lead byte with a newline after it, a Latin-1 letter, a lead byte with nothing
    // after it, an encoded surrogate, and bytes that do not occur in UTF-8.
    for (const std::string bad : {"\xC0\n", "caf\xE9", "\xF0", "\xED\xA0\x80", "\xFF\xFF"}) {
        SCOPED_TRACE(testing::PrintToString(bad));
        expectThrowText<std::invalid_argument>([&] { tvrc::Reader(rawText(bad)).text(16); }, "TVRC invalid UTF-8");
        // The marker values show whether a refused login has written to its outputs.
        std::string first = "kept";
        std::string second = "kept";
        // decodeLogin reports by its result what the Reader reports by throwing.
        EXPECT_FALSE(tvrc::decodeLogin(concat({rawText(bad), rawText("password")}), first, second));
        EXPECT_EQ(first, "kept");
    }
    EXPECT_EQ(tvrc::Reader(rawText("caf\xC3\xA9")).text(16), "caf\xC3\xA9");
}

TEST(TvrcWire, PutTextLimits)
{
    Bytes out;
    // The limit is inclusive: 3 bytes pass at limit 3, and 4 do not.
    tvrc::putText(out, "abc", 3);
    EXPECT_EQ(out, rawText("abc"));
    expectThrowText<std::length_error>([&] { tvrc::putText(out, "abcd", 3); }, "TVRC string limit");
    // The writer refuses a NUL with its limit text, while the Reader has a separate text for it.
    expectThrowText<std::length_error>([&] { tvrc::putText(out, std::string("a\0", 2), 8); },
                                       "TVRC string limit");

    // A vector that would pass the payload limit.
    Bytes nearlyFull(tvrc::maxPayload - 4, 0);
    // Two length bytes and two characters fill the last 4 bytes exactly.
    tvrc::putText(nearlyFull, "ab", 8);
    EXPECT_EQ(nearlyFull.size(), tvrc::maxPayload);
    Bytes tooFull(tvrc::maxPayload - 4, 0);
    // One more character needs 5 bytes where 4 are left. The size must stay as it was, so that no
    // lone length prefix is left behind.
    expectThrowText<std::length_error>([&] { tvrc::putText(tooFull, "abc", 8); }, "TVRC payload limit");
    EXPECT_EQ(tooFull.size(), tvrc::maxPayload - 4);
}

TEST(TvrcWipe, ZeroesAndEmpties)
{
    Bytes bytes = bytesOf({1, 2, 3, 4});
    // The range starts at the second byte and covers two, so the 1 and the 4 around it must
    // survive.
    tvrc::wipe(bytes.data() + 1, 2);
    EXPECT_EQ(bytes, bytesOf({1, 0, 0, 4}));
    tvrc::wipe(nullptr, 0);

    tvrc::wipeBytes(bytes);
    EXPECT_TRUE(bytes.empty());
    std::string secret = "password";
    tvrc::wipeBytes(secret);
    EXPECT_TRUE(secret.empty());
}

TEST(TvrcNames, MessageTypeNames)
{
    // Numbers without a name of their own, between the named ones as well as outside them, give
    // "other".
    const std::pair<int, const char*> cases[] = {
        {3, "hello"}, {5, "reply"}, {13, "catalogQuery"}, {15, "accountStatus"}, {16, "accountLogin"},
        {17, "accountLogout"}, {19, "hostQuery"}, {20, "deliveryGrant"}, {22, "updateQuery"},
        {24, "supportToken"}, {25, "agentLog"}, {26, "installationLink"}, {28, "usageQuery"},
        {29, "usageToken"}, {0, "other"}, {1, "other"}, {14, "other"}, {27, "other"}, {30, "other"},
    };
    for (const auto& [value, name] : cases)
        EXPECT_STREQ(tvrc::messageTypeName(static_cast<std::uint16_t>(value)), name) << value;
    EXPECT_STREQ(tvrc::messageTypeName(torva::nexory::MessageType::deliveryGrant), "deliveryGrant");
}

TEST(TvrcNames, StatusNamesAndFrenchTexts)
{
    const std::string general = "Nexory a rencontré une erreur";
    struct Case {
        int value;
        const char* name;
        std::string text;
    };
    // 13 and 15 have their own names but share the general text; 2, 17 and 99 have neither. The
    // escapes spell a curly apostrophe and an ellipsis in UTF-8, and the h of "heure" ends its
    // escape because it is no hex digit.
    const Case cases[] = {
        {0, "ok", "Autorisé"},
        {1, "needsLogin", "Connectez-vous dans Harbelle Nexory"},
        {4, "protocolError", "Versions de Nexory et du plugin incompatibles"},
        {5, "integrityFailure", "La vérification du logiciel a échoué"},
        {7, "timeout", "Nexory ne répond pas ; réessayez"},
        {8, "needsNetwork", "Une connexion Internet est nécessaire"},
        {9, "clockError", "Vérifiez la date et l\xE2\x80\x99heure de votre ordinateur"},
        {12, "agentMissing", "Ouvrez Harbelle Nexory pour démarrer son agent"},
        {13, "storageError", general},
        {14, "denied", "Opération non autorisée"},
        {15, "internalError", general},
        {16, "pending", "Vérification dans Harbelle Nexory\xE2\x80\xA6"},
        {2, "unknown", general},
        {17, "unknown", general},
        {99, "unknown", general},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(tvrc::replyStatusName(static_cast<std::uint16_t>(c.value)), c.name) << c.value;
        EXPECT_EQ(torva::nexory::agentStatusText(static_cast<std::uint16_t>(c.value)), c.text) << c.value;
    }
    EXPECT_EQ(torva::nexory::agentStatusText(torva::nexory::ReplyStatus::ok), "Autorisé");
}

} // namespace
