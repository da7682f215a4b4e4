// The diagnostic as this build runs it: the parts that exist are named here,
// one place, so that the run itself never depends on which probes exist.
#include "app/diagnostic/advice.h"
#include "app/diagnostic/client_advice.h"
#include "app/diagnostic/computer_probes.h"
#include "app/diagnostic/daws_probe.h"
#include "app/diagnostic/network_probes.h"
#include "app/diagnostic/nexory_facts.h"
#include "app/diagnostic/run.h"
#include "app/diagnostic/sections.h"
#include "app/diagnostic/system_log_probe.h"

namespace torva::nexory::diagnostic {

RunParts standardParts() {
    RunParts parts;
    parts.places = platform::places;
    parts.maskedNames = platform::maskedNames;
    parts.computer = platform::computer;
    parts.network = platform::network;
    parts.advise = advise;
    parts.clientFindings = clientFindings;
    // The application's facts first, then its own files, on one thread.
    parts.nexory = [](Env& env, Section& section) {
        platform::nexoryFacts(env, section);
        nexory(env, section, {});
    };
    parts.daws = platform::daws;
    parts.plugins = plugins;
    parts.crashes = crashes;
    parts.dawLogs = dawLogs;
    parts.audio = platform::audio;
    parts.systemLog = platform::systemLogSection;
    return parts;
}

Result run(const Options& options, const std::atomic<bool>* cancel) { return run(options, cancel, standardParts()); }

}  // namespace torva::nexory::diagnostic
