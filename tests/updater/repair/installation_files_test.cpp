/*
 * Checks the repairs of the uninstall entry in the registry, of leftover uninstallers and of the
 * font licence files. Each test prepares registry values or files, calls the function and compares
 * both the returned words and what is left behind. Several repairs run twice, because a second run
 * must find nothing more to do. The first two repairs meet in the UninstallString value: one
 * reports whether the uninstaller it names exists, the other uses it to decide which uninstaller
 * to keep.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "support/install_folders.h"
#include "support/temp_machine.h"
#include "support/update_packages.h"
#include "updater/repair/internal/font_licences.h"
#include "updater/repair/internal/installation_data.h"
#include "updater/repair/internal/old_uninstallers.h"
#include "updater/base/service_names.h"
#include "updater/repair/internal/uninstall_entry.h"

namespace {

using namespace torva::nexory::updates;
namespace reg = platform::reg;
namespace ts = testing_support;

const std::string& folder = ts::installFolder;

class InstallationFilesTest : public ts::MachineTest {
protected:
    InstallationFilesTest() { platform::createFolders(folder); }

    std::string path(const std::string& name) const { return folder + "\\" + name; }
    void put(const std::string& name, const std::string& bytes = "x") { ts::writeHostFile(machine.host(path(name)), bytes); }
    bool has(const std::string& name) const { return platform::entryKind(path(name)) != platform::EntryKind::missing; }

    // Creates the key when it is missing and opens it otherwise, so a bare call is enough to make
    // an empty entry. The 64-bit view of the registry is asked for explicitly.
    reg::Key entryKey() {
        auto k = reg::createKey(reg::Root::localMachine, ServiceNames{}.uninstallKey, reg::allAccess | reg::wow64Key64);
        EXPECT_TRUE(k);
        return k->key;
    }
    // A failed read comes back as its error in angle brackets, so a missing value shows as "<2>"
    // and cannot be taken for text.
    std::string value(const std::string& name) {
        auto text = reg::getString(entryKey(), name, 10000);
        return text ? *text : "<" + std::to_string(text.error()) + ">";
    }
    std::vector<std::string> repairEntry() { return repairUninstallEntry(ServiceNames{}.uninstallKey, folder); }
    std::string oldUninstallers() { return repairOldUninstallers(ServiceNames{}.uninstallKey, folder); }
};

std::string dev(const std::string& path) { return std::string("https://") + developmentHostName + path; }

TEST_F(InstallationFilesTest, UninstallEntryAbsentOrWithoutApplication) {
    // Without the key there is a single line, and the repair does not go on to the values.
    EXPECT_EQ(repairEntry(), std::vector<std::string>{"repair programs absent"});
    entryKey();
    // In an empty entry each value is judged by itself: without the program there is no version to
    // write, but the publisher is still filled in. "unknown" means that no uninstaller is named at
    // all.
    EXPECT_EQ(repairEntry(), (std::vector<std::string>{
                                 "repair programs-version unreadable", "repair programs-publisher changed",
                                 "repair programs-links unchanged", "repair uninstaller unknown"}));
    EXPECT_EQ(value("Publisher"), "Harbelle");
}

TEST_F(InstallationFilesTest, UninstallEntryIsCorrectedThenUnchanged) {
    put("TorvaNexory.exe", ts::textOf(ts::imageWithVersion(2, 4, 17)));
    put("unins000.exe");
    const reg::Key key = entryKey();
    ASSERT_EQ(reg::setString(key, "DisplayVersion", std::string(63, '9')), 0u);  // too long for its buffer
    ASSERT_EQ(reg::setString(key, "Publisher", "harbelle"), 0u);                  // case matters
    ASSERT_EQ(reg::setString(key, "URLInfoAbout", dev("/about")), 0u);
    // Scheme and host are matched regardless of case, so this upper-case link has to go as well.
    ASSERT_EQ(reg::setString(key, "HelpLink", "HTTPS://" + [] {
                  std::string upper = developmentHostName;
                  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                  return upper;
              }()),
              0u);
    // A link to another host is left as it is.
    ASSERT_EQ(reg::setString(key, "URLUpdateInfo", "https://harbelle.example/updates"), 0u);
    ASSERT_EQ(reg::setString(key, "UninstallString", "\"" + path("unins000.exe") + "\" /SILENT"), 0u);

    // The two links removed are URLInfoAbout and HelpLink. The "/SILENT" after the closing quote
    // does not keep the uninstaller from being found.
    EXPECT_EQ(repairEntry(), (std::vector<std::string>{
                                 "repair programs-version changed", "repair programs-publisher changed",
                                 "repair programs-links removed 2", "repair uninstaller unchanged"}));
    EXPECT_EQ(value("DisplayVersion"), "2.4.17");
    EXPECT_EQ(reg::queryValue(key, "DisplayVersion", 100).data, reg::dataFromText("2.4.17"));  // NUL included
    EXPECT_EQ(value("Publisher"), "Harbelle");
    // The value is deleted, not emptied: reading it gives error 2, not found.
    EXPECT_EQ(value("HelpLink"), "<2>");
    EXPECT_EQ(value("URLUpdateInfo"), "https://harbelle.example/updates");

    EXPECT_EQ(repairEntry(), (std::vector<std::string>{
                                 "repair programs-version unchanged", "repair programs-publisher unchanged",
                                 "repair programs-links unchanged", "repair uninstaller unchanged"}));
}

TEST_F(InstallationFilesTest, LinkValuesThatCannotBeReadOrAreShortStay) {
    const reg::Key key = entryKey();
    ASSERT_EQ(reg::setString(key, "URLInfoAbout", dev("/") + std::string(2100, 'a')), 0u);  // over 2046 characters
    // Only the beginning of a host name, without a scheme: too short to match, so the comparison
    // must not treat it as a development link.
    ASSERT_EQ(reg::setString(key, "HelpLink", std::string(developmentHostName).substr(0, 19)), 0u);
    ASSERT_EQ(reg::setDword(key, "URLUpdateInfo", 1), 0u);
    const auto lines = repairEntry();
    ASSERT_EQ(lines.size(), 4u);
    // 234 is the Windows error for more data than the buffer holds, 1630 the one for an
    // unsupported type. HelpLink is not listed, because it could be read and simply did not match.
    EXPECT_EQ(lines[2], "repair programs-links failed unreadable-234 unreadable-1630");
    EXPECT_NE(value("HelpLink"), "<2>");
}

TEST_F(InstallationFilesTest, UninstallerPathForms) {
    const reg::Key key = entryKey();
    // No path at all means that the value could not be read; an empty path means that it was read
    // but is badly formed.
    struct Case {
        std::string text;
        std::uint32_t type;
        std::optional<std::string> path;
    };
    // A quoted path runs to its closing quote and may contain spaces; without that quote the
    // result is empty, not a guess at the path. An unquoted path stops before its arguments.
    // Variables are expanded for the expandable type.
    const std::vector<Case> cases = {
        {"\"C:\\A B\\unins000.exe\" /x", reg::typeSz, "C:\\A B\\unins000.exe"},
        {"C:\\A\\unins000.exe /x", reg::typeSz, "C:\\A\\unins000.exe"},
        {"C:\\A\\unins000.exe", reg::typeSz, "C:\\A\\unins000.exe"},
        {"\"C:\\A\\unins000.exe", reg::typeSz, ""},
        {"\"", reg::typeSz, ""},
        {"\"%ProgramFiles%\\H\\unins001.exe\"", reg::typeExpandSz, "C:\\Program Files\\H\\unins001.exe"},
        {std::string(1100, 'x'), reg::typeSz, std::nullopt},  // over its 1022 characters
    };
    for (const auto& c : cases) {
        ASSERT_EQ(reg::setString(key, "UninstallString", c.text, c.type), 0u);
        EXPECT_EQ(uninstallerPath(key), c.path) << c.text;
    }
    ASSERT_EQ(reg::setString(key, "UninstallString", "\"" + path("unins000.exe") + "\""), 0u);
    // The path is known but nothing stands there, hence "missing" and not "unknown".
    EXPECT_EQ(repairEntry().back(), "repair uninstaller missing");
    platform::createFolder(path("unins000.exe"));
    EXPECT_EQ(repairEntry().back(), "repair uninstaller missing");  // a folder is no uninstaller
}

TEST_F(InstallationFilesTest, UninstallerNamesMatch) {
    // The result is the three digits as text, with the leading zeros kept.
    EXPECT_EQ(matchUninstallerName("unins000.exe", ".exe"), "000");
    EXPECT_EQ(matchUninstallerName("UNINS123.EXE", ".exe"), "123");
    // Exactly three digits are required, and the whole name has to match, from the first letter to
    // the end. "unins002.dat" fails only because ".exe" was asked for.
    for (const char* name : {"unins02.exe", "unins0002.exe", "unins002.exe.bak", "uninsa02.exe", "unins002.dat", "xnins002.exe"})
        EXPECT_FALSE(matchUninstallerName(name, ".exe")) << name;
}

TEST_F(InstallationFilesTest, FormerUninstallersGoOnlyWhenTheCurrentOneIsKnown) {
    // Number 000 is a complete set, 001 lacks its data file, and the last two names only resemble
    // an uninstaller's.
    for (const char* name : {"unins000.exe", "unins000.dat", "unins000.msg", "unins001.exe", "unins001.msg",
                             "unins002.exe.bak", "unins02.exe"})
        put(name);
    EXPECT_EQ(oldUninstallers(), "kept-unknown");  // no uninstall key
    const reg::Key key = entryKey();
    // A file of the same name lies in this folder, but the entry points to another one. Going by
    // the name alone would wrongly settle which uninstaller is current.
    ASSERT_EQ(reg::setString(key, "UninstallString", "\"C:\\Elsewhere\\unins000.exe\""), 0u);
    EXPECT_EQ(oldUninstallers(), "kept-unknown");
    EXPECT_TRUE(has("unins001.exe"));

    ASSERT_EQ(reg::setString(key, "UninstallString", "\"" + path("unins000.exe") + "\""), 0u);
    platform::setReadOnly(path("unins001.msg"), true);
    // Files are counted, not sets: unins001.exe and the read-only unins001.msg make 2.
    EXPECT_EQ(oldUninstallers(), "removed 2");
    EXPECT_FALSE(has("unins001.exe"));
    EXPECT_FALSE(has("unins001.msg"));
    for (const char* kept : {"unins000.exe", "unins000.dat", "unins000.msg", "unins002.exe.bak", "unins02.exe"})
        EXPECT_TRUE(has(kept)) << kept;
    EXPECT_EQ(oldUninstallers(), "unchanged");

    // The current uninstaller without its data file is not known for sure.
    put("unins003.exe");
    platform::deleteFile(path("unins000.dat"));
    EXPECT_EQ(oldUninstallers(), "kept-unknown");
    EXPECT_TRUE(has("unins003.exe"));
}

TEST_F(InstallationFilesTest, FontLicencesAreKeptRewrittenOrRefused) {
    const FontLicence& poppins = fontLicenceFiles[0];
    const FontLicence& archivo = fontLicenceFiles[1];
    // The length is passed explicitly, so the text is not assumed to end in a NUL.
    const std::string poppinsText(reinterpret_cast<const char*>(poppins.text), poppins.length);
    EXPECT_EQ(std::string(poppins.fileName), "LICENSE.Poppins-OFL.txt");
    EXPECT_EQ(std::string(archivo.fileName), "LICENSE.Archivo-OFL.txt");
    // The compiled texts are the data files the build installs beside the programs.
    EXPECT_EQ(poppinsText, ts::readHostFile(ts::sourceDir() / "updater/data/LICENSE.Poppins-OFL.txt"));
    EXPECT_EQ(poppinsText, ts::readHostFile(ts::buildDir() / "LICENSE.Poppins-OFL.txt"));

    // The number counts the files written in this run, not those present.
    EXPECT_EQ(repairFontLicences(folder), "written-2");
    EXPECT_EQ(ts::readHostFile(machine.host(path(poppins.fileName))), poppinsText);
    EXPECT_EQ(repairFontLicences(folder), "unchanged");

    // Other content, read-only, and a stale temporary file: replaced.
    put(archivo.fileName, "something else");
    put(std::string(archivo.fileName) + ".new", "half");
    platform::setReadOnly(path(archivo.fileName), true);
    EXPECT_EQ(repairFontLicences(folder), "written-1");
    EXPECT_TRUE(sameContent(path(archivo.fileName), archivo.text, archivo.length));
    EXPECT_FALSE(has(std::string(archivo.fileName) + ".new"));
    // One byte more is different content.
    put(archivo.fileName, std::string(reinterpret_cast<const char*>(archivo.text), archivo.length) + "\n");
    EXPECT_FALSE(sameContent(path(archivo.fileName), archivo.text, archivo.length));
    EXPECT_EQ(repairFontLicences(folder), "written-1");

    // A folder in the first one's place is refused; the second is still handled.
    platform::deleteFile(path(poppins.fileName));
    platform::createFolder(path(poppins.fileName));
    platform::deleteFile(path(archivo.fileName));
    // "refused" takes the place of the count: one licence was written in this run, but the result
    // does not say so.
    EXPECT_EQ(repairFontLicences(folder), "refused");
    EXPECT_TRUE(isRegularFile(path(archivo.fileName)));
    EXPECT_TRUE(platform::folderExists(path(poppins.fileName)));
}

TEST_F(InstallationFilesTest, FontLicencesBehindLinksOrBlockedTemporariesAreRefused) {
    const FontLicence& poppins = fontLicenceFiles[0];
    ts::writeHostFile(machine.host("C:\\Elsewhere\\target.txt"), "outside");
    // Writing through the link would change a file outside the installation folder, so a link is
    // refused and its target keeps its content.
    ASSERT_EQ(platform::createSymbolicLink(path(poppins.fileName), "C:\\Elsewhere\\target.txt"), 0u);
    EXPECT_EQ(replaceTextFile(folder, poppins), "refused");
    EXPECT_EQ(ts::readHostFile(machine.host("C:\\Elsewhere\\target.txt")), "outside");
    platform::deleteFile(path(poppins.fileName));
    // The new text goes through a ".new" file first. When a folder blocks that name, the licence
    // is not written directly instead, so no licence file appears.
    platform::createFolder(path(std::string(poppins.fileName) + ".new"));
    EXPECT_EQ(replaceTextFile(folder, poppins), "refused");
    EXPECT_FALSE(has(poppins.fileName));
}

TEST_F(InstallationFilesTest, FontLicencesAreRemoved) {
    EXPECT_EQ(removeFontLicences(folder), "removed");  // nothing there
    repairFontLicences(folder);
    // An abandoned temporary file has to go together with the licences.
    put(std::string(fontLicenceFiles[1].fileName) + ".new");
    platform::setReadOnly(path(fontLicenceFiles[0].fileName), true);
    EXPECT_EQ(removeFontLicences(folder), "removed");
    for (const auto& entry : fontLicenceFiles) {
        EXPECT_FALSE(has(entry.fileName));
        EXPECT_FALSE(has(std::string(entry.fileName) + ".new"));
    }
    platform::createFolder(path(fontLicenceFiles[0].fileName));  // a folder is left alone
    // The answer is the same when a folder still stands under the name, so "removed" does not
    // prove that the name is free.
    EXPECT_EQ(removeFontLicences(folder), "removed");
    EXPECT_TRUE(has(fontLicenceFiles[0].fileName));
}

}  // namespace
