/*
 * Checks where the diagnostic looks on a machine: plug-in folders, logs, host program files, the
 * kind of place a path belongs to, the names to mask and the folders a user chose. The fixture
 * signs in as alice with her registry hive loaded, and optionsFor supplies the options that steer
 * the lookup. Without a substitute root the paths come from the simulated machine and its
 * registry; with one they are rebuilt below that folder. Results are flattened into text rows, so
 * one comparison covers content, order and duplicates.
 */
#include "app/diagnostic/base/places.h"

#include <gtest/gtest.h>

#include "app/diagnostic/base/chosen_folders.h"
#include "app/diagnostic/scrub/masked_names.h"
#include "platform/base/drive_types_standin.h"
#include "platform/base/machine.h"
#include "platform/base/machine_standin.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "support/as_account.h"
#include "tests/app/diagnostic/probe_test_support.h"

namespace {

using namespace diagnostic_tests;
namespace reg = platform::reg;

// An empty argument leaves substituteRoot unset, which selects the machine itself. The agent pipe
// matters beyond its own use, as the agent's service name, and with it the log path, depends on
// it.
d::Options optionsFor(const std::string& substituteRoot = {}) {
    d::Options options;
    options.productName = "Harbelle Nexory";
    options.agentPipe = "store.torva.nexory.localtest.agent";
    options.storeOrigin = "https://store.nexory.localtest";
    if (!substituteRoot.empty()) options.substituteRoot = d::File(substituteRoot);
    return options;
}

// Joins folder, format and kind with spaces and adds the source only when there is one, so rows
// without a source carry no trailing space and compare exactly.
std::vector<std::string> pluginRows(const d::platform::Places& places) {
    std::vector<std::string> rows;
    for (const auto& entry : places.pluginFolders)
        rows.push_back(entry.folder.path() + " " + entry.format + " " + entry.kind +
                       (entry.source.empty() ? "" : " " + entry.source));
    return rows;
}

// Writes the kind as its number between the program name and the path, so a wrong kind shows up in
// the same comparison as a wrong order.
std::vector<std::string> dawRows(const d::platform::Places& places) {
    std::vector<std::string> rows;
    for (const auto& log : places.dawLogs) rows.push_back(log.daw + " " + std::to_string(log.kind) + " " + log.file.path());
    return rows;
}

class Places : public ProbeTest {
protected:
    // The order matters: the account must exist before its hive can be loaded by sid, and the hive
    // is loaded before the switch to alice, so that the tests can write to currentUser as her.
    void SetUp() override {
        const auto alice = platform::addInteractiveUser("alice");
        ASSERT_TRUE(alice);
        ASSERT_EQ(reg::loadUserHive(alice->sid), 0u);
        account_.emplace(alice->fullName());
    }

