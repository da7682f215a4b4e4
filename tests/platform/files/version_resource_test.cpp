#include "platform/files/version_resource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/utf16.h"
#include "support/temp_machine.h"
#include "support/update_packages.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_support::MachineTest;

void put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void pad4(Bytes& b) {
    while (b.size() % 4 != 0) b.push_back(0);
}

// One node of a version resource: header, key, value, children; wLength
// written last.
Bytes node(const std::u16string& key, const Bytes& value, std::uint16_t valueLength, bool text,
           const std::vector<Bytes>& children = {}) {
    Bytes b;
    put16(b, 0);
    put16(b, valueLength);
    put16(b, text ? 1 : 0);
    for (const char16_t c : key) put16(b, c);
    put16(b, 0);
    pad4(b);
    b.insert(b.end(), value.begin(), value.end());
    for (const auto& child : children) {
        pad4(b);
        b.insert(b.end(), child.begin(), child.end());
    }
    b[0] = static_cast<std::uint8_t>(b.size() & 0xFF);
    b[1] = static_cast<std::uint8_t>(b.size() >> 8);
    return b;
}

Bytes textNode(const std::u16string& key, const std::u16string& value) {
    Bytes v;
    for (const char16_t c : value) put16(v, c);
    put16(v, 0);
    return node(key, v, static_cast<std::uint16_t>(value.size() + 1), true);
}

// A full block as Windows resource compilers lay it out: the fixed file
// information of the build's generator, then StringFileInfo and VarFileInfo.
Bytes fullBlock() {
    const Bytes fixed = testing_support::versionBlock(4, 2, 7, 9);
    const Bytes fixedValue(fixed.begin() + 40, fixed.begin() + 92);
    const Bytes table = node(u"040904b0", {}, 0, true,
                             {textNode(u"CompanyName", u"Maker Ltd"), textNode(u"ProductName", u"Nexory Tool")});
    const Bytes strings = node(u"StringFileInfo", {}, 0, true, {table});
    const Bytes translation = node(u"Translation", {0x09, 0x04, 0xB0, 0x04}, 4, false);
    const Bytes vars = node(u"VarFileInfo", {}, 0, true, {translation});
    return node(u"VS_VERSION_INFO", fixedValue, 52, false, {strings, vars});
}

std::string utf8(std::span<const std::uint8_t> bytes) { return platform::utf8Of(platform::utf16FromLeBytes(bytes)); }

TEST_F(MachineTest, VersionResourceFoundInAProgramAndQueried) {
    const Bytes block = fullBlock();
    Bytes image(5000, 0xCC);
    image.insert(image.begin() + 3001, block.begin(), block.end());
    testing_support::writeHostFile(machine.host("C:\\Tools\\tool.exe"), std::string(image.begin(), image.end()));

    const auto read = platform::fileVersionInfo("C:\\Tools\\tool.exe");
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(*read, block);

    const auto fixed = platform::verQueryValue(*read, u"\\");
    ASSERT_TRUE(fixed);
    ASSERT_EQ(fixed->size(), 52u);
    EXPECT_EQ((*fixed)[10] | ((*fixed)[11] << 8), 4);  // HIWORD of dwFileVersionMS
    const auto translation = platform::verQueryValue(*read, u"\\VarFileInfo\\Translation");
    ASSERT_TRUE(translation);
    EXPECT_EQ(Bytes(translation->begin(), translation->end()), (Bytes{0x09, 0x04, 0xB0, 0x04}));
    const auto company = platform::verQueryValue(*read, u"\\StringFileInfo\\040904B0\\companyname");
    ASSERT_TRUE(company);
    EXPECT_EQ(utf8(*company), "Maker Ltd");
    EXPECT_EQ(utf8(*platform::verQueryValue(*read, u"\\StringFileInfo\\040904b0\\ProductName")), "Nexory Tool");
    EXPECT_FALSE(platform::verQueryValue(*read, u"\\StringFileInfo\\040904b0\\FileDescription"));
    EXPECT_FALSE(platform::verQueryValue(*read, u"\\StringFileInfo\\040c04b0\\CompanyName"));
}

TEST_F(MachineTest, VersionResourceAcrossReadChunksAndMissing) {
    // The block straddles the reader's first megabyte.
    const Bytes block = testing_support::versionBlock(1, 0, 64);
    Bytes image((1u << 20) - 50, 0x11);
    image.insert(image.end(), block.begin(), block.end());
    image.resize(image.size() + 100, 0x22);
    testing_support::writeHostFile(machine.host("C:\\Tools\\big.exe"), std::string(image.begin(), image.end()));
    const auto read = platform::fileVersionInfo("C:\\Tools\\big.exe");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, block);
    EXPECT_FALSE(platform::verQueryValue(*read, u"\\VarFileInfo\\Translation"));

    testing_support::writeHostFile(machine.host("C:\\Tools\\plain.exe"), "no version here");
    EXPECT_EQ(platform::fileVersionInfo("C:\\Tools\\plain.exe").error(), platform::errorResourceTypeNotFound);
    EXPECT_EQ(platform::fileVersionInfo("C:\\Tools\\missing.exe").error(), platform::winerr::fileNotFound);
}

}  // namespace
