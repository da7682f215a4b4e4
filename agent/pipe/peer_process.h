#pragma once
// Who is on the other end of a pipe connection: the client as recorded when
// its connection was made, its role, and the record of its process.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/files/files.h"
#include "platform/pipes/local_pipe.h"
#include "platform/processes/program_hold.h"

namespace torva::nexory {

enum class PeerRole : std::uint8_t {
    rejected = 0,  // not recognised: the connection closes without a reply
    host = 1,      // any other interactive client, normally a plug-in in a host program
    nexory = 2,    // the maker-signed desktop application
};

// The program file a client ran when its connection was made: its path and
// the file itself (device and inode of the image it maps), which no rename
// over the path changes.
struct PeerImage {
    std::string path;  // Windows form inside the machine, else the host path; empty when unknown
    platform::FileId file;
    bool known() const { return file.index != 0; }
};

// The client of a connection, recorded once when the connection is made;
// every later request counts only while that process still runs that image,
// which the hold on its program tells without asking anyone.
// `makerSigned` is the verdict on that image once the connection's first
// message had it judged; each connection judges its image anew.
struct PeerIdentity {
    std::uint32_t processId = 0;
    std::uint64_t creationTime = 0;  // FILETIME, 0 when no live process
    std::uint32_t uid = 0;           // as the host saw it at the connection
    PeerImage image;
    std::shared_ptr<const platform::ProgramHold> hold;
    std::optional<bool> makerSigned;
};

// The client process of a connection.
struct PeerProcess {
    std::uint32_t processId = 0;
    std::uint32_t sessionId = 0;
    std::uint64_t creationTime = 0;  // FILETIME, 0 when unknown
    std::string userSid;             // S-1-..., empty when unknown
    std::string imagePath;           // Windows form inside the machine, else the host path; empty when unknown
    bool complete = false;           // userSid, creationTime and imagePath all known
};

// The record of the client whose request this thread is handling.
PeerProcess& currentPeer();

// The connection's client and the image it runs now. What was recorded of
// a process (its image and the hold on it) serves its later connections for
// as long as it runs that program: the desktop application connects anew
// for every request.
PeerIdentity recordPeer(const platform::PipeConnection& connection);
// Whether the recorded process is still alive and still runs the recorded
// image (a process that exec'd another program since is another client).
bool stillRuns(const PeerIdentity& peer);

// The record of the client, from its recorded identity and the accounts
// the service manager knows. The client's session and account cannot change
// while it lives: they are asked of the service manager once per client
// process (its id, creation time and uid) and remembered.
PeerProcess peerProcess(const PeerIdentity& peer);

// The client's role: rejected for session 0 (services), an unknown process
// or a service manager that does not answer; nexory when the recorded image
// is "TorvaNexory.exe" (any letter case), the file at its path is that very
// image, and it is signed by the maker; host for everyone else. Judges the
// image once per connection (makerSigned).
PeerRole identifyPeer(PeerIdentity& peer);

std::string processUserSid(std::uint32_t pid);

}  // namespace torva::nexory
