#pragma once
// The agent's life as a service: the program entry, the service main, the
// control handler and runAgent, which serves the pipe until a stop.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/services/service_status.h"

#include "agent/pipe/request_entry.h"

namespace torva::nexory {

// The process exit code: 2 when any argument is given; 0 after the service
// ran and stopped; 3, after printing the console line, when the service
// manager did not start the process.
int agentMain(const std::vector<std::string>& arguments);

// The service main the dispatcher runs on its service thread.
void agentServiceMain(const std::vector<std::string>& arguments);

// The control handler: STOP and SHUTDOWN report STOP_PENDING (checkpoint
// counting up, wait hint 5000 ms), raise the stop flags and wake the pipe
// server; INTERROGATE answers 0; anything else 120.
platform::WinCode agentServiceControl(std::uint32_t control, std::uint32_t eventType);

// Builds the agent's objects, serves the pipe on this thread until a stop,
// tears down. May throw.
void runAgent();

}  // namespace torva::nexory
