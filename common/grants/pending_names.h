#pragma once
// The names of the "pending" folder of "Updates", shared by the desktop
// application, which writes there, and the updater, which acts on what it
// finds: the names of every kind of request and hand-over file, and the one
// form of temporary name under which the application writes each of them
// before it moves the complete file to its name.
//
// Temporary names: "~" + stem + ".writing", the stem 1 to 64 characters,
// each an ASCII lower-case letter, a digit or "-"; `temporaryName` makes it
// from the stem of the grant files ("%08lx%08lx-%lu-%u": FILETIME high and
// low halves, process id, counter), e.g. "~01dc2b4f3a5e6d70-4242-7.writing".
// A writer creates the file under such a name (new, not shared), writes and
// flushes it, then renames it to the request's name; it never renames over
// another file. The updater leaves a temporary name alone for
// `temporaryNameSeconds` after its creation and removes it afterwards, as it
// removes at once every name that is neither a request nor a temporary name.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torva::nexory::updates::pending {

// Requests, by their form (the passes judge the rest of the name).
inline constexpr std::string_view installPrefix = "install-";  // "install-<format id>-[<attempt>_]<file name>"
inline constexpr std::string_view olderPrefix = "older-";      // "older-...req"
inline constexpr std::string_view removePrefix = "remove-";    // "remove-...req"
inline constexpr std::string_view legacyPrefix = "legacy-";    // "legacy-...req"
inline constexpr std::string_view requestSuffix = ".req";
// The folder's marker, made by repair.
inline constexpr std::string_view keepMarker = ".keep";
// The program updates' hand-over sets: "<subject>-<attempt>.<extension>",
// one attempt of `attemptDigits` lower-case hexadecimal digits drawn for each
// set, so that no file another account put there first stands in its way;
// the extensions are "zip" and "sig", and "version" for "update". The set's
// stem ("<subject>-<attempt>") is the request name of its service run and
// the first word of its answer line. The fixed names of updaters before
// attempts ("update.zip", "agent.sig", ...) still read, as the set of stem
// `subject`. Subjects and extensions compare ignoring ASCII case.
inline constexpr std::string_view handOverSubjects[] = {"update", "agent", "updater"};
struct HandOverParts {
    std::string_view subject;  // as in handOverSubjects
    std::string_view attempt;  // empty for a fixed name
    std::string_view stem;     // the name without its extension
};
std::optional<HandOverParts> handOverParts(std::string_view name);
// "<subject>-<attempt>", or the subject alone when the attempt is empty.
std::string handOverStem(std::string_view subject, std::string_view attempt);
// The subject of a set's stem; empty when it is none.
std::string_view subjectOfStem(std::string_view stem);
// Sets are handed over as one folder "<subject>-<attempt>" (an attempt's
// stem), holding the set's files under the fixed names ("update.zip",
// "update.sig", "update.version"): made private to its writer under a
// temporary name, filled, and only then given its name in one rename, so the
// set shows whole or not at all and no name of it can be raced. The subject
// of such a folder's name; empty when it is none.
std::string_view subjectOfSetFolder(std::string_view name);
// Whether a set's folder may hold a file of that name.
bool isSetFileName(std::string_view subject, std::string_view name);

// An install request's name for one attempt: "install-<format id>-<attempt>_
// <file name>", the attempt 32 lower-case hexadecimal digits drawn for it,
// so that no file another account put there first stands in its way; its
// grant names it whole. The earlier form without an attempt still reads.
inline constexpr std::size_t attemptDigits = 32;
std::string installRequestName(std::string_view formatId, std::string_view attempt, std::string_view fileName);
struct InstallRequestParts {
    std::string_view formatId;  // up to the first "-" after the prefix
    std::string_view attempt;   // empty for the earlier form
    std::string_view fileName;
};
// The parts of an install request's name; none without the prefix or the
// format's "-".
std::optional<InstallRequestParts> installRequestParts(std::string_view name);

// Whether the updater acts on a file of that name: an install, older, remove
// or legacy request, a hand-over file, or the marker. (Of folders it keeps
// the sets' own, and those under a temporary name while they are young.)
bool isRequestName(std::string_view name);

inline constexpr std::string_view temporaryPrefix = "~";
inline constexpr std::string_view temporarySuffix = ".writing";
// How long the updater leaves a temporary name alone after its creation.
inline constexpr std::int64_t temporaryNameSeconds = 600;

// A seam only tests use: the name a writer of that moment would have taken.
std::string temporaryName(std::uint64_t fileTime, std::uint32_t processId, std::uint32_t counter);
// A temporary name nobody can guess (its stem an attempt's digits): another
// account can never have taken it first.
std::string unguessableTemporaryName();
// 32 lower-case hexadecimal digits from the system's random source; empty
// when it cannot be had.
std::string drawAttempt();
bool isTemporaryName(std::string_view name);

}  // namespace torva::nexory::updates::pending
