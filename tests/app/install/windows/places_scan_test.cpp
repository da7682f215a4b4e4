// The places scan over a stand-in machine with registry values, other
// hosts' settings files in the user's folders, program files folders and
// two fixed drives, a network drive and a junction.
#include "app/install/windows/places_scan.h"

#include <gtest/gtest.h>

#include "app/install/windows/daw_settings.h"
#include "platform/base/drive_types_standin.h"
#include "platform/base/known_folders.h"
#include "platform/base/machine_standin.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/security/security_standin.h"
#include "support/as_account.h"
#include "support/temp_machine.h"

namespace torva::nexory {
namespace {

namespace reg = platform::reg;

std::string describe(const std::vector<FoundPlace>& list) {
    std::string text;
    for (const auto& place : list) text += place.folder + " | " + place.formats + " | " + place.source + "\n";
    return text;
}

class PlacesScan : public testing_support::MachineTest {
protected:
    // The order matters: alice must exist before her account is entered, and roaming is looked up
    // after that because roaming app data belongs to a user. Looked up earlier, it could name a
    // folder where the scan does not find the files put there.
    void SetUp() override {
        ASSERT_TRUE(platform::addInteractiveUser("alice"));
        alice.emplace("alice");
        for (const char letter : {'D', 'N'}) platform::addDrive(letter);
        // Folders can be made on N: as on D:, so the drive type is what tells the network drive
        // from the fixed one.
        ASSERT_TRUE(platform::setDriveType('N', platform::DriveType::remote));
        roaming = platform::knownFolderPath(platform::KnownFolderId::roamingAppData);
    }

    // A failed ASSERT leaves only this helper and not the test that called it, so the message
    // names the path.
    void folders(std::initializer_list<const char*> paths) {
        for (const char* path : paths) ASSERT_EQ(platform::createFolders(path), 0u) << path;
    }
    void file(const std::string& path, const std::string& bytes) {
        ASSERT_EQ(platform::createFolders(platform::parentPath(path)), 0u);
        ASSERT_EQ(platform::writeFileReplacing(path, bytes), 0u) << path;
    }
    // The key is made if it is missing. A caller passes another type for a value that holds a
    // variable, such as %ProgramFiles%.
    void text(reg::Root root, const std::string& key, const char* name, const std::string& value,
              std::uint32_t type = reg::typeSz) {
        auto made = reg::createKey(root, key, reg::allAccess);
        ASSERT_TRUE(made);
        ASSERT_EQ(reg::setString(made->key, name, value, type), 0u);
    }

