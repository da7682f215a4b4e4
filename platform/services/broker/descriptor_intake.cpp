#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

namespace {

// Looks at the request waiting in a connection without taking it: its bytes,
// and whether anything rides along. With `room` for descriptors, up to that
// many are copied into `passed` (copies only: the message still holds its
// own, so closing ours never waits); without, none lands here at all.
struct Peeked {
    std::optional<Message> message;
    bool carries = false;  // descriptors (or anything else) beyond the room given
};

Peeked peek(int fd, std::size_t room, std::vector<int>& passed) {
    Peeked out;
    // Not zero-filled: only what the message brought is read.
    const std::unique_ptr<char[]> buffer(new char[scmwire::maxMessageBytes + 1]);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    for (;;) {
        iovec part{buffer.get(), scmwire::maxMessageBytes + 1};
        msghdr header{};
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        if (room > 0) {
            header.msg_control = control;
            header.msg_controllen = CMSG_SPACE(sizeof(int) * room);
        }
        const ssize_t n = ::recvmsg(fd, &header, MSG_PEEK | MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return out;
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) {
                out.carries = true;
                continue;
            }
            const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int descriptor = -1;
                std::memcpy(&descriptor, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
                if (descriptor >= 0) passed.push_back(descriptor);
            }
        }
        out.carries = out.carries || (header.msg_flags & MSG_CTRUNC) != 0;
        if (n > 0 && static_cast<std::size_t>(n) <= scmwire::maxMessageBytes)
            out.message = scmwire::decode(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
        return out;
    }
}

// Takes the peeked request out, reading no descriptor: the host drops the
// message's own references, never the last one of anything it carries
// (there is none, or we hold a copy).
void take(int fd) {
    char byte;
    while (::recv(fd, &byte, sizeof byte, MSG_DONTWAIT) < 0 && errno == EINTR) {
    }
}

}  // namespace

// Only "elevate" takes a descriptor, exactly one (the program file). Every
// other request is read so that nothing it carries is ever installed here;
// one that carries anything is refused and left in its connection, whose
// close releases it away from the loop.
std::optional<Message> Broker::readRequest(Client& client) {
    Peeked peeked = peek(client.fd, 0, client.passed);
    if (!peeked.message) return std::nullopt;
    if (!peeked.carries) {
        take(client.fd);
        return peeked.message;
    }
    if (scmwire::field(*peeked.message, "op") == "elevate") {
        peeked = peek(client.fd, 1, client.passed);
        if (peeked.message && !peeked.carries && client.passed.size() == 1) {
            take(client.fd);
            return peeked.message;
        }
        for (const int fd : client.passed) ::close(fd);  // a copy: the message keeps its own
        client.passed.clear();
    }
    client.handedUnasked = true;
    return peeked.message;
}

// Descriptors come only where a verb needs one.
bool Broker::handsOverOnlyWhatItMay(const Client& client, const std::string& op) const {
    return !client.handedUnasked && (client.passed.empty() || op == "elevate");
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
