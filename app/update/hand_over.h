#pragma once
// The hand-over to the updater service: files dropped into the "pending"
// folder, the service started by name and polled until it stops, and the
// answer line it left in "last-result.txt" for the request.
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/packages/program_version.h"
#include "platform/base/win_error.h"

namespace torva::nexory::updates {

struct ServiceReply {
    bool finished = false;     // started (or already running) and seen stopped
    bool unavailable = false;  // missing, not allowed, or disabled
    std::int32_t exitCode = 0;
    std::string answer;        // the rest of this request's line, or empty
    bool crashed = false;      // the run ended without its own stop (1067)
};

// Writes one file of a package into the pending folder under a temporary
// name, then moves it to `path` (never over another file); true when it is
// there. A failure is logged with the log name.
// `anotherAccountHeld`, when given, tells whether another account's file
// stood under the name.
bool dropPending(std::string_view logName, const std::string& path, std::span<const std::uint8_t> bytes,
                 bool* anotherAccountHeld = nullptr);

// The first updater that takes sets as folders of attempts
// (common/grants/pending_names.h); an older one is handed the fixed names.
// (The updaters that took an attempt's set as loose files came before.)
inline constexpr ProgramVersion firstUpdaterOfSetFolders{1, 0, 64};

// One file of a hand-over set: its extension ("zip", "sig", "version") and bytes.
struct HandOverFile {
    std::string_view extension;
    std::span<const std::uint8_t> bytes;
};

// Drops one package's set into the pending folder as the folder of an
// attempt drawn for it ("<subject>-<attempt>", common/grants/pending_names.h):
// a private folder under a temporary name, the files written in it under
// "<subject>.<extension>", then the folder moved to its name in one rename,
// so the set shows only whole and no other account sees its names before.
// A name another account took meanwhile makes it draw another attempt. With
// `fixedNames` (an updater from before set folders) the set goes under
// "<subject>.<extension>" as `dropPending` drops it. Gives the set's stem,
// the request name of its service run; empty when the set could not be
// dropped, logged under the log name (and `anotherAccountHeld` set when
// another account's file or folder stood under a name of it).
std::string dropHandOver(std::string_view logName, const std::string& folder, std::string_view subject,
                         std::span<const HandOverFile> files, bool fixedNames = false,
                         bool* anotherAccountHeld = nullptr);

// Removes a set's folder `stem` in the pending folder with what is left in
// it, never through a link; success when it is gone already.
platform::WinCode removeHandOverSet(const std::string& folder, std::string_view stem);
// Deletes the set's files under the fixed names ("<subject>.<extension>")
// that are still there and this account's own: another account's file under
// a name is left alone.
void removeOwnFixedNames(const std::string& folder, std::string_view subject, std::span<const HandOverFile> files);

struct ServicePolling {
    std::string updatesFolder;  // where "last-result.txt" is; empty: beside the running program
    int polls = 600;
    std::chrono::milliseconds pause{200};
    std::function<bool()> stopRequested;  // ends the wait early (the application closes)
};

// Starts the updater's service, waits for it to stop and reads its answer
// for the request; `stamp` is lastResultStamp() taken before the drop. A run
// that crashed (or was killed) without an answer is started once more.
ServiceReply runUpdaterService(const std::string& request, std::uint64_t stamp, const ServicePolling& polling = {});

// The rest of the first line that starts with the request's name and a
// space and holds more than that.
std::string answerFor(const std::vector<std::string>& lines, std::string_view request);

}  // namespace torva::nexory::updates