    // Optional because the full account name is known only once SetUp has created the user. It is
    // held as a member so that the switch lasts through the test body.
    std::optional<testing_support::ScopedAccount> account_;
};

TEST_F(Places, RealMachineFoldersInTheirOrder) {
    // This machine-wide value differs only in case from the standard folder C:\Program
    // Files\VSTPlugins. The expected rows hold that folder once, in the standard spelling and as a
    // system folder, so it must not appear again as a custom one.
    setRegistryText(reg::Root::localMachine, "SOFTWARE\\VST", "VSTPluginsPath", "C:\\program files\\VSTPlugins");
    setRegistryText(reg::Root::currentUser, "SOFTWARE\\VST", "VSTPluginsPath", "D:\\VST Plugins");
    // The chosen folders count even with "enabled" false. The empty vst2 entry and the aax entry
    // give no row, and clap comes before vst3 although the file names vst3 first. The vst3 choice
    // repeats a system folder and is still listed, as a custom folder.
    write("C:\\Users\\alice\\AppData\\Roaming\\Harbelle Nexory\\install-folders.json",
          R"({"version":1,"enabled":false,"folders":{"vst3":"C:\\Program Files\\Common Files\\VST3","vst2":"","clap":"E:\\Clap","aax":"F:\\x"}})");
    auto options = optionsFor();
    // Found places come last, with one row per format: the first entry becomes four rows. F:\found
    // repeats F:\Found in another case, so the first source wins. The empty folder gives nothing,
    // and the last entry is dropped because that folder is already listed for vst3.
    options.foundPlaces = {{"F:\\Found", "vst2 vst3 clap aax", "vst-registry"},
                           {"F:\\found", "vst3", "other-scan"},
                           {"", "vst3", "empty"},
                           {"C:\\Program Files\\Common Files\\VST3", "vst3", "former-installer"}};
    const auto places = d::platform::places(options);

    EXPECT_EQ(places.home.path(), "C:\\Users\\alice");
    EXPECT_EQ(places.appData.path(), "C:\\Users\\alice\\AppData\\Roaming\\Harbelle Nexory");
    EXPECT_EQ(pluginRows(places), (std::vector<std::string>{
                                      "C:\\Program Files\\Common Files\\VST3 vst3 system-folder",
                                      "C:\\Users\\alice\\AppData\\Local\\Programs\\Common\\VST3 vst3 user-folder",
                                      "C:\\Program Files\\Common Files\\CLAP clap system-folder",
                                      "C:\\Users\\alice\\AppData\\Local\\Programs\\Common\\CLAP clap user-folder",
                                      "C:\\Program Files\\Common Files\\Avid\\Audio\\Plug-Ins aax system-folder",
                                      "C:\\Program Files\\Common Files\\Avid\\Audio\\Plug-Ins (Unused) aax unused-folder",
                                      "C:\\Program Files\\Steinberg\\VstPlugins vst2 system-folder",
                                      "C:\\Program Files\\VSTPlugins vst2 system-folder",
                                      "C:\\Program Files\\Common Files\\VST2 vst2 system-folder",
                                      "D:\\VST Plugins vst2 custom-folder",
                                      "E:\\Clap clap custom-folder",
                                      "C:\\Program Files\\Common Files\\VST3 vst3 custom-folder",
                                      "C:\\Program Files\\Common Files\\Steinberg\\VST2 vst2 system-folder",
                                      "F:\\Found vst2 found-folder vst-registry",
                                      "F:\\Found vst3 found-folder vst-registry",
                                      "F:\\Found clap found-folder vst-registry",
                                      "F:\\Found aax found-folder vst-registry",
                                  }));
    EXPECT_TRUE(places.crashFolders.empty());
    // The agent runs under its own service account, so its log lies in that service's profile and
    // not in alice's. The folder name follows from the pipe name in the options.
    EXPECT_EQ(places.agentLog.path(),
              "C:\\Windows\\ServiceProfiles\\TorvaNexoryTestAgent\\AppData\\Local\\TORVA\\Nexory\\Logs\\agent.log");
    EXPECT_EQ(places.updateLog.path(), "C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory\\Logs\\update.log");
    EXPECT_EQ(places.serviceLog.path(), "C:\\ProgramData\\TORVA\\Nexory\\Updates\\service.log");
    EXPECT_EQ(places.lastResult.path(), "C:\\ProgramData\\TORVA\\Nexory\\Updates\\last-result.txt");
    ASSERT_EQ(places.keptFolders.size(), 5u);
    EXPECT_EQ(places.keptFolders[1].folder.path(), "C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory\\Removed\\legacy");
    EXPECT_EQ(places.keptFolders[1].kind, "migration-store-account");
    EXPECT_EQ(places.keptFolders[4].folder.path(),
              "C:\\Users\\alice\\AppData\\Roaming\\Harbelle Nexory\\Anciennes versions\\account");

    // Without "localtest" in the pipe name the service name loses its "Test" part, so the two
    // installations keep separate services.
    options.agentPipe = "store.torva.nexory.agent";
    EXPECT_EQ(d::platform::agentServiceName(options), "TorvaNexoryAgent");
}

TEST_F(Places, ASubstituteRootStandsForTheMachineAndItsRegistryIsNotRead) {
    setRegistryText(reg::Root::localMachine, "SOFTWARE\\VST", "VSTPluginsPath", "D:\\VST Plugins");
    const auto places = d::platform::places(optionsFor("C:\\Cases\\One"));
    EXPECT_EQ(places.home.path(), "C:\\Cases\\One\\home");
    EXPECT_EQ(places.appData.path(), "C:\\Cases\\One\\home\\AppData\\Roaming\\Harbelle Nexory");
    const auto rows = pluginRows(places);
    // Ten rows are the 17 of the real machine less its 3 custom and 4 found folders. If the
    // registry value set above were read, D:\VST Plugins would add a row and also fail the prefix
    // check below.
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0], "C:\\Cases\\One\\Program Files\\Common Files\\VST3 vst3 system-folder");
    EXPECT_EQ(rows[1], "C:\\Cases\\One\\home\\AppData\\Local\\Programs\\Common\\VST3 vst3 user-folder");
    for (const auto& row : rows) EXPECT_TRUE(row.starts_with("C:\\Cases\\One\\")) << row;
    // A substitute root brings its own crashes folder, while the real machine lists none. Its
    // agent.log lies directly in the root, since there is no service profile to look in.
    ASSERT_EQ(places.crashFolders.size(), 1u);
    EXPECT_EQ(places.crashFolders[0].path(), "C:\\Cases\\One\\crashes");
    EXPECT_EQ(places.agentLog.path(), "C:\\Cases\\One\\agent.log");
    EXPECT_EQ(places.serviceLog.path(), "C:\\Cases\\One\\ProgramData\\TORVA\\Nexory\\Updates\\service.log");
}

