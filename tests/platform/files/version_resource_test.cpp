/*
 * Plants version blocks in files that are otherwise filler and checks that the reader finds them
 * by content, returns exactly their bytes and answers queries on them. fileVersionInfo yields the
 * block and verQueryValue then looks up a backslash path inside it, so each query depends on the
 * read before it.
 */
#include "platform/files/version_resource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/utf16.h"
#include "support/temp_machine.h"
#include "support/update_packages.h"
#include "support/version_resources.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_support::MachineTest;

// Text values come back as little-endian UTF-16 bytes; this makes them comparable with plain
// literals.
std::string utf8(std::span<const std::uint8_t> bytes) { return platform::utf8Of(platform::utf16FromLeBytes(bytes)); }

TEST_F(MachineTest, VersionResourceFoundInAProgramAndQueried) {
    const Bytes block = testing_support::versionBlockWithStrings(4, 2, 7, 9, u"Maker Ltd", u"Nexory Tool");
    Bytes image(5000, 0xCC);
    // The odd offset 3001 means the search cannot rely on alignment, and the filler after the
    // block means its end must come from the block, not from the end of the file.
    image.insert(image.begin() + 3001, block.begin(), block.end());
    testing_support::writeHostFile(machine.host("C:\\Tools\\tool.exe"), std::string(image.begin(), image.end()));

    const auto read = platform::fileVersionInfo("C:\\Tools\\tool.exe");
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(*read, block);

    const auto fixed = platform::verQueryValue(*read, u"\\");
    ASSERT_TRUE(fixed);
    ASSERT_EQ(fixed->size(), 52u);
    // dwFileVersionMS fills bytes 8 to 11, low word first, so its high word is at 10 and 11: the
    // major version, 4.
    EXPECT_EQ((*fixed)[10] | ((*fixed)[11] << 8), 4);  // HIWORD of dwFileVersionMS
    const auto translation = platform::verQueryValue(*read, u"\\VarFileInfo\\Translation");
    ASSERT_TRUE(translation);
    // Two little-endian words, 0x0409 and 0x04B0, which joined give the string table's name
    // 040904B0 used below.
    EXPECT_EQ(Bytes(translation->begin(), translation->end()), (Bytes{0x09, 0x04, 0xB0, 0x04}));
    // Names match whatever their case: companyname here, and 040904b0 in the next query.
    const auto company = platform::verQueryValue(*read, u"\\StringFileInfo\\040904B0\\companyname");
    ASSERT_TRUE(company);
    EXPECT_EQ(utf8(*company), "Maker Ltd");
    EXPECT_EQ(utf8(*platform::verQueryValue(*read, u"\\StringFileInfo\\040904b0\\ProductName")), "Nexory Tool");
    // A string absent from an existing table fails just as a table of another language does.
    EXPECT_FALSE(platform::verQueryValue(*read, u"\\StringFileInfo\\040904b0\\FileDescription"));
    EXPECT_FALSE(platform::verQueryValue(*read, u"\\StringFileInfo\\040c04b0\\CompanyName"));
}

TEST_F(MachineTest, VersionResourceAcrossReadChunksAndMissing) {
    // The block straddles the reader's first megabyte.
    const Bytes block = testing_support::versionBlock(1, 0, 64);
    // The block starts 50 bytes before the 1048576 mark, so a reader that searched each chunk by
    // itself would miss it.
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
