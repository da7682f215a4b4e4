/*
 * Checks how the probe finds music programs and the plug-in folders REAPER has been told to scan.
 * The fixture adds a user, loads that user's registry hive and acts as the account, and the tests
 * then lay out uninstall entries, program files and running programs before calling the probe
 * once. Rows are compared as JSON in their order, so the sequence of the sources, the removal of
 * repeats and the keys left out are checked together.
 */
#include "app/diagnostic/probes/daws_probe.h"

#include <gtest/gtest.h>

#include "platform/base/drive_types_standin.h"
#include "platform/base/machine_standin.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "support/as_account.h"
#include "support/file_holder.h"
#include "support/pe_image_writer.h"
#include "support/update_packages.h"
#include "tests/app/diagnostic/probe_test_support.h"

namespace {

using namespace diagnostic_tests;
namespace fs = std::filesystem;
namespace reg = platform::reg;
namespace ts = testing_support;
using Bytes = std::vector<std::uint8_t>;

const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// A program file for a machine type, with a version block.
std::string program(std::uint16_t machine, std::uint16_t major, std::uint16_t minor) {
    ts::PeImage image;
    image.machine = machine;
    image.sections.push_back({".text", Bytes(64, 0xC3), std::nullopt});
    Bytes bytes = ts::buildPeImage(image);
    const Bytes version = ts::versionBlock(major, minor, 0, 0);
    // The version block is appended after the built image. A program made with 11 and 3 is
    // expected to read as version 11.3.0.0.
    bytes.insert(bytes.end(), version.begin(), version.end());
    return {bytes.begin(), bytes.end()};
}

// Writes one entry of the uninstall list; `view` chooses between the 64-bit and the 32-bit side of
// the registry, which hold separate entries under the same key name.
void uninstallEntry(reg::Root root, std::uint32_t view, const std::string& key,
                    const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [name, value] : values) setRegistryText(root, uninstall + key, name, value, view);
}

class DawsProbe : public ProbeTest {
protected:
    // The hive is loaded before the account is taken on, and the tests rely on both: they write
    // under currentUser and put files into this user's folders.
    void SetUp() override {
        const auto alice = platform::addInteractiveUser("alice");
        ASSERT_TRUE(alice);
        ASSERT_EQ(reg::loadUserHive(alice->sid), 0u);
        account_.emplace(alice->fullName());
    }

    // A running program started from a file of the machine.
    void run(const std::string& winPath) {
        // The folder has to exist before the copy. The running program is the shared file holder
        // under another name, so its process carries the path the probe should find.
        fs::create_directories(machine.host(winPath).parent_path());
        fs::copy_file(ts::fileHolderProgram(), machine.host(winPath));
        // The number is read again below, before the new holder is added to the list, so both
        // places name the same file: 0.txt for the first program, 1.txt for the second.
        write("C:\\Held\\" + std::to_string(running_.size()) + ".txt", "x");
        running_.push_back(std::make_unique<ts::FileHolder>("C:\\Held\\" + std::to_string(running_.size()) + ".txt",
                                                            platform::accessRead, platform::shareAll,
                                                            machine.host(winPath).string()));
        ASSERT_TRUE(running_.back()->held()) << running_.back()->status();
    }

    // The section's items, leaving out host programs of no machine (the
    // process list shows no other machine's processes).
    std::vector<std::string> installed() {
        // Reads section.data directly, so call it after the probe has run; without an "installed"
        // array the pointer would be null.
        std::vector<std::string> rows;
        for (const auto& item : *section.data["installed"].getArray())
            if (!d::textOf(item["path"]).starts_with("/")) rows.push_back(jsonOf(item));
        return rows;
    }

    // Members are destroyed in reverse order, so the running programs end before the account is
    // given up. Keep them declared in this order.
    std::optional<ts::ScopedAccount> account_;
    std::vector<std::unique_ptr<ts::FileHolder>> running_;
};

