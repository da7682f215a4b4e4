#pragma once
// The protected access lists the system sets on its folders and files, each
// played by one POSIX form (owner, group, mode). The table of texts and forms
// lives in access_presets.cpp and nowhere else. Reading an entry back gives
// the one canonical text of the preset whose form it has, so that a repair
// can tell "changed" from "unchanged" by comparing texts.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/win_error.h"

namespace platform {

struct PosixAccessForm {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;  // permission bits and the sticky bit
    bool operator==(const PosixAccessForm&) const = default;
};

// The texts of the table.
namespace presets {
// "Updates", and "removed" when it must be repaired: users list and read.
inline constexpr const char* updatesTree = "D:PAI(A;OICI;0x1200a9;;;BU)(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
// "pending": users also add files; each creator may change only its own.
inline constexpr const char* pendingFolder =
    "D:PAI(A;;0x1200ab;;;BU)(A;OIIO;0x1301bf;;;CO)(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
// ".keep": users read.
inline constexpr const char* keepMarker = "D:PAI(A;;FR;;;BU)(A;;FA;;;BA)(A;;FA;;;SY)";
// Administrators and LocalSystem only.
inline constexpr const char* adminOnly = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
}  // namespace presets

// "authorized": administrators only, plus the agent's service account, which
// may create files but neither list nor read the folder.
std::string grantsFolderPreset(std::string_view agentSid);

// The POSIX form of a preset text (the table's texts, the grants folder's
// with any known service SID); none for any other text.
std::optional<PosixAccessForm> posixFormOfPreset(std::string_view sddl);

// Sets the preset on the entry (not following links): owner, group, mode,
// and any POSIX ACL removed. invalidParameter for a text outside the table,
// cantAccessFile for a link, fileNotFound when missing. Not running as root
// the owner and group stay the process's own (they play LocalSystem and the
// Administrators group).
WinCode applyAccessPreset(std::string_view winPath, std::string_view sddl);

// The preset text whose form the entry has; otherwise a description of its
// form ("posix:<uid>:<gid>:<octal mode>[+acl]"); empty when it cannot be read.
std::string accessPresetText(std::string_view winPath);

}  // namespace platform
