// Turns an X window dump (xwd, 24 or 32 bits per pixel, ZPixmap) read from
// standard input into a PNG, with the application's PNG writer.
//   xwd -root -silent -display :N | nexory-xwd-to-png OUT.png [X Y W H]
// The optional rectangle cuts a part of the dump out.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <juce_graphics/juce_graphics.h>

namespace {

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

int shiftOf(std::uint32_t mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

int fail(const char* what) {
    std::fprintf(stderr, "nexory-xwd-to-png: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 6) return fail("usage: nexory-xwd-to-png OUT.png [X Y W H]");
    std::cin >> std::noskipws;
    const std::vector<std::uint8_t> dump((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (dump.size() < 100) return fail("no dump on standard input");
    std::uint32_t header[25];
    for (int i = 0; i < 25; ++i) header[i] = bigEndian32(dump.data() + 4 * i);
    const std::uint32_t headerSize = header[0], version = header[1], format = header[2];
    const int width = static_cast<int>(header[4]), height = static_cast<int>(header[5]);
    const std::uint32_t byteOrder = header[7], bitsPerPixel = header[11], bytesPerLine = header[12];
    const std::uint32_t masks[3] = {header[14], header[15], header[16]};
    const std::uint32_t colours = header[19];
    if (version != 7 || format != 2 || (bitsPerPixel != 24 && bitsPerPixel != 32))
        return fail("only 24 or 32-bit ZPixmap dumps are read");
    const std::size_t pixelsAt = std::size_t{headerSize} + std::size_t{colours} * 12;
    const std::size_t step = bitsPerPixel / 8;
    if (width <= 0 || height <= 0 || bytesPerLine < width * step ||
        dump.size() < pixelsAt + std::size_t{bytesPerLine} * static_cast<std::size_t>(height))
        return fail("the dump is cut short");

    int x0 = 0, y0 = 0, w = width, h = height;
    if (argc == 6) {
        x0 = std::atoi(argv[2]);
        y0 = std::atoi(argv[3]);
        w = std::atoi(argv[4]);
        h = std::atoi(argv[5]);
        if (x0 < 0 || y0 < 0 || w <= 0 || h <= 0 || x0 + w > width || y0 + h > height)
            return fail("the rectangle lies outside the dump");
    }
    const int shifts[3] = {shiftOf(masks[0]), shiftOf(masks[1]), shiftOf(masks[2])};
    juce::Image image(juce::Image::RGB, w, h, false, juce::SoftwareImageType());
    {
        juce::Image::BitmapData bits(image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* line = dump.data() + pixelsAt + std::size_t{bytesPerLine} * static_cast<std::size_t>(y0 + y);
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = line + static_cast<std::size_t>(x0 + x) * step;
                std::uint32_t value = 0;
                for (std::size_t i = 0; i < step; ++i)
                    value |= std::uint32_t{p[byteOrder == 0 ? i : step - 1 - i]} << (8 * i);
                const auto channel = [&](int c) { return static_cast<juce::uint8>((value & masks[c]) >> shifts[c]); };
                bits.setPixelColour(x, y, juce::Colour(channel(0), channel(1), channel(2)));
            }
        }
    }
    juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(argv[1]));
    out.deleteFile();
    juce::FileOutputStream stream(out);
    if (!stream.openedOk() || !juce::PNGImageFormat().writeImageToStream(image, stream)) return fail("cannot write the PNG");
    return 0;
}
