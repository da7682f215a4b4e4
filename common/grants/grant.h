#pragma once
// Install, remove and legacy grants: the record, its text ("HNGRANT1" and
// key=value lines), the rules a well-formed grant obeys, the window in which
// the updater honours one, and the grant file's name. The agent writes
// grants with these; the updater reads them back with the same code.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace torva::nexory::updates::grant {

enum class Kind : int { install = 0, remove = 1, legacy = 2 };

inline constexpr std::string_view magicLine = "HNGRANT1";
inline constexpr std::size_t maxTextBytes = 2048;
// The updater honours a grant issued at most this long ago ...
inline constexpr std::int64_t maxAgeSeconds = 600;
// ... and at most this far ahead of its own clock.
inline constexpr std::int64_t maxAheadSeconds = 60;

struct Grant {
    Kind kind = Kind::install;
    std::string name;
    std::string product;
    std::string build;
    std::string version;
    std::string format;
    std::string binary;
    std::string archive;
    bool older = false;
    bool replace = false;
    std::int64_t issued = 0;

    bool isWellFormed() const;
    // The grant text in the agent's key order, every line ended by a line feed.
    std::string text() const;
};

bool isValidId(std::string_view text);

// Moves a key's value out of the map; a missing key gives !required.
bool takeKey(std::map<std::string, std::string>& fields, const std::string& key, std::string& value,
               bool required);

// Parses a grant text (issued taken from the text); none when malformed.
std::optional<Grant> parseGrant(std::string_view text);

// Whether a grant is the one for the request at hand (for an install: its
// plug-in bytes).
using Fits = std::function<bool(const Grant&)>;
// Finds and consumes the first grant of a kind for a request name (ASCII
// letters folded) that fits; grants that do not fit stay for their own
// request. An empty `fits` takes the first grant of the name.
using Lookup = std::function<std::optional<Grant>(Kind kind, const std::string& requestName, const Fits& fits)>;

// True when `issued` lies in the window the updater honours at `now`
// (both in seconds since 1970-01-01 UTC).
bool issuedInWindow(std::int64_t issued, std::int64_t now);

// The file name stem "%08lx%08lx-%lu-%u": FILETIME high and low halves,
// process id, counter. The file is "<stem>.grant", "<stem>.writing" while written.
std::string grantFileStem(std::uint64_t fileTime, std::uint32_t processId, std::uint32_t counter);
inline constexpr std::string_view grantSuffix = ".grant";
inline constexpr std::string_view writingSuffix = ".writing";

}  // namespace torva::nexory::updates::grant
