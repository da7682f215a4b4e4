#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/services/broker/internal/broker.h"
#include "platform/services/broker/scm_elevation.h"

namespace platform::scmbroker {

Message Broker::elevate(Client& client, const Message& request) {
    scmelevation::ElevatedChild child;
    if (!client.caller.account) return errorReply(winerr::accessDenied);
    // The one verb that takes a descriptor takes exactly one: the program file.
    if (client.passed.size() != 1) return errorReply(winerr::invalidParameter);
    const WinCode code = scmelevation::startElevated(root_, request, client.passed.front(), *client.caller.account, child);
    // A plain file closes at once, and the caller may remove it as soon as it
    // has the answer, as it may once a handle on Windows is closed.
    struct stat held {};
    if (::fstat(client.passed.front(), &held) == 0 && S_ISREG(held.st_mode)) {
        ::close(client.passed.front());
        client.passed.clear();
    }
    if (code != winerr::success) return errorReply(code);
    // The connection stays open as the process handle: its end is told there.
    Message reply = errorReply(winerr::success);
    reply["pid"] = std::to_string(child.pid);
    scmwire::send(client.fd, reply);
    client.parked = true;
    elevated_[child.pid] = Elevated{client.id, child.exitChannel};
    return {};
}

void Broker::elevatedEnded(pid_t pid, int status) {
    const auto it = elevated_.find(pid);
    const std::uint32_t code = scmelevation::exitCodeOf(status, it->second.exitChannel);
    if (it->second.exitChannel >= 0) ::close(it->second.exitChannel);
    answer(it->second.client, Message{{"op", "ended"}, {"exitCode", std::to_string(code)}});
    elevated_.erase(it);
}

}  // namespace platform::scmbroker