TEST_F(Places, DawFilesOfEveryKnownDaw) {
    const std::string roaming = "C:\\Cases\\Two\\home\\AppData\\Roaming\\";
    const std::string local = "C:\\Cases\\Two\\home\\AppData\\Local\\";
    // The last argument of write is the file's age, a larger number being older. Of the three Live
    // logs the two newest are expected, newest first, so the one aged 300 drops out. Live 12.1 has
    // no Log.txt and is passed over despite its higher version.
    write(roaming + "Ableton\\Live 10.1\\Preferences\\Log.txt", "old", 300);
    write(roaming + "Ableton\\Live 11.3\\Preferences\\Log.txt", "older", 200);
    write(roaming + "Ableton\\Live 12.0\\Preferences\\Log.txt", "newest", 100);
    write(roaming + "Ableton\\Live 12.1\\Preferences\\Other.txt", "no log here");
    // The cache folder decides here: Cubase has one and is listed, Nuendo has none and is not.
    // WaveLab is left out even with a cache folder of its own.
    write(roaming + "Steinberg\\Cubase 13_64\\Cubase VST3 Cache\\vst3blocklist.xml", "");
    write(roaming + "Steinberg\\Nuendo 12\\readme.txt", "no cache");
    write(roaming + "Steinberg\\WaveLab 11\\WaveLab VST3 Cache\\vst3blocklist.xml", "");
    write(roaming + "Steinberg\\Steinberg Runtime\\Logs\\a.txt", "", 50);
    write(roaming + "Steinberg\\Steinberg Runtime\\Logs\\b.txt", "", 10);
    write(roaming + "PreSonus\\Studio One 6\\x64\\VSTPlugInScanner.log", "");
    // Three files compete for two rows. Age decides and not the name, so the arm64 file aged 1
    // comes first, the one aged 5 second, and the one aged 50 is dropped.
    write(roaming + "REAPER\\reaper-vstplugins64.ini", "", 5);
    write(roaming + "REAPER\\reaper-vstplugins.ini", "", 50);
    write(roaming + "REAPER\\reaper-vstplugins_arm64.ini", "", 1);
    // Other_2024.txt is newer but does not start with ProTools, so it must not take the place of
    // the real log.
    write(local + "Avid\\Logs\\ProTools_2024-03-01.txt", "", 20);
    write(local + "Avid\\Logs\\Other_2024.txt", "", 1);
    write(local + "Bitwig Studio\\engine.log", "");

    const auto places = d::platform::places(optionsFor("C:\\Cases\\Two"));
    // Some rows name files that were never written, such as PluginScanDb.txt, vstscannermaster.log
    // and PluginBlocklist.settings. They are derived from a neighbouring file or folder, so a
    // listed path may not exist and the reader has to cope with that.
    EXPECT_EQ(dawRows(places),
              (std::vector<std::string>{
                  "Ableton Live 0 " + roaming + "Ableton\\Live 12.0\\Preferences\\Log.txt",
                  "Ableton Live 0 " + roaming + "Ableton\\Live 11.3\\Preferences\\Log.txt",
                  "Ableton Live 3 " + roaming + "Ableton\\Live 12.0\\Preferences\\PluginScanDb.txt",
                  "Cubase 13_64 1 " + roaming + "Steinberg\\Cubase 13_64\\Cubase VST3 Cache\\vst3blocklist.xml",
                  "Cubase 13_64 0 " + roaming + "Steinberg\\Cubase 13_64\\Cubase VST3 Cache\\vstscannermaster.log",
                  "Steinberg 0 " + roaming + "Steinberg\\Steinberg Runtime\\Logs\\b.txt",
                  "Studio One 6 1 " + roaming + "PreSonus\\Studio One 6\\x64\\PluginBlocklist.settings",
                  "Studio One 6 0 " + roaming + "PreSonus\\Studio One 6\\x64\\VSTPlugInScanner.log",
                  "REAPER 2 " + roaming + "REAPER\\reaper-vstplugins_arm64.ini",
                  "REAPER 2 " + roaming + "REAPER\\reaper-vstplugins64.ini",
                  "Pro Tools 0 " + local + "Avid\\Logs\\ProTools_2024-03-01.txt",
                  "Bitwig Studio 0 " + local + "Bitwig Studio\\engine.log",
              }));
}

