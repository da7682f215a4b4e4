#pragma once
// The agent's program update from "agent.zip" and "agent.sig": the new
// program takes the program's name while the old agent keeps running from
// its set-aside copy; only then is the service stopped and started, and the
// update counts once the agent's pipe is served by the service's own
// process. Otherwise the old program is put back and started again.
#include <string>
#include <string_view>

#include "platform/services/service_manager.h"
#include "common/names/names.h"
#include "updater/programs/program_update.h"

namespace torva::nexory::updates {

// Which service and pipe are the agent's (fixed for the build).
struct AgentTarget {
    std::string serviceName = names::agentService;
    std::string pipePath = names::agentPipePath;
};

UpdateResult applyAgentUpdate(const PendingReader& pending, std::string_view installFolder, const UpdateSeams& seams,
                              const AgentTarget& target = {});

// Service operations, also used by the uninstall. Polls are 200 ms apart
// through the seams' pause.
bool waitServiceState(const platform::ServiceHandle& service, std::uint32_t state, int seconds,
                      const UpdateSeams& seams);
bool stopService(const platform::ServiceHandle& service, const UpdateSeams& seams);
bool startAgentAndWaitForPipe(const platform::ServiceHandle& service, std::string_view pipePath,
                              const UpdateSeams& seams);
// True when the agent has live worker processes started after it, or when
// that cannot be learnt (the agent then counts as busy).
bool agentHasWorkers(const platform::ServiceHandle& service, const UpdateSeams& seams);

}  // namespace torva::nexory::updates
