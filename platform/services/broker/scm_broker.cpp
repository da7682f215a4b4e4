#include "platform/services/broker/scm_broker.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/host_state_file.h"
#include "platform/security/accounts.h"
#include "platform/security/profile_folders.h"
#include "platform/base/machine_standin.h"
#include "platform/processes/process_image.h"
#include "platform/security/security_standin.h"
#include "platform/services/broker/deferred_closes.h"
#include "platform/services/broker/scm_elevation.h"
#include "platform/services/internal/scm_wire.h"
#include "platform/services/service_dispatcher.h"
#include "platform/services/service_security.h"
#include "platform/services/internal/service_table.h"
#include "platform/base/win_path.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace platform {
namespace {

using scmwire::Message;

constexpr std::size_t maxServiceNameLength = 256;
// Connections one uid (root's aside) may hold at once, and all together
// (fewer when the process may open fewer descriptors).
constexpr std::size_t connectionsPerAccount = 256;
constexpr std::size_t connectionsInAll = 4096;

struct Caller {
    std::optional<Account> account;
    std::vector<std::string> sids;
    bool service = false;  // a process this broker started for a service
};

struct Client {
    int fd = -1;
    std::uint64_t id = 0;
    uid_t uid = 0;                 // the connecting process's, as the host saw it
    Clock::time_point accepted{};  // its request is due within the first-request time-out
    Caller caller;
    bool parked = false;      // waiting for a service's answer, or holding an elevated process
    std::vector<int> passed;  // descriptors handed over with the request, closed once it is answered
};

// A process started elevated, and the client that holds its handle.
struct Elevated {
    std::uint64_t client = 0;
    int exitChannel = -1;
};

struct Service {
    scmtable::Record record;
    ServiceStatus status;
    pid_t pid = 0;
    int channel = -1;
    bool connected = false;  // its dispatcher said hello
    std::string account;     // full name of the account the process runs as
    std::string accountSid;
    std::vector<std::string> arguments;
    std::uint64_t startClient = 0;
    Clock::time_point startDeadline{};
    std::uint64_t controlClient = 0;
    std::uint32_t control = 0;
    Clock::time_point controlDeadline{};
};

Message errorReply(WinCode code) { return Message{{"error", std::to_string(code)}}; }

void putStatus(Message& m, const ServiceStatus& s) {
    m["serviceType"] = std::to_string(s.serviceType);
    m["state"] = std::to_string(s.currentState);
    m["controls"] = std::to_string(s.controlsAccepted);
    m["win32ExitCode"] = std::to_string(s.win32ExitCode);
    m["specificExitCode"] = std::to_string(s.serviceSpecificExitCode);
    m["checkPoint"] = std::to_string(s.checkPoint);
    m["waitHint"] = std::to_string(s.waitHint);
}

bool validServiceName(const std::string& name) {
    if (name.empty() || name.size() > maxServiceNameLength) return false;
    for (const unsigned char c : name)
        if (c < 0x20 || c == '/' || c == '\\' || c == 0x7f) return false;
    return true;
}

// The program of a binary path: a quoted path, or the text up to the first
// blank; arguments after it, split at blanks.
struct CommandLine {
    std::string program;
    std::vector<std::string> arguments;
};

CommandLine splitBinaryPath(const std::string& text) {
    CommandLine out;
    std::size_t pos = 0;
    if (!text.empty() && text[0] == '"') {
        const auto close = text.find('"', 1);
        out.program = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        pos = close == std::string::npos ? text.size() : close + 1;
    } else {
        // An unquoted path with blanks names the whole text when that file exists.
        const auto host = text.empty() || text[0] == '/' ? std::optional<fs::path>(text) : toHostPath(text);
        std::error_code ec;
        if (host && fs::is_regular_file(*host, ec)) return {text, {}};
        const auto blank = text.find(' ');
        out.program = text.substr(0, blank);
        pos = blank == std::string::npos ? text.size() : blank;
    }
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] == ' ') ++pos;
        if (pos >= text.size()) break;
        const auto blank = text.find(' ', pos);
        out.arguments.push_back(text.substr(pos, blank == std::string::npos ? std::string::npos : blank - pos));
        pos = blank == std::string::npos ? text.size() : blank;
    }
    return out;
}

