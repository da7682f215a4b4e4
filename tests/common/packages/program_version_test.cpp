/*
 * Checks the ways a program version is obtained: parsed from announced text, read from the version
 * block in an image's bytes, and read from a file on the machine. The result is a ProgramVersion
 * of three parts, or nothing when the input breaks a rule, so accepted inputs stand next to near
 * misses. The image tests build byte arrays and damage chosen offsets of the block. The file tests
 * hold readFileVersion to the same results within size limits, and the last test compares a built
 * program with the project's own version text.
 */
#include "common/packages/program_version.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/base/machine.h"
#include "support/pe_image_writer.h"
#include "support/temp_machine.h"
#include "support/update_packages.h"

namespace {

using namespace torva::nexory::updates;
using testing_support::Bytes;
using testing_support::bytesOf;

TEST(AnnouncedVersion, TableOfTexts) {
    struct Case {
        std::string text;
        std::optional<ProgramVersion> expected;
    };
    const ProgramVersion v123{1, 2, 3};
    // Missing parts count as 0, and one line end, \n or \r\n, may follow; a lone \r, a second line
    // end or a blank may not. Leading zeros are refused. 4294967295 is the largest 32-bit value,
    // and 4294967296 must fail instead of wrapping to 0.
    const std::vector<Case> cases = {
        {"1.2.3", v123},        {"1.2.3\n", v123},       {"1.2.3\r\n", v123},
        {"1.2", ProgramVersion{1, 2, 0}},  {"7", ProgramVersion{7, 0, 0}},
        {"0.0.0", ProgramVersion{0, 0, 0}}, {"4294967295", ProgramVersion{4294967295u, 0, 0}},
        {"01.2.3", {}}, {"1.02.3", {}}, {"1.2.3.4", {}}, {"1..2", {}}, {"1.2.", {}}, {".1", {}},
        {"1.2.3 ", {}}, {"1.2.3\r", {}}, {"1.2.3\n\n", {}}, {"v1.2.3", {}}, {"", {}},
        {"4294967296", {}}, {"\n", {}}, {"\r\n", {}}, {"1.2.3\r\n\n", {}},
        {std::string(31, '1').insert(0, "1."), {}},  // 33 bytes
    };
    for (const auto& c : cases) EXPECT_EQ(parseAnnouncedVersion(bytesOf(c.text)), c.expected) << '"' << c.text << '"';
}

TEST(ProgramVersionOrder, NewerAndText) {
    EXPECT_FALSE(isNewer({2, 5, 7}, {2, 5, 7}));
    EXPECT_TRUE(isNewer({2, 5, 8}, {2, 5, 7}));
    EXPECT_TRUE(isNewer({3, 0, 0}, {2, 99, 99}));
    EXPECT_FALSE(isNewer({2, 99, 99}, {3, 0, 0}));
    EXPECT_TRUE(isNewer({4294967295u, 0, 0}, {4294967294u, 4294967295u, 4294967295u}));
    EXPECT_EQ(versionText({1, 0, 64}), "1.0.64");
    EXPECT_EQ(versionText({4294967295u, 0, 10}), "4294967295.0.10");
}

TEST(VersionFromImage, ReadsTheOneBlockAndIgnoresTheFourthPart) {
    EXPECT_EQ(versionFromImage(testing_support::imageWithVersion(2, 5, 7, 9)), (ProgramVersion{2, 5, 7}));
    // The block alone, at the earliest offset the scan looks at.
    Bytes exact = testing_support::versionBlock(1, 0, 64);
    // The block is 6 bytes of lengths and type, the 30-byte key text, 4 bytes of terminator and
    // padding, and 52 bytes of fixed data: 6 + 30 + 4 + 52 = 92.
    EXPECT_EQ(exact.size(), 92u);
    EXPECT_EQ(versionFromImage(exact), (ProgramVersion{1, 0, 64}));
    EXPECT_FALSE(versionFromImage(Bytes(exact.begin(), exact.end() - 1)));  // 91 bytes
}

TEST(VersionFromImage, RefusesMissingTwiceOrMalformedBlocks) {
    EXPECT_FALSE(versionFromImage(Bytes(500, 'x')));
    Bytes twice = testing_support::imageWithVersion(1, 2, 3, 0, 1000, 100);
    const Bytes block = testing_support::versionBlock(1, 2, 3);
    std::copy(block.begin(), block.end(), twice.begin() + 600);
    EXPECT_FALSE(versionFromImage(twice));
    // The key text alone a second time (as a data string) also counts.
    Bytes keyTwice = testing_support::imageWithVersion(1, 2, 3, 0, 1000, 100);
    // Bytes 6 to 35 are the key text without the lengths or the data. With two keys it is unclear
    // which one leads to the version, so none is given.
    std::copy(block.begin() + 6, block.begin() + 36, keyTwice.begin() + 700);
    EXPECT_FALSE(versionFromImage(keyTwice));

    Bytes badLength = testing_support::imageWithVersion(1, 2, 3);
    // Offset 2 in the block is the length of its fixed data, 52 in a valid one; offset 40, changed
    // further down, is the first byte of the signature.
    badLength[200 + 2] = 50;
    EXPECT_FALSE(versionFromImage(badLength));
    Bytes badSignature = testing_support::imageWithVersion(1, 2, 3);
    badSignature[200 + 40] ^= 1;
    EXPECT_FALSE(versionFromImage(badSignature));
    // The last offset looked at leaves 80 bytes after the key.
    Bytes nearEnd = Bytes(300, 'x');
    // The block starts at 300 - 86 = 214 and its key at 220, so 80 bytes remain from the key on.
    // The six bytes cut off lie behind the version numbers. One byte fewer leaves 79 and is
    // refused.
    std::copy(block.begin(), block.begin() + 86, nearEnd.begin() + 300 - 86);
    EXPECT_EQ(versionFromImage(nearEnd), (ProgramVersion{1, 2, 3}));
    nearEnd.pop_back();
    EXPECT_FALSE(versionFromImage(nearEnd));
}

// A PE image with its version block in the resource section: the key text
// elsewhere in the image is no second block, two blocks in the section are.
TEST(VersionFromImage, APeImageIsLookedAtInItsResourceSection) {
    using testing_support::PeImage;
    const Bytes block = testing_support::versionBlock(4, 2, 1);
    const Bytes keyText(block.begin() + 6, block.begin() + 36);
    // Builds a PE image with the key text planted in .text and the given blocks in .rsrc, behind
    // 64 zero bytes. A scan of the whole file would meet one key too many; a scan of the section
    // meets the blocks alone.
    const auto image = [&](const std::vector<Bytes>& resources) {
        PeImage pe;
        Bytes code(800, 0xC3);
        std::copy(keyText.begin(), keyText.end(), code.begin() + 100);
        pe.sections.push_back({".text", code, std::nullopt});
        Bytes rsrc(64, 0);
        for (const auto& r : resources) rsrc.insert(rsrc.end(), r.begin(), r.end());
        pe.sections.push_back({".rsrc", rsrc, std::nullopt});
        return testing_support::buildPeImage(pe);
    };
    EXPECT_EQ(versionFromImage(image({block})), (ProgramVersion{4, 2, 1}));
    EXPECT_TRUE(versionKeyOffset(image({block})));
    EXPECT_FALSE(versionFromImage(image({block, block})));
    EXPECT_FALSE(versionFromImage(image({})));  // the key text outside the section is no block
}

class ReadFileVersion : public testing_support::MachineTest {};

// A built program's version comes from its headers and resource section,
// however large the file: debug information or data after them is not read.
TEST_F(ReadFileVersion, ReadsOnlyTheHeadersAndTheResourceSectionOfAProgram) {
    const auto program = machine.host("C:\\Program Files\\large.exe");
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(testing_support::versionPatchTool(), program);
    const auto expected = versionFromImage(bytesOf(testing_support::readHostFile(program)));
    ASSERT_TRUE(expected);
    // 200 << 20 is 200 MiB, below the size at which readFileVersion refuses a file, so the version
    // must still come out.
    ASSERT_EQ(::truncate(program.c_str(), 200 << 20), 0);  // sparse: no disk is used
    // On Linux rchar counts the bytes this process has taken in through read calls, cached or not,
    // so the difference of two calls measures the reading between them. The 7 steps over the text
    // "rchar: ". The bound below is 1 MiB against a file of 200 MiB.
    const auto bytesRead = [] {
        const std::string io = testing_support::readHostFile("/proc/self/io");
        return std::stoll(io.substr(io.find("rchar: ") + 7));
    };
    const long long before = bytesRead();
    EXPECT_EQ(readFileVersion("C:\\Program Files\\large.exe"), expected);
    EXPECT_LT(bytesRead() - before, 1 << 20);
}

TEST_F(ReadFileVersion, ReadsFilesAndRefusesEmptyMissingAndOversized) {
    const auto write = [&](const std::string& winPath, const Bytes& bytes) {
        testing_support::writeHostFile(machine.host(winPath), testing_support::textOf(bytes));
    };
    write("C:\\Program Files\\v.exe", testing_support::imageWithVersion(3, 1, 4));
    EXPECT_EQ(readFileVersion("C:\\Program Files\\v.exe"), (ProgramVersion{3, 1, 4}));
    write("C:\\Program Files\\empty.exe", {});
    EXPECT_FALSE(readFileVersion("C:\\Program Files\\empty.exe"));
    EXPECT_FALSE(readFileVersion("C:\\Program Files\\missing.exe"));

    // Over 256 MiB, made cheaply as a sparse file with a block at its start.
    const auto big = machine.host("C:\\Program Files\\big.exe");
    write("C:\\Program Files\\big.exe", testing_support::imageWithVersion(3, 1, 4));
    // 256 MiB are 268435456 bytes, so the file is one byte over. The same block was accepted above
    // in a small file; the size alone must refuse this one.
    ASSERT_EQ(::truncate(big.c_str(), 268435457), 0);
    EXPECT_FALSE(readFileVersion("C:\\Program Files\\big.exe"));
}

// The programs of this build carry exactly one block: the project version.
TEST(BuiltPrograms, CarryTheProjectVersionAndPatchToAnother) {
    const std::string cmake = testing_support::readHostFile(testing_support::sourceDir() / "CMakeLists.txt");
    const auto at = cmake.find(" VERSION ");
    ASSERT_NE(at, std::string::npos);
    // The 9 steps over " VERSION ", and the text ends at the next blank or bracket: "project(X
    // VERSION 1.4.2)" gives 1.4.2. The blank before the word keeps a "(VERSION" from matching.
    const auto projectVersion = parseAnnouncedVersion(cmake.substr(at + 9, cmake.find_first_of(" )", at + 9) - at - 9));
    ASSERT_TRUE(projectVersion);

    const auto tool = testing_support::versionPatchTool();
    EXPECT_EQ(versionFromImage(bytesOf(testing_support::readHostFile(tool))), projectVersion);

    testing_support::TempFolder folder;
    const auto copy = folder.path() / "patched";
    ASSERT_TRUE(testing_support::patchProgramVersion(tool, copy, "9.8.7", ""));
    EXPECT_EQ(versionFromImage(bytesOf(testing_support::readHostFile(copy))), (ProgramVersion{9, 8, 7}));
}

}  // namespace
