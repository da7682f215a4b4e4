#pragma once
// The registry of the stand-in machine: hives kept as files in the machine
// root, reached through keys opened with Windows' access flags and answering
// Windows' error numbers (2 not found, 5 access denied, 234 more data, 259 no
// more items, 1018 key deleted, 1629 data type mismatch, 1630 unsupported
// type).
//
// Roots: HKEY_LOCAL_MACHINE (one hive; its 32-bit view sees
// "SOFTWARE\WOW6432Node" as "SOFTWARE"), HKEY_USERS (the user hives loaded
// now, one file per name) and HKEY_CURRENT_USER (the hive of the account
// this process runs as). Key and value names compare ignoring ASCII case and
// keep the spelling they were created with. Values keep their type and their
// exact bytes, in the order they were first set; subkeys enumerate sorted by
// name ignoring case. Texts cross this interface as UTF-8; the registry holds
// them as UTF-16LE, and every length and buffer size is counted as Windows
// counts it (UTF-16 units for names, bytes for data).
//
// Not played: access lists of keys (every caller may read and write),
// symbolic links between keys, volatile keys, change notifications.
//
// - Hives are files in the root: `registry/HKLM.hive` (HKEY_LOCAL_MACHINE),
//   `registry/users/<name>.hive` (one per user hive, the name lower-cased) and
//   `registry/loaded-hives.txt` (the hives loaded under HKEY_USERS now). A
//   hive file is a text of `K <depth> <name>` and `V <name> <type> <hex data>`
//   lines. A call reads the hive without a lock (a hive is only ever
//   replaced whole); one that changed it writes it back whole under a
//   temporary name ("<file>.tmp<pid>") moved into place, holding from its
//   read to the rename the lock of what it writes: for HKLM and
//   "loaded-hives.txt" `locks/machine-state/registry.lock` (root only, so no
//   user can hold it), for a user's hive an exclusive lock on that hive's own
//   file, which is its user's alone (mode 0600), waited for at most 5 s. A
//   process that cannot take the lock may read but not write (1016). A
//   damaged hive file gives 1009 and is left as it is.
// - A user's hive is the user's own: `registry/users` has mode 1777, so each
//   account's programs write their own hive; only its owner or an
//   administrator makes a missing hive (an empty one). With real uids a hive
//   an administrator writes is given to its account, and a user's hive file
//   owned by anyone but that account or root was planted: it gives 1009.
//   A temporary file of a hive seen under that hive's lock is a killed
//   writer's: the first call of each process that holds the lock removes it.
// - Roots: `Root::localMachine`; its 32-bit view (`wow64Key32`) sees
//   `SOFTWARE\WOW6432Node\...` as `SOFTWARE\...`, the 64-bit view and the
//   default see the keys as stored. `Root::users` with an empty path lists the
//   loaded hives; `HKU\<name>\...` reaches a loaded hive only (2 otherwise).
//   `Root::currentUser` is the hive named by the SID of the account the
//   process runs as (`NEXORY_ACCOUNT`). `loadUserHive` / `unloadUserHive` play
//   a user's logon and logoff; `registerUserProfile` writes the user's
//   `ProfileList` entry (`ProfileImagePath` as REG_EXPAND_SZ
//   `%SystemDrive%\Users\<name>`) and makes the profile folder.
// - Names compare ignoring ASCII case and keep their first spelling; values
//   keep their order of first setting, type and exact bytes (UTF-16LE texts
//   with the NUL the writer gave); subkeys enumerate sorted ignoring case.
//   Lengths are Windows': UTF-16 units for names, bytes for data.
// - Reads: `queryValue` (RegQueryValueEx: stored bytes) and `getValue`
//   (RegGetValue: type restricted by the RRF flags, 1630 otherwise; texts
//   terminated; REG_EXPAND_SZ expanded and typed REG_SZ unless
//   `rrfNoExpand`; a REG_DWORD not 4 bytes long gives 1629). A buffer too
//   small gives 234 with the size needed. `enumKey` / `enumValue` by index
//   (259 past the end, 234 for a name that does not fit its buffer with the
//   terminator), `queryKeyInfo` (counts, longest names and data). Handles
//   check their access flags (5) and see a key deleted meanwhile as 1018;
//   `deleteKey` refuses a key with subkeys.
// - `expandEnvironmentStrings`: the machine's own variables (SystemDrive,
//   SystemRoot, windir, ProgramFiles, ProgramData, USERPROFILE, APPDATA,
//   LOCALAPPDATA, USERNAME, COMPUTERNAME, ...) first, then the process
//   environment; unknown names stay as written.
// - Not played: access lists of keys (anyone may write HKLM), key links,
//   volatile keys, change notifications, Unicode case folding beyond ASCII.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace platform::reg {

