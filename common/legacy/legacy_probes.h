#pragma once
// Probes the former-edition code makes before it trusts a place or a copy:
// names, folders, trees, images, access lists and digests, plus the file
// move and the clock the steps share.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/plugins/plugin_format.h"
#include "platform/files/files.h"
#include "common/legacy/legacy_places.h"
#include "common/legacy/legacy_tables.h"

namespace torva::nexory::legacywin {

// Absolute drive path ("C:..."), no "." or ".." part, and every folder from
// the root down exists as a folder that is not a link.
bool isPlainFolder(std::string_view path);

inline constexpr std::size_t bundleEntryBudget = 4096;
inline constexpr int bundleDepthLimit = 12;

// No link anywhere, depth at most 12, at most `budget` entries in the whole
// walk (the budget is shared and updated); in the service view every folder
// passes places.isProtected.
bool isPlainTree(std::string_view folder, const Places& places, std::size_t& budget, int depth);

inline constexpr int nameAbsent = 0;
inline constexpr int nameFile = 1;
inline constexpr int nameFolder = 2;
inline constexpr int nameLink = 3;
inline constexpr int nameSpelledOtherwise = 4;

// What `name` finds in the folder, with its exact spelling.
int exactNameState(std::string_view folder, std::string_view name);

// At most n entries, without "." and "..".
std::vector<platform::FolderEntry> listEntries(std::string_view folder, std::size_t n);

// The binary of an entry of kind nameFile (the entry) or nameFolder (inside
// the bundle subfolder of the format, under the entry's name); empty when
// any level is missing, a link or of the wrong kind.
std::string binaryPath(std::string_view folder, std::string_view entryName, int entryKind,
                       const plugins::PluginFormat& format);

struct ImageProbe {
    bool isImage = false;             // a Windows image with a complete section table
    bool hasIdentitySection = false;  // one section is named ".svtorva"
};
ImageProbe probeImage(std::string_view path);

// Exactly n bytes at the offset.
bool readAt(platform::File& file, std::uint64_t offset, std::span<std::uint8_t> buffer);

// A trusted owner and no write-type right for an untrusted account.
bool adminOnlyAcl(std::string_view path);

// Of a plain file of 1 byte to 512 MiB, read in pieces of 1 MiB.
std::optional<std::string> fileSha256(std::string_view path);

// The product's file name in the folder is taken by something that is not a
// current edition.
bool heldByOther(const LegacyProduct& product, const LegacyFormat& format, std::string_view folder);

// Printable ASCII only (32..126), else none.
std::optional<std::string> parseEntryName(std::string_view name);

// Lower-case hex, "-" for no bytes.
std::string hexText(std::span<const std::uint8_t> bytes);

// A rename that never replaces; the system error on failure.
bool moveFile(std::string_view from, std::string_view to, int mode, platform::WinCode& error);

// The current UTC time as a FILETIME. setLegacyClock is a seam only tests
// use: they replace the clock; an empty function restores the system's.
using LegacyClock = std::function<platform::FileTime()>;
void setLegacyClock(LegacyClock clock);
platform::FileTime nowFileTime();

inline constexpr platform::FileTime fileTimeSecond = 10000000;

}  // namespace torva::nexory::legacywin
