// The diagnostic as this build runs it: the parts that exist are named here,
// one place, so that the run itself never depends on which probes exist.
#include "app/diagnostic/advice/advice.h"
#include "app/diagnostic/advice/client_advice.h"
#include "app/diagnostic/probes/computer_probes.h"
#include "app/diagnostic/probes/daws_probe.h"
#include "app/diagnostic/probes/network_probes.h"
#include "app/diagnostic/probes/nexory_facts.h"
#include "app/diagnostic/report/run.h"
#include "app/diagnostic/sections/sections.h"
#include "app/diagnostic/probes/system_log_probe.h"
#include "app/migration/migration_attempts.h"

namespace torva::nexory::diagnostic {

namespace {

// The migration's own record of its attempts, as the nexory section lists them.
std::vector<MigrationAttempt> migrationAttempts(const File& appData) {
    std::vector<MigrationAttempt> attempts;
    for (const auto& kept : migration::loadAttempts(appData.path())) {
        MigrationAttempt attempt;
        attempt.at = kept.at;
        attempt.outcome = kept.outcome.toStdString();
        attempt.failure = kept.failure.toStdString();
        attempt.betas = kept.betas;
        attempt.failures = kept.failures;
        attempt.nexory = kept.nexory.toStdString();
        attempt.note = kept.note.toStdString();
        for (const auto& step : kept.steps)
            attempt.steps.push_back({step.product.toStdString(), step.identity.toStdString(), step.state.toStdString(),
                                     step.format.toStdString()});
        attempts.push_back(std::move(attempt));
    }
    return attempts;
}

}  // namespace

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
        nexory(env, section, migrationAttempts);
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
