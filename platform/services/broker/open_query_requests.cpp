/*
 * Answers the requests that open the manager or a service, read, change, create or delete
 * services, and tell which program or service a process is. Each reply is a Message whose "error"
 * field is 0 on success. Opening only reports the granted rights to the caller; serviceRequest
 * works out the rights again from the service's descriptor for each operation, then passes it to
 * its handler. Changes are made to services_ in memory first and then written with saveServices.
 */
#include <unistd.h>

#include <string>

#include "platform/base/win_path.h"
#include "platform/processes/process_image.h"
#include "platform/processes/program_hold.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "platform/services/broker/internal/broker.h"
#include "platform/services/service_security.h"

namespace platform::scmbroker {
namespace {

constexpr std::size_t maxServiceNameLength = 256;

// The length counts bytes, not characters. Bytes from 0x80 up pass, so UTF-8 names are accepted;
// the loop variable must stay unsigned, since as negative chars those bytes would fall below 0x20
// and be refused.
bool validServiceName(const std::string& name) {
    if (name.empty() || name.size() > maxServiceNameLength) return false;
    for (const unsigned char c : name)
        if (c < 0x20 || c == '/' || c == '\\' || c == 0x7f) return false;
    return true;
}

}  // namespace

Message Broker::openManager(const Caller& caller, const Message& request) {
    const std::uint32_t desired = scmwire::number(request, "desired");
    const auto list = parseServiceSddl(managerSddl);
    // Any bit outside the manager's rights, maximumAllowed and the four generic bits at the top
    // refuses the request, as does a caller without an account.
    if (!list || !caller.account || (desired & ~svc::managerAllAccess & ~svc::maximumAllowed & ~0xF0000000u) != 0)
        return errorReply(winerr::accessDenied);
    // Each generic bit is replaced by the specific rights it stands for and then cleared, so that
    // the comparison with the granted rights below deals in specific bits. `desired` stays as
    // sent, because maximumAllowed is tested on it later.
    std::uint32_t wanted = desired;
    if (wanted & svc::genericAll) wanted = (wanted & ~svc::genericAll) | svc::managerAllAccess;
    if (wanted & svc::genericRead) wanted = (wanted & ~svc::genericRead) | svc::managerEnumerate | svc::managerQueryLockStatus | svc::readControl;
    if (wanted & svc::genericWrite) wanted = (wanted & ~svc::genericWrite) | svc::managerCreateService | svc::managerModifyBootConfig | svc::readControl;
    if (wanted & svc::genericExecute) wanted = (wanted & ~svc::genericExecute) | svc::managerConnect | svc::managerLock | svc::readControl;
    const std::uint32_t granted = grantedRights(*list, caller.sids, wanted | svc::managerConnect);
    // Without maximumAllowed it is all or nothing: one missing right refuses the open. With it, a
    // shortfall is no error and the reply carries whatever the list grants.
    if ((desired & svc::maximumAllowed) == 0 && (granted & wanted) != wanted) return errorReply(winerr::accessDenied);
    Message reply = errorReply(winerr::success);
    reply["granted"] = std::to_string(desired & svc::maximumAllowed ? granted : wanted | svc::managerConnect);
    return reply;
}

Message Broker::openService(const Caller& caller, const Message& request) {
    Service* service = find(scmwire::field(request, "name"));
    if (!service) return errorReply(winerr::serviceDoesNotExist);
    const std::uint32_t desired = scmwire::number(request, "desired");
    const std::string& sddl = service->record.config.securityDescriptor;
    // A record without a descriptor of its own is judged by the default one; one that cannot be
    // parsed denies everybody instead of falling back.
    const auto list = parseServiceSddl(sddl.empty() ? defaultServiceSddl : sddl);
    if (!list) return errorReply(winerr::accessDenied);
    std::uint32_t granted = 0;
    if (desired & svc::maximumAllowed) {
        granted = grantedRights(*list, caller.sids, svc::maximumAllowed);
    } else {
        if (!accessAllowed(*list, caller.sids, desired)) return errorReply(winerr::accessDenied);
        // Generic bits are mapped before the reply, so the caller learns the specific rights its
        // request came to.
        granted = mapGenericServiceRights(desired);
    }
    Message reply = errorReply(winerr::success);
    reply["name"] = service->record.config.name;
    reply["granted"] = std::to_string(granted);
    return reply;
}

Message Broker::createService(const Caller& caller, const Message& request) {
    // Asks openManager with a made-up request, so the right to create is judged by the same rules
    // as an open of the manager.
    Message managerCheck{{"desired", std::to_string(svc::managerCreateService)}};
    if (scmwire::number(openManager(caller, managerCheck), "error") != 0) return errorReply(winerr::accessDenied);
    ServiceConfig config = scmtable::fromMessage(request);
    // The name is checked before anything is looked up or made under it.
    if (!validServiceName(config.name)) return errorReply(winerr::invalidName);
    // A service marked for deletion keeps its name taken until its record is removed; the separate
    // code tells the caller which of the two cases it met.
    if (Service* existing = find(config.name))
        return errorReply(existing->record.markedForDelete ? winerr::serviceMarkedForDelete : winerr::serviceExists);
    if (config.binaryPath.empty() || config.serviceType != svc::ownProcess || config.startType > svc::disabled)
        return errorReply(winerr::invalidParameter);
    if (config.account.empty()) config.account = "LocalSystem";
    // The prefix "NT SERVICE\" is 11 characters long, so "NT SERVICE\Spooler" leaves "Spooler".
    // Such an account is created if need be; any other must already exist and must not be a group.
    if (startsWithIgnoreCase(config.account, "NT SERVICE\\")) {
        if (!ensureServiceAccount(config.account.substr(11))) return errorReply(winerr::invalidServiceAccount);
    } else if (auto a = lookupAccountName(config.account); !a || a->kind == AccountKind::group) {
        return errorReply(winerr::invalidServiceAccount);
    }
    if (!config.securityDescriptor.empty()) {
        // An empty result means the text could not be normalized, so it is refused and not stored;
        // a stored empty descriptor would make openService use the default.
        config.securityDescriptor = normalizeServiceSddl(config.securityDescriptor);
        if (config.securityDescriptor.empty()) return errorReply(winerr::invalidParameter);
    } else {
        config.securityDescriptor = normalizeServiceSddl(defaultServiceSddl);
    }
    if (config.displayName.empty()) config.displayName = config.name;
    // Every service has its virtual account, whichever account it logs on with.
    if (!ensureServiceAccount(config.name)) return errorReply(winerr::invalidServiceAccount);
    // The vector holds pointers, so a Service keeps its address when services_ grows and pointers
    // from find() stay good. It is added only after every check has passed, so a refused request
    // leaves no record behind.
    auto service = std::make_unique<Service>();
    service->record.config = config;
    services_.push_back(std::move(service));
    saveServices();
    Message reply = errorReply(winerr::success);
    reply["name"] = config.name;
    return reply;
}

Message Broker::queryStatus(Service& service, bool extended) {
    Message reply = errorReply(winerr::success);
    putStatus(reply, service.status);
    // A service that has reported stopped shows pid 0 even while its process is still ending and
    // service.pid is set.
    if (extended) reply["pid"] = std::to_string(service.status.currentState == svc::stopped ? 0 : service.pid);
    return reply;
}

Message Broker::serviceRequest(Client& client, const Message& request) {
    const std::string op = scmwire::field(request, "op");
    const Caller& caller = client.caller;
    Service* service = find(scmwire::field(request, "name"));
    if (!service) return errorReply(winerr::serviceDoesNotExist);
    // The rights each operation needs, checked on every request.
    struct Need {
        const char* op;
        std::uint32_t rights;
    };
    static const Need needs[] = {
        {"query", svc::queryStatus},         {"queryEx", svc::queryStatus},     {"start", svc::start},
        {"queryConfig", svc::queryConfig},   {"changeConfig", svc::changeConfig},
        {"setDescription", svc::changeConfig}, {"setFailureActions", svc::changeConfig},
        {"querySecurity", svc::readControl}, {"setSecurity", svc::writeDac},    {"delete", svc::deleteRight},
    };
    // Zero marks an operation not found in the table, so no entry may have zero rights.
    std::uint32_t rights = 0;
    if (op == "control") {
        // The right depends on the control code: 200 needs userDefinedControl, while 127 lies
        // below the user range and, unless it is one of the named controls, is an invalid
        // parameter.
        const std::uint32_t control = scmwire::number(request, "code");
        if (control == svc::controlStop)
            rights = svc::stop;
        else if (control == svc::controlPause || control == svc::controlContinue)
            rights = svc::pauseContinue;
        else if (control == svc::controlInterrogate)
            rights = svc::interrogate;
        else if (control >= 128 && control <= 255)
            rights = svc::userDefinedControl;
        else
            return errorReply(winerr::invalidParameter);
    } else {
        for (const auto& n : needs)
            if (op == n.op) rights = n.rights;
        if (rights == 0) return errorReply(winerr::invalidFunction);
    }
    // The one access check for all operations; the handlers below do not repeat it, so nothing may
    // be dispatched above this line.
    if (!allowed(caller, *service, rights)) return errorReply(winerr::accessDenied);
    if (op == "query") return queryStatus(*service, false);
    if (op == "queryEx") return queryStatus(*service, true);
    if (op == "start") return startService(client, *service, request);
    if (op == "control") return controlService(client, *service, scmwire::number(request, "code"));
    if (op == "queryConfig") return queryConfig(*service);
    if (op == "querySecurity") {
        Message reply = errorReply(winerr::success);
        reply["security"] = service->record.config.securityDescriptor;
        return reply;
    }
    if (op == "delete") return deleteService(*service);
    // Takes what is left of the table: changeConfig, setDescription, setFailureActions and
    // setSecurity. A new operation added to the table needs its own branch above, or it ends up
    // here as a plain configuration change.
    return changeConfig(*service, request);
}

Message Broker::queryConfig(Service& service) {
    Message reply = scmtable::toMessage(service.record.config);
    reply["error"] = "0";
    return reply;
}

Message Broker::changeConfig(Service& service, const Message& request) {
    if (service.record.markedForDelete) return errorReply(winerr::serviceMarkedForDelete);
    ServiceConfig& config = service.record.config;
    // Edits go to a copy that replaces the original only at the end, so a request refused halfway
    // changes no field of the record.
    ServiceConfig changed = config;
    const std::string what = scmwire::field(request, "op");
    if (what == "setDescription") {
        changed.description = scmwire::field(request, "description");
    } else if (what == "setFailureActions") {
        changed.failureActions = scmtable::failureActionsFrom(request);
    } else if (what == "setSecurity") {
        changed.securityDescriptor = normalizeServiceSddl(scmwire::field(request, "security"));
        if (changed.securityDescriptor.empty()) return errorReply(winerr::invalidParameter);
    } else {
        // Presence is tested, not content: a field left out keeps its old value, while one sent
        // empty overwrites it.
        if (request.count("startType")) {
            // The fallback 0xffffffff lies above disabled, so it cannot pass as a start type.
            changed.startType = scmwire::number(request, "startType", 0xffffffffu);
            if (changed.startType > svc::disabled) return errorReply(winerr::invalidParameter);
        }
        if (request.count("binaryPath")) changed.binaryPath = scmwire::field(request, "binaryPath");
        if (request.count("displayName")) changed.displayName = scmwire::field(request, "displayName");
        if (request.count("accountName")) {
            changed.account = scmwire::field(request, "accountName");
            if (startsWithIgnoreCase(changed.account, "NT SERVICE\\")) {
                if (!ensureServiceAccount(changed.account.substr(11))) return errorReply(winerr::invalidServiceAccount);
            } else if (auto a = lookupAccountName(changed.account); !a || a->kind == AccountKind::group) {
                return errorReply(winerr::invalidServiceAccount);
            }
        }
        // Tested on the merged result, so a request cannot blank the program path.
        if (changed.binaryPath.empty()) return errorReply(winerr::invalidParameter);
    }
    config = changed;
    saveServices();
    return errorReply(winerr::success);
}

void Broker::removeService(const Service& service) {
    // Copied first, because erase destroys the Service that `service` refers to, and the account
    // is retired by name afterwards. Callers must not touch their reference after this method
    // returns.
    const std::string name = service.record.config.name;
    for (auto it = services_.begin(); it != services_.end(); ++it)
        if (it->get() == &service) {
            services_.erase(it);
            break;
        }
    saveServices();
    retireServiceAccount(name);
}

Message Broker::deleteService(Service& service) {
    if (service.record.markedForDelete) return errorReply(winerr::serviceMarkedForDelete);
    // Without a process the record goes at once. With one it must stay, since it holds the pid and
    // channel; the mark is saved, and from then on changeConfig and a second delete are refused.
    if (service.pid == 0) {
        removeService(service);
    } else {
        service.record.markedForDelete = true;
        saveServices();
    }
    return errorReply(winerr::success);
}

Message Broker::processOf(std::uint32_t pid) {
    // Stopped services have pid 0, so a request for pid 0 must not match them. The account
    // reported is the one the process runs as, not the configured one, which may have changed
    // since the start.
    for (const auto& s : services_)
        if (pid != 0 && s->pid == static_cast<pid_t>(pid)) {
            Message reply = errorReply(winerr::success);
            reply["name"] = s->record.config.name;
            reply["accountName"] = s->account;
            reply["accountSid"] = s->accountSid;
            return reply;
        }
    return errorReply(winerr::invalidParameter);
}

Message Broker::imageOf(const Caller& caller, std::uint32_t pid) {
    // Services may query any process, as on Windows; so may administrators.
    if (!caller.service && !(caller.account && isAdministratorsMember(*caller.account)))
        return errorReply(winerr::accessDenied);
    // No image for this pid is reported as an invalid parameter, the same answer processOf gives
    // for a pid it does not know.
    const auto image = runningImageHere(pid);
    if (!image) return errorReply(winerr::invalidParameter);
    // Only the image, the file it is and the creation time that tells the process apart.
    Message reply = errorReply(winerr::success);
    reply["imagePath"] = image->path;
    reply["creationTime"] = std::to_string(image->creationTime);
    reply["volume"] = std::to_string(image->file.volume);
    reply["index"] = std::to_string(image->file.index);
    return reply;
}

Message Broker::holdImage(Client& client, std::uint32_t pid) {
    const Caller& caller = client.caller;
    if (!caller.service && !(caller.account && isAdministratorsMember(*caller.account)))
        return errorReply(winerr::accessDenied);
    // The caller keeps the hold: the process's map as this manager may read
    // it, which tells the caller when the process runs another program.
    auto held = heldImageHere(pid);
    if (!held) return errorReply(winerr::invalidParameter);
    Message reply = errorReply(winerr::success);
    reply["imagePath"] = held->image.path;
    reply["creationTime"] = std::to_string(held->image.creationTime);
    reply["volume"] = std::to_string(held->image.file.volume);
    reply["index"] = std::to_string(held->image.file.index);
    // The service fields are added only when the process belongs to a service; their absence tells
    // the caller that it does not.
    for (const auto& s : services_)
        if (s->pid != 0 && s->pid == static_cast<pid_t>(pid)) {
            reply["serviceName"] = s->record.config.name;
            reply["accountName"] = s->account;
            reply["accountSid"] = s->accountSid;
        }
    // The answer gets a duplicate, because answerFd is closed once it is sent, while the original
    // belongs to `held`. If dup fails, answerFd is -1 again, its value for no descriptor.
    client.answerFd = ::dup(held->hold->descriptor());
    if (client.answerFd < 0) return errorReply(winerr::notEnoughMemory);
    return reply;
}

}  // namespace platform::scmbroker
