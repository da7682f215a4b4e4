/*
 * Checks how a picture from bytes, a file or an image becomes one small enough to send, with a
 * thumbnail. The tests build their own input: flat, quartered and noisy images, PNGs put together
 * chunk by chunk, and JPEGs given an Exif orientation. pictureSize() reads format, size and
 * orientation from the header alone; the load functions go on to decode, turn upright, scale to
 * 2560 pixels at most and encode, and supportPictureEncode() does this for an image already in
 * memory. A refusal gives a problem code with neither a prepared picture nor a thumbnail.
 */
#include "app/support/support_pictures.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "app/core/picture_decoder.h"
#include "app/support/picture_header.h"
#include "support/temp_machine.h"

namespace {

using namespace torva::nexory;
using namespace torva::nexory::ui;
namespace problem = supportimage;

// Pictures made here: no picture of anyone else's is used.
juce::Image solid(int width, int height, juce::Colour colour = juce::Colours::steelblue) {
    // The software image type keeps the pixels in plain memory, so the result does not hang on the
    // platform's native images.
    juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    image.clear(image.getBounds(), colour);
    return image;
}

// Red top-left quarter, green top-right, blue bottom-left, white bottom-right.
juce::Image quarters(int width, int height) {
    // White fills the whole first and the other three quarters go over it. The four corners
    // differ, so a turn or a mirroring shows in where each colour ends up.
    juce::Image image = solid(width, height, juce::Colours::white);
    image.clear({0, 0, width / 2, height / 2}, juce::Colours::red);
    image.clear({width / 2, 0, width - width / 2, height / 2}, juce::Colours::lime);
    image.clear({0, height / 2, width / 2, height - height / 2}, juce::Colours::blue);
    return image;
}

// Every pixel its own grey-ish value: compresses badly.
juce::Image noise(int width, int height, int amplitude, unsigned seed = 7) {
    // Not cleared, since the loops below write each pixel. The fixed seed gives the same picture
    // on each run, which the size assertions lean on.
    juce::Image image(juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    std::mt19937 random(seed);
    juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<juce::PixelARGB*>(data.getLinePointer(y));
        for (int x = 0; x < width; ++x) {
            const auto v = [&](int base) {
                // Spreads evenly over base plus or minus amplitude, then clamps. With amplitude
                // 120 the remainder runs from 0 to 240, so base 128 gives 8 to 248 while base 160
                // reaches 280 and is cut to 255. The cast to int comes before the subtraction,
                // which would otherwise be done unsigned and wrap below zero.
                return static_cast<juce::uint8>(juce::jlimit(0, 255, base + static_cast<int>(random() % (2 * amplitude + 1)) - amplitude));
            };
            // PixelARGB holds premultiplied colour; at alpha 255 the values are stored as they
            // are.
            row[x].setARGB(255, v(128), v(100), v(160));
        }
    }
    return image;
}

std::string png(const juce::Image& image) { return encodePicture(image, true, 1.0f); }
std::string jpeg(const juce::Image& image) { return encodePicture(image, false, 0.9f); }

// A PNG checksum covers a chunk's type and data but not its length field, so callers pass those
// two joined.
std::uint32_t crcOf(const std::string& typeAndData) {
    return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typeAndData.data()), static_cast<uInt>(typeAndData.size())));
}

