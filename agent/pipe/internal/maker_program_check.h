#pragma once
// The one decision that gives a client the desktop application's role: is
// the program file it runs signed by the maker?
#include "agent/pipe/peer_process.h"

namespace torva::nexory {

// True only when the file at the image's path is the very file the client
// runs (a file renamed over the path since is not) and carries the maker's
// signature, verified through the handle that was compared. A file found
// signed is not digested again while its identity, size, write and change
// times stay as they were.
bool isMakerSignedProgram(const PeerImage& image);

}  // namespace torva::nexory
