#pragma once
// Texts from the store and from the user made safe to show and to send:
// controls, invisible marks and direction overrides go, lengths are cut.
#include <juce_core/juce_core.h>

namespace torva::nexory::inbox {

// A text member of an answer: empty unless it is a JSON string; the dropped
// characters go, a tab becomes a space, a line feed too unless lineFeeds is
// set; at most `limit` characters are kept.
juce::String cleanMember(const juce::var& member, int limit, bool lineFeeds = false);

// A single line of at most `limit` characters for a list row: controls and
// invisible marks dropped, tab and line feed as spaces, trimmed.
juce::String excerptOf(const juce::String& text, int limit = 140);

}  // namespace torva::nexory::inbox

namespace torva::nexory::supportsend {

// The rule every message passes before it is counted or sent: line ends as
// line feeds, controls and direction marks dropped, trimmed, at most 6000
// characters.
juce::String cleanMessage(const juce::String& text);

}  // namespace torva::nexory::supportsend
