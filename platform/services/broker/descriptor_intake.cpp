#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/services/broker/internal/broker.h"

namespace platform::scmbroker {

void Broker::acceptClients() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        ucred cred{};
        socklen_t length = sizeof cred;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) {
            closes_.closeConnection(static_cast<uid_t>(-1), fd);
            continue;
        }
        // One account's flood of connections never takes the manager from the
        // others: each uid but root's holds a bounded number at once, and all
        // together stay within what the process may open.
        // Connections whose close is still under way count too.
        const std::size_t held =
            (connectionsOf_.count(cred.uid) ? connectionsOf_[cred.uid] : 0) + closes_.pending(cred.uid);
        if (clients_.size() >= connectionLimit_ || (cred.uid != 0 && held >= connectionsPerAccount)) {
            closes_.closeConnection(cred.uid, fd);
            continue;
        }
        Client client;
        client.fd = fd;
        client.id = nextClientId_++;
        client.uid = cred.uid;
        client.accepted = Clock::now();
        clients_[client.id] = client;
        ++connectionsOf_[cred.uid];
    }
}

std::optional<Message> Broker::readRequest(Client& client) {
    return scmwire::receive(client.fd, std::chrono::milliseconds(0), client.passed);
}

// Descriptors come only where a verb needs one.
bool Broker::handsOverOnlyWhatItMay(const Client& client, const std::string& op) const {
    return client.passed.empty() || op == "elevate";
}

void Broker::releaseHandedOver(Client& client) {
    closes_.close(client.uid, std::move(client.passed));
    client.passed.clear();
}

void Broker::dropClient(std::uint64_t clientId) {
    const auto it = clients_.find(clientId);
    if (it == clients_.end()) return;
    // A connection may still hold descriptors in flight, which its close releases.
    closes_.close(it->second.uid, std::move(it->second.passed));
    closes_.closeConnection(it->second.uid, it->second.fd);
    if (it->second.answerFd >= 0) ::close(it->second.answerFd);
    if (auto count = connectionsOf_.find(it->second.uid); count != connectionsOf_.end() && --count->second == 0)
        connectionsOf_.erase(count);
    clients_.erase(it);
}

}  // namespace platform::scmbroker
