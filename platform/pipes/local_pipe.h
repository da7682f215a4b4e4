#pragma once
// Local named pipes of the stand-in machine.
//
// A pipe "\\.\pipe\<name>" is a Unix-domain stream socket "<root>/pipes/<name>".
// Windows pipes in message mode keep message boundaries; a stream does not,
// so a message here is one frame that says its own length: a 16-byte header
// whose little-endian u32 at offset 12 is the count of payload bytes that
// follow. A read takes the header first and sizes the rest from it, so no
// buffer bigger than the message is ever allocated.
//
// Waits are polled in steps of at most 40 ms so that a cancel flag and a
// deadline are seen within that time; the steps never delay an exchange
// (poll returns as soon as the socket is ready).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace platform {

// The message header: 16 bytes, the payload length at offset 12.
inline constexpr std::size_t pipeHeaderBytes = 16;
inline constexpr std::size_t pipeLengthOffset = 12;
// The largest payload a message may carry (8 MiB).
inline constexpr std::uint32_t pipeMaxPayload = 8u * 1024u * 1024u;
// The longest single wait between two looks at a cancel flag or deadline.
inline constexpr std::chrono::milliseconds pipePollPeriod{40};

// The name of a pipe path: "\\.\pipe\name" (either separator) or the bare
// name. Names are 1 to 200 characters without "/", "\", NUL or a leading
// "."; anything else gives an empty name.
std::string pipeNameOf(std::string_view pipePath);
// Host path of the socket that plays the pipe; empty when the name is
// invalid or no machine root is set.
std::filesystem::path pipeSocketPath(std::string_view pipePath);

// How long an operation may wait: until the deadline (none: no limit) or
// until the flag becomes true.
struct PipeWait {
    std::optional<std::chrono::steady_clock::time_point> deadline;
    const std::atomic<bool>* cancel = nullptr;
};

// Who is on the other side, as the host saw it when the connection was made
// (for a client: the server process that listens; for a server: the client).
struct PeerCredentials {
    std::uint32_t pid = 0;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
};

// One end of a connected pipe. Moves, closes itself.
class PipeConnection {
public:
    PipeConnection() = default;
    ~PipeConnection();
    PipeConnection(PipeConnection&& other) noexcept;
    PipeConnection& operator=(PipeConnection&& other) noexcept;
    PipeConnection(const PipeConnection&) = delete;
    PipeConnection& operator=(const PipeConnection&) = delete;

    bool isOpen() const noexcept { return fd_ >= 0; }
    const PeerCredentials& peer() const noexcept { return peer_; }

    // Reads one message (header and payload). Failures: brokenPipe (109) when
    // the other side closed, moreData (234) when the header announces more
    // than maxPayload bytes (nothing more is read), operationAborted (995)
    // when cancelled, waitTimeout (258) when the deadline passed. A partly
    // read message is wiped before it is dropped.
    Result<std::vector<std::uint8_t>> readMessage(const PipeWait& wait = {},
                                                  std::uint32_t maxPayload = pipeMaxPayload);
    // Writes all the bytes. Failures as for reads (brokenPipe when the other
    // side has gone).
    WinCode writeAll(std::span<const std::uint8_t> bytes, const PipeWait& wait = {});
    // No more writes from this side; the other side reads the end.
    void shutdownWrite() noexcept;
    void close() noexcept;

private:
    friend class PipeListener;
    friend Result<PipeConnection> connectPipe(std::string_view);
    PipeConnection(int fd, PeerCredentials peer) : fd_(fd), peer_(peer) {}
    int fd_ = -1;
    PeerCredentials peer_;
};

// Opens a connection to the server of a pipe. Failures: fileNotFound (2)
// when nobody serves the name (no socket, or a socket nobody listens on),
// pipeBusy (231) when the server's queue of waiting clients is full,
// accessDenied (5), invalidName (123), filenameTooLong (206) when the
// machine root is too deep for a socket path.
Result<PipeConnection> connectPipe(std::string_view pipePath);

// The serving end of a pipe name. Only one listener serves a name at a time:
// creating a second one fails with accessDenied (5), as a first pipe instance
// does on Windows when the name is taken. A socket left by a server that has
// gone (no listener holds the name) is recognised and replaced.
class PipeListener {
public:
    PipeListener() = default;
    ~PipeListener();
    PipeListener(PipeListener&& other) noexcept;
    PipeListener& operator=(PipeListener&& other) noexcept;
    PipeListener(const PipeListener&) = delete;
    PipeListener& operator=(const PipeListener&) = delete;

    static Result<PipeListener> create(std::string_view pipePath);

    bool isListening() const noexcept { return fd_ >= 0; }
    // Waits for the next client. Failures: operationAborted (995) when
    // cancelled, waitTimeout (258) when the deadline passed.
    Result<PipeConnection> accept(const PipeWait& wait = {});
    // Stops serving: removes the socket and gives the name up.
    void close() noexcept;

private:
    int fd_ = -1;
    std::filesystem::path socketPath_;
    std::uint64_t socketDevice_ = 0;  // identity of the socket file made, so that
    std::uint64_t socketInode_ = 0;   // close never removes another server's
};

}  // namespace platform
