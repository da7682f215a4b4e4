#pragma once
// The service manager's messages and sockets: one message is one packet of a
// Unix SOCK_SEQPACKET socket, holding "key=value" lines (values escaped).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace platform::scmwire {

using Message = std::map<std::string, std::string>;

inline constexpr std::size_t maxMessageBytes = 65536;

std::string encode(const Message& message);
std::optional<Message> decode(std::string_view bytes);

std::string field(const Message& message, const std::string& key, const std::string& fallback = {});
std::uint32_t number(const Message& message, const std::string& key, std::uint32_t fallback = 0);

// Folder and socket of a machine root's manager.
std::filesystem::path servicesFolder(const std::filesystem::path& root);
std::filesystem::path socketPath(const std::filesystem::path& root);

// Binds and listens (the socket is made connectable by every uid), or -1.
int listenAt(const std::filesystem::path& socket);
// Connects, or -1 with errno set.
int connectTo(const std::filesystem::path& socket);

bool send(int fd, const Message& message);
// The same, handing `descriptor` over with the message (SCM_RIGHTS).
bool sendWithDescriptor(int fd, const Message& message, int descriptor);
// One message; none on end of stream, error or time-out.
std::optional<Message> receive(int fd, std::chrono::milliseconds timeout);
// The same, taking every descriptor handed over with it into `passed`
// (close-on-exec; room is made for the most one message may carry, so the
// host never drops one here). The caller owns them, also when no message
// came of it.
std::optional<Message> receive(int fd, std::chrono::milliseconds timeout, std::vector<int>& passed);

// One request to a root's manager and its answer; rpcServerUnavailable (1722)
// when no manager answers, the answer's own error number when it refuses.
Result<Message> ask(const std::filesystem::path& root, Message message);

// For a process the manager or its client has just forked: standard input
// from /dev/null, output and errors appended to `logPath`. Safe between fork
// and exec.
void sendOutputToLog(const char* logPath) noexcept;

}  // namespace platform::scmwire