enum class Root { localMachine, users, currentUser };

// Value types.
inline constexpr std::uint32_t typeNone = 0;
inline constexpr std::uint32_t typeSz = 1;
inline constexpr std::uint32_t typeExpandSz = 2;
inline constexpr std::uint32_t typeBinary = 3;
inline constexpr std::uint32_t typeDword = 4;
inline constexpr std::uint32_t typeMultiSz = 7;
inline constexpr std::uint32_t typeQword = 11;

// Key access (KEY_*).
inline constexpr std::uint32_t keyQueryValue = 0x0001;
inline constexpr std::uint32_t keySetValue = 0x0002;
inline constexpr std::uint32_t keyCreateSubKey = 0x0004;
inline constexpr std::uint32_t keyEnumerateSubKeys = 0x0008;
inline constexpr std::uint32_t deleteAccess = 0x10000;
inline constexpr std::uint32_t readAccess = 0x20019;   // KEY_READ
inline constexpr std::uint32_t writeAccess = 0x20006;  // KEY_WRITE
inline constexpr std::uint32_t allAccess = 0xF003F;    // KEY_ALL_ACCESS
inline constexpr std::uint32_t wow64Key64 = 0x0100;    // the 64-bit view
inline constexpr std::uint32_t wow64Key32 = 0x0200;    // the 32-bit view

// RegGetValue flags (RRF_*).
inline constexpr std::uint32_t rrfSz = 0x0002;
inline constexpr std::uint32_t rrfExpandSz = 0x0004;
inline constexpr std::uint32_t rrfBinary = 0x0008;
inline constexpr std::uint32_t rrfDword = 0x0010;
inline constexpr std::uint32_t rrfMultiSz = 0x0020;
inline constexpr std::uint32_t rrfQword = 0x0040;
inline constexpr std::uint32_t rrfAny = 0xFFFF;
inline constexpr std::uint32_t rrfNoExpand = 0x10000000;

// Longest names Windows allows, in UTF-16 units.
inline constexpr std::size_t maxKeyNameLength = 255;
inline constexpr std::size_t maxValueNameLength = 16383;

// An open key. It names the key by its path, so it sees the key as it is in
// the hive at each call; a key deleted meanwhile gives 1018.
struct Key {
    Root root = Root::localMachine;
    std::string hive;                 // "HKLM" or the HKU name ("S-1-5-21-...")
    std::vector<std::string> path;    // names below the hive root, as stored
    std::uint32_t access = 0;
    bool usersRoot = false;           // HKEY_USERS itself: lists the loaded hives
};

// RegOpenKeyEx: 2 when the key (or the user hive) is missing. An empty
// subKey opens the root itself.
Result<Key> openKey(Root root, std::string_view subKey, std::uint32_t access);
Result<Key> openKey(const Key& parent, std::string_view subKey, std::uint32_t access);

struct CreatedKey {
    Key key;
    bool existed = false;  // REG_OPENED_EXISTING_KEY
};
// RegCreateKeyEx: creates the key and the missing keys above it.
Result<CreatedKey> createKey(Root root, std::string_view subKey, std::uint32_t access);
// A seam only tests use: a key below an open one.
Result<CreatedKey> createKey(const Key& parent, std::string_view subKey, std::uint32_t access);

// RegDeleteKeyEx: a key without subkeys (5 when it has some).
WinCode deleteKey(const Key& parent, std::string_view subKey);

// RegSetValueEx with the caller's exact bytes.
WinCode setValueBytes(const Key& key, std::string_view name, std::uint32_t type, std::span<const std::uint8_t> data);
// Texts as UTF-16LE with their terminating NUL, as Windows programs write them.
WinCode setString(const Key& key, std::string_view name, std::string_view text, std::uint32_t type = typeSz);
// Seams only tests use: setDword and setMultiString (they write what installers would).
WinCode setDword(const Key& key, std::string_view name, std::uint32_t value);
WinCode setMultiString(const Key& key, std::string_view name, const std::vector<std::string>& texts);
WinCode deleteValue(const Key& key, std::string_view name);

