#pragma once
// Version texts of the programs, and the agent features an agent version opens.
#include <atomic>
#include <string_view>

namespace torva::nexory {

// True when version a is at least version b. A version is three dot-joined
// numbers of at most six digits each; whatever follows the third number is
// ignored ("1.2.3-beta" reads as 1.2.3). False when either does not parse.
bool versionAtLeast(std::string_view a, std::string_view b);

// A plain version: exactly three non-empty decimal parts joined by ".", each
// of at most 5 digits, none of two or more digits starting with "0".
bool isPlainVersion(std::string_view text);
// The system's form: the same with up to 6 digits in the third part.
bool validVersion(std::string_view text);

// Agent versions from which a feature may be used.
inline constexpr std::string_view agentVersionForTranslatedPages = "0.2.58";
inline constexpr std::string_view agentVersionForBetaPages = "0.2.77";
inline constexpr std::string_view agentVersionForUsage = "1.0.48";  // usage counts and the usage token
inline constexpr std::string_view agentVersionForHelpLog = "0.2.70";  // the agent log for help requests
inline constexpr std::string_view agentVersionForInstallationLink = "1.0.1";

// The agent feature flags the main panel reads from its worker threads.
struct AgentFeatures {
    std::atomic<bool> agentTranslatesPages{false};  // ask for pages in the user's language
    std::atomic<bool> agentHasBetaPages{false};      // read the beta catalogue too
};

// Sets the flags from the agentVersion text of an agent answer; an empty text
// changes nothing.
void agentVersionGate(std::string_view agentVersion, AgentFeatures& features);

}  // namespace torva::nexory
