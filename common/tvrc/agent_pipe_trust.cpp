#include "common/tvrc/agent_pipe_trust.h"

#include "common/names/names.h"
#include "platform/base/win_path.h"
#include "platform/processes/process.h"
#include "platform/processes/process_cache.h"
#include "platform/security/accounts.h"
#include "platform/services/process_records.h"

namespace torva::nexory {
namespace {

// A process keeps its session and account for life, so one check per server
// process is enough for the life of this program.
platform::LiveProcessCache<bool>& trustedServers() {
    static auto& servers = *new platform::LiveProcessCache<bool>(16);  // never destroyed: workers may ask at exit
    return servers;
}

}  // namespace

bool agentPipeTrusted(const platform::PipeConnection& pipe) {
    const std::uint32_t pid = pipe.peer().pid;
    if (pid == 0) return false;
    const platform::ProcessKey key{pid, platform::creationTimeOf(pid), pipe.peer().uid};
    if (key.creationTime != 0 && trustedServers().find(key)) return true;
    // A service process is in session 0; its record names its service and account.
    const auto started = platform::serviceProcessOf(pid);
    if (!started || !platform::equalsIgnoreCase(started->serviceName, names::agentService)) return false;
    const auto agentAccount = platform::lookupAccountName(names::agentAccount);
    if (!agentAccount.ok() || agentAccount->sid.empty() || started->accountSid != agentAccount->sid) return false;
    // The listening socket must also belong to that account.
    if (!platform::peerRunsAs(pipe, *agentAccount)) return false;
    // Kept only when the process checked is still the one keyed.
    if (platform::creationTimeOf(pid) == key.creationTime) trustedServers().remember(key, true);
    return true;
}

}  // namespace torva::nexory
