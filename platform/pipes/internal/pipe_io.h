#pragma once
// Internals shared by the pipe connection and the pipe listener: names,
// socket addresses and the polled wait.
#include <sys/socket.h>
#include <sys/un.h>

#include <filesystem>
#include <string_view>

#include "platform/pipes/local_pipe.h"

namespace platform::pipe_io {

// Folder of the machine root that holds every pipe's socket, made when
// missing (sticky and open to all: see platform/pipes/local_pipe.h).
std::filesystem::path pipesFolder();

// Fills a socket address for a host path; false when it does not fit.
bool socketAddress(const std::filesystem::path& path, sockaddr_un& address, socklen_t& length);

// Waits until the descriptor is ready for `events` (or has hung up), in steps
// of at most pipePollPeriod while a cancel flag is given. success, or
// operationAborted / waitTimeout.
WinCode waitReady(int fd, short events, const PipeWait& wait);

// The credentials of the socket's peer (SO_PEERCRED).
PeerCredentials peerOf(int fd);

}  // namespace platform::pipe_io