class Broker {
public:
    Broker(fs::path root, BrokerOptions options) : root_(std::move(root)), options_(options) {}

    int run();

private:
    // ---- set-up and shutdown ----
    bool takeLock();
    void loadServices();
    void saveServices();
    void stopAllAndExit();

    // ---- the loop ----
    void acceptClients();
    void serveClient(Client& client);
    void serveChannel(Service& service);
    void reapChildren();
    void checkDeadlines();
    bool socketStillOurs();

    // ---- requests ----
    Message handle(Client& client, const Message& request);
    Message openManager(const Caller& caller, const Message& request);
    Message openService(const Caller& caller, const Message& request);
    Message createService(const Caller& caller, const Message& request);
    Message queryStatus(Service& service, bool extended);
    Message startService(Client& client, Service& service, const Message& request);
    Message controlService(Client& client, Service& service, std::uint32_t control);
    Message queryConfig(Service& service);
    Message changeConfig(Service& service, const Message& request);
    Message deleteService(Service& service);
    Message processOf(std::uint32_t pid);
    Message imageOf(const Caller& caller, std::uint32_t pid);
    Message elevate(Client& client, const Message& request);
    void elevatedEnded(pid_t pid, int status);

    Caller identify(int fd, const Message& request);
    bool allowed(const Caller& caller, const Service& service, std::uint32_t rights) const;
    Service* find(const std::string& name);
    void answer(std::uint64_t clientId, const Message& reply);
    void dropClient(std::uint64_t clientId);
    void dropLateClients();
    void processEnded(Service& service);
    void removeService(const Service& service);
    WinCode spawn(Service& service, const Account& account);
    void sendToService(Service& service, const Message& message);

    fs::path root_;
    BrokerOptions options_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    ino_t socketInode_ = 0;
    bool stopping_ = false;
    std::uint64_t nextClientId_ = 1;
    std::map<std::uint64_t, Client> clients_;
    std::map<uid_t, std::size_t> connectionsOf_;  // open clients per uid
    std::size_t connectionLimit_ = 0;             // all clients together
    std::vector<std::unique_ptr<Service>> services_;
    std::map<pid_t, Elevated> elevated_;
    Clock::time_point lastSocketCheck_ = Clock::now();
    DeferredCloses closes_;  // callers' descriptors and connections, closed off the loop
};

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
    scmwire::send(it->second.fd, reply);
    dropClient(clientId);
}

void Broker::dropClient(std::uint64_t clientId) {
    const auto it = clients_.find(clientId);
    if (it == clients_.end()) return;
    // A connection may still hold descriptors in flight, which its close releases.
    closes_.close(it->second.uid, std::move(it->second.passed));
    closes_.closeConnection(it->second.uid, it->second.fd);
    if (auto count = connectionsOf_.find(it->second.uid); count != connectionsOf_.end() && --count->second == 0)
        connectionsOf_.erase(count);
    clients_.erase(it);
}

void Broker::dropLateClients() {
    // A client that has not sent its request in time holds a descriptor for nothing.
    const auto now = Clock::now();
    std::vector<std::uint64_t> late;
    for (const auto& [id, client] : clients_)
        if (!client.parked && now - client.accepted > options_.firstRequestTimeout) late.push_back(id);
    for (const auto id : late) dropClient(id);
}

void Broker::sendToService(Service& service, const Message& message) {
    if (service.channel >= 0) scmwire::send(service.channel, message);
}

