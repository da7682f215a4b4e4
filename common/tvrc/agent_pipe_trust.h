#pragma once
// Whether the server of a pipe connection is the agent: every client of the
// agent's pipe asks this before it sends anything, since any process may
// serve a free pipe name.
#include "platform/pipes/local_pipe.h"

namespace torva::nexory {

// True when the pipe's server is the process the service manager started
// for the agent service under the agent's service account ("session 0,
// owned by the agent's account") and the listening socket is that
// account's. A server found to be the agent is remembered for the life of
// its process (id, creation time, uid); a refused one is asked about again.
bool agentPipeTrusted(const platform::PipeConnection& pipe);

}  // namespace torva::nexory
