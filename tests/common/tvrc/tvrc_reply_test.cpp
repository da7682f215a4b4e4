/*
 * Checks how a Reply is turned into bytes and back. Part of its fields travel, while the log
 * fields and elapsedMs stay local and come back with their defaults. A payload may go only with an
 * ok, affirmative reply, and the encoder and the decoder both enforce this along with the text and
 * size limits. The encoder throws on a reply it can't send; the decoder returns false and leaves
 * its target unchanged. The last test covers copying and moving, which keep the local fields too.
 */
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/tvrc/tvrc.h"
#include "tests/common/tvrc/tvrc_test_support.h"

namespace {

using namespace tvrc_testing;
using torva::nexory::Reply;
using torva::nexory::ReplyStatus;

// Compares just the fields that are encoded. The log fields and elapsedMs are left out because a
// decoded reply does not carry them, so tests that need them check them separately.
void expectSameWireFields(const Reply& a, const Reply& b, const std::string& context = {})
{
    EXPECT_EQ(a.status, b.status) << context;
    EXPECT_EQ(a.affirmative, b.affirmative) << context;
    EXPECT_EQ(a.validUntil, b.validUntil) << context;
    EXPECT_EQ(a.number, b.number) << context;
    EXPECT_EQ(a.count, b.count) << context;
    EXPECT_EQ(a.code, b.code) << context;
    EXPECT_EQ(a.account, b.account) << context;
    EXPECT_EQ(a.label, b.label) << context;
    EXPECT_EQ(a.agentVersion, b.agentVersion) << context;
    EXPECT_EQ(a.nonce, b.nonce) << context;
    EXPECT_EQ(a.payload, b.payload) << context;
}

// Gives each field a value other than its default, so that one lost on the way is noticed. Status
// ok and affirmative true are needed for the payload to be encoded at all.
Reply fullReply()
{
    Reply r;
    r.status = ReplyStatus::ok;
    r.affirmative = true;
    r.validUntil = 1700000000;
    // Eight different bytes, so a wrong byte order can't go unseen.
    r.number = 0x0102030405060708;
    r.count = 0x0A0B0C0D;
    r.code = "{\"products\":[]}";
    r.account = "léa@example.com";
    r.label = "label";
    r.agentVersion = "1.0.64";
    for (std::size_t i = 0; i < r.nonce.size(); ++i)
        r.nonce[i] = static_cast<std::uint8_t>(i + 1);
    r.payload = bytesOf({0x00, 0xFF, 0x10});
    r.logReason = "reason";
    r.logAccount = "account";
    r.logProduct = "product";
    r.elapsedMs = 42;
    r.logVersion = "2.0";
    r.logFormat = "vst3";
    return r;
}

// The default reply's encoding, field by field.
Bytes defaultReplyBytes()
{
    // In order: status 15 and affirmative 0, validUntil 0, number and count with all bits set,
    // four empty texts of two length bytes each, 24 nonce bytes and a payload count of 0. That
    // makes 59 bytes.
    return concat({bytesOf({15, 0, 0}), Bytes(8, 0), Bytes(8, 0xFF), Bytes(4, 0xFF), Bytes(8, 0), Bytes(24, 0),
                   Bytes(4, 0)});
}

TEST(TvrcReply, DefaultsAndTheirExactEncoding)
{
    // A reply nobody has filled in reads as an internal error and not affirmative, so it can't
    // pass for a success.
    const Reply r;
    EXPECT_EQ(r.status, ReplyStatus::internalError);
    EXPECT_FALSE(r.affirmative);
    EXPECT_EQ(r.number, ~std::uint64_t{0});
    EXPECT_EQ(r.count, ~std::uint32_t{0});
    EXPECT_EQ(r.elapsedMs, -1);
    EXPECT_EQ(tvrc::encodeReply(r), defaultReplyBytes());
}

TEST(TvrcReply, RoundTripKeepsWireFieldsAndDropsLocalOnes)
{
    const Reply sent = fullReply();
    const Bytes bytes = tvrc::encodeReply(sent);
    // Starts with defaults, so the empty log texts and the -1 below show that decoding brought
    // nothing for them.
    Reply received;
    ASSERT_TRUE(tvrc::decodeReply(bytes, received));
    expectSameWireFields(sent, received);
    EXPECT_TRUE(received.logReason.empty());
    EXPECT_TRUE(received.logAccount.empty());
    EXPECT_TRUE(received.logProduct.empty());
    EXPECT_TRUE(received.logVersion.empty());
    EXPECT_TRUE(received.logFormat.empty());
    EXPECT_EQ(received.elapsedMs, -1);

    // Negative answers with texts but no payload travel too.
    Reply denied;
    denied.status = ReplyStatus::denied;
    denied.code = "GRANT_NOT_READY";
    // `received` still holds the full reply from above. Decoding must also clear what the new
    // reply lacks, such as the payload and the account.
    ASSERT_TRUE(tvrc::decodeReply(tvrc::encodeReply(denied), received));
    expectSameWireFields(denied, received);
}

TEST(TvrcReply, MalformedRepliesAreRefusedAndLeaveTheTargetAlone)
{
    struct Case {
        std::string name;
        Bytes bytes;
    };
    // The 20 bytes between the affirmative flag and the texts, with the values of a default reply:
    // validUntil, number and count.
    const Bytes fixedTail = concat({Bytes(8, 0), Bytes(8, 0xFF), Bytes(4, 0xFF)});
    // Joins the pieces unchecked, to build replies that encodeReply would throw on.
    auto withTexts = [&](std::uint16_t status, int affirmative, const Bytes& texts, const Bytes& tail) {
        Bytes out;
        tvrc::putU16(out, status);
        out.push_back(static_cast<std::uint8_t>(affirmative));
        return concat({out, fixedTail, texts, tail});
    };
    // Four empty texts are four zero lengths of two bytes. The cases with one long text fill the
    // other three with six zero bytes, placed before or after it according to its position.
    const Bytes emptyTexts(8, 0);
    const Bytes emptyPayloadTail = concat({Bytes(24, 0), u32Bytes(0)});
    const Bytes payloadTail = concat({Bytes(24, 0), u32Bytes(2), bytesOf({7, 7})});

    // Status 17 is the first value past the last one, 16. Each payload case breaks one condition:
    // the flag is false, or it is true but the status is not ok.
    std::vector<Case> cases = {
        {"empty", {}},
        {"status 17", withTexts(17, 0, emptyTexts, emptyPayloadTail)},
        {"status 65535", withTexts(0xFFFF, 0, emptyTexts, emptyPayloadTail)},
        {"affirmative 2", withTexts(0, 2, emptyTexts, emptyPayloadTail)},
        {"trailing byte", concat({defaultReplyBytes(), bytesOf({0})})},
        {"nonce of 23 bytes", withTexts(0, 0, emptyTexts, Bytes(23, 0))},
        {"payload count past the end", withTexts(0, 1, emptyTexts, concat({Bytes(24, 0), u32Bytes(3), bytesOf({7, 7})}))},
        {"code of 4097 bytes",
         withTexts(0, 0, concat({rawText(std::string(4097, 'c')), Bytes(6, 0)}), emptyPayloadTail)},
        {"account of 513 bytes",
         withTexts(0, 0, concat({Bytes(2, 0), rawText(std::string(513, 'a')), Bytes(4, 0)}), emptyPayloadTail)},
        {"label of 129 bytes",
         withTexts(0, 0, concat({Bytes(4, 0), rawText(std::string(129, 'l')), Bytes(2, 0)}), emptyPayloadTail)},
        {"agent version of 129 bytes",
         withTexts(0, 0, concat({Bytes(6, 0), rawText(std::string(129, 'v'))}), emptyPayloadTail)},
        {"NUL inside the code", withTexts(0, 0, concat({rawText(std::string("A\0B", 3)), Bytes(6, 0)}), emptyPayloadTail)},
        {"payload with affirmative false", withTexts(0, 0, emptyTexts, payloadTail)},
        {"payload with status pending", withTexts(16, 1, emptyTexts, payloadTail)},
        {"payload with status denied", withTexts(14, 1, emptyTexts, payloadTail)},
    };
    // Every prefix of a full reply is cut short somewhere.
    const Bytes full = tvrc::encodeReply(fullReply());
    // Cuts the reply at each possible length from 1 to one byte short of the whole, so the end
    // falls inside each field in turn. Length 0 is the "empty" case above.
    for (std::size_t n = 1; n < full.size(); ++n)
        cases.push_back({"prefix of " + std::to_string(n), Bytes(full.begin(), full.begin() + static_cast<long>(n))});

    const Reply before = fullReply();
    for (const auto& c : cases) {
        // A fresh full copy for each case, so damage done by one refusal can't hide in the next.
        // The local fields must survive as well.
        Reply target = before;
        EXPECT_FALSE(tvrc::decodeReply(c.bytes, target)) << c.name;
        expectSameWireFields(before, target, c.name);
        EXPECT_EQ(target.logReason, before.logReason) << c.name;
        EXPECT_EQ(target.elapsedMs, before.elapsedMs) << c.name;
    }
}

TEST(TvrcReply, EncoderRefusesWhatTheDecoderWouldRefuse)
{
    Reply r;
    // The cast produces a value outside the named statuses, which the encoder must catch itself.
    r.status = static_cast<ReplyStatus>(17);
    expectThrowText<std::invalid_argument>([&] { tvrc::encodeReply(r); }, "Invalid TVRC reply");

    for (const auto status : {ReplyStatus::denied, ReplyStatus::pending, ReplyStatus::internalError}) {
        Reply p;
        p.status = status;
        // With the flag set and a payload present, the status is the only thing left to refuse.
        p.affirmative = true;
        p.payload = bytesOf({1});
        expectThrowText<std::invalid_argument>([&] { tvrc::encodeReply(p); }, "Invalid TVRC reply");
    }

    // A payload on a negative answer, even with status ok.
    Reply negative;
    negative.status = ReplyStatus::ok;
    negative.affirmative = false;
    negative.payload = bytesOf({1});
    expectThrowText<std::invalid_argument>([&] { tvrc::encodeReply(negative); }, "Invalid TVRC reply");
    // Only the flag changes and the same reply now encodes, so the flag was the cause of the
    // refusal.
    negative.affirmative = true;
    EXPECT_NO_THROW(tvrc::encodeReply(negative));
}

TEST(TvrcReply, TextLimitsAreExact)
{
    struct Case {
        const char* name;
        // A pointer to member lets one loop test the four text fields, each with its own limit.
        std::string Reply::*field;
        std::size_t limit;
    };
    const Case cases[] = {
        {"code", &Reply::code, 4096},
        {"account", &Reply::account, 512},
        {"label", &Reply::label, 128},
        {"agentVersion", &Reply::agentVersion, 128},
    };
    for (const auto& c : cases) {
        Reply r;
        // The status keeps its default, internalError: texts may travel with a failure, unlike a
        // payload.
        r.*(c.field) = std::string(c.limit, 'x');
        Reply decoded;
        ASSERT_TRUE(tvrc::decodeReply(tvrc::encodeReply(r), decoded)) << c.name;
        EXPECT_EQ(decoded.*(c.field), r.*(c.field)) << c.name;

        r.*(c.field) += 'x';
        expectThrowText<std::length_error>([&] { tvrc::encodeReply(r); }, "TVRC string limit");

        // Three bytes are far below each limit, so the NUL alone causes the error.
        r.*(c.field) = std::string("a\0b", 3);
        expectThrowText<std::length_error>([&] { tvrc::encodeReply(r); }, "TVRC string limit");
    }
}

TEST(TvrcReply, WholeReplyLimitIsExact)
{
    // 23 fixed bytes, four empty texts, 24 nonce bytes and the payload count.
    constexpr std::size_t overhead = 2 + 1 + 8 + 8 + 4 + 4 * 2 + 24 + 4;
    Reply r;
    r.status = ReplyStatus::ok;
    r.affirmative = true;
    // Fills the reply to exactly maxPayload, the same limit the frame sets for what it carries.
    r.payload.assign(tvrc::maxPayload - overhead, 0x33);
    Bytes bytes = tvrc::encodeReply(r);
    ASSERT_EQ(bytes.size(), tvrc::maxPayload);

    Reply decoded;
    ASSERT_TRUE(tvrc::decodeReply(bytes, decoded));
    EXPECT_EQ(decoded.payload.size(), r.payload.size());

    // The payload by itself is still below maxPayload; it is the 59 bytes around it that push the
    // whole reply over.
    r.payload.push_back(0x33);
    expectThrowText<std::length_error>([&] { tvrc::encodeReply(r); }, "TVRC payload limit");
    // Here the payload alone exceeds the limit, and the error is the same.
    r.payload.assign(tvrc::maxPayload + 1, 0x33);
    expectThrowText<std::length_error>([&] { tvrc::encodeReply(r); }, "TVRC payload limit");

    // Bytes over the limit are refused before they are read.
    bytes.push_back(0);
    EXPECT_FALSE(tvrc::decodeReply(bytes, decoded));
    // The refused input leaves the reply decoded earlier in place.
    EXPECT_EQ(decoded.payload.size(), tvrc::maxPayload - overhead);
}

// Covers the four ways to copy or move a reply. Unlike encoding, they must keep the local fields,
// so each part also looks at one or more of them.
TEST(TvrcReply, CopyAndMoveCarryEveryField)
{
    const Reply original = fullReply();

    Reply copied(original);
    expectSameWireFields(original, copied);
    EXPECT_EQ(copied.logFormat, "vst3");
    EXPECT_EQ(copied.elapsedMs, 42);

    Reply assigned;
    assigned = original;
    expectSameWireFields(original, assigned);
    EXPECT_EQ(assigned.logProduct, "product");

    // Moves from a copy, so `original` stays intact for the comparison.
    Reply source = original;
    Reply moved(std::move(source));
    expectSameWireFields(original, moved);
    EXPECT_EQ(moved.logAccount, "account");

    Reply target;
    target.status = ReplyStatus::ok;
    target.affirmative = true;
    // Eight old bytes against the three that arrive: a move that kept part of the old payload
    // would show.
    target.payload = bytesOf({0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
    Reply other = original;
    target = std::move(other);
    expectSameWireFields(original, target);
    EXPECT_EQ(target.logReason, "reason");
    EXPECT_EQ(target.logVersion, "2.0");
    EXPECT_EQ(target.elapsedMs, 42);
}

} // namespace
