#pragma once
// Windows-form paths ("C:\Program Files\TORVA"), as the system's code speaks
// them. Pure text rules: nothing here touches the host file system.
//
// - Paths are Windows form: a drive letter, `\` separators (`/` accepted),
//   names compared ignoring ASCII case. `parseWinPath` refuses relative paths,
//   `..`, reserved device names (CON, NUL, COM1 …), forbidden characters and
//   names ending in a dot or a space.
// - `toHostPath` maps a Windows path through the drive map to a host path,
//   matching existing names ignoring case; names that do not exist yet keep the
//   spelling given. `fromHostPath` maps back.
// - Known folders: `C:\Program Files`, `C:\Program Files\Common Files`,
//   `C:\ProgramData`, `C:\Windows`; profiles: interactive users under
//   `C:\Users\<name>`, virtual service accounts (`NT SERVICE\X`) under
//   `C:\Windows\ServiceProfiles\X`, LocalSystem under
//   `C:\Windows\System32\config\systemprofile`; each with `AppData\Local` and
//   `AppData\Roaming`.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// An absolute drive path split into its drive letter (upper case) and names.
struct WinPath {
    char drive = 'C';
    std::vector<std::string> names;

    std::string text() const;  // "C:\a\b", or "C:\" for the drive's root
};

// Why a path text was refused, for callers that report it.
enum class PathProblem { none, empty, notAbsolute, badDrive, emptyName, reservedName, forbiddenCharacter, trailingDotOrSpace, tooLong };

struct ParsedPath {
    std::optional<WinPath> path;
    PathProblem problem = PathProblem::none;
};

// Parses "X:\a\b" (either separator, repeated separators folded, "." dropped,
// ".." refused as a name). Names must be valid Windows file names.
ParsedPath parseWinPath(std::string_view text);

// True when the text is usable as one Windows file name: not empty, no
// forbidden character (<>:"/\|?* or below 0x20), no trailing dot or space,
// not a reserved device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or
// without an extension).
bool isValidFileName(std::string_view name);
bool isReservedDeviceName(std::string_view name);

// ASCII-only case folding, as Windows compares file names.
char asciiLower(char c) noexcept;
std::string asciiLower(std::string_view text);
bool equalsIgnoreCase(std::string_view a, std::string_view b) noexcept;
bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) noexcept;

// Text helpers on Windows-form paths; they accept "\" and "/".
std::string joinPath(std::string_view base, std::string_view name);
std::string parentPath(std::string_view path);   // "" for a drive root or a bare name
std::string lastPart(std::string_view path);     // "" for a drive root
std::vector<std::string> splitPath(std::string_view path);  // names, drive first ("C:")
bool pathsEqual(std::string_view a, std::string_view b);     // same path ignoring case and separators
// True when `inner` is `outer` or lies below it.
// A seam only tests use.
bool isWithin(std::string_view inner, std::string_view outer);

// Case-insensitive wildcard match of one name ("*" and "?"), as folder listings use.
bool wildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace platform
