#pragma once
// The crashes and freezes Windows recorded: "Application Error" and
// "Application Hang" events of the Application log, low-memory warnings of
// the System log and the report folders of Windows Error Reporting, as crash
// items; on a substitute root, the event XML and WER files of its crash
// folders. The crash-only form (Env::sinceMode) serves the crash watch:
// application crashes since its start mark, and nothing else.
#include <cstdint>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/diagnostic/base/section.h"

namespace torva::nexory::diagnostic::platform {

// The items in the order found; `error` is set only on a failure ("denied",
// "error-<code>", "system-log-error-<code>").
std::vector<juce::var> systemLog(const Env& env, std::string& error);

class EventReader {
public:
    EventReader(const Env& env, std::vector<juce::var>& items) : env_(env), items_(items) {}
    // Newest first, at most `most` events; false with `code` set when the
    // reading failed.
    bool read(const std::string& channel, const std::string& query, int most, std::uint32_t& code);

private:
    const Env& env_;
    std::vector<juce::var>& items_;
};

// The "systemLog" section, which Windows has nothing for.
void systemLogSection(Env& env, Section& section);

// The crash-only query's window: seconds since the start mark, held to 120
// to 2592000, in milliseconds.
std::int64_t crashWindowMs(std::int64_t sinceSeconds, std::int64_t nowSeconds);

}  // namespace torva::nexory::diagnostic::platform