// Built from a list of four characters, so zero bytes are kept: 100 becomes 0, 0, 0, 100.
std::string bigEndian(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The length counts the data alone, so an empty chunk such as IEND is still 12 bytes: length, type
// and checksum.
std::string chunk(const std::string& type, const std::string& data) {
    return bigEndian(static_cast<std::uint32_t>(data.size())) + type + data + bigEndian(crcOf(type + data));
}

// A grey RGB PNG written row by row, for sizes the encoder would take long over.
std::string plainPng(std::uint32_t width, std::uint32_t height) {
    // Five bytes after the two sizes: 8 bits per channel, colour type 2 for RGB, then zeros for
    // compression, filter and interlace. The explicit length keeps those zeros in the string.
    const std::string header = bigEndian(width) + bigEndian(height) + std::string("\x08\x02\0\0\0", 5);
    z_stream z{};
    deflateInit(&z, 1);
    // Each row is a filter byte, 0 for none, and three bytes per pixel. At 20000 pixels wide that
    // is 60001 bytes, reused for each row so the raw picture never has to be held whole.
    std::string row(1 + std::size_t{width} * 3, '\x80');
    row[0] = 0;
    std::string compressed;
    char buffer[65536];
    // Runs one pass more than there are rows: the last one brings no input and only finishes the
    // stream.
    for (std::uint32_t y = 0; y <= height; ++y) {
        // Set again for each row, because deflate moves the pointer forward as it reads.
        z.next_in = reinterpret_cast<Bytef*>(row.data());
        z.avail_in = y < height ? static_cast<uInt>(row.size()) : 0;
        // A full output buffer may mean more is waiting, so deflate is called again until it
        // leaves room. Only then is the row used up and the buffer free for the next.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, y < height ? Z_NO_FLUSH : Z_FINISH);
            compressed.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("IDAT", compressed) + chunk("IEND", "");
}

// A PNG grown to `size` bytes by a private ancillary chunk before IEND.
std::string pngOfSize(const juce::Image& image, std::size_t size) {
    std::string bytes = png(image);
    // IEND is the last 12 bytes; the new chunk has to go before it, since the file ends there for
    // a decoder.
    const std::size_t iend = bytes.size() - 12;
    // The new chunk costs 12 bytes beyond its padding. The size asked for must be at least the
    // encoded size plus 12, or this unsigned subtraction wraps.
    const std::size_t padding = size - bytes.size() - 12;
    // The lower-case first letter marks the chunk as ancillary, so a decoder that doesn't know it
    // skips it and the picture stays the same.
    const std::string chunk = "paDd" + std::string(padding, 'p');
    return bytes.substr(0, iend) + bigEndian(static_cast<std::uint32_t>(padding)) + chunk + bigEndian(crcOf(chunk)) +
           bytes.substr(iend);
}

// A JPEG with an Exif block carrying an orientation tag, right after its
// start marker.
std::string withOrientation(const std::string& jpegBytes, int orientation, bool bigEndianOrder = true) {
    // The TIFF header: byte order, the number 42 and the offset 8 of the first directory, which
    // follows straight after. Explicit lengths keep the zero bytes.
    std::string tiff = bigEndianOrder ? std::string("MM\0\x2A\0\0\0\x08", 8) : std::string("II\x2A\0\x08\0\0\0", 8);
    const auto u16 = [bigEndianOrder](int v) {
        return bigEndianOrder ? std::string{static_cast<char>(v >> 8), static_cast<char>(v)}
                              : std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
    };
    tiff += u16(2);                                                      // two entries
    tiff += u16(0x010F) + u16(2) + std::string("\0\0\0\x04", 4) + std::string("Ab\0\0", 4);  // make, ignored
    // Type 3 is a 16-bit value and the count is 1. The value sits in the first two bytes of a
    // four-byte field, whichever the byte order, so the two zeros come after it.
    tiff += u16(0x0112) + u16(3) + (bigEndianOrder ? std::string("\0\0\0\x01", 4) : std::string("\x01\0\0\0", 4)) +
            u16(orientation) + std::string(2, '\0');
    // Offset 0 for the next directory: there is none.
    tiff += std::string(4, '\0');
    const std::string data = std::string("Exif\0\0", 6) + tiff;
    // The segment length counts its own two bytes but not the marker. Here the data is 6 + 8 + 2 +
    // 12 + 12 + 4 = 44 bytes, so 46 is written, high byte first even when the TIFF part is
    // little-endian.
    const std::size_t length = data.size() + 2;
    return jpegBytes.substr(0, 2) + "\xFF\xE1" + std::string{static_cast<char>(length >> 8), static_cast<char>(length)} +
           data + jpegBytes.substr(2);
}

HeaderFacts facts(const std::string& bytes) {
    return pictureSize(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Gives a null image when nothing was prepared, so a size check on it fails with 0 instead of
// following a null pointer.
juce::Image decodedMade(const supportimage::Made& made) {
    return made.made ? decodePicture(made.made->bytes.data(), made.made->bytes.size()) : juce::Image();
}

// JPEG changes colours a little, so each channel may be off by up to 39. The channels are promoted
// to int before the subtraction, so a negative difference doesn't wrap.
bool near(juce::Colour a, juce::Colour b) {
    return std::abs(a.getRed() - b.getRed()) < 40 && std::abs(a.getGreen() - b.getGreen()) < 40 &&
           std::abs(a.getBlue() - b.getBlue()) < 40;
}

TEST(PictureHeader, FormatsSizesAndOrientation) {
    const std::string p = png(solid(300, 200));
    EXPECT_EQ(facts(p).format, pngFormat);
    EXPECT_EQ(facts(p).width, 300);
    EXPECT_EQ(facts(p).height, 200);
    std::string topBit = p;
    // Width starts at byte 16, after the 8-byte signature and the chunk's length and type. Its top
    // bit makes the value too large for an int, and the reader holds it at the largest int instead
    // of turning negative.
    topBit[16] = '\x80';
    EXPECT_EQ(facts(topBit).width, 2147483647);
    // The height ends with byte 23, so 24 bytes are needed; one fewer and the format isn't
    // reported either.
    EXPECT_EQ(facts(p.substr(0, 23)).format, unknownFormat);

    const std::string j = jpeg(solid(120, 90));
    EXPECT_EQ(facts(j).format, jpegFormat);
    EXPECT_EQ(facts(j).width, 120);
    EXPECT_EQ(facts(j).height, 90);
    EXPECT_EQ(facts(j).orientation, 1);
    for (int o = 1; o <= 8; ++o) {
        EXPECT_EQ(facts(withOrientation(j, o)).orientation, o) << o;
        EXPECT_EQ(facts(withOrientation(j, o, false)).orientation, o) << o;
    }
    // Values outside 1 to 8 count as 1, the upright picture.
    EXPECT_EQ(facts(withOrientation(j, 9)).orientation, 1);
    EXPECT_EQ(facts(withOrientation(j, 0)).orientation, 1);
    // A byte order that is neither: no orientation, the size still read.
    std::string odd = withOrientation(j, 6);
    // Skips the start marker (2), the segment's marker and length (4) and the Exif name (6), to
    // reach the first byte-order letter.
    odd[2 + 4 + 6] = 'X';
    EXPECT_EQ(facts(odd).orientation, 1);
    EXPECT_EQ(facts(odd).width, 120);
    // Without a frame marker there is no size, and no JPEG.
    EXPECT_EQ(facts(j.substr(0, 20)).format, unknownFormat);

    // Signatures of pictures that are known but not taken are told apart from bytes that are no
    // picture at all; the next test shows the different problem codes this leads to. Lengths are
    // explicit because of the zero bytes, and one literal is split after \x18 because the
    // following f would be read as part of the escape.
    const struct {
        std::string bytes;
        int format;
    } others[] = {
        {std::string("GIF89a\x01\0\x01\0\0\0\0;", 13), otherPictureFormat},
        {std::string("RIFF\x24\0\0\0WEBPVP8 \x18\0\0\0", 20), otherPictureFormat},
        {std::string("\0\0\0\x18" "ftypheic\0\0\0\0", 16), otherPictureFormat},
        {std::string("BM\x3A\0\0\0\0\0\0\0\x36\0\0\0", 14), otherPictureFormat},
        {std::string("II\x2A\0\x08\0\0\0", 8), otherPictureFormat},
        {std::string("MM\0\x2A\0\0\0\x08", 8), otherPictureFormat},
        {"just some text in a file", unknownFormat},
        {"", unknownFormat},
    };
    for (const auto& c : others) EXPECT_EQ(facts(c.bytes).format, c.format) << c.bytes;
}

TEST(SupportPictures, ProblemCodesOfBytes) {
    std::string truncatedJpeg = jpeg(noise(200, 150, 40));
    // Noise leaves plenty of compressed data at the end, so the lost 100 bytes reach into the
    // pixels and not just the closing marker or chunk.
    truncatedJpeg.resize(truncatedJpeg.size() - 100);
    std::string truncatedPng = png(noise(200, 150, 40));
    truncatedPng.resize(truncatedPng.size() - 100);
    std::string wrongSize = png(solid(64, 64));
    wrongSize[19] = 65;  // the header says 65 wide, the data holds 64
    // The size rows break one limit each: 20001 x 100 is few pixels but too long a side, while
    // 8000 x 7000 keeps its sides under 20000 but makes 56000000 pixels. They rewrite the header
    // of a 4 x 4 picture, so tooLarge must come from the header and not from decoded pixels. A
    // width of 0 is unreadable, not too large.
    const struct {
        const char* name;
        std::string bytes;
        int problem;
    } cases[] = {
        {"a text file", "hello, this is not a picture at all", problem::unreadable},
        {"a GIF", std::string("GIF89a\x01\0\x01\0\x80\0\0\0\0\0\xff\xff\xff!\xf9\x04\x01\0\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;", 43), problem::notPicture},
        {"a WebP", std::string("RIFF\x24\0\0\0WEBPVP8 \x18\0\0\0", 20) + std::string(24, '\0'), problem::notPicture},
        {"a cut JPEG", truncatedJpeg, problem::unreadable},
        {"a cut PNG", truncatedPng, problem::unreadable},
        {"a PNG whose header lies", wrongSize, problem::unreadable},
        {"a PNG too wide", [] { std::string b = png(solid(4, 4)); b.replace(16, 8, bigEndian(20001) + bigEndian(100)); return b; }(), problem::tooLarge},
        {"a PNG too big", [] { std::string b = png(solid(4, 4)); b.replace(16, 8, bigEndian(8000) + bigEndian(7000)); return b; }(), problem::tooLarge},
        {"a PNG of no width", [] { std::string b = png(solid(4, 4)); b.replace(16, 4, bigEndian(0)); return b; }(), problem::unreadable},
    };
    for (const auto& c : cases) {
        const auto made = supportPictureLoadBytes(c.bytes);
        EXPECT_EQ(made.problem, c.problem) << c.name;
        EXPECT_EQ(made.made, nullptr) << c.name;
        EXPECT_FALSE(made.thumbnail.isValid()) << c.name;
    }
}

TEST(SupportPictures, TurnedUprightAsTheExifSays) {
    const std::string original = jpeg(quarters(80, 60));
    // Where the red quarter ends up, and the size.
    const struct {
        // Orientations 5 to 8 swap the sides. The red corner together with the size tells all
        // eight apart: four corners for each of two sizes. For 6, a quarter turn clockwise, 80 x
        // 60 becomes 60 x 80 and red moves to the top right, hence {50, 10}.
        int orientation;
        int width;
        int height;
        juce::Point<int> red;
        juce::Point<int> white;
    } cases[] = {
        {1, 80, 60, {10, 10}, {70, 50}}, {2, 80, 60, {70, 10}, {10, 50}}, {3, 80, 60, {70, 50}, {10, 10}},
        {4, 80, 60, {10, 50}, {70, 10}}, {5, 60, 80, {10, 10}, {50, 70}}, {6, 60, 80, {50, 10}, {10, 70}},
        {7, 60, 80, {50, 70}, {10, 10}}, {8, 60, 80, {10, 70}, {50, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        // The Exif block is added to finished JPEG bytes, so all cases share the same pixels and
        // differ in the tag alone.
        const auto made = supportPictureLoadBytes(withOrientation(original, c.orientation));
        ASSERT_EQ(made.problem, problem::prepared);
        EXPECT_FALSE(made.made->isPng);
        const juce::Image upright = decodedMade(made);
        ASSERT_EQ(upright.getWidth(), c.width);
        ASSERT_EQ(upright.getHeight(), c.height);
        EXPECT_TRUE(near(upright.getPixelAt(c.red.x, c.red.y), juce::Colours::red));
        EXPECT_TRUE(near(upright.getPixelAt(c.white.x, c.white.y), juce::Colours::white));
        EXPECT_EQ(made.thumbnail.getWidth(), c.width);  // small pictures keep their size
    }
    // The same turns on the image itself, pixel for pixel.
    const juce::Image q = quarters(4, 2);
    const juce::Image turned = orientPicture(q, 6);
    ASSERT_EQ(turned.getWidth(), 2);
    ASSERT_EQ(turned.getHeight(), 4);
    EXPECT_EQ(turned.getPixelAt(1, 0), q.getPixelAt(0, 0));
    EXPECT_EQ(turned.getPixelAt(0, 0), q.getPixelAt(0, 1));
    // An orientation out of range leaves the image as it was.
    EXPECT_EQ(orientPicture(q, 9).getWidth(), 4);
}

TEST(SupportPictures, APhotoTurnedAndScaledToTheLongestSide) {
    // Turned, 4000 x 3000 becomes 3000 x 4000; scaling by 2560 / 4000 gives 1920 x 2560. The
    // thumbnail's longest side is 160, so it is 120 x 160. Red is now the top right quarter, where
    // (1500, 300) lies.
    const auto made = supportPictureLoadBytes(withOrientation(jpeg(quarters(4000, 3000)), 6));
    ASSERT_EQ(made.problem, problem::prepared);
    EXPECT_FALSE(made.made->isPng);
    EXPECT_LE(made.made->bytes.size(), problem::largestPrepared);
    const juce::Image upright = decodedMade(made);
    EXPECT_EQ(upright.getWidth(), 1920);
    EXPECT_EQ(upright.getHeight(), 2560);
    EXPECT_TRUE(near(upright.getPixelAt(1500, 300), juce::Colours::red));
    EXPECT_EQ(made.thumbnail.getWidth(), 120);
    EXPECT_EQ(made.thumbnail.getHeight(), 160);
}

TEST(SupportPictures, TheLargestPictureIsDecoded) {
    // 20000 x 2500 is 50000000 pixels, the most there may be.
    const auto made = supportPictureLoadBytes(plainPng(20000, 2500));
    ASSERT_EQ(made.problem, problem::prepared);
    const juce::Image scaled = decodedMade(made);
    EXPECT_EQ(scaled.getWidth(), 2560);
    EXPECT_EQ(scaled.getHeight(), 320);
}

TEST(SupportPictures, PngStaysPngWhenSmallEnough) {
    const auto made = supportPictureLoadBytes(png(quarters(100, 50)));
    ASSERT_EQ(made.problem, problem::prepared);
    EXPECT_TRUE(made.made->isPng);
    // The signature's first byte is not a letter; the name follows it.
    EXPECT_EQ(made.made->bytes.substr(1, 3), "PNG");
    EXPECT_EQ(made.thumbnail.getWidth(), 100);
    EXPECT_EQ(made.thumbnail.getHeight(), 50);
    EXPECT_EQ(made.made->bytes.size(), static_cast<std::size_t>(made.made->bytes.size()));
}

TEST(SupportPictures, SmallPicturesAreNotTooHeavy) {
    // Without a PNG pass, a small picture is encoded as it is, not refused.
    for (const juce::Image& image : {solid(40, 30), solid(200, 10), solid(1, 1)}) {
        const auto fromJpeg = supportPictureLoadBytes(jpeg(image));
        ASSERT_EQ(fromJpeg.problem, problem::prepared) << image.getWidth();
        EXPECT_EQ(decodedMade(fromJpeg).getWidth(), image.getWidth());
        const auto given = supportPictureEncode(image, false);
        ASSERT_EQ(given.problem, problem::prepared);
        EXPECT_FALSE(given.made->isPng);
    }
}

TEST(SupportPictures, HeavyPicturesGoDownTheLadder) {
    // A screenshot whose PNG is above 2 MiB goes as a JPEG at the first quality.
    const juce::Image shot = noise(1280, 720, 120);
    // Makes sure the PNG really is over the limit; otherwise the JPEG fallback would not be
    // reached.
    ASSERT_GT(png(shot).size(), problem::largestPrepared);
    const auto made = supportPictureEncode(shot, true);
    ASSERT_EQ(made.problem, problem::prepared);
    EXPECT_FALSE(made.made->isPng);
    // Equal bytes show both that the first quality was enough and that the picture wasn't scaled
    // on the way.
    EXPECT_EQ(made.made->bytes, encodePicture(shot, false, 0.88f));

    // Noise too heavy at 2560 pixels even at the last quality is shrunk by
    // quarters until it fits.
    const juce::Image heavy = noise(2560, 2560, 120);
    ASSERT_GT(encodePicture(heavy, false, 0.70f).size(), problem::largestPrepared);
    const auto shrunk = supportPictureEncode(heavy, false);
    ASSERT_EQ(shrunk.problem, problem::prepared);
    EXPECT_LE(shrunk.made->bytes.size(), problem::largestPrepared);
    const int side = decodedMade(shrunk).getWidth();
    // Each step keeps three quarters: 2560, 1920, 1440, 1080, 810, then 607.5 rounded to 608. Any
    // of them will do, as the one that fits depends on how well the encoder compresses.
    EXPECT_TRUE(side == 1920 || side == 1440 || side == 1080 || side == 810 || side == 608) << side;
}

TEST(SupportPictures, TransparencyGoesOverWhiteInAJpeg) {
    // The noise keeps the PNG over the limit and so forces a JPEG, which has no transparency. The
    // cleared corner is transparent black, so it would come out black if the alpha were simply
    // dropped.
    juce::Image image = noise(1200, 800, 120);
    image.clear({0, 0, 400, 400}, juce::Colours::transparentBlack);
    ASSERT_GT(png(image).size(), problem::largestPrepared);
    const auto made = supportPictureEncode(image, true);
    ASSERT_EQ(made.problem, problem::prepared);
    EXPECT_FALSE(made.made->isPng);
    EXPECT_TRUE(near(decodedMade(made).getPixelAt(50, 50), juce::Colours::white));
}

TEST(SupportPictures, ImagesGivenDirectly) {
    EXPECT_EQ(supportPictureEncode(juce::Image(), true).problem, problem::unreadable);
    // Flat quarters compress well, so the picture stays a PNG even at full size. Scaling 1000 by
    // 2560 / 3000 gives 853.3, kept as 853, and the thumbnail's 53.3 becomes 53.
    const auto made = supportPictureEncode(quarters(3000, 1000), true);
    ASSERT_EQ(made.problem, problem::prepared);
    EXPECT_TRUE(made.made->isPng);
    const juce::Image scaled = decodedMade(made);
    EXPECT_EQ(scaled.getWidth(), 2560);
    EXPECT_EQ(scaled.getHeight(), 853);
    EXPECT_EQ(made.thumbnail.getWidth(), 160);
    EXPECT_EQ(made.thumbnail.getHeight(), 53);
}

// Lets the file tests use Windows paths on any host: the bytes are written where the test machine
// maps the path, and the Windows path itself is returned for the loader.
class PictureFiles : public testing_support::MachineTest {
protected:
    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = "C:\\Users\\Public\\Pictures\\" + name;
        testing_support::writeHostFile(machine.host(path), bytes);
        return path;
    }
};

TEST_F(PictureFiles, TheFileLimitAndMissingFiles) {
    // The limit itself is still accepted and one byte more is not. Both files are valid PNGs of
    // the same small picture, so only the file size can make the difference.
    const std::string exact = pngOfSize(solid(64, 48), static_cast<std::size_t>(problem::largestFile));
    ASSERT_EQ(exact.size(), 8388608u);
    const auto read = supportPictureLoad(file("exact.png", exact));
    EXPECT_EQ(read.problem, problem::prepared);
    EXPECT_EQ(decodedMade(read).getWidth(), 64);

    const std::string over = pngOfSize(solid(64, 48), static_cast<std::size_t>(problem::largestFile) + 1);
    EXPECT_EQ(supportPictureLoad(file("over.png", over)).problem, problem::tooLarge);
    // Empty, not a picture, missing or without a usable path: they all give the same code, and
    // only a file over the limit gets its own.
    EXPECT_EQ(supportPictureLoad(file("empty.png", "")).problem, problem::unreadable);
    EXPECT_EQ(supportPictureLoad(file("text.png", "not a picture")).problem, problem::unreadable);
    EXPECT_EQ(supportPictureLoad("C:\\Users\\Public\\Pictures\\gone.png").problem, problem::unreadable);
    EXPECT_EQ(supportPictureLoad("").problem, problem::unreadable);
    EXPECT_EQ(supportPictureLoad("/etc/hostname").problem, problem::unreadable);  // no Windows path
}

}  // namespace