Message Broker::openManager(const Caller& caller, const Message& request) {
    const std::uint32_t desired = scmwire::number(request, "desired");
    const auto list = parseServiceSddl(managerSddl);
    if (!list || !caller.account || (desired & ~svc::managerAllAccess & ~svc::maximumAllowed & ~0xF0000000u) != 0)
        return errorReply(winerr::accessDenied);
    std::uint32_t wanted = desired;
    if (wanted & svc::genericAll) wanted = (wanted & ~svc::genericAll) | svc::managerAllAccess;
    if (wanted & svc::genericRead) wanted = (wanted & ~svc::genericRead) | svc::managerEnumerate | svc::managerQueryLockStatus | svc::readControl;
    if (wanted & svc::genericWrite) wanted = (wanted & ~svc::genericWrite) | svc::managerCreateService | svc::managerModifyBootConfig | svc::readControl;
    if (wanted & svc::genericExecute) wanted = (wanted & ~svc::genericExecute) | svc::managerConnect | svc::managerLock | svc::readControl;
    const std::uint32_t granted = grantedRights(*list, caller.sids, wanted | svc::managerConnect);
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
    const auto list = parseServiceSddl(sddl.empty() ? defaultServiceSddl : sddl);
    if (!list) return errorReply(winerr::accessDenied);
    std::uint32_t granted = 0;
    if (desired & svc::maximumAllowed) {
        granted = grantedRights(*list, caller.sids, svc::maximumAllowed);
    } else {
        if (!accessAllowed(*list, caller.sids, desired)) return errorReply(winerr::accessDenied);
        granted = mapGenericServiceRights(desired);
    }
    Message reply = errorReply(winerr::success);
    reply["name"] = service->record.config.name;
    reply["granted"] = std::to_string(granted);
    return reply;
}

Message Broker::createService(const Caller& caller, const Message& request) {
    Message managerCheck{{"desired", std::to_string(svc::managerCreateService)}};
    if (scmwire::number(openManager(caller, managerCheck), "error") != 0) return errorReply(winerr::accessDenied);
    ServiceConfig config = scmtable::fromMessage(request);
    if (!validServiceName(config.name)) return errorReply(winerr::invalidName);
    if (Service* existing = find(config.name))
        return errorReply(existing->record.markedForDelete ? winerr::serviceMarkedForDelete : winerr::serviceExists);
    if (config.binaryPath.empty() || config.serviceType != svc::ownProcess || config.startType > svc::disabled)
        return errorReply(winerr::invalidParameter);
    if (config.account.empty()) config.account = "LocalSystem";
    if (startsWithIgnoreCase(config.account, "NT SERVICE\\")) {
        if (!ensureServiceAccount(config.account.substr(11))) return errorReply(winerr::invalidServiceAccount);
    } else if (auto a = lookupAccountName(config.account); !a || a->kind == AccountKind::group) {
        return errorReply(winerr::invalidServiceAccount);
    }
    if (!config.securityDescriptor.empty()) {
        config.securityDescriptor = normalizeServiceSddl(config.securityDescriptor);
        if (config.securityDescriptor.empty()) return errorReply(winerr::invalidParameter);
    } else {
        config.securityDescriptor = normalizeServiceSddl(defaultServiceSddl);
    }
    if (config.displayName.empty()) config.displayName = config.name;
    // Every service has its virtual account, whichever account it logs on with.
    if (!ensureServiceAccount(config.name)) return errorReply(winerr::invalidServiceAccount);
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
    if (extended) reply["pid"] = std::to_string(service.status.currentState == svc::stopped ? 0 : service.pid);
    return reply;
}

Message Broker::startService(Client& client, Service& service, const Message& request) {
    if (service.record.markedForDelete) return errorReply(winerr::serviceMarkedForDelete);
    if (service.record.config.startType == svc::disabled) return errorReply(winerr::serviceDisabled);
    if (service.status.currentState != svc::stopped || service.pid != 0) return errorReply(winerr::serviceAlreadyRunning);
    const std::string& accountText = service.record.config.account;
    auto account = lookupAccountName(accountText);
    if (!account && startsWithIgnoreCase(accountText, "NT SERVICE\\")) account = ensureServiceAccount(accountText.substr(11));
    if (!account || account->kind == AccountKind::group) return errorReply(winerr::invalidServiceAccount);
    service.arguments.clear();
    const std::uint32_t count = std::min<std::uint32_t>(scmwire::number(request, "argc"), 256);
    for (std::uint32_t i = 0; i < count; ++i) service.arguments.push_back(scmwire::field(request, "arg" + std::to_string(i)));
    if (const WinCode code = spawn(service, *account); code != winerr::success) return errorReply(code);
    client.parked = true;
    service.startClient = client.id;
    service.startDeadline = Clock::now() + options_.startTimeout;
    return {};
}

