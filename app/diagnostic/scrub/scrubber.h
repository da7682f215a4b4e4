#pragma once
// The privacy scrubber: every text of a report passes through it before the
// report leaves the run. What it finds is replaced by a bracketed label
// ("[email]", "[url]", "[user]", "[Projet 3].als", ...) and counted by kind.
// One scrubber serves one masking of one report, on one thread at a time.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/diagnostic/scrub/masked_names.h"

namespace torva::nexory::diagnostic {

struct Scrubber {
    Scrubber(MaskedNames masked, bool keepFileNames);

    bool keepFileNames = false;  // project, audio and document file names stay in clear
    std::string ownHost;
    std::vector<std::string> homes;
    // Personal names: lower case, at least 3 characters, no duplicates,
    // longest first.
    std::vector<std::string> names;
    std::map<std::string, int> projectNumbers;  // name + "." + extension -> number
    std::vector<MaskedProject> projects;        // in the order of their numbers
    std::map<std::string, int> counts;          // replacements per count key
};

// The whole pipeline: cut to 8192 bytes, cleaned, then the nine passes (web
// addresses, secrets, e-mails, identifiers and tokens, home folders, private
// paths, file names, personal names, device owners).
std::string scrubText(Scrubber& scrubber, std::string_view text);
// The same, for report values and keys that are not paths or versions.
std::string scrubValue(Scrubber& scrubber, std::string_view text);
// A path: scrubbed inside double quotes, so that it ends at the closing one.
std::string scrubPath(Scrubber& scrubber, std::string_view path);
// A plain version ("1.2.3 (beta)") stays unless it holds a name or a long
// run of letters and digits.
std::string scrubVersion(Scrubber& scrubber, std::string_view version);

// "[Projet N]." and the extension, numbering each project file once over
// the scrubber's life; counted "project" at every call.
std::string projectLabel(Scrubber& scrubber, std::string_view name, std::string_view extension, bool sure);

// The labels in the report's language (0 French, 1 English).
std::string scrubLabels(std::string_view text, int language);
juce::String scrubLabels(const juce::String& text, int language);
inline std::string scrubLabels(const std::string& text, int language) { return scrubLabels(std::string_view(text), language); }
inline std::string scrubLabels(const char* text, int language) { return scrubLabels(std::string_view(text), language); }

}  // namespace torva::nexory::diagnostic
