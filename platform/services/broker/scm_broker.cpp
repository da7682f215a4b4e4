#include "platform/services/broker/scm_broker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/host_state_file.h"
#include "platform/base/win_path.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "platform/services/broker/internal/broker.h"
#include "platform/services/service_security.h"

namespace platform {
namespace scmbroker {

void putStatus(Message& m, const ServiceStatus& s) {
    m["serviceType"] = std::to_string(s.serviceType);
    m["state"] = std::to_string(s.currentState);
    m["controls"] = std::to_string(s.controlsAccepted);
    m["win32ExitCode"] = std::to_string(s.win32ExitCode);
    m["specificExitCode"] = std::to_string(s.serviceSpecificExitCode);
    m["checkPoint"] = std::to_string(s.checkPoint);
    m["waitHint"] = std::to_string(s.waitHint);
}

bool Broker::takeLock() {
    std::error_code ec;
    fs::create_directories(scmwire::servicesFolder(root_), ec);
    ::chmod(scmwire::servicesFolder(root_).c_str(), 0755);
    // The lock lives where no other account may open it: whoever could hold
    // it would keep every broker of the machine from starting.
    int folder = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const char* name : {"locks", "machine-state"}) {
        if (folder < 0) return false;
        const int inner = hoststate::openPrivateFolder(folder, name);
        ::close(folder);
        folder = inner;
    }
    if (folder < 0) return false;
    lockFd_ = ::openat(folder, "service-manager.lock", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    ::close(folder);
    if (lockFd_ < 0) return false;
    return ::flock(lockFd_, LOCK_EX | LOCK_NB) == 0;
}

void Broker::loadServices() {
    for (auto& record : scmtable::load(root_)) {
        auto service = std::make_unique<Service>();
        service->record = std::move(record);
        services_.push_back(std::move(service));
    }
    saveServices();  // drops the records marked for delete by an earlier run
}

void Broker::saveServices() {
    std::vector<scmtable::Record> records;
    for (const auto& s : services_) records.push_back(s->record);
    scmtable::save(root_, records);
}

Service* Broker::find(const std::string& name) {
    for (auto& s : services_)
        if (equalsIgnoreCase(s->record.config.name, name)) return s.get();
    return nullptr;
}

Caller Broker::identify(int fd, const Message& request) {
    Caller caller;
    ucred cred{};
    socklen_t length = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return caller;
    // A process this broker started is its service's account.
    for (const auto& s : services_)
        if (s->pid != 0 && s->pid == cred.pid) {
            if (auto a = lookupAccountName(s->account)) caller.account = *a;
            caller.service = true;
            break;
        }
    // Root's processes and our own uid's may name their account: they could
    // take any account anyway. Everyone else is the account of their uid.
    const std::string declared = scmwire::field(request, "account");
    if (!caller.account && !declared.empty() && (cred.uid == 0 || cred.uid == ::geteuid())) {
        if (auto a = lookupAccountName(declared); a && a->kind != AccountKind::group) caller.account = *a;
    }
    if (!caller.account) caller.account = accountOfUid(cred.uid);
    if (caller.account) caller.sids = tokenSids(*caller.account);
    return caller;
}

bool Broker::allowed(const Caller& caller, const Service& service, std::uint32_t rights) const {
    const std::string& sddl = service.record.config.securityDescriptor;
    const auto list = parseServiceSddl(sddl.empty() ? defaultServiceSddl : sddl);
    return list && accessAllowed(*list, caller.sids, rights);
}

void Broker::answer(std::uint64_t clientId, const Message& reply) {
    const auto it = clients_.find(clientId);
    if (it == clients_.end()) return;
    Client& client = it->second;
    if (client.answerFd >= 0) {
        scmwire::sendWithDescriptor(client.fd, reply, client.answerFd);
        ::close(client.answerFd);
        client.answerFd = -1;
    } else {
        scmwire::send(client.fd, reply);
    }
    dropClient(clientId);
}

void Broker::dropLateClients() {
    // A client that has not sent its request in time holds a descriptor for nothing.
    const auto now = Clock::now();
    std::vector<std::uint64_t> late;
    for (const auto& [id, client] : clients_)
        if (!client.parked && now - client.accepted > options_.firstRequestTimeout) late.push_back(id);
    for (const auto id : late) dropClient(id);
}

Message Broker::handle(Client& client, const Message& request) {
    const std::string op = scmwire::field(request, "op");
    const Caller& caller = client.caller;
    if (!handsOverOnlyWhatItMay(client, op)) return errorReply(winerr::invalidParameter);
    if (op == "processOf") return processOf(scmwire::number(request, "pid"));
    if (op == "ping") return errorReply(winerr::success);
    if (op == "imageOf") return imageOf(caller, scmwire::number(request, "pid"));
    if (op == "holdImage") return holdImage(client, scmwire::number(request, "pid"));
    if (!caller.account) return errorReply(winerr::accessDenied);
    if (op == "elevate") return elevate(client, request);
    if (op == "openManager") return openManager(caller, request);
    if (op == "open") return openService(caller, request);
    if (op == "create") return createService(caller, request);
    if (op == "shutdown") {
        if (!isAdministratorsMember(*caller.account)) return errorReply(winerr::accessDenied);
        stopping_ = true;
        return errorReply(winerr::success);
    }
    return serviceRequest(client, request);
}

void Broker::serveClient(Client& client) {
    const auto request = readRequest(client);
    const std::uint64_t id = client.id;
    if (!request) {
        dropClient(id);
        return;
    }
    client.caller = identify(client.fd, *request);
    // A service process that has ended since the last pass is seen ended
    // by this request, as the manager learns of a process's end at once.
    reapChildren();
    const Message reply = handle(client, *request);
    Client& served = clients_.at(id);
    if (served.parked) return;  // what it handed over serves until it is answered
    releaseHandedOver(served);
    answer(id, reply);
}

void Broker::reapChildren() {
    for (;;) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid <= 0) return;
        if (elevated_.count(pid)) {
            elevatedEnded(pid, status);
            continue;
        }
        for (auto& s : services_)
            if (s->pid == pid) {
                processEnded(*s);
                break;
            }
    }
}

