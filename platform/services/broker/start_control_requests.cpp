#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/machine_standin.h"
#include "platform/base/win_path.h"
#include "platform/security/accounts.h"
#include "platform/security/profile_folders.h"
#include "platform/security/security_standin.h"
#include "platform/services/broker/internal/broker.h"
#include "platform/services/service_dispatcher.h"

extern char** environ;

namespace platform::scmbroker {
namespace {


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

}  // namespace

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
    service.restartAt.reset();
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

void Broker::sendToService(Service& service, const Message& message) {
    if (service.channel >= 0) scmwire::send(service.channel, message);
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
            service.restartStarting = false;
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
    const bool crashed = service.status.currentState != svc::stopped;
    if (crashed) {
        // Ended without reporting SERVICE_STOPPED.
        service.status = ServiceStatus{};
        service.status.win32ExitCode = winerr::processAborted;
    }
    service.restartStarting = false;
    if (crashed && !stopping_ && !service.record.markedForDelete) {
        const auto delay = service.failures.failed(service.record.config.failureActions, Clock::now(),
                                                   options_.failureTimeDivisor);
        if (delay) {
            service.restartAt = Clock::now() + *delay;
            std::fprintf(stderr, "nexory-scm: %s ended without reporting it stopped (failure %d): restart in %lld ms\n",
                         service.record.config.name.c_str(), service.failures.count(),
                         static_cast<long long>(delay->count()));
        }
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

void Broker::restartDue(Service& service) {
    service.restartAt.reset();
    if (service.pid != 0 || service.status.currentState != svc::stopped || service.record.markedForDelete ||
        service.record.config.startType == svc::disabled)
        return;
    const std::string& accountText = service.record.config.account;
    auto account = lookupAccountName(accountText);
    if (!account && startsWithIgnoreCase(accountText, "NT SERVICE\\"))
        account = ensureServiceAccount(accountText.substr(11));
    WinCode code = winerr::invalidServiceAccount;
    if (account && account->kind != AccountKind::group) {
        service.arguments.clear();
        code = spawn(service, *account);
    }
    if (code != winerr::success) {
        std::fprintf(stderr, "nexory-scm: %s not restarted (%u)\n", service.record.config.name.c_str(), code);
        return;
    }
    service.restartStarting = true;
    service.startDeadline = Clock::now() + options_.startTimeout;
}

void Broker::checkDeadlines() {
    const auto now = Clock::now();
    for (auto& s : services_) {
        if (s->restartAt && now >= *s->restartAt) restartDue(*s);
        if (s->restartStarting && now >= s->startDeadline) {
            // A restarted program that never reaches its dispatcher is ended too.
            s->restartStarting = false;
            if (s->pid > 0) ::kill(-s->pid, SIGKILL);
        }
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

}  // namespace platform::scmbroker
