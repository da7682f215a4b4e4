#pragma once
// The agent's log file "agent.log" with its one predecessor "agent.log.1",
// and the process-wide observer through which every line reaches it.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace torva::nexory {

// Past this size "agent.log" is moved over "agent.log.1" before the next line.
inline constexpr std::uint64_t agentLogRotateSize = 524288;

// Appends one line (without its line feed) to "agent.log", rotating first
// when needed. Never throws; a failure loses the line.
void appendAgentLog(std::string_view line) noexcept;

using LogObserver = std::function<void(const std::string&)>;

// The one observer slot and its mutex; both live until the process ends.
LogObserver& agentLogObserver();
std::mutex& agentLogObserverMutex();

// Installs (or, with an empty function, removes) the observer.
void setAgentLogObserver(LogObserver observer);

// Hands the line to the observer under the observer mutex; dropped when no
// observer is installed. Never throws.
void emitLogLine(const std::string& line) noexcept;

}  // namespace torva::nexory
