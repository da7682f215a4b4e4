#include "updater/repair/internal/repair_services.h"


#include "platform/services/service_security.h"
#include "platform/base/win_text.h"

namespace torva::nexory::updates {

namespace {

platform::FailureActions wantedFailureActions() {
    platform::FailureActions actions;
    actions.resetPeriodSeconds = 86400;
    actions.actions = {{platform::svc::actionRestart, 5000}, {platform::svc::actionRestart, 5000},
                       {platform::svc::actionRestart, 30000}};
    return actions;
}

bool failureActionsAsWanted(const platform::FailureActions& current) {
    const auto wanted = wantedFailureActions();
    return current.resetPeriodSeconds == wanted.resetPeriodSeconds && current.actions == wanted.actions;
}

}  // namespace

ServiceSettings agentServiceSettings(std::string_view agentServiceName) {
    return {"Harbelle Nexory", "Programme de fond Harbelle Nexory.", platform::svc::autoStart,
            "NT SERVICE\\" + std::string(agentServiceName), true};
}

ServiceSettings updaterServiceSettings() {
    return {"Harbelle Nexory (installations)",
            "Installe les plugins et les mises à jour de Harbelle Nexory. Démarré à la demande, pour quelques secondes.",
            platform::svc::demandStart, "LocalSystem", false};
}

void noteFirstFailure(std::string& note, std::string_view step, platform::WinCode error) {
    if (note.empty()) note = "failed-" + std::string(step) + "-" + std::to_string(error);
}

std::string repairService(const platform::ServiceManagerHandle& manager, std::string_view serviceName,
                          const ServiceSettings& settings) {
    namespace svc = platform::svc;
    auto service = platform::openService(manager, serviceName,
                                         svc::queryConfig | svc::changeConfig | svc::start | svc::readControl | svc::writeDac);
    if (!service) return service.error() == platform::winerr::serviceDoesNotExist ? "absent" : "failed";
    std::string note;
    bool changed = false;
    const auto config = platform::queryServiceConfig(*service);
    if (!config) return "failed";

    if (config->startType != settings.startType || !platform::equalsOrdinalIgnoringCase(config->account, settings.account) ||
        config->displayName.empty() || !platform::equalsOrdinalIgnoringCase(config->displayName, settings.displayName)) {
        platform::ServiceConfigChange change;
        change.startType = settings.startType;
        change.account = settings.account;
        change.displayName = settings.displayName;
        const auto rc = platform::changeServiceConfig(*service, change);
        if (rc == 0)
            changed = true;
        else
            noteFirstFailure(note, "config", rc);
    }
    if (config->description.empty() || !platform::equalsOrdinalIgnoringCase(config->description, settings.description)) {
        const auto rc = platform::setServiceDescription(*service, settings.description);
        if (rc == 0)
            changed = true;
        else
            noteFirstFailure(note, "description", rc);
    }
    if (settings.managesFailureActions && !failureActionsAsWanted(config->failureActions)) {
        const auto rc = platform::setServiceFailureActions(*service, wantedFailureActions());
        if (rc == 0)
            changed = true;
        else
            noteFirstFailure(note, "failure-actions", rc);
    }
    const std::string wanted = platform::normalizeServiceSddl(servicesSddl);
    const auto current = platform::queryServiceSecurity(*service);
    if (wanted.empty() || !current) {
        noteFirstFailure(note, "rights-read", current ? platform::winerr::invalidParameter : current.error());
    } else if (*current != wanted) {
        const auto rc = platform::setServiceSecurity(*service, wanted);
        if (rc == 0)
            changed = true;
        else
            noteFirstFailure(note, "rights", rc);
    }
    if (!note.empty()) return note;
    return changed ? "changed" : "unchanged";
}

}  // namespace torva::nexory::updates