    // Empty until SetUp, since the account cannot be entered while the fixture is being
    // constructed.
    std::optional<testing_support::ScopedAccount> alice;
    std::string roaming;
};

// Makes a valid VST3 record: 1 in four bytes, low byte first, then 0, the flag 1, the count of
// UTF-16 units and the text. The length 6 must be given, because the zero bytes would otherwise
// cut that literal short.
std::string abletonRecord(const std::u16string& folder) {
    std::string bytes("\x0FVst3Preferences", 16);
    bytes += std::string("\x01\x00\x00\x00\x00\x01", 6);
    const auto count = static_cast<std::uint32_t>(folder.size());
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((count >> (8 * i)) & 0xFF);
    for (const char16_t u : folder) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

TEST_F(PlacesScan, GathersEverySourceInOrderAndKeepsWhatPassesTheProbe) {
    // C:\VSTPlugins is made only as the parent of Sub, and C:\Real only as the target of the
    // junction; the scan lists neither Sub nor Real.
    folders({"C:\\VST Registry", "C:\\Program Files\\Torva\\Sonwick", "C:\\Program Files\\VSTPlugins",
             "C:\\Program Files\\Common Files\\VST3", "C:\\Program Files\\Common Files\\Avid\\Audio\\Plug-Ins (Unused)",
             "D:\\Reaper VST", "D:\\Ableton VST3", "D:\\Studio VST", "D:\\Studio CLAP", "D:\\FL VST3", "D:\\FL VST2",
             "C:\\VST3", "C:\\VSTPlugins\\Sub", "D:\\VSTPlugins", "D:\\Program Files\\VSTPlugins", "N:\\VST", "C:\\Real"});
    ASSERT_EQ(platform::createMountPoint("C:\\Junction VST", "C:\\Real"), 0u);

    // The VST registry value in both views, the second spelled otherwise.
    text(reg::Root::localMachine, "SOFTWARE\\VST", "VSTPluginsPath", "C:\\VST Registry");
    // Case, the kind of slash and a slash at the end do not count, so this value merges into the
    // first place, which keeps its own spelling.
    text(reg::Root::localMachine, "SOFTWARE\\WOW6432Node\\VST", "VSTPluginsPath", "c:/vst registry/");
    text(reg::Root::localMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Torva Sonwick_is1",
         "InstallLocation", "%ProgramFiles%\\Torva\\Sonwick", reg::typeExpandSz);
    // C:\VST Registry is already listed and adds nothing, and the server path is refused by its
    // text alone. N:\VST, the junction and the missing folder look like ordinary paths, so they
    // stay in the list until the probe.
    file(roaming + "\\REAPER\\reaper.ini",
         "[reaper]\nvstpath64=C:\\VST Registry;D:\\Reaper VST;N:\\VST;C:\\Junction VST;C:\\Missing;\\\\server\\vst\n");
    // Two bytes stand before the marker, so the reader has to search for it and cannot expect it
    // at the start of the file.
    file(roaming + "\\Ableton\\Live 12.1\\Preferences\\Preferences.cfg", "\x01\x02" + abletonRecord(u"D:\\Ableton VST3"));
    // The record itself is valid, but its folder is not named Live, so D:\Not Live must not
    // appear.
    file(roaming + "\\Ableton\\Other\\Preferences\\Preferences.cfg", abletonRecord(u"D:\\Not Live"));
    // The name of the settings file decides the formats: this one gives vst2 vst3 and
    // ClapPlugins.settings gives clap. One lies in x64 and the other directly in the version
    // folder, and both are found.
    file(roaming + "\\PreSonus\\Studio One 6\\x64\\Vstplugins.settings",
         "<Settings><List x:id=\"userPaths\"><Url url=\"file:///D:/Studio%20VST\"/></List></Settings>");
    file(roaming + "\\PreSonus\\Studio One 6\\ClapPlugins.settings",
         "<Settings><List x:id=\"userPaths\"><Url url=\"file:///D:/Studio%20CLAP\"/></List></Settings>");
    const std::string lists = "Software\\Image-Line\\Shared\\Plugin search paths\\List";
    text(reg::Root::currentUser, lists + "\\0", "path", "D:\\FL VST3");
    {
        auto key = reg::createKey(reg::Root::currentUser, lists + "\\0", reg::allAccess);
        ASSERT_EQ(reg::setDword(key->key, "plugclass", 7), 0u);
        // Class 3 names no format, so this list adds no place, while class 7 above gives vst3.
        auto other = reg::createKey(reg::Root::currentUser, lists + "\\1", reg::allAccess);
        ASSERT_EQ(reg::setString(other->key, "path", "D:\\Effects only"), 0u);
        ASSERT_EQ(reg::setDword(other->key, "plugclass", 3), 0u);
    }
    text(reg::Root::currentUser, "Software\\Image-Line\\Shared\\Plugins\\FL Studio", "VstDir64", "D:\\FL VST2");

    // placesScan lists source by source and does not ask whether a folder can be used; that is
    // left to scanPlaces below. The order matters, because the first source to name a folder gives
    // the place its spelling and source.
    EXPECT_EQ(describe(placesScan()),
              "C:\\VST Registry | vst2 vst3 | vst-registry\n"
              "C:\\Program Files\\Torva\\Sonwick | vst2 vst3 clap aax | former-installer\n"
              "C:\\Program Files\\VSTPlugins | vst2 | program-files\n"
              "C:\\Program Files\\Common Files\\VST3 | vst3 | program-files\n"
              "C:\\Program Files\\Common Files\\Avid\\Audio\\Plug-Ins (Unused) | aax | pro-tools-unused\n"
              "D:\\Reaper VST | vst2 vst3 | reaper\n"
              "N:\\VST | vst2 vst3 | reaper\n"
              "C:\\Junction VST | vst2 vst3 | reaper\n"
              "C:\\Missing | vst2 vst3 | reaper\n"
              "D:\\Ableton VST3 | vst3 | ableton\n"
              "D:/Studio VST | vst2 vst3 | studio-one\n"
              "D:/Studio CLAP | clap | studio-one\n"
              "D:\\FL VST3 | vst3 | fl-studio\n"
              "D:\\FL VST2 | vst2 | fl-studio\n"
              "C:\\VSTPlugins | vst2 | disk-root\n"
              "C:\\VST3 | vst3 | disk-root\n"
              "D:\\VSTPlugins | vst2 | other-disk\n"
              "D:\\Program Files\\VSTPlugins | vst2 | other-disk\n");

    // The network drive, the junction and the missing folder go.
    const std::string kept = describe(scanPlaces());
    EXPECT_EQ(kept.find("N:\\VST"), std::string::npos);
    EXPECT_EQ(kept.find("Junction"), std::string::npos);
    EXPECT_EQ(kept.find("Missing"), std::string::npos);
    EXPECT_NE(kept.find("D:\\FL VST2 | vst2 | fl-studio\n"), std::string::npos);
    // The full list has 18 lines and the probe drops three of them, which leaves 15.
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 15);
}

TEST_F(PlacesScan, SixtyFourPlacesAtMostWhileListedOnesStillGainFormats) {
    text(reg::Root::localMachine, "SOFTWARE\\VST", "VSTPluginsPath", "C:\\Shared");
    std::string ini = "[reaper]\nvstpath=C:\\Shared";
    // C:\Shared and Reaper 0 to 62 make 64 places, so the other 17 folders are turned away.
    for (int i = 0; i < 80; ++i) ini += ";C:\\Reaper " + std::to_string(i);
    file(roaming + "\\REAPER\\reaper.ini", ini + "\n");
    // A later source names the first place again, and a new one.
    file(roaming + "\\PreSonus\\Studio One 6\\ClapPlugins.settings",
         "<List x:id=\"userPaths\"><Url url=\"file:///C:/Shared/\"/><Url url=\"file:///C:/Clap only\"/></List>");
    text(reg::Root::currentUser, "Software\\Image-Line\\Shared\\Plugins\\FL Studio", "VstDir", "C:\\Sixty-fifth");

    const auto list = placesScan();
    // front and back need a list that is not empty, so a wrong size has to end the test here.
    ASSERT_EQ(list.size(), placesLimit);
    EXPECT_EQ(list.front().folder, "C:\\Shared");
    EXPECT_EQ(list.front().source, "vst-registry");
    // The clap comes from the later settings file, which spells the folder "C:/Shared/". A full
    // list here refuses new places but still joins formats, while addFolderText on a full list
    // takes neither.
    EXPECT_EQ(list.front().formats, "vst2 vst3 clap");
    EXPECT_EQ(list.back().folder, "C:\\Reaper 62");
    for (const auto& place : list) {
        EXPECT_NE(place.folder, "C:\\Sixty-fifth");
        EXPECT_NE(place.folder, "C:/Clap only");
    }
}

TEST_F(PlacesScan, HostileSettingsFilesAndValuesAddNothing) {
    // A settings file that is a folder, a link, and one far too large.
    folders({"C:\\Target"});
    ASSERT_EQ(platform::createFolders(roaming + "\\REAPER\\reaper.ini"), 0u);
    ASSERT_EQ(platform::createFolders(roaming + "\\Ableton\\Live 11\\Preferences"), 0u);
    ASSERT_EQ(platform::createSymbolicLink(roaming + "\\Ableton\\Live 11\\Preferences\\Preferences.cfg", "C:\\Target"), 0u);
    // The valid record starts 10 bytes past the limit, so C:\Target would be listed only if the
    // file were read beyond it.
    std::string huge(settingsFileLimit + 10, '\0');
    huge += abletonRecord(u"C:\\Target");
    file(roaming + "\\Ableton\\Live 12\\Preferences\\Preferences.cfg", huge);
    text(reg::Root::localMachine, "SOFTWARE\\VST", "VSTPluginsPath", "");
    text(reg::Root::localMachine, "SOFTWARE\\WOW6432Node\\VST", "VSTPluginsPath", "http://example.com/vst");
    // C:\VST3 and the other standard folders that the first test creates are not made here, so an
    // empty list also shows that they are not listed when absent.
    EXPECT_EQ(describe(placesScan()), "");
}

}  // namespace
}  // namespace torva::nexory
