#pragma once
// The answers to the usage question: one record per store account (at most
// 16), the words version that ties an answer to the words it was given to,
// the consent state every other part asks for, and the consent file format
// shared by "usage-consent.json" and "usage-refusals.json".
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <juce_core/juce_core.h>

namespace torva::nexory::usage {

inline constexpr std::size_t maxConsentRecords = 16;

struct ConsentRecord {
    bool yes = false;        // false for a no and for a suspended yes
    std::string text;        // words version of the question as shown
    std::string lang;        // "fr" or "en"
    std::int64_t at = 0;     // seconds since 1970, UTC
    bool sent = false;       // the store acknowledged this very answer
    std::string usageId;     // empty or a usage id
    bool suspended = false;  // the store holds no consent for the account

    bool operator==(const ConsentRecord&) const = default;
};

enum class ConsentState { none = 0, yes = 1, no = 2 };

using ConsentRecords = std::map<std::string, ConsentRecord>;  // account id -> record
using WordVersions = std::map<std::string, std::string>;      // "fr"/"en" -> words version

// 64 lower-case hexadecimal digits of the SHA-256 of the bytes.
std::string sha256Hex(std::string_view bytes);
// "usage-consent-" and the first 12 digits of the SHA-256 of the texts, each
// followed by a line feed.
std::string wordsVersion(const std::vector<juce::String>& texts);
bool isWordsVersion(std::string_view text);

// The ten texts of the question in a language (0 French, 1 English), as the
// text table in force has them.
std::vector<juce::String> questionWords(int language);
WordVersions questionWordVersions();

ConsentState consentStateOf(const ConsentRecords& records, const std::string& account, const WordVersions& versions);

ConsentRecords parseConsent(std::string_view json);
std::string writeConsent(const ConsentRecords& records);
// Whether `text` is what writing `records` gives: this build's writing, or
// the framework's one-line writer's that older builds used (it writes every
// character past U+007E as \u escapes).
bool isWritingOf(const ConsentRecords& records, std::string_view text);

// The account's record becomes the answer (its usage id kept when valid,
// else a new one); with more than 16 records the oldest other one goes.
void setAnswer(ConsentRecords& records, const std::string& account, bool yes, const std::string& language,
               const std::string& version, std::int64_t at);

}  // namespace torva::nexory::usage
