// The checks every catalogue picture passes: which texts are media paths,
// which bytes are catalogue pictures (PNG or JPEG, bounded sides, held at 1600),
// the checked decoder behind them, and the helpers of picture headers.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/pages/pictures/catalogue_pictures.h"
#include "support/store_double.h"
#include "tests/app/pages/cards_rig.h"

namespace cards_testing {
namespace {

namespace ts = testing_support;

// Builds the JSON object that catalogueMediaPath looks its member up in. The returned var takes
// its own reference to the object, so the object outlives the local pointer.
juce::var holding(const juce::var& value) {
    juce::DynamicObject::Ptr o = new juce::DynamicObject();
    o->setProperty("coverPath", value);
    return juce::var(o.get());
}

TEST(CataloguePictures, MediaPathsAreThePrefixAndFortyUrlSafeCharacters) {
    const juce::String prefix = "/api/nexory/catalog-media/";
    // The accepted rows pin the count of 40 after the prefix: "Ab_-" and 36 nines make 40. White
    // space around the text is trimmed, but a tab between two runs of 20 refuses it. In the row of
    // 39 letters and a dot the length is right, so the dot alone is what refuses it. A value that
    // is not text, such as 42, gives an empty string.
    const struct {
        juce::var value;
        juce::String expected;
    } cases[] = {
        {prefix + juce::String::repeatedString("a", 40), prefix + juce::String::repeatedString("a", 40)},
        {"  " + prefix + "Ab_-" + juce::String::repeatedString("9", 36) + " ", prefix + "Ab_-" + juce::String::repeatedString("9", 36)},
        {prefix + juce::String::repeatedString("a", 39), {}},
        {prefix + juce::String::repeatedString("a", 39) + ".", {}},
        {prefix + "../" + juce::String::repeatedString("a", 40), {}},
        {"/api/nexory/download/" + juce::String::repeatedString("a", 40), {}},
        {"https://elsewhere.example" + prefix + juce::String::repeatedString("a", 40), {}},
        {prefix + juce::String::repeatedString("a", 40) + "\n", prefix + juce::String::repeatedString("a", 40)},
        {prefix + juce::String::repeatedString("a", 20) + "\t" + juce::String::repeatedString("a", 20), {}},
        {prefix + juce::String::repeatedString("a", 1100), {}},
        {42, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::catalogueMediaPath(holding(c.value), "coverPath"), c.expected) << c.value.toString();
    // A var that holds no object at all gives an empty path, as a missing member would.
    EXPECT_EQ(ui::catalogueMediaPath(juce::var(), "coverPath"), juce::String());
}

TEST(CataloguePictures, OnlyPngsOfAtMost2400ASideAreTakenAndHeldAt1600) {
    // The limit holds for each side alone: 2401 x 10 is refused although it has few pixels. A
    // longer side above 1600 is brought down to it and the other follows in proportion: 2400 x
    // 1200 becomes 1600 x 800. For 1601 x 3 the short side works out at about 2.998 and is kept as
    // 2, so fractions are cut off, not rounded.
    const struct {
        int width, height;
        int keptWidth, keptHeight;  // 0: refused
    } cases[] = {
        {1, 1, 1, 1},       {2400, 1200, 1600, 800}, {1200, 2400, 800, 1600}, {1600, 900, 1600, 900},
        {2401, 10, 0, 0},   {10, 2401, 0, 0},       {1601, 3, 1600, 2},
    };
    for (const auto& c : cases) {
        const std::string bytes = pngOf(c.width, c.height, juce::Colours::teal);
        const juce::Image picture = ui::decodePicture(bytes.data(), bytes.size());
        // An invalid image counts as 0, so refused and accepted rows go through the same
        // comparison.
        EXPECT_EQ(picture.isValid() ? picture.getWidth() : 0, c.keptWidth) << c.width << "x" << c.height;
        EXPECT_EQ(picture.isValid() ? picture.getHeight() : 0, c.keptHeight) << c.width << "x" << c.height;
    }
}

std::string jpegOf(int width, int height) {
    juce::Image image(juce::Image::RGB, width, height, true);
    juce::MemoryOutputStream jpeg;
    juce::JPEGImageFormat().writeImageToStream(image, jpeg);
    // The size is passed along because JPEG data holds zero bytes, which would end a plain C
    // string early. The bytes are copied before the stream goes.
    return {static_cast<const char*>(jpeg.getData()), jpeg.getDataSize()};
}

// The store's one JPEG, the creator cover of Studio Lune, as the build draws
// it: it was once refused for not being a PNG and its cards stayed blank.
TEST(CataloguePictures, TheStudioLuneCoverIsDrawn) {
    std::string bytes;
    // The file is found by the start of its name, as the rest of the name is not fixed here.
    for (const auto& entry : std::filesystem::directory_iterator(ts::catalogueMediaFolder()))
        if (entry.path().filename().string().rfind("studio-lune-cover-", 0) == 0) {
            ASSERT_EQ(entry.path().extension(), ".jpg");
            juce::MemoryBlock block;
            ASSERT_TRUE(juce::File(entry.path().string()).loadFileAsData(block));
            bytes.assign(static_cast<const char*>(block.getData()), block.getSize());
        }
    // Without a matching file the loop leaves the bytes empty, and the test stops here instead of
    // blaming the decoder.
    ASSERT_FALSE(bytes.empty()) << "the build draws it";
    const juce::Image picture = ui::decodePicture(bytes.data(), bytes.size());
    ASSERT_TRUE(picture.isValid());
    EXPECT_EQ(picture.getWidth(), 1600);
    EXPECT_EQ(picture.getHeight(), 900);
    // Drawn, not a blank frame: its corners and centre differ.
    EXPECT_NE(picture.getPixelAt(10, 10), picture.getPixelAt(800, 450));
}

TEST(CataloguePictures, JpegsFollowTheLimitsOfPngs) {
    const struct {
        int width, height;
        int keptWidth;  // 0: refused
    } cases[] = {{32, 24, 32}, {2400, 1000, 1600}, {2401, 16, 0}};
    for (const auto& c : cases) {
        const std::string bytes = jpegOf(c.width, c.height);
        const juce::Image picture = ui::decodePicture(bytes.data(), bytes.size());
        EXPECT_EQ(picture.isValid() ? picture.getWidth() : 0, c.keptWidth) << c.width << "x" << c.height;
    }
    const std::string jpeg = jpegOf(64, 64);
    // A third of the file still begins as a JPEG, so this checks that incomplete data gives no
    // picture rather than a partly filled one.
    EXPECT_FALSE(ui::decodePicture(jpeg.data(), jpeg.size() / 3).isValid()) << "cut short";
}

TEST(CataloguePictures, BytesThatAreNotWhatTheyClaimAreRefused) {
    const std::string png = pngOf(64, 48, juce::Colours::orange);
    // The explicit length of 7 keeps the zero bytes, at the first of which the literal would
    // otherwise end.
    const std::string gif = "GIF89a" + std::string("\x10\x00\x10\x00\x00\x00\x00", 7) + std::string(40, '\0');
    const std::string jpeg = jpegOf(32, 32);
    std::string lying = png;
    lying[19] = static_cast<char>(0x10);  // IHDR says 4112 wide

    std::string stretched = png;  // IHDR says 640 x 480 over the data of 64 x 48
    // A PNG stores its width big-endian in bytes 16 to 19 and its height in 20 to 23. 0x0280 is
    // 640 and 0x01E0 is 480, both within 2400, so the side limit does not refuse this one.
    stretched[18] = 0x02, stretched[19] = static_cast<char>(0x80), stretched[22] = 0x01, stretched[23] = static_cast<char>(0xE0);

    // 23 bytes end one short of the height's last byte. The IDAT row overwrites bytes 12 to 15,
    // where the type of the first chunk stands.
    const struct {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"empty", {}},
        {"23 bytes", png.substr(0, 23)},
        {"cut in half", png.substr(0, png.size() / 2)},
        {"GIF", gif},
        {"a header past the limits", lying},
        {"a header larger than its data", stretched},
        {"no IHDR first", png.substr(0, 12) + "IDAT" + png.substr(16)},
        {"not a PNG", std::string(200, 'x')},
    };
    for (const auto& c : refused) EXPECT_FALSE(ui::decodePicture(c.bytes.data(), c.bytes.size()).isValid()) << c.what;
    EXPECT_FALSE(ui::decodePicture(nullptr, 100).isValid());
    // The unaltered PNG decodes, so the refusals of its altered copies come from the changes made
    // to them.
    EXPECT_TRUE(ui::decodePicture(png.data(), png.size()).isValid());
    EXPECT_TRUE(ui::decodePictureChecked(jpeg.data(), jpeg.size()).isValid());
    EXPECT_FALSE(ui::decodePictureChecked(nullptr, 10).isValid());
    EXPECT_FALSE(ui::decodePictureChecked(png.data(), 0).isValid());
}

TEST(CataloguePictures, NumbersOfHeadersAndTheContentIdentity) {
    const std::uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9a};
    // The flag picks the byte order, so false reads little-endian: bytes 0x12, 0x34 give 0x3412.
    // Lengths outside 1 to 4 give 0, even 5, for which the array has enough bytes, since the
    // result holds only 32 bits.
    const struct {
        bool bigEndian;
        int length;
        std::uint32_t expected;
    } cases[] = {{true, 4, 0x12345678u}, {false, 4, 0x78563412u}, {true, 2, 0x1234u}, {false, 2, 0x3412u},
                 {true, 1, 0x12u},       {true, 0, 0u},           {true, -1, 0u},     {true, 5, 0u}};
    for (const auto& c : cases) EXPECT_EQ(ui::readBigEndian(bytes, c.bigEndian, c.length), c.expected) << c.length;
    // 64-bit FNV-1a: the offset basis for nothing, the known value of "a".
    EXPECT_EQ(ui::contentIdentity("", 0), 0xcbf29ce484222325ull);
    // One round takes the basis xor 0x61, then multiplies by the FNV prime modulo 2^64.
    // Multiplying first would give another value, so this pins the order of the two steps.
    EXPECT_EQ(ui::contentIdentity("a", 1), 0xaf63dc4c8601ec8cull);
}

}  // namespace
}  // namespace cards_testing
