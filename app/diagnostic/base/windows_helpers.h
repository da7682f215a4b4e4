#pragma once
// The small Windows functions the places, probes and sections share: known
// folders, registry values and subkeys, the process list, version resources
// and texts in both widths. They read the machine through its platform
// layer, change nothing, and fail only into empty results.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/diagnostic/base/machine_file.h"
#include "platform/base/known_folders.h"
#include "platform/registry/registry.h"

namespace torva::nexory::diagnostic {
struct Env;
}

namespace torva::nexory::diagnostic::platform {

using KnownFolderId = ::platform::KnownFolderId;
using RegistryRoot = ::platform::reg::Root;
// A wide text of the Windows calls: UTF-16.
using WideString = std::u16string;

struct Process {
    std::uint32_t id = 0;
    std::string exeName;    // the executable's file name
    std::string imagePath;  // left empty by the snapshot; see processPath
};

struct VersionInfo {
    std::string version;  // the fixed file version "a.b.c.d", empty when absent or all zero
    std::string company;  // "CompanyName"
    std::string product;  // "ProductName"
};

// A path starting with two backslashes, or on a drive of the remote type,
// is not local.
bool isLocalPath(const Env& env, const File& file);
// Empty when the folder cannot be had.
std::string knownFolder(KnownFolderId id);
File toFile(const std::string& path);
// REG_SZ and REG_EXPAND_SZ (not expanded) as UTF-8, REG_DWORD in decimal;
// any other type, a value over 2046 bytes, a missing key or value: empty.
// `access` adds to KEY_QUERY_VALUE (the callers pass the 64-bit view).
std::string readRegistryText(RegistryRoot root, const WideString& subKey, const WideString& valueName,
                             std::uint32_t access);
// The direct subkeys in enumeration order, at most 2000, stopping at the
// first name that does not fit 256 characters; empty when the key cannot
// be opened.
std::vector<WideString> registrySubkeys(RegistryRoot root, const WideString& subKey, std::uint32_t access);
std::string wideToUtf8(const char16_t* text, int length);
std::string wideToUtf8(const WideString& text);
WideString wideFromUtf8(const std::string& text);
// Snapshot order; empty when no snapshot can be taken.
std::vector<Process> processes();
// The image path of a snapshot's process: empty when the process may not be
// looked into, none when it has ended since the snapshot.
std::optional<std::string> processPath(std::uint32_t processId);
VersionInfo versionInfo(const std::string& path);

}  // namespace torva::nexory::diagnostic::platform
