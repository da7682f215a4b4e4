#pragma once
// The "pending" folder that users may add files to: held open for a pass,
// each request read and deleted through the one handle that was checked.
//
// What may lie there (names of common/grants/pending_names.h): requests
// ("install-...", "older-...req", "remove-...req", "legacy-...req"), the
// program updates' hand-over files ("update-<attempt>.zip", "agent.sig", ...), the
// marker ".keep", and the temporary names under which the desktop
// application writes any of these before it moves the complete file to its
// name: "~" + stem + ".writing", the stem 1 to 64 ASCII lower-case letters,
// digits or "-" (`pending::temporaryName` makes it from a FILETIME, the
// process id and a counter). The listing of the request passes
// (`requestNames`) removes every other name, since no pass would ever take
// it and it would only hide requests behind it, and so does a temporary
// name once it is 600 seconds old; a younger one is left to its writer.
// Neither counts toward a pass's limits.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/files.h"
#include "updater/base/updater_paths.h"

namespace torva::nexory::updates {

struct TakenFile {
    enum class State { absent, refused, read };
    State state = State::absent;
    std::vector<std::uint8_t> bytes;
    bool deleted = false;

    bool consumed() const { return state == State::read && deleted; }
};

// One file taken without reading it: deleted already (its name is free),
// still readable through the handle, which shares only reading.
struct HeldRequestFile {
    TakenFile::State state = TakenFile::State::absent;
    platform::File file;
    std::uint64_t size = 0;
    bool deleted = false;

    bool consumed() const { return state == TakenFile::State::read && deleted; }
};

class PendingFolder {
public:
    explicit PendingFolder(std::string path, UnixClock clock = systemUnixNow);

    bool usable() const { return usable_; }
    const std::string& path() const { return path_; }
    const std::string& finalPath() const { return finalPath_; }

    // Names of the files (not folders) in the folder, at most maxEntries.
    // A seam only tests use.
    std::vector<std::string> list(std::size_t maxEntries) const;
    // Names of the requests and hand-over files in the folder, at most
    // maxEntries, in listing order (the marker is not one). Files under any
    // other name are deleted as `take` deletes (a planted link as the link),
    // but for temporary names less than 600 seconds old; so are folders
    // (with all below them, links removed as themselves), but for the sets'
    // folders and young temporary names.
    std::vector<std::string> requestNames(std::size_t maxEntries);
    // The names taken in turn by owner: each account's first, then each
    // one's second, and so on, each account's own in listing order; so one
    // account's many names never keep another's waiting.
    std::vector<std::string> inTurnByOwner(const std::vector<std::string>& names) const;
    // The stems of the hand-over sets of `subject` waiting in the folder
    // (common/grants/pending_names.h), each once, in turn by owner: the sets'
    // folders, and the loose files older applications drop. Loose files under
    // the stem of a set's folder are removed.
    std::vector<std::string> handOverStems(std::string_view subject);
    // Whether the stem names a set's folder the last listing found.
    bool isSetFolder(const std::string& stem) const;
    // Reads and deletes one file ("update.zip", ...) of a set's folder, as
    // `take` does in the folder itself.
    TakenFile takeFromSet(const std::string& stem, const std::string& name, std::uint64_t limit);
    // Removes a set's folder with what is left in it (never through a link).
    void removeSet(const std::string& stem);
    // Reads and deletes one named file of at most `limit` bytes.
    TakenFile take(const std::string& name, std::uint64_t limit);
    // The same checks and deletion, but the file is left to be read through
    // the handle (state read when it is at most `limit` bytes).
    HeldRequestFile takeHeld(const std::string& name, std::uint64_t limit);
    void close() { handle_.close(); }

private:
    HeldRequestFile takeHeld(const std::string& name, std::uint64_t limit, bool deleteNow);
    HeldRequestFile heldAt(const std::string& path, std::uint64_t limit, bool deleteNow);
    static TakenFile readAndDelete(HeldRequestFile held, std::uint64_t limit);

    std::string path_;
    std::string finalPath_;
    platform::File handle_;  // shares only reading: the folder cannot be renamed or removed meanwhile
    bool usable_ = false;
    UnixClock clock_;
    std::vector<std::string> setFolders_;  // the sets' folders of the last listing
};

}  // namespace torva::nexory::updates
