#pragma once
// The agent's pipe server: the accept loop, one detached thread per
// connection, the client's role, the version hello, and the hand-over of
// every other request to the request entry.
#include <atomic>
#include <chrono>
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

// One connection, on its own thread: reads messages until the client closes,
// a read or write fails, or a message is refused.
void serveConnection(platform::PipeConnection connection, RequestEntry entry);

}  // namespace torva::nexory
