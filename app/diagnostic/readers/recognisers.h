#pragma once
// The small, pure recognisers of the diagnostic: which DAW a program is,
// whether a name is one of the maker's products or test programs, what kind
// of process a crash or event names, and which plug-in bundle a module path
// lies in. Comparisons are on bytes, letters folded in ASCII only.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torva::nexory::diagnostic {

struct DawInfo {
    std::string id;               // the DAW's key in reports
    std::string name;             // display name
    std::string bundleId;
    std::string processPrefix;    // case-sensitive start of a process name
    std::string exePrefix;        // lower-case start of an executable's stem; empty: none to recognise
    std::string uninstallPrefix;  // lower-case start of an uninstall display name; empty: not looked for
};

// The 30 known DAWs, in lookup order (the first matching row wins).
const std::vector<DawInfo>& dawTable();

// The row of an executable name or path ending in ".exe", or null.
const DawInfo* dawByExe(std::string_view nameOrPath);

struct ProcessKind {
    std::string name;  // as given, or the DAW's display name
    std::string kind;  // "nexory", "host", "ours" or a DAW's id
    bool daw = false;
    bool host = false;
    bool ours = false;
};

// What a process name is; none when it is nothing of interest. byExe says
// the name is an executable file name (events, crash reports).
std::optional<ProcessKind> hostProcessKind(std::string_view name, bool byExe);

// The maker's own test and preview programs, which crash on purpose.
bool ownTestProgram(std::string_view name);

// The text begins with one of the maker's product or program keys, or with
// one of `names` (a prefix test: cut paths to their file name first).
bool productKeys(std::string_view text, const std::vector<std::string>& names);

bool ownBundlePrefix(std::string_view bundleIdentifier);

// The prefix is expected in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix);
// After the last "/" or "\"; the whole text when there is neither.
std::string fileNameOf(std::string_view path);
// Between the first `open` at or after `from` and the next `close`; empty
// when either is missing.
std::string textBetween(std::string_view text, std::string_view open, std::string_view close, std::size_t from = 0);

// The plug-in bundle or plug-in file a module path lies in ("Sonwick.vst3"),
// empty when it names none.
std::string pluginPathOf(std::string_view modulePath);

}  // namespace torva::nexory::diagnostic
