#pragma once
// Start at login through the per-user Run value, and the start of the
// agent's service when the agent does not answer.
#include <chrono>
#include <functional>
#include <string>

namespace torva::nexory {

// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run, value "Harbelle Nexory".
inline constexpr const char* runKeyPath = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* runValueName = "Harbelle Nexory";

// Writes the Run value ("\"<program>\" --login") when the running program
// lies in its installed folder (a "unins???.dat" of the setup beside it);
// a program run from anywhere else never registers itself. The overload
// takes the program path (Windows form; at most 259 characters).
void startLoginItem();
void startLoginItem(const std::string& programPath);
// Deletes the Run value; the result is ignored.
void stopLoginItem();
// At start-up: stopLoginItem when "no-login-item" exists, else startLoginItem.
void applyLoginItem();

// False when the agent's service is known to be absent or stopped.
bool agentServiceState();

// The pause between two looks at the updater while it repairs the
// installation (200 ms; tests pass a shorter one).
using RepairPause = std::function<void(std::chrono::milliseconds)>;

// Checks and starts the agent's service; when it cannot be started, runs
// the updater's repair first (its state read every 200 ms, at most 600
// times) and tries once more. One of the French status messages.
std::string startAgentService(const RepairPause& pause = {});

// What a log line says of a start message (log lines are never interface
// texts): "running", "started", "refused for lack of rights", "not started
// after the repair", "service missing", "service manager missing";
// "unknown" for any other text.
const char* agentStartLogWord(const std::string& message);

}  // namespace torva::nexory