TEST_F(Places, KindsOfAPlace) {
    env.home = d::File("C:\\Users\\alice");
    // Matching ignores case and takes / for \. A folder matches only at a separator, so
    // C:\Users\alicex is not inside C:\Users\alice. The more specific places win over the home
    // folder: AppData\Local\Programs is "program-files", while Music falls through to
    // "home-other".
    const struct {
        const char* path;
        const char* kind;
    } cases[] = {
        {"C:\\Users\\alice\\Desktop\\REAPER\\reaper.exe", "desktop"},
        {"c:\\users\\ALICE\\desktop/x.exe", "desktop"},
        {"C:\\Users\\alice\\Desktop", "home-other"},  // the folder itself is not inside it
        {"C:\\Users\\alice\\Downloads\\setup.exe", "downloads"},
        {"C:\\Users\\alice\\Documents\\Live.exe", "documents"},
        {"C:\\Program Files\\REAPER\\reaper.exe", "program-files"},
        {"C:\\Program Files (x86)\\Old\\old.exe", "program-files"},
        {"C:\\ProgramData\\Ableton\\Live 12\\Program\\Live.exe", "program-files"},
        {"C:\\Users\\alice\\AppData\\Local\\Programs\\x.exe", "program-files"},
        {"C:\\Users\\alice\\Music\\x.exe", "home-other"},
        {"C:\\Users\\alicex\\x.exe", "elsewhere"},
        {"D:\\Audio\\Cubase\\Cubase13.exe", "elsewhere"},
    };
    for (const auto& c : cases) EXPECT_EQ(d::platform::placeKind(env, c.path), c.kind) << c.path;

    // Once a substitute root is set, the program folders are looked for below it, and the
    // machine's own C:\Program Files becomes "elsewhere".
    env.options.substituteRoot = d::File("C:\\Cases\\Three");
    env.home = d::File("C:\\Cases\\Three\\home");
    EXPECT_EQ(d::platform::placeKind(env, "C:\\Cases\\Three\\Program Files\\x.exe"), "program-files");
    EXPECT_EQ(d::platform::placeKind(env, "C:\\Program Files\\x.exe"), "elsewhere");
    EXPECT_EQ(d::platform::placeKind(env, "C:\\Cases\\Three\\home\\Desktop\\x.exe"), "desktop");
}

