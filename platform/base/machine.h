#pragma once
// The machine as Windows code sees it: its known folders, the accounts'
// profile folders, its drives and its facts. What only the stand-in has
// (its root folder, host paths, setting a machine up) is in machine_standin.h.
#include <string>
#include <string_view>

namespace platform {

// Whether the drive exists (a letter A to Z, either case).
bool driveExists(char letter);

// ---- known folders ------------------------------------------------------
std::string programFilesFolder();   // C:\Program Files
std::string commonFilesFolder();    // C:\Program Files\Common Files
std::string programDataFolder();    // C:\ProgramData
std::string windowsFolder();        // C:\Windows
std::string usersFolder();          // C:\Users

// The account this process runs as: NEXORY_ACCOUNT when set, otherwise the
// host user's login name (an interactive user of the machine).
std::string currentAccountName();

// Profile folder of an account: "NT SERVICE\X" lives under
// C:\Windows\ServiceProfiles\X, LocalSystem under
// C:\Windows\System32\config\systemprofile, everyone else under C:\Users.
std::string profileFolder(std::string_view accountName);
std::string localAppDataFolder(std::string_view accountName);    // <profile>\AppData\Local
std::string roamingAppDataFolder(std::string_view accountName);  // <profile>\AppData\Roaming
std::string currentLocalAppData();
std::string currentRoamingAppData();
std::string currentProfileFolder();

// ---- machine facts ------------------------------------------------------
std::string computerName();        // "NEXORY-PC" unless the root says otherwise
std::string osProductName();       // "Windows 11 Pro"
std::string osVersionText();       // major.minor.build, "10.0.22631"
std::string nativeArchitecture();  // "x64" or "arm64"
// A stable identifier of this machine, made once and kept in the root.
std::string machineIdentifier();

}  // namespace platform
