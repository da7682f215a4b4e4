#pragma once
// Set-aside copies of the three programs: a program is never overwritten in
// place; it is renamed through a held handle to "<stem>.previous<rest>" (or
// "<stem>.previous-<n><rest>", n 1..99) and deleted or put back afterwards.
// The restores bring a missing program back from its newest copy.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/files.h"
#include "updater/programs/program_update.h"

namespace torva::nexory::updates {

// "TorvaNexoryAgent.exe" -> {"TorvaNexoryAgent", ".exe"}; no dot: rest empty.
std::pair<std::string_view, std::string_view> splitAtFirstDot(std::string_view programName);
// The copy name of number 0 ("....previous.exe") or n ("....previous-7.exe").
std::string previousName(std::string_view programName, int number);
std::string previousPattern(std::string_view programName);  // "<stem>.previous*<rest>"
// The number of a copy's file name (ASCII case ignored), or none.
std::optional<int> parsePreviousName(std::string_view fileName, std::string_view programName);
std::string updateFileName(std::string_view programName);  // "<stem>.update<rest>"

struct PreviousCopy {
    std::string path;
    int number = 0;
};

std::vector<PreviousCopy> listPrevious(std::string_view folder, std::string_view programName);
// The copy with the newest file version (none counts as 0.0.0), the higher
// number between equals; empty when there is none.
std::string newestPrevious(std::string_view folder, std::string_view programName);
// Deletes every copy but `keep` (compared ignoring case); failures ignored.
void removeOtherPrevious(std::string_view folder, std::string_view programName, std::string_view keep);
// Renames the held program to a free copy name and returns its path; empty
// when none could be used, with the last system error in `errorOut`.
std::string putProgramAside(std::string_view folder, std::string_view programName, platform::File& heldProgram,
                            platform::WinCode& errorOut, const UpdateSeams& seams);

// Starts the agent service without waiting (the restore's last step).
using AgentStarter = std::function<void()>;

// What an interrupted update of the program left beside it, cleared once the
// program itself is in place: its update file and every set-aside copy. A
// file that a live process was started from stays (Windows refuses to delete
// a running image), and so does everything when the processes cannot be
// listed; a later run clears it once that process has ended. Runs hold the
// updater lock, so no update of the program is in progress meanwhile.
void clearInterruptedUpdate(std::string_view installFolder, std::string_view programName);

void restoreAgent(std::string_view installFolder, const UpdateSeams& seams, const AgentStarter& startAgent);
void restoreUpdater(std::string_view installFolder, const UpdateSeams& seams);
// True when it put the application program back.
bool restoreApplication(std::string_view installFolder, const UpdateSeams& seams);

}  // namespace torva::nexory::updates