struct ValueRead {
    WinCode error = 0;
    std::uint32_t type = typeNone;
    std::vector<std::uint8_t> data;  // what the call wrote into the buffer
    std::uint32_t size = 0;          // bytes written, or needed on 234
};
// RegQueryValueEx into a buffer of bufferBytes: the stored bytes as they
// are; 234 with the size needed when they do not fit.
ValueRead queryValue(const Key& key, std::string_view name, std::uint32_t bufferBytes);
// RegGetValue: the type must be one the flags allow (else 1630); texts come
// back NUL-terminated (the size needed counts a terminator the stored bytes
// lack); REG_EXPAND_SZ is expanded and typed REG_SZ unless rrfNoExpand;
// a REG_DWORD must hold 4 bytes (else 1629). 234 when the result does not fit.
ValueRead getValue(const Key& key, std::string_view name, std::uint32_t flags, std::uint32_t bufferBytes);

// The text of REG_SZ-like data: UTF-16LE up to the first NUL, as UTF-8.
std::string textFromData(std::span<const std::uint8_t> data);
std::vector<std::uint8_t> dataFromText(std::string_view text);  // UTF-16LE plus NUL
std::size_t utf16Length(std::string_view utf8);

// Reads a REG_SZ (flags rrfSz, so REG_EXPAND_SZ comes back expanded) into
// a buffer of bufferBytes; the error of getValue otherwise.
Result<std::string> getString(const Key& key, std::string_view name, std::uint32_t bufferBytes,
                              std::uint32_t flags = rrfSz);

// RegEnumKeyEx: the subkey at index (sorted ignoring case) when its name
// fits a buffer of nameBufferChars (terminator included), 234 when not,
// 259 past the end.
Result<std::string> enumKey(const Key& key, std::uint32_t index, std::uint32_t nameBufferChars = 256);

struct EnumeratedValue {
    std::string name;
    std::uint32_t type = typeNone;
    std::vector<std::uint8_t> data;
};
// RegEnumValue: the value at index, in the order values were first set.
Result<EnumeratedValue> enumValue(const Key& key, std::uint32_t index, std::uint32_t nameBufferChars = 16384,
                                  std::uint32_t dataBufferBytes = 1u << 20);

struct KeyInfo {
    std::uint32_t subKeys = 0;
    std::uint32_t maxSubKeyLength = 0;     // UTF-16 units, no terminator
    std::uint32_t values = 0;
    std::uint32_t maxValueNameLength = 0;  // UTF-16 units, no terminator
    std::uint32_t maxValueDataLength = 0;  // bytes
};
// RegQueryInfoKey.
Result<KeyInfo> queryKeyInfo(const Key& key);

// ExpandEnvironmentStrings: %NAME% replaced by the variable (names ignoring
// case); the machine's own variables (SystemRoot, windir, SystemDrive,
// ProgramFiles, ProgramFiles(x86), ProgramW6432, CommonProgramFiles,
// ProgramData, ALLUSERSPROFILE, USERPROFILE, APPDATA, LOCALAPPDATA,
// USERNAME, COMPUTERNAME) first, then the process environment. Unknown
// names stay as written.
std::string expandEnvironmentStrings(std::string_view text);

// ---- the machine's user hives ------------------------------------------

// Loads a user hive under HKEY_USERS (as a logon does): its file is made
// when missing. Names are SIDs, or a SID + "_Classes".
WinCode loadUserHive(std::string_view name);
// A seam only tests use (a logoff).
WinCode unloadUserHive(std::string_view name);
std::vector<std::string> loadedUserHives();

// Registers an interactive user's profile as Windows' profile list holds it:
// HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\ProfileList\<SID> with
// "ProfileImagePath" (REG_EXPAND_SZ "%SystemDrive%\Users\<name>"), and makes
// the profile folder.
WinCode registerUserProfile(std::string_view sid, std::string_view userName);

inline constexpr const char* profileListKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

}  // namespace platform::reg