WinCode Broker::spawn(Service& service, const Account& account) {
    const CommandLine command = splitBinaryPath(service.record.config.binaryPath);
    std::optional<fs::path> program;
    if (!command.program.empty() && command.program[0] == '/')
        program = fs::path(command.program);
    else
        program = toHostPath(command.program);
    std::error_code ec;
    if (!program || !fs::is_regular_file(*program, ec)) return winerr::fileNotFound;

    const auto uid = posixUidOf(account);
    if (!uid) return winerr::invalidServiceAccount;
    const bool switchUid = accountsUseRealUids() && *uid != ::geteuid();
    // The account's profile is made at its first logon; with real uids the
    // account owns it, and must be able to reach into the machine.
    if (switchUid) {
        struct stat st{};
        if (::stat(root_.c_str(), &st) == 0) ::chmod(root_.c_str(), (st.st_mode & 07777) | S_IXGRP | S_IXOTH);
    }
    // A profile the account spoilt (a link in place of a folder) is left as it
    // is: the service then finds no usable folder there, and nothing else is touched.
    (void)prepareProfile(account);

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return lastWinCode();
    int failPipe[2];
    if (::pipe2(failPipe, O_CLOEXEC) != 0) {
        ::close(pair[0]);
        ::close(pair[1]);
        return lastWinCode();
    }

    // Everything the child needs is made before the fork.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool ours = false;
        for (const char* drop : {accountVariable, serviceChannelVariable, serviceNameVariable, machineRootVariable})
            ours = ours || entry.rfind(std::string(drop) + "=", 0) == 0;
        if (!ours) env.push_back(entry);
    }
    env.push_back(std::string(accountVariable) + "=" + account.fullName());
    env.push_back(std::string(machineRootVariable) + "=" + root_.string());
    env.push_back(std::string(serviceNameVariable) + "=" + service.record.config.name);
    env.push_back(std::string(serviceChannelVariable) + "=" + std::to_string(pair[1]));
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{program->string()};
    for (const auto& a : command.arguments) args.push_back(a);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    fs::create_directories(scmwire::servicesFolder(root_) / "logs", ec);
    const std::string logPath = (scmwire::servicesFolder(root_) / "logs" / (service.record.config.name + ".log")).string();
    const auto workFolder = toHostPath("C:\\Windows\\System32");
    const std::string workPath = workFolder ? workFolder->string() : std::string("/");
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0) {
        for (int fd : {pair[0], pair[1], failPipe[0], failPipe[1]}) ::close(fd);
        return lastWinCode();
    }
    if (pid == 0) {
        ::setsid();
        scmwire::sendOutputToLog(logPath.c_str());
        const int flags = ::fcntl(pair[1], F_GETFD);
        ::fcntl(pair[1], F_SETFD, flags & ~FD_CLOEXEC);
        int failure = 0;
        if (switchUid && (::setgroups(0, nullptr) != 0 || ::setgid(*uid) != 0 || ::setuid(*uid) != 0)) failure = errno;
        if (failure == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            if (::chdir(workPath.c_str()) != 0 && ::chdir("/") != 0) {
                // Any folder will do.
            }
            ::execve(argv[0], argv.data(), envp.data());
            failure = errno;
        }
        ssize_t written = ::write(failPipe[1], &failure, sizeof failure);
        (void)written;
        ::_exit(127);
    }
    ::close(pair[1]);
    ::close(failPipe[1]);
    int failure = 0;
    ssize_t n;
    do n = ::read(failPipe[0], &failure, sizeof failure);
    while (n < 0 && errno == EINTR);
    ::close(failPipe[0]);
    if (n == static_cast<ssize_t>(sizeof failure)) {
        ::close(pair[0]);
        ::waitpid(pid, nullptr, 0);
        return winCodeFromErrno(failure);
    }
    ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    service.pid = pid;
    service.channel = pair[0];
    service.connected = false;
    service.account = account.fullName();
    service.accountSid = account.sid;
    service.status = ServiceStatus{};
    service.status.currentState = svc::startPending;
    return winerr::success;
}

