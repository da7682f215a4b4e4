/*
 * Checks that a picture's format and size can be read from its first bytes, that sizes outside the
 * limits are turned away, and that PNG, JPEG and GIF data decode to ARGB images. Hand-built
 * headers feed the size reader and the refusals, since they can claim sizes that no real pixel
 * data backs. Pictures that must decode are either written by JUCE's own encoders and sent back
 * through decodePicture, or spelled out byte by byte for GIF. In the cases here, a failure shows
 * as a null image or an empty optional.
 */
#include "app/core/picture_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/picture_size.h"

namespace {

using namespace torva::nexory;
using Bytes = std::vector<std::uint8_t>;

// Appends the low bytes of v, highest first: 13 in four bytes becomes 0, 0, 0, 13. With bytes at
// 2, whatever lies above 65535 is dropped, so JPEG sides must stay within 16 bits.
void putBigEndian(Bytes& b, std::uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Signature and IHDR only: enough for the size check, never decodable.
Bytes pngHeader(std::uint32_t width, std::uint32_t height) {
    Bytes b{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The length of the IHDR data: width 4, height 4 and five single bytes. The CRC is not
    // counted.
    putBigEndian(b, 13, 4);
    b.insert(b.end(), {'I', 'H', 'D', 'R'});
    putBigEndian(b, width, 4);
    putBigEndian(b, height, 4);
    b.insert(b.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});  // depth, colour type, methods, CRC
    return b;
}

// SOI, an APP0 segment to skip, then a baseline frame header.
Bytes jpegHeader(std::uint32_t width, std::uint32_t height) {
    // The APP0 length 0x0010 counts its own two bytes, so the segment ends at byte 20 and the
    // frame header starts there.
    Bytes b{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    b.insert(b.end(), {0xFF, 0xC0, 0x00, 0x11, 0x08});
    // A JPEG frame header gives the height before the width, the reverse of a PNG's IHDR.
    putBigEndian(b, height, 2);
    putBigEndian(b, width, 2);
    b.insert(b.end(), {3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
    return b;
}

// A 1 x 1 transparent GIF with a graphic control extension before its frame.
Bytes tinyGif() {
    // The extension names palette index 0 as transparent. The data bytes 'D' (0x44) and 1 hold
    // three codes of three bits, lowest bits first: 4 clears, 0 is the pixel, 5 ends.
    return {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, '!', 0xF9, 4, 1, 0, 0, 0,
            0,   ',', 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 'D',  1,    0,    ';'};
}

// Takes screen and frame sizes apart, so a test can tell which of the two was read. GIF stores its
// numbers low byte first, hence no putBigEndian here.
Bytes gifHeader(std::uint32_t screenWidth, std::uint32_t screenHeight, std::uint32_t width, std::uint32_t height) {
    Bytes b{'G', 'I', 'F', '8', '7', 'a'};
    b.insert(b.end(), {static_cast<std::uint8_t>(screenWidth), static_cast<std::uint8_t>(screenWidth >> 8),
                       static_cast<std::uint8_t>(screenHeight), static_cast<std::uint8_t>(screenHeight >> 8), 0, 0, 0});
    // The text ends in '!', which also introduces an extension. A reader has to step over the
    // block by its length of 3 instead of searching for the next marker.
    b.insert(b.end(), {'!', 0xFE, 3, 'h', 'i', '!', 0});  // a comment extension
    b.insert(b.end(), {',', 0, 0, 0, 0, static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
                       static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8), 0});
    return b;
}

Bytes encoded(juce::ImageFileFormat& format, const juce::Image& image) {
    juce::MemoryOutputStream out;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot stand
    // in a function that returns one.
    EXPECT_TRUE(format.writeImageToStream(image, out));
    const auto* data = static_cast<const std::uint8_t*>(out.getData());
    return Bytes(data, data + out.getDataSize());
}

juce::Image decode(const Bytes& b) { return decodePicture(b.data(), b.size()); }

TEST(PictureSize, ReadFromHeaders) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool known;
        PictureFormat format;
        std::int64_t width, height;
    };
    Bytes cutPng = pngHeader(10, 10);
    // Twenty bytes end just after the width: signature 8, length 4, type 4, width 4. The height is
    // missing.
    cutPng.resize(20);
    Bytes cutJpeg = jpegHeader(10, 10);
    // The height starts at byte 25, so the cut leaves only its first byte.
    cutJpeg.resize(26);
    Bytes jpegScanFirst{0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 0x3F, 0};
    // The side of 0xFFFFFFFF must come out as 4294967295, not as -1, which is why sizes are held
    // in 64 bits. The GIF with a 100 x 100 screen must report its 30 x 20 frame.
    const Case cases[] = {
        {"png", pngHeader(640, 480), true, PictureFormat::png, 640, 480},
        {"png of 4 billion", pngHeader(0xFFFFFFFFu, 1), true, PictureFormat::png, 0xFFFFFFFFll, 1},
        {"jpeg", jpegHeader(1920, 1080), true, PictureFormat::jpeg, 1920, 1080},
        {"gif frame", gifHeader(100, 100, 30, 20), true, PictureFormat::gif, 30, 20},
        {"tiny gif", tinyGif(), true, PictureFormat::gif, 1, 1},
        {"png cut in its IHDR", cutPng, false, {}, 0, 0},
        {"jpeg cut in its frame header", cutJpeg, false, {}, 0, 0},
        {"jpeg scan before a frame", jpegScanFirst, false, {}, 0, 0},
        {"gif without frame", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'}, false, {}, 0, 0},
        {"bmp", Bytes{'B', 'M', 0x46, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 0x28, 0, 0, 0}, false, {}, 0, 0},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, false, {}, 0, 0},
    };
    for (const auto& c : cases) {
        const auto size = readPictureSize(c.bytes.data(), c.bytes.size());
        // Fatal, so that the lines below run only where a size is both expected and present.
        ASSERT_EQ(size.has_value(), c.known) << c.name;
        if (!size) continue;
        EXPECT_EQ(size->format, c.format) << c.name;
        EXPECT_EQ(size->width, c.width) << c.name;
        EXPECT_EQ(size->height, c.height) << c.name;
    }
}

// Two rules meet here: a side runs from 1 to 20000, and the area has a bound of its own. 20000 x
// 2500 is exactly 50,000,000 pixels and passes, as does 7071 x 7071 with 49,999,041, while 10000 x
// 5001 with 50,010,000 fails although both sides fit.
TEST(PictureSize, Limits) {
    EXPECT_TRUE(pictureSizeAllowed(20000, 2500));
    EXPECT_TRUE(pictureSizeAllowed(1, 20000));
    EXPECT_TRUE(pictureSizeAllowed(7071, 7071));
    EXPECT_FALSE(pictureSizeAllowed(20001, 1));
    EXPECT_FALSE(pictureSizeAllowed(1, 20001));
    EXPECT_FALSE(pictureSizeAllowed(10000, 5001));
    EXPECT_FALSE(pictureSizeAllowed(0, 10));
    EXPECT_FALSE(pictureSizeAllowed(10, 0));
}

TEST(DecodePicture, RefusedBeforeDecoding) {
    const Bytes tooWide = pngHeader(20001, 1), tooTall = jpegHeader(1, 20001), tooMany = pngHeader(10000, 5001),
                zeroWide = jpegHeader(0, 10), gifTooWide = gifHeader(10, 10, 20001, 1);
    const Bytes truncated = [] {
        Bytes b = pngHeader(10, 10);
        // Ends inside the width field, which covers bytes 16 to 19.
        b.resize(18);
        return b;
    }();
    const Bytes unknown{'B', 'M', 0x46, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0};
    const Bytes headerOnly = pngHeader(10, 10);  // fits, but holds no pixels
    for (const Bytes* b : {&tooWide, &tooTall, &tooMany, &zeroWide, &gifTooWide, &truncated, &unknown, &headerOnly})
        EXPECT_TRUE(decode(*b).isNull());
    EXPECT_TRUE(decodePicture(nullptr, 10).isNull());
    EXPECT_TRUE(decodePicture(tooWide.data(), 0).isNull());
    // The claimed length is 2^31, one more than a signed 32-bit int can hold, while the buffer has
    // 33 bytes. The claim must be refused without reading to its end.
    EXPECT_TRUE(decodePicture(tooWide.data(), std::size_t{2147483648u}).isNull());
}

TEST(DecodePicture, PngBecomesPremultipliedArgb) {
    // The image starts cleared, so pixels not set below are fully transparent. The software type
    // keeps them in plain memory whatever the platform's native image is.
    juce::Image source(juce::Image::ARGB, 3, 2, true, juce::SoftwareImageType());
    source.setPixelAt(0, 0, juce::Colour::fromRGBA(200, 100, 50, 128));
    source.setPixelAt(1, 0, juce::Colour::fromRGBA(10, 20, 30, 255));
    juce::PNGImageFormat png;
    const Bytes bytes = encoded(png, source);

    const juce::Image image = decode(bytes);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getFormat(), juce::Image::ARGB);
    EXPECT_EQ(image.getWidth(), 3);
    EXPECT_EQ(image.getHeight(), 2);
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    EXPECT_EQ(data.pixelStride, 4);
    const auto* half = reinterpret_cast<const juce::PixelARGB*>(data.getPixelPointer(0, 0));
    EXPECT_EQ(half->getAlpha(), 128);
    // Each channel is scaled by alpha: 200 * 128 / 255 is about 100, 100 gives 50 and 50 gives 25.
    // The tolerance of 1 leaves room for rounding.
    EXPECT_NEAR(half->getRed(), 100, 1);  // stored premultiplied
    EXPECT_NEAR(half->getGreen(), 50, 1);
    EXPECT_NEAR(half->getBlue(), 25, 1);
    const auto* opaque = reinterpret_cast<const juce::PixelARGB*>(data.getPixelPointer(1, 0));
    // At full alpha premultiplying changes nothing, so 10, 20, 30 must come back exactly as 0A,
    // 14, 1E.
    EXPECT_EQ(opaque->getNativeARGB(), 0xFF0A141Eu);
    EXPECT_EQ(reinterpret_cast<const juce::PixelARGB*>(data.getPixelPointer(2, 1))->getNativeARGB(), 0u);

    Bytes cut = bytes;
    // The closing IEND chunk takes 12 bytes, so removing 20 also reaches 8 bytes into what stands
    // before it.
    cut.resize(bytes.size() - 20);  // the pixel data stops short
    EXPECT_TRUE(decode(cut).isNull());
}

TEST(DecodePicture, JpegAndGifBecomeArgb) {
    juce::Image source(juce::Image::RGB, 16, 8, true, juce::SoftwareImageType());
    source.clear(source.getBounds(), juce::Colour(0xFF2060A0));
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality(1.0f);
    const juce::Image fromJpeg = decode(encoded(jpeg, source));
    ASSERT_TRUE(fromJpeg.isValid());
    EXPECT_EQ(fromJpeg.getFormat(), juce::Image::ARGB);
    EXPECT_EQ(fromJpeg.getWidth(), 16);
    EXPECT_EQ(fromJpeg.getHeight(), 8);
    const juce::Colour c = fromJpeg.getPixelAt(4, 4);
    EXPECT_EQ(c.getAlpha(), 255);
    // JPEG is lossy even at full quality, so the colours are compared with some slack.
    EXPECT_NEAR(c.getRed(), 0x20, 6);
    EXPECT_NEAR(c.getBlue(), 0xA0, 6);

    // Broken or cut short: no picture rather than one padded with grey.
    const Bytes whole = encoded(jpeg, source);
    Bytes cut = whole;
    cut.resize(whole.size() * 2 / 3);
    EXPECT_TRUE(decode(cut).isNull());
    // A sound frame header followed by filler, with no tables and no scan: the size check passes
    // and the decoding itself has to fail.
    Bytes broken = jpegHeader(16, 8);
    broken.insert(broken.end(), 64, 0x5A);
    EXPECT_TRUE(decode(broken).isNull());

    // 3 x 2 with a four-colour table: red green blue / white white red.
    const Bytes gif{0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x03, 0x00, 0x02, 0x00, 0x81, 0x00, 0x00, 0xFF, 0x00,
                    0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x2C, 0x00, 0x00, 0x00, 0x00,
                    0x03, 0x00, 0x02, 0x00, 0x00, 0x02, 0x04, 0x44, 0x34, 0x03, 0x05, 0x00, 0x3B};
    const juce::Image fromGif = decode(gif);
    ASSERT_TRUE(fromGif.isValid());
    EXPECT_EQ(fromGif.getFormat(), juce::Image::ARGB);
    ASSERT_EQ(fromGif.getWidth(), 3);
    ASSERT_EQ(fromGif.getHeight(), 2);
    const juce::Colour expected[6] = {juce::Colour(0xFFFF0000), juce::Colour(0xFF00FF00), juce::Colour(0xFF0000FF),
                                      juce::Colour(0xFFFFFFFF), juce::Colour(0xFFFFFFFF), juce::Colour(0xFFFF0000)};
    // Row by row, so i = 4 is the pixel at x 1, y 1.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(fromGif.getPixelAt(i % 3, i / 3), expected[i]) << i;

    const juce::Image transparent = decode(tinyGif());
    ASSERT_TRUE(transparent.isValid());
    EXPECT_EQ(transparent.getPixelAt(0, 0).getAlpha(), 0);

    // Data that stops before the last pixel, and a code size past the format's.
    Bytes cutGif = gif;
    // Drops the last two data bytes, at 39 and 40, and keeps the block terminator and trailer.
    // What is left, 0x44 0x34, holds a clear code and the indices 0, 1, 2, 3: four of the six
    // pixels.
    cutGif.erase(cutGif.begin() + 39, cutGif.end() - 2);
    // The block length must follow the cut from 4 to 2, or the block would swallow the terminator
    // and trailer.
    cutGif[36] = 2;
    EXPECT_TRUE(decode(cutGif).isNull());
    Bytes wideCodes = gif;
    // Byte 35 is the minimum code size. GIF codes are at most 12 bits long, so 13 cannot be valid.
    wideCodes[35] = 13;
    EXPECT_TRUE(decode(wideCodes).isNull());
}

TEST(DecodePicture, LongestSidesDecode) {
    juce::PNGImageFormat png;
    for (const auto& [w, h] : {std::pair{20000, 2}, std::pair{2, 20000}}) {
        juce::Image source(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        // The marked pixel is the last of the last row, so a picture cut short in either direction
        // would lose it.
        source.setPixelAt(w - 1, h - 1, juce::Colours::red);
        const juce::Image image = decode(encoded(png, source));
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), w);
        EXPECT_EQ(image.getHeight(), h);
        EXPECT_EQ(image.getPixelAt(w - 1, h - 1), juce::Colours::red);
    }
}

}  // namespace
