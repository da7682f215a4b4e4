#include "updater/requests/legacy_run_step.h"

#include "updater/base/service_log.h"
#include "updater/requests/internal/legacy_requests.h"

namespace torva::nexory::updates {

std::vector<std::string> applyLegacyRequestStep(PendingFolder& pending, const RunFolders& folders,
                                                const GrantLookup& grantLookup) {
    return legacywin::applyLegacyRequests(pending, folders.removed, grantLookup, engineSeams());
}

void addLegacySteps(ProgramSteps& steps) { steps.run.applyLegacyRequests = applyLegacyRequestStep; }

}  // namespace torva::nexory::updates
