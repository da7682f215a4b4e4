#pragma once
// Stand-in only: the machine is one root folder on the host that plays a
// Windows computer. NEXORY_MACHINE_ROOT names it; tests, tools and the
// service manager's broker point at it, lay it out and reach host paths
// through it. Product code never needs these calls.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/machine.h"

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
// A seam only tests use (machine set-up).
void addDrive(char letter);

// Windows-form path to host path. Existing names are matched ignoring ASCII
// case, so "c:\program files" finds "C:\Program Files"; the first missing
// name and everything after it keep the spelling given. Empty when the text
// is no valid absolute path or its drive does not exist.
std::optional<std::filesystem::path> toHostPath(std::string_view winPath);

// Host path to Windows form, when the host path lies inside a drive folder.
std::optional<std::string> fromHostPath(const std::filesystem::path& hostPath);
// The same of a path the kernel resolved (a process's image link, an open
// descriptor's name), which holds no link: no folder of it is looked at.
std::optional<std::string> fromResolvedHostPath(const std::filesystem::path& hostPath);

// Sets one fact of machine/facts.txt (an empty value removes it), or a
// whole numbered list ("<key>.0" ...), rewriting the file under a temporary
// name; what the stand-in hardware and system settings then report.
// Seams only tests use (machine set-up).
void setMachineFact(std::string_view key, std::string_view value);
void setMachineFactList(std::string_view key, const std::vector<std::string>& values);

// Folder of the root where a facility keeps its state ("services", "pipes", ...).
std::filesystem::path facilityFolder(std::string_view name);

}  // namespace platform
