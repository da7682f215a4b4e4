/*
 * Exercises the diagnostic's file, registry, process and version-resource helpers against a
 * simulated Windows machine. Tests build their state first, through the fixture's write or through
 * platform and registry calls, then call the helpers and compare what comes back. The file readers
 * take the fixture's Env, whose stop flag can end a listing early, while the registry, version and
 * process helpers take plain arguments. Failures come back as values, such as an empty string or a
 * short word like "absent", so the expectations compare results and not exceptions.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/diagnostic/base/file_reading.h"
#include "app/diagnostic/base/section.h"
#include "app/diagnostic/base/windows_helpers.h"
#include "platform/base/drive_types_standin.h"
#include "platform/base/machine_standin.h"
#include "platform/files/files.h"
#include "platform/processes/process.h"
#include "platform/registry/registry.h"
#include "support/as_account.h"
#include "support/temp_machine.h"
#include "support/update_packages.h"
#include "support/version_resources.h"

namespace {

namespace d = torva::nexory::diagnostic;
namespace reg = platform::reg;
using testing_support::MachineTest;

// GoogleTest builds a new fixture object for each test, so a change to env, such as setting stop,
// does not reach the next test.
class DiagnosticFiles : public MachineTest {
protected:
    // Takes a Windows path and writes to the host path that machine maps it to. Parent folders
    // come with the file: writing c\inner.txt is what creates the folder c that the listing test
    // expects.
    void write(const std::string& winPath, const std::string& bytes) {
        testing_support::writeHostFile(machine.host(winPath), bytes);
    }

    d::Env env;
};

// Builds lines of exactly 20 bytes, 19 padded with dots plus the line feed, so that line n starts
// at byte 20 * n and the tests can name offsets directly.
std::string numberedLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        std::string line = "line " + std::to_string(i) + " ";
        line.resize(19, '.');
        text += line + "\n";
    }
    return text;
}

TEST_F(DiagnosticFiles, ReadTextFileCapsFromTheStartOrTheEnd) {
    const std::string text = numberedLines(50);  // 1000 bytes
    ASSERT_EQ(text.size(), 1000u);
    write("C:\\Logs\\a.log", text);
    const d::File file("C:\\Logs\\a.log");

    const auto tail = d::readTextFile(env, file, 110, true);
    EXPECT_EQ(tail.why, "");
    EXPECT_EQ(tail.size, 1000);
    // The last 110 bytes begin inside a line, which is dropped.
    EXPECT_EQ(tail.text, text.substr(900));

    // With a cap above the file size the read starts at byte 0, so no first line is dropped even
    // when reading from the end.
    const auto whole = d::readTextFile(env, file, 2000, true);
    EXPECT_EQ(whole.text, text);
    EXPECT_EQ(whole.size, 1000);

    // Reading from the start cuts at the exact byte and keeps the partial line, unlike reading
    // from the end.
    const auto head = d::readTextFile(env, file, 16, false);
    EXPECT_EQ(head.text, text.substr(0, 16));
}

TEST_F(DiagnosticFiles, ReadTextFileTurnsUtf16WithItsMarkIntoUtf8) {
    // The mark FF FE announces little-endian UTF-16, so the loop writes the low byte of each unit
    // first: é becomes E9 00 and … becomes 26 20.
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : std::u16string(u"h\u00e9llo \u2026\n")) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    write("C:\\Logs\\wide.txt", bytes);
    const auto read = d::readTextFile(env, d::File("C:\\Logs\\wide.txt"), 1000, false);
    EXPECT_EQ(read.text, "h\xC3\xA9llo \xE2\x80\xA6\n");
    // The size counts the bytes on disk, not the converted text: 2 for the mark plus 8 units of 2
    // give 18, while the UTF-8 text has 11.
    EXPECT_EQ(read.size, static_cast<std::int64_t>(bytes.size()));
}

TEST_F(DiagnosticFiles, ReadTextFileSaysWhyNothingWasRead) {
    write("C:\\Logs\\a.log", "x");
    platform::addDrive('N');
    // The shared file does exist on the remote drive, so the expected "protected" comes from where
    // it lies and not from a failed open.
    ASSERT_TRUE(platform::setDriveType('N', platform::DriveType::remote));
    testing_support::writeHostFile(machine.host("N:\\shared.log"), "remote");
    ASSERT_EQ(platform::createSymbolicLink("C:\\Logs\\link.log", "C:\\Logs\\a.log"), platform::winerr::success);

    // The reason depends on what is missing: a missing file in an existing folder is "absent", but
    // a missing parent folder gives "denied". A folder given as a file is "absent" too, and a link
    // is "denied" even though its target is a readable local file.
    const struct {
        d::File file;
        const char* why;
    } cases[] = {
        {d::File(), "not-supported"},
        {d::File("\\\\server\\share\\a.log"), "protected"},
        {d::File("N:\\shared.log"), "protected"},
        {d::File("C:\\Logs\\missing.log"), "absent"},
        {d::File("C:\\NoSuchFolder\\missing.log"), "denied"},
        {d::File("C:\\Logs"), "absent"},
        {d::File("C:\\Logs\\link.log"), "denied"},
    };
    for (const auto& c : cases) {
        const auto read = d::readTextFile(env, c.file, 100, false);
        EXPECT_EQ(read.why, c.why) << c.file.path();
        EXPECT_EQ(read.text, "");
        EXPECT_EQ(read.size, 0);
    }
}

TEST_F(DiagnosticFiles, ListFolderSortsAndHonoursCapsAndVerdicts) {
    write("C:\\Reports\\b.txt", "b");
    write("C:\\Reports\\A.txt", "a");
    write("C:\\Reports\\c\\inner.txt", "c");
    {
        // A hidden file, left out of the listing.
        auto hidden = platform::openFile("C:\\Reports\\hidden.txt", platform::accessWrite, platform::shareAll,
                                         platform::Disposition::createNew, platform::flagHidden);
        ASSERT_TRUE(hidden);
        ASSERT_TRUE(platform::fileInfo("C:\\Reports\\hidden.txt")->hidden);
    }
    // A successful listing must leave the verdict string as it was, so callers may preset it. The
    // folder c sorts by name among the files, and its content is not listed.
    std::string verdict = "untouched";
    const auto all = d::listFolder(env, d::File("C:\\Reports"), 10, &verdict);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].path(), "C:\\Reports\\A.txt");
    EXPECT_EQ(all[1].path(), "C:\\Reports\\b.txt");
    EXPECT_EQ(all[2].path(), "C:\\Reports\\c");
    EXPECT_EQ(verdict, "untouched");

    // The verdict pointer may be omitted, and the cap counts entries returned.
    EXPECT_EQ(d::listFolder(env, d::File("C:\\Reports"), 2).size(), 2u);

    platform::addDrive('N');
    ASSERT_TRUE(platform::setDriveType('N', platform::DriveType::remote));
    testing_support::writeHostFile(machine.host("N:\\Reports\\x.txt"), "x");
    EXPECT_TRUE(d::listFolder(env, d::File("N:\\Reports"), 10, &verdict).empty());
    EXPECT_EQ(verdict, "protected");
    EXPECT_TRUE(d::listFolder(env, d::File("C:\\Nothing"), 10, &verdict).empty());
    EXPECT_EQ(verdict, "absent");
    EXPECT_TRUE(d::listFolder(env, d::File("C:\\Reports\\A.txt"), 10, &verdict).empty());
    EXPECT_EQ(verdict, "absent");

    env.stop = true;  // the run stopped waiting: one entry, then the listing ends
    EXPECT_EQ(d::listFolder(env, d::File("C:\\Reports"), 10).size(), 1u);
}

// Local here means not known to be remote: an empty path and an unknown drive letter both count as
// local, while a network share path does not.
TEST_F(DiagnosticFiles, LocalPaths) {
    platform::addDrive('N');
    ASSERT_TRUE(platform::setDriveType('N', platform::DriveType::remote));
    EXPECT_TRUE(d::platform::isLocalPath(env, d::File("C:\\x")));
    EXPECT_TRUE(d::platform::isLocalPath(env, d::File("Z:\\x")));  // no such drive: not remote
    EXPECT_FALSE(d::platform::isLocalPath(env, d::File("N:\\x")));
    EXPECT_FALSE(d::platform::isLocalPath(env, d::File("\\\\server\\share")));
    EXPECT_TRUE(d::platform::isLocalPath(env, d::File()));
}

TEST_F(DiagnosticFiles, RegistryValuesAndSubkeys) {
    const auto created = reg::createKey(reg::Root::localMachine, "SOFTWARE\\Acme\\Probe", reg::allAccess | reg::wow64Key64);
    ASSERT_TRUE(created);
    const auto& key = created->key;
    ASSERT_EQ(reg::setString(key, "Text", "C:\\Acme \xC3\xA9"), 0u);
    ASSERT_EQ(reg::setString(key, "Expand", "%SystemRoot%\\x", reg::typeExpandSz), 0u);
    ASSERT_EQ(reg::setDword(key, "Number", 42), 0u);
    const std::uint8_t binary[] = {1, 2, 3};
    ASSERT_EQ(reg::setValueBytes(key, "Binary", reg::typeBinary, binary), 0u);
    // 1100 units of 2 bytes plus the 2-byte terminator make the 2202 bytes. The value is valid
    // text, so the empty result expected below comes from its length alone.
    ASSERT_EQ(reg::setString(key, "Long", std::string(1100, 'x')), 0u);  // 2202 bytes in UTF-16
    for (const char* name : {"Zeta", "alpha", "Mid"})
        ASSERT_TRUE(reg::createKey(key, name, reg::allAccess));

    // Reads with the same 64-bit view flag the key was created with. Text comes back as stored,
    // with %SystemRoot% unexpanded, and a number as decimal digits. Binary, overlong and missing
    // values are alike empty, so a caller cannot tell them apart.
    const auto read = [](const char16_t* value) {
        return d::platform::readRegistryText(reg::Root::localMachine, u"SOFTWARE\\Acme\\Probe", value, reg::wow64Key64);
    };
    EXPECT_EQ(read(u"Text"), "C:\\Acme \xC3\xA9");
    EXPECT_EQ(read(u"Expand"), "%SystemRoot%\\x");
    EXPECT_EQ(read(u"Number"), "42");
    EXPECT_EQ(read(u"Binary"), "");
    EXPECT_EQ(read(u"Long"), "");
    EXPECT_EQ(read(u"Missing"), "");
    EXPECT_EQ(d::platform::readRegistryText(reg::Root::localMachine, u"SOFTWARE\\Nobody", u"Text", reg::wow64Key64), "");

    const auto subkeys = d::platform::registrySubkeys(reg::Root::localMachine, u"SOFTWARE\\Acme\\Probe", reg::wow64Key64);
    // The order ignores case: a plain comparison would put Mid and Zeta before alpha, since
    // capitals have lower codes.
    EXPECT_EQ(subkeys, (std::vector<std::u16string>{u"alpha", u"Mid", u"Zeta"}));
    EXPECT_TRUE(d::platform::registrySubkeys(reg::Root::localMachine, u"SOFTWARE\\Nobody", reg::wow64Key64).empty());
}

TEST_F(DiagnosticFiles, KnownFoldersTextsAndProcesses) {
    const testing_support::ScopedAccount alice("alice");
    EXPECT_EQ(d::platform::knownFolder(d::platform::KnownFolderId::profile), "C:\\Users\\alice");
    EXPECT_EQ(d::platform::knownFolder(d::platform::KnownFolderId::programFilesCommon), "C:\\Program Files\\Common Files");
    EXPECT_TRUE(d::platform::toFile("").isEmpty());
    EXPECT_EQ(d::platform::toFile("C:\\x").path(), "C:\\x");

    EXPECT_EQ(d::platform::wideToUtf8(nullptr, -1), "");
    // The explicit length of 4 covers the two trailing NULs, which must not reach the result. A
    // length of -1 reads up to the terminator.
    EXPECT_EQ(d::platform::wideToUtf8(u"h\u00e9\0\0", 4), "h\xC3\xA9");
    EXPECT_EQ(d::platform::wideToUtf8(u"abc", -1), "abc");
    EXPECT_EQ(d::platform::wideFromUtf8("h\xC3\xA9"), u"h\u00e9");

    const auto list = d::platform::processes();
    const auto own = std::find_if(list.begin(), list.end(),
                                  [](const d::platform::Process& p) { return p.id == platform::ownProcessId(); });
    ASSERT_NE(own, list.end());
    EXPECT_FALSE(own->exeName.empty());
    EXPECT_TRUE(own->imagePath.empty());  // the snapshot leaves paths to processPath
    EXPECT_EQ(d::platform::processPath(platform::ownProcessId()), platform::ownProgramPath());
    EXPECT_EQ(d::platform::processPath(0x7FFFFFF0u), std::nullopt);  // no such process
}

TEST_F(DiagnosticFiles, VersionResourceOfAProgramFile) {
    const auto image = testing_support::imageWithVersion(4, 2, 7, 9);
    write("C:\\Tools\\tool.exe", std::string(image.begin(), image.end()));
    const auto info = d::platform::versionInfo("C:\\Tools\\tool.exe");
    EXPECT_EQ(info.version, "4.2.7.9");
    EXPECT_EQ(info.company, "");  // the build's version block carries no strings
    EXPECT_EQ(info.product, "");

    auto named = testing_support::imageWithVersion(1, 0, 0, 0, 300, 10);
    const auto block = testing_support::versionBlockWithStrings(2, 5, 0, 1, u"Maker \u00e9", u"Nexory Tool");
    named.insert(named.end(), block.begin(), block.end());
    // The first block of the file counts.
    write("C:\\Tools\\two.exe", std::string(named.begin(), named.end()));
    EXPECT_EQ(d::platform::versionInfo("C:\\Tools\\two.exe").version, "1.0.0.0");
    write("C:\\Tools\\named.exe", std::string(block.begin(), block.end()));
    const auto strings = d::platform::versionInfo("C:\\Tools\\named.exe");
    EXPECT_EQ(strings.version, "2.5.0.1");
    EXPECT_EQ(strings.company, "Maker \xC3\xA9");
    EXPECT_EQ(strings.product, "Nexory Tool");

    const auto zero = testing_support::imageWithVersion(0, 0, 0, 0);
    write("C:\\Tools\\zero.exe", std::string(zero.begin(), zero.end()));
    EXPECT_EQ(d::platform::versionInfo("C:\\Tools\\zero.exe").version, "");

    write("C:\\Tools\\plain.exe", "no resource");
    const auto none = d::platform::versionInfo("C:\\Tools\\plain.exe");
    EXPECT_EQ(none.version + none.company + none.product, "");
    EXPECT_EQ(d::platform::versionInfo("C:\\Tools\\missing.exe").version, "");
}

}  // namespace
