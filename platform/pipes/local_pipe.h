#pragma once
// Local named pipes of the stand-in machine.
//
// A pipe "\\.\pipe\<name>" is a Unix-domain stream socket in the host's
// abstract namespace. Windows pipes in message mode keep message boundaries; a stream does not,
// so a reader finds a message's end from the caller's own frames, which say
// their length (MessageFraming). A read takes the header first and sizes the
// rest from it, so no buffer bigger than the message is ever allocated.
//
// Waits are polled in steps of at most 40 ms so that a cancel flag and a
// deadline are seen within that time; the steps never delay an exchange
// (poll returns as soon as the socket is ready). A wait given a
// `PipeCancel` instead sleeps until the socket is ready, the deadline or
// the cancel, whichever comes first, without steps.
//
// - A named pipe `\\.\pipe\<name>` is a Unix-domain stream socket bound to an
//   abstract name (no file): "nexory/<machine>/n/<name>", <machine> a hash of
//   the machine's identifier, so every machine root has names of its own;
//   names longer than 65 characters go by a hash ("…/h/<hash>"). Names are 1
//   to 200 characters without `/`, `\`, NUL or a leading `.`.
// - As on Windows, a name belongs to whoever serves it first and is free again
//   the moment that server's socket is closed, by the server or by the end
//   of its process: no account can leave anything behind that keeps the
//   name from the next server, and there is no lock to hold. Anyone may
//   connect, and the server decides from the peer's credentials what it
//   answers. Clients that must trust their server check who it is (the
//   agent's client asks the service manager's records about the serving pid).
// - One server per name (`PipeListener::create`): a second one fails with
//   access denied (5) while the first listens (the bind is the claim).
// - Messages: a stream keeps no boundaries, so a message is a frame that says
//   its own length: 16 header bytes whose little-endian u32 at offset 12 is the
//   payload length, then the payload. `readMessage` reads the header, refuses
//   a length above the limit (8 MiB by default) with more data (234) without
//   reading on, and then grows its buffer as the payload's bytes come (a header
//   announcing 8 MiB and nothing after costs the header). Unlike Windows message
//   mode, bytes after a frame's announced length are the start of the next
//   message, and a short message waits for the bytes it announced (or ends with
//   broken pipe, 109, when the writer closes).
// - Both sides learn the other's pid, uid and gid when the connection is made
//   (`SO_PEERCRED`; for a client, the process that listens).
// - Waits (`PipeWait`: a deadline and a cancel flag) poll in steps of at most
//   40 ms, so a cancel or deadline is seen within 40 ms; a ready socket is
//   served at once. With a `PipeCancel` (the stand-in of an event handle an
//   overlapped wait also waits on) a wait wakes only when something happens. Failures: operation aborted (995) when cancelled, wait
//   timeout (258) at the deadline, broken pipe (109) when the peer has gone,
//   file not found (2) when nobody serves the name, pipe busy (231) when the
//   server's queue of waiting clients is full.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "platform/security/accounts.h"