Message Broker::controlService(Client& client, Service& service, std::uint32_t control) {
    if (service.status.currentState == svc::stopped || service.pid == 0) return errorReply(winerr::serviceNotActive);
    if (!service.connected || service.controlClient != 0) return errorReply(winerr::serviceCannotAcceptControl);
    const std::uint32_t state = service.status.currentState;
    const std::uint32_t accepted = service.status.controlsAccepted;
    if (control != svc::controlInterrogate) {
        if (state == svc::startPending || state == svc::stopPending) return errorReply(winerr::serviceCannotAcceptControl);
        const bool acceptedHere = (control == svc::controlStop && (accepted & svc::acceptStop)) ||
                                  ((control == svc::controlPause || control == svc::controlContinue) &&
                                   (accepted & svc::acceptPauseContinue)) ||
                                  (control >= 128 && control <= 255);
        if (!acceptedHere) return errorReply(winerr::invalidServiceControl);
    }
    sendToService(service, Message{{"op", "control"}, {"code", std::to_string(control)}, {"event", "0"}});
    client.parked = true;
    service.controlClient = client.id;
    service.control = control;
    service.controlDeadline = Clock::now() + options_.controlTimeout;
    return {};
}

Message Broker::queryConfig(Service& service) {
    Message reply = scmtable::toMessage(service.record.config);
    reply["error"] = "0";
    return reply;
}

Message Broker::changeConfig(Service& service, const Message& request) {
    if (service.record.markedForDelete) return errorReply(winerr::serviceMarkedForDelete);
    ServiceConfig& config = service.record.config;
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
        if (request.count("startType")) {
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
        if (changed.binaryPath.empty()) return errorReply(winerr::invalidParameter);
    }
    config = changed;
    saveServices();
    return errorReply(winerr::success);
}

void Broker::removeService(const Service& service) {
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
    if (service.pid == 0) {
        removeService(service);
    } else {
        service.record.markedForDelete = true;
        saveServices();
    }
    return errorReply(winerr::success);
}

Message Broker::processOf(std::uint32_t pid) {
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

Message Broker::handle(Client& client, const Message& request) {
    const std::string op = scmwire::field(request, "op");
    const Caller& caller = client.caller;
    // Descriptors come only where a verb needs one.
    if (!client.passed.empty() && op != "elevate") return errorReply(winerr::invalidParameter);
    if (op == "processOf") return processOf(scmwire::number(request, "pid"));
    if (op == "ping") return errorReply(winerr::success);
    if (op == "imageOf") return imageOf(caller, scmwire::number(request, "pid"));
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
    std::uint32_t rights = 0;
    if (op == "control") {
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
    return changeConfig(*service, request);
}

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

void Broker::serveClient(Client& client) {
    const auto request = scmwire::receive(client.fd, std::chrono::milliseconds(0), client.passed);
    const std::uint64_t id = client.id;
    if (!request) {
        dropClient(id);
        return;
    }
    client.caller = identify(client.fd, *request);
    const Message reply = handle(client, *request);
    Client& served = clients_.at(id);
    closes_.close(served.uid, std::move(served.passed));
    served.passed.clear();
    if (!served.parked) answer(id, reply);
}

void Broker::serveChannel(Service& service) {
    for (;;) {
        std::vector<int> passed;  // a service hands nothing over: closed off the loop like a caller's
        const auto message = scmwire::receive(service.channel, std::chrono::milliseconds(0), passed);
        closes_.close(static_cast<uid_t>(-1), std::move(passed));
        if (!message) {
            // Nothing more now, or the channel closed; a closed channel is
            // seen for good when the process is reaped.
            pollfd p{service.channel, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR))) {
                ::close(service.channel);
                service.channel = -1;
            }
            return;
        }
        const std::string op = scmwire::field(*message, "op");
        if (op == "hello" && !service.connected) {
            service.connected = true;
            Message start{{"op", "start"}, {"argc", std::to_string(service.arguments.size() + 1)},
                          {"arg0", service.record.config.name}};
            for (std::size_t i = 0; i < service.arguments.size(); ++i)
                start["arg" + std::to_string(i + 1)] = service.arguments[i];
            sendToService(service, start);
            if (service.startClient != 0) {
                answer(service.startClient, errorReply(winerr::success));
                service.startClient = 0;
            }
        } else if (op == "status" && service.connected) {
            ServiceStatus s;
            s.serviceType = svc::ownProcess;
            s.currentState = scmwire::number(*message, "state", svc::running);
            if (s.currentState < svc::stopped || s.currentState > svc::paused) continue;
            s.controlsAccepted = scmwire::number(*message, "controls");
            s.win32ExitCode = scmwire::number(*message, "win32ExitCode");
            s.serviceSpecificExitCode = scmwire::number(*message, "specificExitCode");
            s.checkPoint = scmwire::number(*message, "checkPoint");
            s.waitHint = scmwire::number(*message, "waitHint");
            service.status = s;
        } else if (op == "controlResult" && service.controlClient != 0) {
            const WinCode code = scmwire::number(*message, "code");
            Message reply = errorReply(code == winerr::callNotImplemented ? winerr::invalidServiceControl : code);
            putStatus(reply, service.status);
            answer(service.controlClient, reply);
            service.controlClient = 0;
        }
    }
}

