#pragma once
// The agent's pipe server: the accept loop with its bounds per account, one
// detached thread per connection, the client's identity and role, the
// version hello, and the hand-over of every other request to the request
// entry.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string_view>

#include "platform/pipes/local_pipe.h"
#include "platform/processes/process_heap.h"

#include "agent/pipe/request_entry.h"

namespace torva::nexory {

struct ServeOptions {
    // Pause before trying again to take a pipe name that another process serves.
    std::chrono::milliseconds retryPeriod{100};
    // Once connections have come and gone and none has been open for this
    // long, compactHeap runs: connection threads leave freed memory behind
    // that the process would otherwise keep.
    std::chrono::milliseconds compactAfter{1000};
    std::function<void()> compactHeap = platform::compactProcessHeap;
    // A client sends its first message within this time, or its connection is closed.
    std::chrono::milliseconds firstMessageTimeout{10000};
    // Every later message is whole within this time of the answer before it,
    // or the connection is closed: no client's call lasts longer (its
    // longest time-out, for the whole call, is 60 s), and a connection
    // whose client went quiet holds nothing for long.
    std::chrono::milliseconds laterMessageTimeout{60000};
    // Connections one account (host uid) may hold open at once, whatever
    // their role, and all accounts together: so no two accounts can take
    // the agent from a third. Of an account's connections, the last
    // `desktopRoom` are kept for its desktop program: hosts, and connections
    // not yet identified whose process is not named like the desktop
    // program, never take them. A connection beyond the agent's bound or
    // its account's is closed at once; one whose first message tells a
    // role that no longer fits is closed unanswered. So one account's flood
    // never takes the agent from the others, and neither a host's plug-ins
    // nor silent connections take it from the desktop program. The room of
    // a user of the machine holds past the bound in all, for connections
    // that go on as the desktop program: whatever other accounts hold, hers
    // is answered (the agent then holds at most connectionsInAll plus
    // desktopRoom per user of the machine).
    std::size_t connectionsPerAccount = 128;
    std::size_t desktopRoom = 16;
    std::size_t connectionsInAll = 512;
};

// Serves the pipe on the calling thread until stopServing is true. While
// another process serves the name, tries again every retryPeriod. Throws
// when a connection thread cannot be started. The heap is compacted from
// this thread, never on a connection's.
void servePipe(std::string_view pipeName, const RequestEntry& entry, const std::atomic<bool>& stopServing,
               const ServeOptions& options = {});

// Opens the pipe once and closes it, so that a waiting accept returns and
// sees the stop flag. Failures are ignored.
void wakePipeServer(std::string_view pipeName);

// Whether a connection whose role has just been told may go on; false
// closes it without an answer.
using RoleAdmission = std::function<bool(PeerRole)>;

// One connection, on its own thread: records its client, then reads messages
// until the client closes, a read or write fails, a message is refused, the
// first message is later than firstMessageTimeout or a later one than
// laterMessageTimeout, the client's role is not admitted, or the client's
// process no longer runs the program it ran when it connected.
void serveConnection(platform::PipeConnection connection, RequestEntry entry,
                     std::chrono::milliseconds firstMessageTimeout = ServeOptions{}.firstMessageTimeout,
                     const RoleAdmission& admitted = {},
                     std::chrono::milliseconds laterMessageTimeout = ServeOptions{}.laterMessageTimeout);

}  // namespace torva::nexory
