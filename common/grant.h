#pragma once
// Install, remove and legacy grants: the record, its text ("HNGRANT1" and
// key=value lines) and the rules. The agent writes grants, the updater reads
// and consumes them, the desktop application asks for them; all three
// compile this one copy.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/install_manifest.h"

namespace torva::nexory::updates::grant {

inline constexpr std::size_t maxTextBytes = 2048;
inline constexpr std::string_view firstLine = "HNGRANT1";

enum class Kind { install = 0, remove = 1, legacy = 2 };

// "install", "remove", "legacy"; empty for a value outside the three.
std::string_view kindWord(Kind kind);

struct Grant {
    Kind kind = Kind::install;
    std::string name;     // the request file in "pending" that the grant allows
    std::string product;  // install only, like the five below
    std::string build;
    std::string version;
    std::string format;   // a format id of the plug-in format table
    std::string binary;   // SHA-256 of the plug-in binary, 64 lower-case hex
    std::string archive;  // SHA-256 of its archive, or empty
    bool older = false;
    bool replace = false;
    std::int64_t issued = 0;  // Unix seconds when the agent wrote the grant

    bool isWellFormed() const;
    // Remove and legacy grants match anything; an install grant must match
    // the manifest's build, version and archive digest, or, without an
    // archive digest, ask for a version not above the manifest's.
    bool matchesManifest(const InstallManifest& manifest) const;
    // The grant text in the agent's key order, every line ended by "\n".
    std::string text() const;
};

// Moves a key's value out of the map; a missing key is false when required.
bool takeField(std::map<std::string, std::string>& fields, std::string_view key, std::string& value, bool required);

// Parses a grant text; issued comes from the text. None when malformed
// (the well-formedness of the fields is a separate check).
std::optional<Grant> parseGrantRequest(std::string_view bytes);

// 1 to 96 bytes, an ASCII letter or digit first, then also ".", "_", "-".
bool isValidId(std::string_view text);

}  // namespace torva::nexory::updates::grant
