#pragma once
// A hostile user's watch on a folder every user may list: from inside an
// AccountWorker's setup it starts a thread that, for each entry named in the
// folder (made or moved there), opens it read-only and takes shared locks
// on every share-marker byte (the "does not share read, write or delete"
// marks a reader can set), keeping it open; and, when the name is a file of
// a hand-over set under an attempt ("update-<attempt>.version"), makes the
// set's other names first, as a racer who saw the first rename would.
#include <string>

namespace testing_support {

// Starts the watch on the host folder; false when it cannot watch it.
bool startHostileWatch(const std::string& hostFolder);

}  // namespace testing_support