TEST_F(DawsProbe, UninstallEntriesOfThreeViewsDefaultFoldersAndRunningPrograms) {
    const std::string cubase = "C:\\Program Files\\Steinberg\\Cubase 13\\";
    write(cubase + "Cubase 13 Uninstall.exe", program(0x8664, 1, 0));  // listed first, passed over
    write(cubase + "Cubase13.exe", program(0x8664, 13, 0));
    // The install folder is stored in quotation marks, which the probe has to strip before it
    // looks for the program there.
    uninstallEntry(reg::Root::localMachine, reg::wow64Key64, "{Cubase13}",
                   {{"DisplayName", "Steinberg Cubase 13"}, {"DisplayVersion", "13.0.30"},
                    {"InstallLocation", "\"" + cubase + "\""}});
    // This entry names Cubase and points to the same folder, but it is a driver and must not
    // produce a row.
    uninstallEntry(reg::Root::localMachine, reg::wow64Key64, "CubaseAsio",
                   {{"DisplayName", "Steinberg Cubase ASIO Driver"}, {"InstallLocation", cubase}});
    uninstallEntry(reg::Root::localMachine, reg::wow64Key64, "Notepad++", {{"DisplayName", "Notepad++"}});
    // The same Cubase again in the 32-bit view.
    uninstallEntry(reg::Root::localMachine, reg::wow64Key32, "{Cubase13}",
                   {{"DisplayName", "Steinberg Cubase 13"}, {"DisplayVersion", "13.0.30"}});
    // This entry has no InstallLocation. The program is found through DisplayIcon, whose quotation
    // marks and trailing ",0" have to be removed first.
    const std::string studio = "C:\\Program Files (x86)\\PreSonus\\Studio One 6\\";
    write(studio + "Studio One.exe", program(0x014C, 6, 5));
    uninstallEntry(reg::Root::localMachine, reg::wow64Key32, "Studio One 6",
                   {{"DisplayName", "PreSonus Studio One 6"}, {"DisplayVersion", "6.5.2"},
                    {"DisplayIcon", "\"" + studio + "Studio One.exe\",0"}});
    const std::string live = "C:\\ProgramData\\Ableton\\Live 12 Suite\\";
    // The entry names the folder above Program, so the probe has to look one level down and pick
    // the main program, not the index helper beside it.
    write(live + "Program\\Ableton Live 12 Suite.exe", program(0xAA64, 12, 0));
    write(live + "Program\\Ableton Index.exe", program(0xAA64, 12, 0));
    uninstallEntry(reg::Root::currentUser, reg::wow64Key64, "Ableton Live 12 Suite",
                   {{"DisplayName", "Ableton Live 12 Suite"}, {"DisplayVersion", "12.0.5"}, {"InstallLocation", live}});
    write("C:\\ProgramData\\Ableton\\Live 11 Lite\\Program\\Ableton Live 11 Lite.exe", program(0x8664, 11, 3));
    platform::addDrive('N');
    // For a program on a network drive the row keeps what the registry says, without architecture,
    // place or path, even though the file exists.
    ASSERT_TRUE(platform::setDriveType('N', platform::DriveType::remote));
    write("N:\\Image-Line\\FL Studio 21\\FL64.exe", program(0x8664, 21, 2));
    uninstallEntry(reg::Root::currentUser, reg::wow64Key64, "FL Studio 21",
                   {{"DisplayName", "FL Studio 21"}, {"DisplayVersion", "21.2.3"},
                    {"InstallLocation", "N:\\Image-Line\\FL Studio 21"}});
    // The drive must be added before a program can be placed on it.
    platform::addDrive('D');
    run("D:\\Other\\Cubase13.exe");       // another copy of Cubase: not the installed one running
    run("C:\\Portable\\REAPER\\reaper.exe");  // known to no uninstall entry

    d::platform::daws(env, section);
    // The rows follow the sources: the machine's 64-bit entries, its 32-bit entries, the user's
    // entries, the default folders, and last the running programs that matched no earlier row. The
    // Cubase on D: has the same file name as the installed one, yet gets its own row, and the
    // installed one stays "running": false because paths are compared, not names.
    EXPECT_EQ(installed(),
              (std::vector<std::string>{
                  "{\"name\": \"Steinberg Cubase 13\", \"id\": \"cubase\", \"version\": \"13.0.30\", \"arch\": [\"x64\"], "
                  "\"place\": \"program-files\", \"path\": \"C:\\\\Program Files\\\\Steinberg\\\\Cubase 13\\\\Cubase13.exe\", "
                  "\"running\": false}",
                  "{\"name\": \"PreSonus Studio One 6\", \"id\": \"studioone\", \"version\": \"6.5.2\", \"arch\": [\"x86\"], "
                  "\"place\": \"program-files\", \"path\": \"C:\\\\Program Files (x86)\\\\PreSonus\\\\Studio One 6\\\\Studio One.exe\", "
                  "\"running\": false}",
                  "{\"name\": \"Ableton Live 12 Suite\", \"id\": \"live\", \"version\": \"12.0.5\", \"arch\": [\"arm64\"], "
                  "\"place\": \"program-files\", \"path\": \"C:\\\\ProgramData\\\\Ableton\\\\Live 12 Suite\\\\Program\\\\Ableton Live 12 Suite.exe\", "
                  "\"running\": false}",
                  "{\"name\": \"FL Studio 21\", \"id\": \"flstudio\", \"version\": \"21.2.3\", \"running\": false}",
                  "{\"name\": \"Ableton Live 11 Lite\", \"id\": \"live\", \"version\": \"11.3.0.0\", \"arch\": [\"x64\"], "
                  "\"place\": \"program-files\", \"path\": \"C:\\\\ProgramData\\\\Ableton\\\\Live 11 Lite\\\\Program\\\\Ableton Live 11 Lite.exe\", "
                  "\"running\": false}",
                  "{\"name\": \"Cubase13\", \"id\": \"cubase\", \"version\": \"\", \"arch\": [], \"place\": \"elsewhere\", "
                  "\"path\": \"D:\\\\Other\\\\Cubase13.exe\", \"running\": true, \"mode\": \"x64\"}",
                  "{\"name\": \"reaper\", \"id\": \"reaper\", \"version\": \"\", \"arch\": [], \"place\": \"elsewhere\", "
                  "\"path\": \"C:\\\\Portable\\\\REAPER\\\\reaper.exe\", \"running\": true, \"mode\": \"x64\"}",
              }));
    // There is no REAPER.ini on this machine, and then the key is missing rather than empty.
    EXPECT_FALSE(section.data.getDynamicObject()->hasProperty("customFolders"));
}

