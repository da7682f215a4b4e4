#pragma once
// Who is on the other end of a pipe connection: the client's role and the
// record of its process.
#include <cstdint>
#include <string>

#include "platform/pipes/local_pipe.h"

namespace torva::nexory {

enum class PeerRole : std::uint8_t {
    rejected = 0,  // not recognised: the connection closes without a reply
    host = 1,      // any other interactive client, normally a plug-in in a host program
    nexory = 2,    // the maker-signed desktop application
};

const char* peerRoleWord(PeerRole role);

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

// The record of the connection's client, built from the connection's peer
// credentials, the process list and the accounts the service manager knows.
// The client's session and account cannot change while it lives: they are
// asked of the service manager once per client process (its id, creation
// time and uid) and remembered.
PeerProcess peerProcess(const platform::PipeConnection& connection);

// The client's role: rejected for session 0 (services), an unknown process
// or a service manager that does not answer; nexory for "TorvaNexory.exe"
// (any letter case) signed by the maker; host for everyone else.
PeerRole identifyPeer(const platform::PipeConnection& connection);
// The role from the client's session and image path alone (sessionId and
// imagePath of the record).
PeerRole roleOf(const PeerProcess& peer);

// The agent's own user SID (its service SID under its virtual account),
// empty when the accounts cannot tell.
std::string ownUserSid();
std::string processUserSid(std::uint32_t pid);
std::string processImagePath(std::uint32_t pid);

}  // namespace torva::nexory
