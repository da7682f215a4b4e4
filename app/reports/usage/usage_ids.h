#pragma once
// The identifiers and small facts of the usage statistics: the usage id
// (one rule for every record that carries one), the account identifier the
// consent records and circuits are kept under, the pseudonym file's line,
// and the machine facts a batch names.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <juce_core/juce_core.h>

namespace torva::nexory::usage {

// A lower-case version-4 UUID with the RFC 4122 variant: 36 characters,
// "-" at 8, 13, 18 and 23, "4" at 14, one of "89ab" at 19, [0-9a-f]
// elsewhere. Consent records, the queue's batch, the pseudonym and the batch
// header all take this one rule, so an id one of them keeps is never refused
// by another.
bool isUsageId(std::string_view text);

// Exactly 32 characters of [0-9a-f].
bool isAccountId(std::string_view text);

// The account text (trimmed, lower-cased, UTF-8) as two 64-bit FNV-1a
// digests in 32 lower-case hexadecimal digits; empty for an empty text.
std::string accountId(const juce::String& accountText);

// "usage-id-anonymous": the pseudonym, one space, the second it was drawn.
struct IdFile {
    std::string id;
    std::int64_t drawnAt = 0;
};
std::optional<IdFile> parseIdFile(const std::string& text);

// "arm64" stays, "x64" and "x86_64" give "x86_64", anything else is empty.
std::string archName(const std::string& systemArch);

// The display language as a batch names it: trimmed, lower-cased, its first
// two characters; "fr", "en", "de", "es" or "it", else "other".
std::string languageName(const std::string& preferredLanguage);
bool isBatchLanguage(std::string_view text);

}  // namespace torva::nexory::usage
