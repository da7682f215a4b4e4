/*
 * Checks the TVRC frame: a 16-byte header of magic, version, op, request id and payload length,
 * numbers in little-endian order, followed by exactly that many payload bytes. Frames go through
 * encodeFrame and decodeFrame, and hand-built headers supply the inputs the encoder would refuse
 * to write. Bad input makes the decoder return false and leave its target as it was, while the
 * encoder throws.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/tvrc/tvrc.h"
#include "tests/common/tvrc/tvrc_test_support.h"

namespace {

using namespace tvrc_testing;

// Writes any values unchecked, so tests can build headers with a bad version, op or length. The
// payload is left to the caller: 4 + 2 + 2 + 4 + 4 = 16 bytes.
Bytes header(std::uint16_t version, std::uint16_t op, std::uint32_t id, std::uint32_t length)
{
    Bytes out{'T', 'V', 'R', 'C'};
    tvrc::putU16(out, version);
    tvrc::putU16(out, op);
    tvrc::putU32(out, id);
    tvrc::putU32(out, length);
    return out;
}

TEST(TvrcFrame, SmallestFrameDecodes)
{
    const Bytes bytes = header(1, 3, 0x01020304, 0);
    ASSERT_EQ(bytes.size(), 16u);
    tvrc::Frame frame;
    ASSERT_TRUE(tvrc::decodeFrame(bytes, frame));
    EXPECT_EQ(frame.op, 3);
    EXPECT_EQ(frame.requestId, 0x01020304u);
    EXPECT_TRUE(frame.payload.empty());
}

TEST(TvrcFrame, EncodesExactBytesAndRoundTrips)
{
    tvrc::Frame frame;
    frame.op = static_cast<std::uint16_t>(torva::nexory::MessageType::usageToken);
    frame.requestId = 0xDEADBEEF;
    frame.payload = bytesOf({0xAA, 0x00, 0xBB});
    const Bytes bytes = tvrc::encodeFrame(frame);
    // Spelled out by hand to fix the byte order: op 29 is 29, 0, the id 0xDEADBEEF starts with its
    // low byte EF, and the length 3 is 3, 0, 0, 0.
    EXPECT_EQ(bytes, concat({bytesOf({'T', 'V', 'R', 'C', 1, 0, 29, 0, 0xEF, 0xBE, 0xAD, 0xDE, 3, 0, 0, 0}),
                             bytesOf({0xAA, 0x00, 0xBB})}));

    tvrc::Frame decoded;
    // Longer than the payload to come, so leftover bytes would show if decoding did not replace
    // the old content.
    decoded.payload = bytesOf({9, 9, 9, 9, 9, 9});
    ASSERT_TRUE(tvrc::decodeFrame(bytes, decoded));
    EXPECT_EQ(decoded.op, 29);
    EXPECT_EQ(decoded.requestId, 0xDEADBEEFu);
    EXPECT_EQ(decoded.payload, frame.payload);
}

TEST(TvrcFrame, MalformedFramesAreRefusedAndLeaveTheTargetAlone)
{
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Bytes good = header(1, 13, 7, 10);
    // The ops sit just outside 1 to 29. In the last case 16 + 0xFFFFFFFF would wrap to 15 in 32
    // bits, so the length check must not be fooled by a 20-byte input.
    std::vector<Case> cases = {
        {"empty", {}},
        {"15 bytes", Bytes(good.begin(), good.begin() + 15)},
        {"version 2", header(2, 3, 1, 0)},
        {"version 0", header(0, 3, 1, 0)},
        {"op 0", header(1, 0, 1, 0)},
        {"op 30", header(1, 30, 1, 0)},
        {"op 65535", header(1, 0xFFFF, 1, 0)},
        {"wrong magic", concat({bytesOf({'T', 'V', 'R', 'D'}), Bytes(good.begin() + 4, good.end())})},
        {"length 10 with 9 bytes", concat({header(1, 13, 7, 10), Bytes(9, 0x41)})},
        {"byte after payload", concat({header(1, 13, 7, 10), Bytes(11, 0x41)})},
        {"byte after empty payload", concat({header(1, 3, 7, 0), Bytes(1, 0)})},
        {"length near 4 GiB", concat({header(1, 13, 7, 0xFFFFFFFF), Bytes(4, 0)})},
    };
    for (const auto& c : cases) {
        // Filled with values that none of the inputs carry, so a field written before the frame is
        // refused would be noticed.
        tvrc::Frame frame;
        frame.op = 22;
        frame.requestId = 99;
        frame.payload = bytesOf({1, 2, 3});
        EXPECT_FALSE(tvrc::decodeFrame(c.bytes, frame)) << c.name;
        EXPECT_EQ(frame.op, 22) << c.name;
        EXPECT_EQ(frame.requestId, 99u) << c.name;
        EXPECT_EQ(frame.payload, bytesOf({1, 2, 3})) << c.name;
    }
}

TEST(TvrcFrame, PayloadLimitIsExact)
{
    tvrc::Frame frame;
    frame.op = 5;
    frame.requestId = 1;
    frame.payload.assign(tvrc::maxPayload, 0x5A);
    Bytes bytes = tvrc::encodeFrame(frame);
    // 8 MiB of payload, 8388608 bytes, plus the 16 header bytes.
    ASSERT_EQ(bytes.size(), 8388624u);

    tvrc::Frame decoded;
    ASSERT_TRUE(tvrc::decodeFrame(bytes, decoded));
    EXPECT_EQ(decoded.payload.size(), tvrc::maxPayload);

    // One byte more: refused whether the header admits it or not.
    bytes.push_back(0x5A);
    EXPECT_FALSE(tvrc::decodeFrame(bytes, decoded));
    // Byte 12 is the low byte of the length. Header and size now agree, so only the payload limit
    // can refuse the frame.
    bytes[12] = 0x01; // length 0x800001
    EXPECT_FALSE(tvrc::decodeFrame(bytes, decoded));
    EXPECT_EQ(decoded.payload.size(), tvrc::maxPayload);

    frame.payload.push_back(0x5A);
    expectThrowText<std::invalid_argument>([&] { tvrc::encodeFrame(frame); }, "Invalid TVRC frame");
}

TEST(TvrcFrame, EncoderRefusesOpsOutsideTheRange)
{
    for (const std::uint16_t op : {0, 30, 0xFFFF}) {
        tvrc::Frame frame;
        frame.op = op;
        expectThrowText<std::invalid_argument>([&] { tvrc::encodeFrame(frame); }, "Invalid TVRC frame");
    }
    // Both ends of the range are accepted, and with no payload the frame is just its header.
    for (const std::uint16_t op : {1, 29}) {
        tvrc::Frame frame;
        frame.op = op;
        EXPECT_EQ(tvrc::encodeFrame(frame).size(), 16u);
    }
}

} // namespace