namespace platform {

// How a message's end is found: every message is a frame of the caller's
// protocol, a header of `headerBytes` whose little-endian u32 at
// `lengthOffset` counts the payload bytes that follow it.
struct MessageFraming {
    std::size_t headerBytes = 0;
    std::size_t lengthOffset = 0;
};
// The largest payload a message may carry (8 MiB).
inline constexpr std::uint32_t pipeMaxPayload = 8u * 1024u * 1024u;
// The longest single wait between two looks at a cancel flag or deadline.
inline constexpr std::chrono::milliseconds pipePollPeriod{40};

// The name of a pipe path: "\\.\pipe\name" (either separator) or the bare
// name. Names are 1 to 200 characters without "/", "\", NUL or a leading
// "."; anything else gives an empty name.
std::string pipeNameOf(std::string_view pipePath);

// A cancel that waits on it see at once: raised once, it stays raised.
class PipeCancel {
public:
    PipeCancel();
    ~PipeCancel();
    PipeCancel(const PipeCancel&) = delete;
    PipeCancel& operator=(const PipeCancel&) = delete;
    void raise();
    bool raised() const { return flag_.load(); }
    // The descriptor that becomes readable when raised (-1: none could be
    // made, and waits fall back to looking at the flag every step).
    int wakeDescriptor() const { return fd_; }

private:
    std::atomic<bool> flag_{false};
    int fd_ = -1;
};

// How long an operation may wait: until the deadline (none: no limit) or
// until the flag becomes true or the event is raised.
struct PipeWait {
    std::optional<std::chrono::steady_clock::time_point> deadline;
    const std::atomic<bool>* cancel = nullptr;
    const PipeCancel* event = nullptr;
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
    Result<std::vector<std::uint8_t>> readMessage(const MessageFraming& framing, const PipeWait& wait = {},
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
    friend Result<PipeConnection> connectSessionPipe(std::string_view, std::string_view);
    PipeConnection(int fd, PeerCredentials peer) : fd_(fd), peer_(peer) {}
    int fd_ = -1;
    PeerCredentials peer_;
};

// Whether the process at the other end runs under the account, as far as the
// connection tells: with the machine's own uids per account the socket's
// peer must be that account's; when every account shares one host uid the
// connection tells nothing more and the answer is true.
bool peerRunsAs(const PipeConnection& pipe, const Account& account);

// Opens a connection to the server of a pipe. Failures: fileNotFound (2)
// when nobody serves the name (also without a machine root), pipeBusy (231)
// when the server's queue of waiting clients is full, accessDenied (5),
// invalidName (123).
Result<PipeConnection> connectPipe(std::string_view pipePath);

// The serving end of a pipe name. Only one listener serves a name at a time:
// creating a second one fails with accessDenied (5), as a first pipe instance
// does on Windows when the name is taken; the name is free again once the
// listener is closed or its process has ended.
class PipeListener {
public:
    PipeListener() = default;
    ~PipeListener();
    PipeListener(PipeListener&& other) noexcept;
    PipeListener& operator=(PipeListener&& other) noexcept;
    PipeListener(const PipeListener&) = delete;
    PipeListener& operator=(const PipeListener&) = delete;

    static Result<PipeListener> create(std::string_view pipePath);
    // Serves a name of the current account's session (see Session pipes).
    static Result<PipeListener> createInSession(std::string_view pipePath);

    bool isListening() const noexcept { return fd_ >= 0; }
    // Waits for the next client. Failures: operationAborted (995) when
    // cancelled, waitTimeout (258) when the deadline passed.
    Result<PipeConnection> accept(const PipeWait& wait = {});
    // Stops serving and gives the name up.
    void close() noexcept;

private:
    int fd_ = -1;
    int sessionFolder_ = -1;    // a session pipe's folder, held, and its socket's name there
    std::string sessionName_;
};

// ---- Session pipes ------------------------------------------------------------
// What a logon session names on Windows (its message-only windows, a
// program's one-instance channel) is the session's own: another user's
// session has the same names for objects of its own, and cannot take hers.
// A session pipe is played by a socket in the account's session folder
// ("Microsoft\Windows\Session" of its local application data, in its
// private profile), which no other account may enter: nobody else can serve
// a name of her session first, and a client that reaches the name reaches
// her server. The administrator reaches every session (as the shell does).
// Names as for pipes; a name longer than 64 characters goes by a hash.

// Connects to a server of the session of the account with `userSid`.
// fileNotFound (2) when nobody serves the name there (or the account has no
// session folder), accessDenied (5) when the session is not ours to reach.
Result<PipeConnection> connectSessionPipe(std::string_view userSid, std::string_view pipePath);
// The names served in that session now that begin with `prefix` (names
// that went by a hash are not listed).
std::vector<std::string> servedSessionPipes(std::string_view userSid, std::string_view prefix);

}  // namespace platform
