#pragma once
// The plain-text form of a prepared report, in French (0) or English (1).
// Rendering reads the report and never changes it.
#include <juce_core/juce_core.h>

namespace torva::nexory::diagnostic {

// Title, notices, advice, one block per section, masked project names,
// timings, the number of masked items and the closing line.
juce::String reportText(const juce::var& report, int language);
juce::String adviceText(const juce::var& report, int language);
// sections.plugins.others.listAll as a table.
juce::String otherBrandsTable(const juce::var& report, int language);

void sectionText(juce::MemoryOutputStream& out, const juce::var& value, int depth, int language);
void listItemText(juce::MemoryOutputStream& out, const juce::var& item, int depth, int language);
juce::String valueText(const juce::var& value, const juce::String& key, int language);

}  // namespace torva::nexory::diagnostic
