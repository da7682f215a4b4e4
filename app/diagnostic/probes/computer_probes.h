#pragma once
// The "computer" and "audio" sections: Windows, the hardware, the system
// disk, the locale, the clock and the screens; the default playback and
// recording devices and the ASIO drivers. Both only read, and both describe
// the live machine, so under a substitute root they write nothing.
#include <juce_core/juce_core.h>

#include "app/diagnostic/base/section.h"

namespace platform {
struct Monitor;
}

namespace torva::nexory::diagnostic::platform {

void computer(Env& env, Section& section);
void audio(Env& env, Section& section);

// Appends {"width", "height", "scale"} for a monitor whose current mode
// could be read; true so that the enumeration goes on.
bool addScreen(const ::platform::Monitor& monitor, juce::var& screens);

}  // namespace torva::nexory::diagnostic::platform
