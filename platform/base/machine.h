#pragma once
// The machine as Windows code sees it: its known folders, the accounts'
// profile folders, its drives and its facts. What only the stand-in has
// (its root folder, host paths, setting a machine up) is in machine_standin.h.
#include <string>
#include <string_view>
#include <vector>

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

// GetComputerNameEx: the NetBIOS name (upper case, at most 15 characters),
// the DNS host name (lower case) and the fully qualified name (the host
// name, a dot and the fact "dnsDomain"; the host name alone without one).
enum class ComputerNameKind { netBios = 0, dnsHostname = 1, dnsFullyQualified = 3 };
std::string computerNameEx(ComputerNameKind kind);

// GetUserNameEx with NameDisplay for an account (its name without the
// domain): the fact "displayName.<name>"; empty when the account has none.
std::string accountDisplayName(std::string_view accountName);

// The facts of machine/facts.txt that the facilities playing the hardware
// and the system settings read (the README lists the keys). One value, empty
// when the key is absent; the last line of a key wins.
std::string machineFact(std::string_view key);
// The values of "<key>.0", "<key>.1", ... up to the first missing index.
std::vector<std::string> machineFactList(std::string_view key);

}  // namespace platform
