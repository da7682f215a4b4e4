// The screenshot converter of the real-window tests: an X window dump of
// either byte order and pixel size becomes a PNG of its colours, whole or cut.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include "support/temp_machine.h"

namespace {

namespace fs = std::filesystem;

// A ZPixmap dump, 24-bit depth, red in the high byte of each pixel value.
std::vector<std::uint8_t> dumpOf(int width, int height, int bitsPerPixel, bool lsbFirst,
                                 const std::vector<std::uint32_t>& values) {
    const int step = bitsPerPixel / 8, bytesPerLine = width * step + 3;  // lines padded
    std::uint32_t header[25] = {};
    header[0] = 100;  // header size, no window name
    header[1] = 7;
    header[2] = 2;
    header[3] = 24;
    header[4] = static_cast<std::uint32_t>(width);
    header[5] = static_cast<std::uint32_t>(height);
    header[7] = lsbFirst ? 0 : 1;
    header[11] = static_cast<std::uint32_t>(bitsPerPixel);
    header[12] = static_cast<std::uint32_t>(bytesPerLine);
    header[14] = 0xFF0000;
    header[15] = 0x00FF00;
    header[16] = 0x0000FF;
    std::vector<std::uint8_t> out;
    for (const std::uint32_t field : header)
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(field >> shift));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int i = 0; i < step; ++i) {
                const int byte = lsbFirst ? i : step - 1 - i;
                out.push_back(static_cast<std::uint8_t>(values[static_cast<std::size_t>(y * width + x)] >> (8 * byte)));
            }
        out.insert(out.end(), 3, 0);
    }
    return out;
}

TEST(XwdToPng, ColoursOfEitherLayoutAndACutOut) {
    testing_support::TempFolder folder;
    const std::vector<std::uint32_t> values = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF, 0x000000};
    const auto tool = testing_support::buildDir() / "tools" / "nexory-xwd-to-png";
    for (const int bits : {24, 32})
        for (const bool lsb : {true, false}) {
            SCOPED_TRACE(std::to_string(bits) + (lsb ? " lsb" : " msb"));
            const auto dump = folder.path() / "screen.xwd";
            const auto bytes = dumpOf(3, 2, bits, lsb, values);
            std::ofstream(dump, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));
            const auto png = folder.path() / "screen.png";
            ASSERT_EQ(std::system(("'" + tool.string() + "' '" + png.string() + "' < '" + dump.string() + "'").c_str()), 0);
            const juce::Image image = juce::ImageFileFormat::loadFrom(juce::File(png.string()));
            ASSERT_EQ(image.getWidth(), 3);
            ASSERT_EQ(image.getHeight(), 2);
            EXPECT_EQ(image.getPixelAt(0, 0), juce::Colour(0xffff0000u));
            EXPECT_EQ(image.getPixelAt(2, 0), juce::Colour(0xff0000ffu));
            EXPECT_EQ(image.getPixelAt(0, 1), juce::Colour(0xff123456u));

            const auto cut = folder.path() / "cut.png";
            ASSERT_EQ(std::system(("'" + tool.string() + "' '" + cut.string() + "' 1 1 2 1 < '" + dump.string() + "'").c_str()), 0);
            const juce::Image part = juce::ImageFileFormat::loadFrom(juce::File(cut.string()));
            ASSERT_EQ(part.getWidth(), 2);
            EXPECT_EQ(part.getPixelAt(0, 0), juce::Colour(0xffffffffu));
            EXPECT_EQ(part.getPixelAt(1, 0), juce::Colour(0xff000000u));
        }
    // A dump cut short is refused.
    std::ofstream(folder.path() / "short.xwd", std::ios::binary) << "xwd";
    EXPECT_NE(std::system(("'" + tool.string() + "' '" + (folder.path() / "x.png").string() + "' < '" +
                           (folder.path() / "short.xwd").string() + "' 2>/dev/null").c_str()), 0);
}

}  // namespace