TEST_F(DawsProbe, ThePluginPathsReaperIsToldToScan) {
    // The file mixes the line ends \r\n, \r and \n, and upper and lower case in its keys. A key
    // without "=" gives an empty path, a list with semicolons stays one text, and unrelated keys
    // are passed over. The byte E9 is not valid UTF-8 by itself and is expected to come out as
    // "é".
    write("C:\\Users\\alice\\AppData\\Roaming\\REAPER\\REAPER.ini",
          "[REAPER]\r\nvstpath64=C:\\VST;D:\\More VST\r\nVSTPATH=C:\\Old VST\rclap_path64=C:\\CLAP\nother=1\n"
          "vstpath_arm64\nlastproject=C:\\Songs\\x.rpp\nvstpath=caf\xE9\n");
    d::platform::daws(env, section);
    EXPECT_EQ(jsonOf(section.data["customFolders"]),
              "[{\"daw\": \"REAPER\", \"path\": \"C:\\\\VST;D:\\\\More VST\"}, {\"daw\": \"REAPER\", \"path\": \"C:\\\\Old VST\"}, "
              "{\"daw\": \"REAPER\", \"path\": \"C:\\\\CLAP\"}, {\"daw\": \"REAPER\", \"path\": \"\"}, "
              "{\"daw\": \"REAPER\", \"path\": \"caf\xC3\xA9\"}]");
}

TEST_F(DawsProbe, ASubstituteRootGivesOnlyItsReaperPaths) {
    // This entry and the next file belong to the live machine. Neither may show up in the result,
    // which has an empty "installed" list and the path from the substitute folder.
    uninstallEntry(reg::Root::localMachine, reg::wow64Key64, "REAPER", {{"DisplayName", "REAPER (x64)"}});
    write("C:\\Users\\alice\\AppData\\Roaming\\REAPER\\REAPER.ini", "vstpath64=C:\\Live Machine VST\n");
    write("C:\\Cases\\Daws\\home\\AppData\\Roaming\\REAPER\\REAPER.ini", "vstpath64=C:\\Case VST\n");
    env.options.substituteRoot = d::File("C:\\Cases\\Daws");
    // The ini file is looked up below this home folder, so it has to be set along with the root.
    env.home = d::File("C:\\Cases\\Daws\\home");
    d::platform::daws(env, section);
    EXPECT_EQ(jsonOf(section), "{\"installed\": [], \"customFolders\": [{\"daw\": \"REAPER\", \"path\": \"C:\\\\Case VST\"}]}");
}

}  // namespace
