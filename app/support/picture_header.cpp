/*
 * Recognises a picture by its leading bytes and reads size and orientation without decoding it.
 * pictureSize tries PNG first, then walks JPEG segments, then compares the signatures of other
 * formats. Every read is preceded by a check against the byte count, so cut-off input ends the
 * search. A PNG without its header chunk in place, or a JPEG without a frame header, stays
 * unknownFormat.
 */
#include "app/support/picture_header.h"

#include <cstring>

#include "app/pages/pictures/catalogue_pictures.h"

namespace torva::nexory::ui {
namespace {

constexpr std::uint8_t pngSignature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr int mostDirectoryEntries = 200;

std::int64_t pngSide(const std::uint8_t* p) {
    const std::uint32_t value = readBigEndian(p, true, 4);
    // PNG limits a side to 2147483647; a larger value is held at that limit, so it still reads as
    // huge.
    return (value & 0x80000000u) != 0 ? 2147483647 : static_cast<std::int64_t>(value);
}

bool startsWith(const std::uint8_t* bytes, std::size_t count, const char* text, std::size_t at = 0) {
    const std::size_t length = std::strlen(text);
    return count >= at + length && std::memcmp(bytes + at, text, length) == 0;
}

// The orientation tag of an Exif block (the TIFF header onwards), 0 when
// there is none to read.
int exifOrientation(const std::uint8_t* tiff, std::size_t size) {
    if (size < 8) return 0;
    bool big = false;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        big = true;
    else if (!(tiff[0] == 'I' && tiff[1] == 'I'))
        return 0;
    // Exif blocks come in either byte order, so numbers are read in the order the first two bytes
    // declare.
    const auto u16 = [big](const std::uint8_t* p) { return readBigEndian(p, big, 2); };
    const auto u32 = [big](const std::uint8_t* p) { return readBigEndian(p, big, 4); };
    if (u16(tiff + 2) != 42) return 0;
    const std::uint32_t directory = u32(tiff + 4);
    // Subtracting after the first test avoids an addition that could overflow; 2 bytes are needed
    // for the entry count.
    if (directory > size || size - directory < 2) return 0;
    const int entries = u16(tiff + directory);
    for (int i = 0; i < entries && i < mostDirectoryEntries; ++i) {
        // Entries are 12 bytes each after the 2-byte count, with the value at offset 8. A
        // directory at 8 has its first entry at 10 and that entry's value at 18.
        const std::size_t at = directory + 2 + static_cast<std::size_t>(i) * 12;
        if (at + 12 > size) break;
        if (u16(tiff + at) != 0x0112) continue;
        const int value = u16(tiff + at + 8);
        // A value outside 1 to 8 counts as upright; 0 is kept for no tag found.
        return value >= 1 && value <= 8 ? value : 1;
    }
    return 0;
}

void readJpeg(const std::uint8_t* bytes, std::size_t count, HeaderFacts& facts) {
    int orientation = 0;
    std::size_t at = 2;
    while (at + 4 <= count) {
        if (bytes[at] != 0xFF) break;
        const std::uint8_t marker = bytes[at + 1];
        // These markers stand alone, with no length field after them.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        // Extra 0xFF bytes may pad the space before a marker, so only one is stepped over.
        if (marker == 0xFF) {
            at += 1;
            continue;
        }
        // After the end of the image or the start of scan data no more header segments can be read
        // this way.
        if (marker == 0xD9 || marker == 0xDA) break;
        const std::size_t length = readBigEndian(bytes + at + 2, true, 2);
        // The length counts its own 2 bytes, so less than 2 is malformed and would stall or
        // misplace the walk.
        if (length < 2 || at + 2 + length > count) break;
        const std::uint8_t* data = bytes + at + 4;
        const std::size_t dataSize = length - 2;
        // A length above 15 leaves at least 14 data bytes: 6 for the Exif name and 8 for the TIFF
        // header.
        if (marker == 0xE1 && length > 15 && orientation == 0 && std::memcmp(data, "Exif\0\0", 6) == 0)
            orientation = exifOrientation(data + 6, dataSize - 6);
        // C4, C8 and CC lie in the frame range but are not frame headers.
        const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame && length > 6) {
            // One precision byte comes first, then the height, then the width.
            facts.height = readBigEndian(bytes + at + 5, true, 2);
            facts.width = readBigEndian(bytes + at + 7, true, 2);
            facts.format = jpegFormat;
            break;
        }
        at += 2 + length;
    }
    facts.orientation = orientation == 0 ? 1 : orientation;
}

}  // namespace

HeaderFacts pictureSize(const std::uint8_t* bytes, std::size_t count) {
    HeaderFacts facts;
    if (bytes == nullptr) return facts;
    // 24 bytes reach to the end of the height: signature 8, chunk length and type 8, two sides 8.
    if (count >= 24 && std::memcmp(bytes, pngSignature, sizeof pngSignature) == 0) {
        if (std::memcmp(bytes + 12, "IHDR", 4) == 0) {
            facts.format = pngFormat;
            facts.width = pngSide(bytes + 16);
            facts.height = pngSide(bytes + 20);
        }
        return facts;
    }
    if (count >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        readJpeg(bytes, count, facts);
        return facts;
    }
    const bool other = (count >= 12 && startsWith(bytes, count, "ftyp", 4)) ||
                       (startsWith(bytes, count, "RIFF") && startsWith(bytes, count, "WEBP", 8)) ||
                       startsWith(bytes, count, "GIF8") ||
                       (count >= 4 && std::memcmp(bytes, "II\x2A\x00", 4) == 0) ||
                       (count >= 4 && std::memcmp(bytes, "MM\x00\x2A", 4) == 0) || startsWith(bytes, count, "BM");
    if (other) facts.format = otherPictureFormat;
    return facts;
}

}  // namespace torva::nexory::ui
