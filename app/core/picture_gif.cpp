// The first frame of a GIF, decoded with every index and length bounded:
// JUCE's GIF loader trusts the file (palette indexes past the table, code
// sizes past 12 bits, frames of width 0) and pictures come from the network.
#include <array>
#include <cstring>
#include <vector>

#include "app/core/picture_codecs.h"
#include "app/core/picture_size.h"

namespace torva::nexory::picturecodecs {
namespace {

// A cursor over the file bytes. u8 and u16 do not check the bounds, so callers must ask has()
// first for all the bytes they are about to read.
struct Reader {
    const std::uint8_t* bytes;
    std::size_t count;
    std::size_t at = 0;
    // Subtracting from count, instead of adding n to at, cannot overflow.
    bool has(std::size_t n) const { return at <= count && count - at >= n; }
    std::uint32_t u8() { return bytes[at++]; }
    std::uint32_t u16() {
        const std::uint32_t v = bytes[at] | (std::uint32_t{bytes[at + 1]} << 8);
        at += 2;
        return v;
    }
};

using Palette = std::array<juce::PixelARGB, 256>;

bool readPalette(Reader& in, std::uint32_t flags, Palette& palette, int& size) {
    // The low three bits give 2 to 256 colours: flags 0x82 mean 2 << 2 = 8 entries, or 24 bytes.
    size = 2 << (flags & 7);
    if (!in.has(3u * static_cast<std::size_t>(size))) return false;
    for (int i = 0; i < size; ++i) {
        const auto r = in.u8(), g = in.u8(), b = in.u8();
        palette[static_cast<std::size_t>(i)].setARGB(255, static_cast<juce::uint8>(r), static_cast<juce::uint8>(g),
                                                     static_cast<juce::uint8>(b));
    }
    return true;
}

// Data sub-blocks up to the empty one, joined.
bool readSubBlocks(Reader& in, std::vector<std::uint8_t>* into) {
    // A null `into` skips the blocks, as for extensions; the cursor ends just after the empty
    // block.
    for (;;) {
        if (!in.has(1)) return false;
        const std::size_t length = in.u8();
        if (length == 0) return true;
        if (!in.has(length)) return false;
        if (into != nullptr) into->insert(into->end(), in.bytes + in.at, in.bytes + in.at + length);
        in.at += length;
    }
}

// LZW of the frame into palette indexes; false when the data breaks the
// format before every pixel has a value.
bool decodeLzw(const std::vector<std::uint8_t>& data, int minimumCodeSize, std::vector<std::uint8_t>& out) {
    constexpr int maxCodes = 4096;
    std::vector<std::uint16_t> prefix(maxCodes);
    std::vector<std::uint8_t> suffix(maxCodes), stack(maxCodes + 1);
    // With a minimum code size of 2, codes 0 to 3 are colours, 4 clears the table, 5 ends the data
    // and 6 is the first free entry. `previous` is -1 while no code has been read since a clear.
    const int clear = 1 << minimumCodeSize, end = clear + 1;
    int codeSize = minimumCodeSize + 1, next = clear + 2, previous = -1;
    std::uint8_t first = 0;
    std::size_t bitPosition = 0;
    const std::size_t totalBits = data.size() * 8;
    std::size_t produced = 0;
    for (int i = 0; i < clear; ++i) suffix[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    while (produced < out.size()) {
        if (bitPosition + static_cast<std::size_t>(codeSize) > totalBits) return false;
        int code = 0;
        // Codes are packed from the lowest bit of each byte upward and may cross byte borders.
        for (int b = 0; b < codeSize; ++b, ++bitPosition)
            code |= ((data[bitPosition >> 3] >> (bitPosition & 7)) & 1) << b;
        if (code == clear) {
            codeSize = minimumCodeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end) return false;
        int top = 0;
        int walk = code;
        if (previous < 0) {
            // Straight after a clear the table holds only single colours, so a longer code has
            // nothing to refer to.
            if (code >= clear) return false;
        } else if (code > next || (code == next && next >= maxCodes)) {
            return false;
        } else if (code == next) {
            // The code names the entry about to be made: the previous string plus its own first
            // index. With minimum size 2, codes 1 and 6 thus give 1, then 1 1.
            stack[static_cast<std::size_t>(top++)] = first;
            walk = previous;
        }
        // Follows the entry back to its first index, pushing from last to first; the pops below
        // restore the order. Each prefix is a lower code than its entry, so the walk ends.
        while (walk >= clear) {
            if (top >= maxCodes) return false;
            stack[static_cast<std::size_t>(top++)] = suffix[static_cast<std::size_t>(walk)];
            walk = prefix[static_cast<std::size_t>(walk)];
        }
        first = static_cast<std::uint8_t>(walk);
        stack[static_cast<std::size_t>(top++)] = first;
        // The first code after a clear adds no entry, and a full table of 4096 stays as it is
        // until the next clear.
        if (previous >= 0 && next < maxCodes) {
            prefix[static_cast<std::size_t>(next)] = static_cast<std::uint16_t>(previous);
            suffix[static_cast<std::size_t>(next)] = first;
            ++next;
            // Codes widen once the next free entry needs another bit: at minimum size 2, from 3 to
            // 4 bits when next reaches 8. The width stops at 12.
            if (next == (1 << codeSize) && codeSize < 12) ++codeSize;
        }
        previous = code;
        while (top > 0 && produced < out.size()) out[produced++] = stack[static_cast<std::size_t>(--top)];
    }
    return true;
}

// The row of the picture that the n-th decoded row fills.
int rowOf(int n, int height, bool interlaced) {
    if (!interlaced) return n;
    static constexpr int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        // Counts the rows of this pass, rounded up. For height 10 the passes hold 2, 1, 2 and 5
        // rows, so n = 3 skips the first two passes and lands on row 2.
        const int rows = starts[pass] < height ? (height - starts[pass] + steps[pass] - 1) / steps[pass] : 0;
        if (n < rows) return starts[pass] + n * steps[pass];
        n -= rows;
    }
    // Not reached for n from 0 to height - 1, as the four passes together cover every row once.
    return -1;
}

}  // namespace

juce::Image decodeGif(const std::uint8_t* bytes, std::size_t count) {
    Reader in{bytes, count};
    // The signature takes 6 bytes and the screen descriptor 7; its flags are at offset 10.
    if (!in.has(13) || (std::memcmp(bytes, "GIF87a", 6) != 0 && std::memcmp(bytes, "GIF89a", 6) != 0)) return {};
    in.at = 10;
    const std::uint32_t screenFlags = in.u8();
    in.at = 13;
    Palette global{}, local{};
    int globalSize = 0, localSize = 0;
    if ((screenFlags & 0x80) != 0 && !readPalette(in, screenFlags, global, globalSize)) return {};
    // No index equals -1, so without a transparent colour the test in the pixel loop never
    // matches.
    int transparent = -1;
    for (;;) {
        if (!in.has(1)) return {};
        const std::uint32_t introducer = in.u8();
        if (introducer == ',') break;
        if (introducer != '!' || !in.has(1)) return {};
        const std::uint32_t label = in.u8();
        // Only peeks at the block without moving the cursor, so readSubBlocks still skips it from
        // its length byte.
        if (label == 0xF9 && in.has(6) && bytes[in.at] == 4) {  // graphic control: transparency
            if ((bytes[in.at + 1] & 1) != 0) transparent = bytes[in.at + 4];
        }
        if (!readSubBlocks(in, nullptr)) return {};
    }
    // Nine bytes of descriptor remain after the comma, and at least the code size must follow.
    if (!in.has(10)) return {};
    in.at += 4;  // left, top
    const int width = static_cast<int>(in.u16()), height = static_cast<int>(in.u16());
    const std::uint32_t frameFlags = in.u8();
    // The frame's own size is checked, as it sets both allocations below; the image takes this
    // size and not that of the screen.
    if (!pictureSizeAllowed(width, height)) return {};
    const bool hasLocal = (frameFlags & 0x80) != 0;
    if (hasLocal && !readPalette(in, frameFlags, local, localSize)) return {};
    const Palette& palette = hasLocal ? local : global;
    const int paletteSize = hasLocal ? localSize : globalSize;
    if (!in.has(1)) return {};
    const int minimumCodeSize = static_cast<int>(in.u8());
    if (minimumCodeSize < 2 || minimumCodeSize > 8) return {};
    std::vector<std::uint8_t> data;
    if (!readSubBlocks(in, &data)) return {};

    // One byte per pixel, in the order of decoding; interlaced rows are put in place only when the
    // pixels are written.
    std::vector<std::uint8_t> indexes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    if (!decodeLzw(data, minimumCodeSize, indexes)) return {};

    juce::Image image(juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    if (pixels.pixelStride != 4) return {};
    const bool interlaced = (frameFlags & 0x40) != 0;
    for (int n = 0; n < height; ++n) {
        auto* row = reinterpret_cast<juce::PixelARGB*>(pixels.getLinePointer(rowOf(n, height, interlaced)));
        const std::uint8_t* source = indexes.data() + static_cast<std::size_t>(n) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) {
            const int index = source[x];
            // Codes may yield indexes beyond a short colour table. With no table at all the size
            // is 0 and every pixel becomes transparent.
            if (index == transparent || index >= paletteSize)
                row[x].setARGB(0, 0, 0, 0);  // transparent, or outside the colour table
            else
                row[x] = palette[static_cast<std::size_t>(index)];
        }
    }
    return image;
}

}  // namespace torva::nexory::picturecodecs
