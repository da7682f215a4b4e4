#pragma once
// What the program updates share: their result, the files they take from
// the pending folder, and the seams through which they reach the service
// log, the publisher check and the clock (so tests run them directly and
// never wait for real).
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/packages/update_package.h"
#include "platform/files/files.h"

namespace torva::nexory::updates {

// The result of one program update, merged into the run's outcome: a
// non-zero code becomes the run's code, a non-empty line is appended.
struct UpdateResult {
    int code = 0;
    std::string line;
    std::vector<std::string> extraLines;
};

// One package file taken from the pending folder: consumed whatever happens.
struct PackageFile {
    enum class State { absent, refused, read };
    State state = State::absent;
    std::vector<std::uint8_t> bytes;
    bool isRead() const noexcept { return state == State::read; }
};

// Reads and consumes one named file of the pending folder, refusing it when
// it is larger than the limit.
using PendingReader = std::function<PackageFile(std::string_view name, std::uint64_t limit)>;

struct UpdateSeams {
    // A service-log line: text and a number (a system error, 0 for none).
    std::function<void(std::string_view text, std::uint32_t number)> log;
    // The pause between attempts (200 ms in the algorithms).
    std::function<void(std::chrono::milliseconds)> wait;
    // True when the file (through the handle when given) carries the maker's
    // publisher signature, revocation checked online.
    std::function<bool(std::string_view path, platform::File* held)> publisherCheck;
    // Schedules a file's deletion for the next restart of the computer.
    std::function<bool(std::string_view path)> deleteAtRestart;
    std::string signerKeyText = std::string(packageSignerKeyText);

    void logLine(std::string_view text, std::uint32_t number) const {
        if (log) log(text, number);
    }
    void pause(std::chrono::milliseconds duration) const {
        if (wait) wait(duration);
    }
};

// What tells the three program updates apart in what they share: the first
// word of their lines, which also names their package files ("update",
// "agent", "updater": "<subject>.zip" and "<subject>.sig"), the program they
// replace, and the code of "incomplete" ("signature" and "archive" take the
// next two).
struct ProgramUpdateKind {
    std::string_view subject;
    std::string_view programName;
    int incompleteCode = 0;
};

// `code`, "<subject> rejected <reason>", and the same text in the service log.
UpdateResult updateRejected(const ProgramUpdateKind& kind, int code, std::string_view reason, std::uint32_t systemError,
                            const UpdateSeams& seams);

// The opening the three updates share, in their order: the package and its
// signature taken from the pending folder, then whatever `alsoTake` takes
// (consumed whatever follows); nothing to do when both are absent,
// "incomplete" when either is missing or unreadable; then `checkInstalled`
// (its refusal ends the update), the signature and the one stored entry.
struct OpenedPackage {
    std::optional<UpdateResult> end;  // the update ends with this result (an empty one: nothing waited)
    std::vector<std::uint8_t> entry;  // the new program
};
OpenedPackage openPackage(const ProgramUpdateKind& kind, const PendingReader& pending, const UpdateSeams& seams,
                          const std::function<std::optional<UpdateResult>()>& checkInstalled,
                          const std::function<void()>& alsoTake = {});

// How a run waits between attempts and for a started service to settle.
using RunWait = std::function<void(std::chrono::milliseconds)>;

// The seams of a real run: the maker's pinned signer table, the waits of
// `wait` (real sleeps when empty), and a log that goes to `log`.
UpdateSeams runSeams(std::function<void(std::string_view, std::uint32_t)> log, RunWait wait = {});

// A pending reader over a plain folder (the files read through their
// handle and deleted by it); the run hands its own pending folder instead.
// A seam only tests use.
PendingReader folderReader(std::string pendingFolder);

inline constexpr std::chrono::milliseconds attemptPause{200};
inline constexpr int openAttempts = 25;

}  // namespace torva::nexory::updates