TEST_F(Places, NamesToMask) {
    platform::setMachineFact("computerName", "Studio-PC");
    platform::setMachineFact("dnsDomain", "home.example");
    platform::setMachineFact("displayName.alice", "Alice Martin");
    setRegistryText(reg::Root::localMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "RegisteredOwner",
                    "Alice M.");
    setRegistryText(reg::Root::localMachine, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid",
                    "4c4c4544-0042-3510-8052-b4c04f4e4e32");
    env.options = optionsFor();
    env.options.storeOrigin = "https://store.nexory.localtest:8443/api";
    env.home = d::File("C:\\Users\\alice");
    ASSERT_EQ(platform::createFolders("C:\\Users\\alice"), 0u);
    const auto names = d::platform::maskedNames(env);
    // The home list keeps repeats: the same path stands in it three times here, so callers must
    // not expect distinct entries.
    EXPECT_EQ(names.homes, (std::vector<std::string>{"C:\\Users\\alice", "C:\\Users\\alice", "C:\\Users\\alice"}));
    EXPECT_EQ(names.userName, "alice");
    EXPECT_EQ(names.people, (std::vector<std::string>{"Alice Martin", "Alice M."}));
    // The computer name was set as Studio-PC and is expected in upper and in lower case, then
    // joined with the domain. That spelling with mixed case is not in the list itself.
    EXPECT_EQ(names.hosts, (std::vector<std::string>{"STUDIO-PC", "studio-pc", "studio-pc.home.example"}));
    EXPECT_EQ(names.ids, std::vector<std::string>{"4c4c4544-0042-3510-8052-b4c04f4e4e32"});
    // The scheme and the path of the store origin are dropped, while the port stays part of the
    // host.
    EXPECT_EQ(names.ownHost, "store.nexory.localtest:8443");

    // A machine without a registered owner: the display name alone.
    reg::Key key = reg::openKey(reg::Root::localMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                reg::allAccess | reg::wow64Key64)
                       .value();
    ASSERT_EQ(reg::deleteValue(key, "RegisteredOwner"), 0u);
    EXPECT_EQ(d::platform::maskedNames(env).people, std::vector<std::string>{"Alice Martin"});
}

TEST_F(Places, NewestFilesAndChosenFolders) {
    write("C:\\F\\a.log", "", 30);
    write("C:\\F\\b.log", "", 10);
    write("C:\\F\\c.txt", "", 1);
    write("C:\\F\\d.log\\inner", "");  // a folder named like a log
    // The patterns, split at the semicolon, share one ranking by age: c.txt at 1, b.log at 10, and
    // a.log at 30 falls to the cap of 2. The folder d.log matches by name but is not a file, so it
    // takes no place.
    const auto newest = d::platform::newestFiles(d::File("C:\\F"), "*.log;*.txt", 2);
    ASSERT_EQ(newest.size(), 2u);
    EXPECT_EQ(newest[0].path(), "C:\\F\\c.txt");
    EXPECT_EQ(newest[1].path(), "C:\\F\\b.log");
    EXPECT_TRUE(d::platform::newestFiles(d::File("C:\\Nothing"), "*", 3).empty());

    // Results are sorted by format, not in file order. Another version number rejects the whole
    // file, and so does its size in the last case, whose JSON is otherwise well formed. Relative
    // paths, values that are not text and paths with .. are dropped.
    const struct {
        std::string json;
        std::vector<std::pair<std::string, std::string>> chosen;
    } cases[] = {
        {R"({"version":1,"folders":{"vst3":"D:\\VST3","clap":"D:\\Clap"}})", {{"clap", "D:\\Clap"}, {"vst3", "D:\\VST3"}}},
        {R"({"version":2,"folders":{"vst3":"D:\\VST3"}})", {}},
        {R"({"version":1,"folders":{"vst3":"relative\\path","vst2":5,"clap":"D:\\..\\x"}})", {}},
        {R"({"version":1,"folders":{"vst2":"","vst3":"D:\\"}})", {}},  // no folder, a drive root
        {"not json", {}},
        {R"({"version":1,"folders":{"vst3":"D:\\VST3"},"pad":")" + std::string(17000, 'x') + "\"}", {}},
    };
    for (const auto& c : cases) {
        write("C:\\S\\install-folders.json", c.json);
        // Cuts the failure message to 80 characters, as one of the cases is over 17000 long.
        EXPECT_EQ(d::platform::chosenFolders(d::File("C:\\S\\install-folders.json")), c.chosen) << c.json.substr(0, 80);
    }
    EXPECT_TRUE(d::platform::chosenFolders(d::File("C:\\S\\missing.json")).empty());
}

}  // namespace