bool Broker::socketStillOurs() {
    struct stat st{};
    return ::lstat(scmwire::socketPath(root_).c_str(), &st) == 0 && st.st_ino == socketInode_;
}

void Broker::stopAllAndExit() {
    for (auto& s : services_)
        if (s->pid > 0) ::kill(-s->pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    for (;;) {
        reapChildren();
        bool any = false;
        for (auto& s : services_) any = any || s->pid > 0;
        if (!any) break;
        if (Clock::now() >= deadline) {
            std::vector<pid_t> left;
            for (auto& s : services_)
                if (s->pid > 0) {
                    ::kill(-s->pid, SIGKILL);
                    left.push_back(s->pid);
                }
            for (const pid_t pid : left) {
                ::waitpid(pid, nullptr, 0);
                for (auto& s : services_)
                    if (s->pid == pid) {
                        processEnded(*s);
                        break;
                    }
            }
            break;
        }
        ::usleep(20000);
    }
    digests_.stop();
    for (auto& [id, elevation] : elevations_)
        if (elevation.fd >= 0) ::close(elevation.fd);
    elevations_.clear();
    for (auto& [id, client] : clients_) {
        closes_.close(client.uid, std::move(client.passed));
        closes_.closeConnection(client.uid, client.fd);
    }
    closes_.release();
    clients_.clear();
    connectionsOf_.clear();
    if (socketStillOurs()) ::unlink(scmwire::socketPath(root_).c_str());
    ::close(listenFd_);
}

namespace {

// A lease the broker holds on an elevation's program signals its break; the
// break is seen where the lease is looked at (ProgramDigests, startElevated).
// A handler, not SIG_IGN, so that started programs get the signal's default.
void leaseBroken(int) {}

}  // namespace

int Broker::run() {
    ::signal(SIGPIPE, SIG_IGN);
    struct sigaction onLease {};
    onLease.sa_handler = leaseBroken;
    onLease.sa_flags = SA_RESTART;
    ::sigemptyset(&onLease.sa_mask);
    ::sigaction(SIGIO, &onLease, nullptr);
    if (!takeLock()) return lockFd_ < 0 ? 1 : 0;  // another broker serves this root
    if (accountsUseRealUids()) {
        // Callers and services of every account must reach the socket and their folders.
        struct stat rootStat{};
        if (::stat(root_.c_str(), &rootStat) == 0) ::chmod(root_.c_str(), (rootStat.st_mode & 07777) | S_IXGRP | S_IXOTH);
        accountList();  // the table exists before any uid is switched
    }
    loadServices();
    // Room for the services' channels, the log and the table beside the clients.
    rlimit files{};
    const std::size_t descriptors = ::getrlimit(RLIMIT_NOFILE, &files) == 0 ? files.rlim_cur : 1024;
    connectionLimit_ = std::min(connectionsInAll, descriptors > 512 ? descriptors - 256 : descriptors / 2);
    listenFd_ = scmwire::listenAt(scmwire::socketPath(root_));
    if (listenFd_ < 0) return 1;
    struct stat st{};
    if (::lstat(scmwire::socketPath(root_).c_str(), &st) != 0) return 1;
    socketInode_ = st.st_ino;

    while (!stopping_) {
        std::vector<pollfd> fds;
        fds.push_back({listenFd_, POLLIN, 0});
        std::vector<std::uint64_t> clientIds;
        for (auto& [id, client] : clients_)
            if (!client.parked) {
                fds.push_back({client.fd, POLLIN, 0});
                clientIds.push_back(id);
            }
        std::vector<Service*> channels;
        for (auto& s : services_)
            if (s->channel >= 0) {
                fds.push_back({s->channel, POLLIN, 0});
                channels.push_back(s.get());
            }
        fds.push_back({digests_.readyDescriptor(), POLLIN, 0});
        const int ready = ::poll(fds.data(), fds.size(), 50);
        if (ready > 0) {
            if (fds[0].revents & POLLIN) acceptClients();
            for (std::size_t i = 0; i < clientIds.size(); ++i)
                if (fds[1 + i].revents != 0 && clients_.count(clientIds[i])) serveClient(clients_.at(clientIds[i]));
            for (std::size_t i = 0; i < channels.size(); ++i) {
                if (fds[1 + clientIds.size() + i].revents == 0) continue;
                // The service may have been removed while serving a client.
                for (auto& s : services_)
                    if (s.get() == channels[i] && s->channel >= 0) serveChannel(*s);
            }
        }
        reapChildren();
        checkDeadlines();
        digestsDone();
        checkConsents();
        dropLateClients();
        closes_.release();
        if (Clock::now() - lastSocketCheck_ > std::chrono::seconds(1)) {
            lastSocketCheck_ = Clock::now();
            if (!socketStillOurs()) break;  // the root was removed or taken over
        }
    }
    stopAllAndExit();
    return 0;
}

}  // namespace scmbroker

int runServiceBroker(const std::filesystem::path& root, const BrokerOptions& options) {
    scmbroker::Broker broker(root, options);
    return broker.run();
}

}  // namespace platform
