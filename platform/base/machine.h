#pragma once
// The stand-in machine: one root folder on the host that plays a Windows
// computer. NEXORY_MACHINE_ROOT names it; tests point it at a fresh folder.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr const char* machineRootVariable = "NEXORY_MACHINE_ROOT";
inline constexpr const char* accountVariable = "NEXORY_ACCOUNT";

// The root folder, or empty when none is set (the layer then refuses paths).
std::filesystem::path machineRoot();

// Points this process (and the children it starts) at a root, and lays out
// the machine there when it is new.
void useMachineRoot(const std::filesystem::path& root);

// Creates the drive C:, the known folders and the machine facts when missing.
void prepareMachine(const std::filesystem::path& root);

// Drives are folders "drives/<letter>" of the root. Adds one (for example a
// second volume "D") when missing.
void addDrive(char letter);
bool driveExists(char letter);

// Windows-form path to host path. Existing names are matched ignoring ASCII
// case, so "c:\program files" finds "C:\Program Files"; the first missing
// name and everything after it keep the spelling given. Empty when the text
// is no valid absolute path or its drive does not exist.
std::optional<std::filesystem::path> toHostPath(std::string_view winPath);

// Host path to Windows form, when the host path lies inside a drive folder.
std::optional<std::string> fromHostPath(const std::filesystem::path& hostPath);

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
// The signed-in user's first preferred interface language
// (GetUserPreferredUILanguages): "fr-FR" unless the facts say otherwise.
std::string userInterfaceLanguage();
// A stable identifier of this machine, made once and kept in the root.
std::string machineIdentifier();

// Folder of the root where a facility keeps its state ("services", "pipes", ...).
std::filesystem::path facilityFolder(std::string_view name);

}  // namespace platform
