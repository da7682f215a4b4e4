/*
 * Checks how a folder meant for plug-ins is judged, how the usual folder of a format is
 * recognised, and which installed copies a changed folder setting would move. The FolderChecks
 * tests share a simulated machine: SetUp fills it with drives, folders, a file and links, and the
 * tests then pass Windows paths to the code under test. folderWriteCheck takes a flag for the
 * write probe, so one folder can be judged both with and without it. The last test joins the parts
 * by handing settings, installed copies and thisComputer() to viewOf.
 */
#include "app/install/folder_checks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/drive_types_standin.h"
#include "platform/base/machine_standin.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/security/security_standin.h"
#include "support/as_account.h"
#include "support/temp_machine.h"

namespace {

using namespace torva::nexory;
using folders::Verdict;
namespace fs = std::filesystem;

class FolderChecks : public testing_support::MachineTest {
protected:
    // Built after the MachineTest base and before SetUp runs, and destroyed before that base. The
    // home folder and AppData cases below depend on the account being alice.
    testing_support::ScopedAccount alice_{"alice"};

    void SetUp() override {
        // The first character of each path is its drive letter, so the drive is added before any
        // folder is made on it. C comes up twice and is simply added again.
        for (const char* folder : {"C:\\Plugins\\VST3", "C:\\Target\\Plugins", "D:\\Audio\\VST3", "E:\\Stick\\VST3"}) {
            platform::addDrive(folder[0]);
            ASSERT_EQ(platform::createFolders(folder), platform::winerr::success) << folder;
        }
        ASSERT_EQ(platform::createFolders("C:\\Users\\alice\\Documents\\Plugins"), platform::winerr::success);
        testing_support::writeHostFile(machine.host("C:\\Plugins\\file"), "x");
        // Both links lead into C:\Target, whose Plugins folder was made above. C:\Junction\Plugins
        // therefore reaches a real folder, and its link verdict can't be confused with a missing
        // one.
        ASSERT_EQ(platform::createMountPoint("C:\\Junction", "C:\\Target"), platform::winerr::success);
        ASSERT_EQ(platform::createSymbolicLink("C:\\Plugins\\Linked", "C:\\Target\\Plugins"), platform::winerr::success);
        // These drives get their folders first and their types afterwards. With N:\Share\VST3 and
        // R:\Disc\VST3 in place, the verdicts network and invalid come from the type of the drive
        // and not from an absent folder.
        for (char letter : {'N', 'R'}) platform::addDrive(letter);
        ASSERT_EQ(platform::createFolders("N:\\Share\\VST3"), platform::winerr::success);
        ASSERT_EQ(platform::createFolders("R:\\Disc\\VST3"), platform::winerr::success);
        ASSERT_TRUE(platform::setDriveType('N', platform::DriveType::remote));
        ASSERT_TRUE(platform::setDriveType('E', platform::DriveType::removable));
        ASSERT_TRUE(platform::setDriveType('R', platform::DriveType::cdrom));
        // A substituted drive: S: shows C:\Target under another name.
        fs::create_directory_symlink(machine.host("C:\\Target"), machine.root() / "drives" / "S");
    }
};

TEST_F(FolderChecks, VerdictsOnThisComputersDrives) {
    // Some rows fix which reason wins when several could apply. SetUp makes neither
    // C:\Windows\System32\Plugins nor D:\$Recycle.Bin\VST3, yet both expect system and not
    // missing. A path that is a file, or runs through one, is invalid, while a path with absent
    // folders is missing.
    const struct {
        const char* path;
        Verdict verdict;
    } cases[] = {
        {"C:\\Plugins\\VST3", Verdict::usable},
        {"c:\\plugins\\vst3\\", Verdict::usable},
        {"D:\\Audio\\VST3", Verdict::usable},
        {"E:\\Stick\\VST3", Verdict::usable},  // a removable drive is fine
        {"C:\\Users\\alice\\Documents\\Plugins", Verdict::usable},
        {"C:\\", Verdict::root},
        {"D:\\", Verdict::root},
        {"C:\\Users\\alice", Verdict::root},  // the home folder
        {"C:\\Program Files", Verdict::root},
        {"C:\\Program Files\\Common Files", Verdict::root},
        {"C:\\ProgramData", Verdict::root},
        {"C:\\Users\\alice\\AppData\\Roaming", Verdict::root},
        {"C:\\Windows\\System32\\Plugins", Verdict::system},
        {"C:\\ProgramData\\Microsoft\\VST3", Verdict::system},
        {"C:\\Users\\alice\\AppData\\Local\\Temp\\VST3", Verdict::system},
        {"C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory", Verdict::system},
        {"D:\\$Recycle.Bin\\VST3", Verdict::system},
        {"N:\\Share\\VST3", Verdict::network},
        {"R:\\Disc\\VST3", Verdict::invalid},  // a DVD
        {"Q:\\Nowhere", Verdict::invalid},     // no such drive
        {"C:\\Plugins\\file", Verdict::invalid},
        {"C:\\Plugins\\file\\VST3", Verdict::invalid},
        {"C:\\Plugins\\Missing", Verdict::missing},
        {"C:\\Missing\\VST3", Verdict::missing},
        {"C:\\Junction\\Plugins", Verdict::link},
        {"C:\\Junction", Verdict::link},
        {"C:\\Plugins\\Linked", Verdict::link},
        {"S:\\Plugins", Verdict::link},  // its final path is C:\Target\Plugins
        {"C:\\Plugins\\..\\VST3", Verdict::invalid},
        {"\\\\server\\share\\VST3", Verdict::invalid},
        {"C:\\Plugins\\CON", Verdict::invalid},
    };
    // The probe must not change a verdict here: it may not turn a usable folder down, nor hide why
    // another one is refused.
    for (const auto& c : cases) {
        EXPECT_EQ(folderWriteCheck(c.path, false), c.verdict) << c.path;
        EXPECT_EQ(folderWriteCheck(c.path, true), c.verdict) << c.path << " with the probe";
    }
}

TEST_F(FolderChecks, AnyTextGetsAVerdictAndAText) {
    // The explicit length of 11 keeps the characters after the NUL. Built from the literal alone,
    // the string would end after the 7 characters of C:\Plug and test nothing odd.
    const std::string odd[] = {
        std::string("C:\\Plug\0ins", 11),   // a NUL inside
        "C:\\\xff\xfe\\VST3",             // no UTF-8
        "C:\\\xc3",                         // cut inside a character
        std::string(5000, 'x'),
        "C:" + std::string(600, '\\'),
        "////",
        "C:/",
        "\\\\?\\C:\\Plugins",
        "C:\\Plugins\\VST3\\..",
        "c:\\PLUGINS\\vst3\\\xe2\x80\x8b",  // a zero-width space at the end
        "",
    };
    // The verdict is compared as a number so that a value outside 0 to 7 shows up as well. Verdict
    // 0 is exempt from the text check; any other one must have words to show the user.
    for (const auto& path : odd) {
        for (const bool probe : {false, true}) {
            const int verdict = static_cast<int>(folderWriteCheck(path, probe));
            EXPECT_GE(verdict, 0);
            EXPECT_LE(verdict, 7);
            if (verdict != 0) EXPECT_FALSE(ui::text(folders::verdictText(verdict)).isEmpty());
        }
    }
    // The zero-width space counts as a name of its own below VST3, and no such folder exists. If
    // it were trimmed away, the path would name the existing folder and the verdict would be
    // usable.
    EXPECT_EQ(folderWriteCheck("c:\\PLUGINS\\vst3\\\xe2\x80\x8b", false), Verdict::missing);
    // The three entries are VST3, file and Linked, all from SetUp. A fourth would mean that one of
    // the odd paths had created something.
    EXPECT_TRUE(platform::listFolder("C:\\Plugins")->size() == 3u);  // nothing made on the way
}

TEST_F(FolderChecks, TheProbeWritesNothingThatStays) {
    EXPECT_EQ(writeProbe("C:\\Plugins\\VST3", true), Verdict::usable);
    // A usable verdict alone would not reveal a leftover probe file, so the folder is listed
    // afterwards.
    EXPECT_TRUE(platform::listFolder("C:\\Plugins\\VST3")->empty());
}

TEST_F(FolderChecks, AFolderThatRefusesWritesFailsOnlyTheProbe) {
    // There are two ways to make the folder refuse writes, depending on whether accounts map to
    // real user ids. Both expect notWritable with the probe and usable without it, since only an
    // attempted write reveals the refusal.
    if (!platform::accountsUseRealUids()) {
        // Not root: the read-only mark keeps new entries out of the folder.
        ASSERT_EQ(platform::setReadOnly("C:\\Plugins\\VST3", true), platform::winerr::success);
        EXPECT_EQ(folderWriteCheck("C:\\Plugins\\VST3", true), Verdict::notWritable);
        EXPECT_EQ(folderWriteCheck("C:\\Plugins\\VST3", false), Verdict::usable);
        return;
    }
    // As root the folder belongs to the machine and alice may only read it.
    ASSERT_TRUE(platform::addInteractiveUser("alice"));
    // Mode 0755 lets other users enter and read the root of the machine while only its owner may
    // write there.
    fs::permissions(machine.root(), fs::perms(0755));
    // The verdict travels through asAccount as a WinCode, so the expected values are cast the same
    // way. The numbers compared are verdicts, not Windows error codes.
    const auto asAlice = [](bool probe) {
        return testing_support::asAccount(
            "alice", [probe] { return static_cast<platform::WinCode>(folderWriteCheck("C:\\Plugins\\VST3", probe)); });
    };
    EXPECT_EQ(asAlice(true), static_cast<platform::WinCode>(Verdict::notWritable));
    EXPECT_EQ(asAlice(false), static_cast<platform::WinCode>(Verdict::usable));
}

TEST_F(FolderChecks, UsualFolders) {
    EXPECT_EQ(foldersByFormat("vst3"), "C:\\Program Files\\Common Files\\VST3");
    EXPECT_EQ(foldersByFormat("clap"), "C:\\Program Files\\Common Files\\CLAP");
    EXPECT_EQ(foldersByFormat("vst2"), "C:\\Program Files\\Steinberg\\VstPlugins");
    EXPECT_EQ(foldersByFormat("aax"), "");  // AAX never changes place
    // Format names are matched with their case, unlike the paths below, where case, forward
    // slashes and a closing slash make no difference.
    EXPECT_EQ(foldersByFormat("VST3"), "");

    EXPECT_TRUE(isUsualFolder("vst3", "c:/program files/common files/vst3/"));
    // The per-user folder counts as usual for clap but not for vst3.
    EXPECT_FALSE(isUsualFolder("vst3", "C:\\Users\\alice\\AppData\\Local\\Programs\\Common\\VST3"));
    EXPECT_TRUE(isUsualFolder("clap", "C:\\USERS\\ALICE\\AppData\\Local\\Programs\\Common\\CLAP"));
    // This has to come before the registry value is written: the same folder becomes usual for
    // vst2 once VSTPluginsPath names it, and stays unusual for clap.
    EXPECT_FALSE(isUsualFolder("vst2", "D:\\VstPlugins"));
    const auto key = platform::reg::createKey(platform::reg::Root::localMachine, "SOFTWARE\\VST",
                                              platform::reg::allAccess);
    ASSERT_TRUE(key);
    ASSERT_EQ(platform::reg::setString(key->key, "VSTPluginsPath", "D:\\VstPlugins"), platform::winerr::success);
    EXPECT_TRUE(isUsualFolder("vst2", "d:\\vstplugins"));
    EXPECT_FALSE(isUsualFolder("clap", "d:\\vstplugins"));
}

TEST(InstallFolderValidation, CopiesThatAMoveTakes) {
    const auto copyIn = [](const char* format, const char* path, bool excluded = false) {
        ui::InstalledCopy c;
        c.productId = "p";
        c.format = format;
        c.path = path;
        c.placed = true;
        c.excluded = excluded;
        return c;
    };
    // Each copy stands for one case. C is already in the new folder, despite its lower-case path
    // and closing backslash, D lies in the usual folder, E has another format, and F is excluded.
    const std::vector<ui::InstalledCopy> copies = {
        copyIn("vst3", "D:\\Old\\A.vst3"),     copyIn("vst3", "E:\\Other\\B.vst3"),
        copyIn("vst3", "d:\\new\\C.vst3\\"),   copyIn("vst3", "C:\\Program Files\\Common Files\\VST3\\D.vst3"),
        copyIn("clap", "D:\\Old\\E.clap"),     copyIn("vst3", "D:\\Old\\F.vst3", true)};
    const std::string usual = "C:\\Program Files\\Common Files\\VST3";
    const auto names = [](const std::vector<ui::InstalledCopy>& taken) {
        std::vector<std::string> out;
        for (const auto& c : taken) out.push_back(c.path.toStdString());
        return out;
    };

    folders::Settings off;
    // The folder is remembered while the setting is off. A is taken from it; B lies elsewhere, and
    // F is in the right folder but excluded.
    off.folders["vst3"] = "D:\\Old";
    // Off: only the copies left in the remembered folder go back.
    EXPECT_EQ(names(installFolderValidation(copies, off, "vst3", usual)), std::vector<std::string>{"D:\\Old\\A.vst3"});

    folders::Settings on;
    on.enabled = true;
    on.folders["vst3"] = "D:\\New";
    // With the setting on, a copy is taken from wherever it lies unless it is already in D:\New,
    // so A, B and D go and C stays.
    EXPECT_EQ(names(installFolderValidation(copies, on, "vst3", usual)),
              (std::vector<std::string>{"D:\\Old\\A.vst3", "E:\\Other\\B.vst3",
                                        "C:\\Program Files\\Common Files\\VST3\\D.vst3"}));
    EXPECT_TRUE(installFolderValidation(copies, on, "aax", usual).empty());
    EXPECT_TRUE(installFolderValidation(copies, folders::Settings{}, "vst3", usual).empty());
}

TEST_F(FolderChecks, TheViewOfThisComputer) {
    folders::Settings settings;
    settings.enabled = true;
    settings.folders = {{"vst3", "D:\\Audio\\VST3"}, {"clap", "N:\\Share\\VST3"}};
    ui::Installed installed;
    installed.known = true;
    ui::InstalledCopy old;
    old.productId = "p";
    old.format = "vst3";
    old.path = "C:\\Program Files\\Common Files\\VST3\\P.vst3";
    old.placed = true;
    installed.copies.push_back(old);

    const auto view = folders::viewOf(settings, installed, thisComputer());
    // The rows come as vst3, vst2 and clap. The one old copy lies outside the chosen
    // D:\Audio\VST3, which gives row 0 its reminder and a toMove of 1; vst2 has no chosen folder
    // and shows its usual one.
    ASSERT_EQ(view.rows.size(), 3u);
    EXPECT_EQ(view.rows[0].folder, "D:\\Audio\\VST3");
    EXPECT_TRUE(view.rows[0].remind);
    EXPECT_EQ(view.rows[0].toMove, 1);
    EXPECT_EQ(view.rows[1].folder, "C:\\Program Files\\Steinberg\\VstPlugins");
    EXPECT_TRUE(view.rows[1].usual);
    EXPECT_TRUE(view.rows[2].refused);  // a network drive
    EXPECT_EQ(view.rows[2].toMove, 0);
}

}  // namespace
