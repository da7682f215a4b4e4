#pragma once
// A report made ready to leave the run: every text scrubbed under the rule
// of its key, the masked project names and counts recorded, long lists cut
// until the French text and the JSON each fit the limit. The assembled
// report is never changed: preparation builds a new tree.
#include <cstddef>
#include <string>

#include <juce_core/juce_core.h>

#include "app/diagnostic/scrub/masked_names.h"
#include "app/diagnostic/scrub/scrubber.h"

namespace torva::nexory::diagnostic {

inline constexpr std::size_t reportLimitBytes = 1000000;

juce::var prepareReport(const MaskedNames& masked, const juce::var& report, bool keepFileNames);
// A scrubbed copy: versions by scrubVersion, paths by scrubPath, every other
// text and every key by scrubValue.
juce::var redactReport(const juce::var& report, Scrubber& scrubber);
// Shortens lists in place, pass by pass, until the report fits; when the
// nine passes are used and it still does not, the largest list or text left
// is shortened, measure after measure, and the report gets "cutToFit" (the
// number of those cuts) beside "cut".
void cutToSize(juce::var& report, std::size_t limitBytes);
// One pass: every list under `key` longer than `keep` keeps its first or
// (fromEnd) its last `keep` items; the object holding it gets "cut": true.
void trimLists(juce::var& node, const juce::String& key, int keep, bool fromEnd, bool& changed);
// Sets sections.about.inDaw and cuts the report to the limit again; the tree
// is changed in place and returned.
juce::var withInDaw(juce::var& report, const std::string& inDaw);

}  // namespace torva::nexory::diagnostic
