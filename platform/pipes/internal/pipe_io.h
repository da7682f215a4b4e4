#pragma once
// Internals shared by the pipe connection and the pipe listener: names,
// socket addresses and the polled wait.
#include <sys/socket.h>
#include <sys/un.h>

#include <string>
#include <string_view>

#include "platform/pipes/local_pipe.h"

namespace platform::pipe_io {

// The abstract socket name that plays a pipe of the current machine;
// empty when the pipe name is invalid or no machine root is set.
std::string abstractName(std::string_view pipePath);
// The part of every plain name of the machine before the pipe's own name.
std::string abstractPrefix();

// 32 hex digits of a BLAKE2b of the text: how a name too long for an address goes.
std::string shortHash(std::string_view text);

// Fills a socket address for an abstract name; false when it does not fit.
bool socketAddress(std::string_view abstractName, sockaddr_un& address, socklen_t& length);

// Waits until the descriptor is ready for `events` (or has hung up), in steps
// of at most pipePollPeriod while a cancel flag is given, and in one sleep
// that the cancel event ends when one is. success, or operationAborted /
// waitTimeout.
WinCode waitReady(int fd, short events, const PipeWait& wait);

// The credentials of the socket's peer (SO_PEERCRED).
PeerCredentials peerOf(int fd);

}  // namespace platform::pipe_io
