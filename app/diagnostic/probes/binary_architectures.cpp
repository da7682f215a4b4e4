/*
 * Names a binary's processor architectures from a few small reads through the caller's reader, so
 * no file is loaded whole. The first 32 bytes choose between a fat Mach-O table, a thin 64-bit
 * Mach-O header and a PE file, and each branch turns a CPU field into a word. A failed read or an
 * unknown format returns the names found so far, possibly none.
 */
#include "app/diagnostic/probes/binary_architectures.h"

#include "platform/base/little_endian.h"

namespace torva::nexory::diagnostic {
namespace {

constexpr std::uint32_t fatMagic = 0xCAFEBABE;
constexpr std::uint32_t fatMagic64 = 0xCAFEBABF;
constexpr std::uint32_t machMagic64 = 0xFEEDFACF;
constexpr std::uint32_t peHeaderLimit = 1048576;

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::string machOName(std::uint32_t cpuType) {
    if (cpuType == 0x0100000C) return "apple-silicon";
    if (cpuType == 0x01000007) return "intel";
    return "other";
}

std::string peName(std::uint16_t machine) {
    if (machine == 0x8664) return "x64";
    if (machine == 0x014C) return "x86";
    if (machine == 0xAA64) return "arm64";
    return "other";
}

}  // namespace

std::vector<std::string> binaryArchitectures(const Reader& read) {
    std::vector<std::string> names;
    std::uint8_t head[32];
    if (!read || !read(0, head, sizeof head)) return names;

    const std::uint32_t magic = be32(head);
    if (magic == fatMagic || magic == fatMagic64) {
        const std::uint32_t count = be32(head + 4);
        // Java class files open with the same 0xCAFEBABE; their next four bytes hold a version,
        // such as 52, which this range turns away.
        if (count < 1 || count > 8) return names;
        // Entries start at byte 8 and lead with the CPU type: the second lies at 28 in the 32-bit
        // table and at 40 in the 64-bit one.
        const std::uint64_t stride = magic == fatMagic ? 20 : 32;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint8_t entry[20];
            if (!read(8 + i * stride, entry, sizeof entry)) break;
            names.push_back(machOName(be32(entry)));
        }
        return names;
    }
    if (::platform::readLe32(head) == machMagic64) {
        names.push_back(machOName(::platform::readLe32(head + 4)));
        return names;
    }
    if (head[0] == 'M' && head[1] == 'Z') {
        std::uint8_t dos[64];
        if (!read(0, dos, sizeof dos)) return names;
        // Byte 60 of the DOS header holds the offset of the PE header; the limit refuses a wild
        // value before it is used for a read.
        const std::uint32_t offset = ::platform::readLe32(dos + 60);
        if (offset < 1 || offset > peHeaderLimit) return names;
        std::uint8_t pe[6];
        if (!read(offset, pe, sizeof pe)) return names;
        if (pe[0] == 'P' && pe[1] == 'E' && pe[2] == 0 && pe[3] == 0) names.push_back(peName(::platform::readLe16(pe + 4)));
    }
    return names;
}

}  // namespace torva::nexory::diagnostic
