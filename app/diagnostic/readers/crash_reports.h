#pragma once
// One crash, hang or resource report as a report object with a fixed key
// set, from the event XML of a Windows event or from a "Report.wer" text.
// Plain text searches, no XML parser: malformed input is never refused as a
// whole, only the few fields looked for go missing; input that is not a
// report of interest gives no item.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <juce_core/juce_core.h>

namespace torva::nexory::diagnostic {

// One "<Data" element of an event: its name (possibly empty) and value.
using EventData = std::vector<std::pair<std::string, std::string>>;

// crashOnly: only "Application Error" events, with the module's link time
// stamp and up to 40 bytes of the event time (the crash watch's form).
std::optional<juce::var> eventItem(std::string_view xml, bool crashOnly);
std::optional<juce::var> werItem(std::string_view text);

std::string providerName(std::string_view xml);
// The value of the pair named `name`, or of the unnamed pair at name's
// position in `positional`; empty when neither.
std::string eventData(const EventData& pairs, const std::vector<std::string_view>& positional, std::string_view name);
// The five named entities, "&amp;" last; numeric references stay.
std::string unescapeXml(std::string_view text);

}  // namespace torva::nexory::diagnostic
