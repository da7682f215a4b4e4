#pragma once
// The updater's "Updates" folder beside the running program, as the
// application uses it: the "pending" folder it drops requests and packages
// into, and the answer lines the updater leaves in "last-result.txt".
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace torva::nexory {

// The folder of the running program (Windows form); empty when the program
// does not run from a Windows path.
std::string runningProgramFolder();
// When set and it answers a folder, that folder stands for the running
// program's (tests put an installed system's folder here).
std::function<std::string()>& programFolderHook();

// "<program folder>\Updates"; empty when the program folder is unknown.
std::string updatesFolder();

// "<program folder>\Updates\pending"; empty when the Updates folder is
// unknown. The folder is not made.
std::string pendingFolder();

// The last-write time of "last-result.txt" (FILETIME), 0 when it is absent or
// the folder unknown.
std::uint64_t lastResultStamp();
std::uint64_t lastResultStamp(const std::string& updatesFolder);

// The lines of "last-result.txt" in file order, without line ends and
// trailing spaces: at most 256 lines, each of 1 to 511 characters (others
// are skipped).
std::vector<std::string> readLastResult();
std::vector<std::string> readLastResult(const std::string& updatesFolder);

}  // namespace torva::nexory