void Broker::processEnded(Service& service) {
    if (service.channel >= 0) {
        serveChannel(service);  // status reports still queued
        if (service.channel >= 0) ::close(service.channel);
        service.channel = -1;
    }
    if (service.status.currentState != svc::stopped) {
        // Ended without reporting SERVICE_STOPPED.
        service.status = ServiceStatus{};
        service.status.win32ExitCode = winerr::processAborted;
    }
    service.status.controlsAccepted = 0;
    service.status.checkPoint = 0;
    service.status.waitHint = 0;
    if (service.startClient != 0) {
        answer(service.startClient, errorReply(winerr::processAborted));
        service.startClient = 0;
    }
    if (service.controlClient != 0) {
        Message reply = errorReply(service.control == svc::controlStop ? winerr::success : winerr::serviceRequestTimeout);
        putStatus(reply, service.status);
        answer(service.controlClient, reply);
        service.controlClient = 0;
    }
    service.pid = 0;
    service.connected = false;
    if (service.record.markedForDelete) removeService(service);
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

void Broker::checkDeadlines() {
    const auto now = Clock::now();
    for (auto& s : services_) {
        if (s->startClient != 0 && now >= s->startDeadline) {
            // A program that never reaches its dispatcher is ended.
            answer(s->startClient, errorReply(winerr::serviceRequestTimeout));
            s->startClient = 0;
            if (s->pid > 0) ::kill(-s->pid, SIGKILL);
        }
        if (s->controlClient != 0 && now >= s->controlDeadline) {
            Message reply = errorReply(winerr::serviceRequestTimeout);
            putStatus(reply, s->status);
            answer(s->controlClient, reply);
            s->controlClient = 0;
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
    for (auto& [id, client] : clients_) {
        closes_.close(client.uid, std::move(client.passed));
        closes_.closeConnection(client.uid, client.fd);
    }
    clients_.clear();
    connectionsOf_.clear();
    if (socketStillOurs()) ::unlink(scmwire::socketPath(root_).c_str());
    ::close(listenFd_);
}

int Broker::run() {
    ::signal(SIGPIPE, SIG_IGN);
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
        dropLateClients();
        if (Clock::now() - lastSocketCheck_ > std::chrono::seconds(1)) {
            lastSocketCheck_ = Clock::now();
            if (!socketStillOurs()) break;  // the root was removed or taken over
        }
    }
    stopAllAndExit();
    return 0;
}

}  // namespace

int runServiceBroker(const fs::path& root, const BrokerOptions& options) {
    Broker broker(root, options);
    return broker.run();
}

}  // namespace platform
