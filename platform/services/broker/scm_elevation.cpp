/*
 * Takes an elevation request from a handed-over descriptor to a running child and its exit code.
 * holdProgram turns the caller's descriptor into one of the broker's own, consentOf matches the
 * consent answer against the request, and startElevated runs the very file held, not whatever its
 * path names by then. startElevated needs a read lease already in place on that descriptor. The
 * child it fills in carries the pipe that exitCodeOf reads once the process has ended.
 */
#include "platform/services/broker/scm_elevation.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "platform/services/elevation.h"
#include "platform/services/elevation_standin.h"
#include "platform/base/machine_standin.h"
#include "platform/base/win_path.h"
#include "platform/services/service_dispatcher.h"

extern char** environ;

namespace fs = std::filesystem;

namespace platform::scmelevation {
namespace {

// Takes the errno the child sent through failPipe. ENOTDIR stands for the working folder here,
// since the child rewrites a chdir ENOENT to it; a plain ENOENT thus comes from the program
// itself.
WinCode startErrorFrom(int error) {
    switch (error) {
        case ENOEXEC: return errorBadExeFormat;
        case ETXTBSY: return winerr::sharingViolation;
        case ENOENT: return winerr::fileNotFound;
        case ENOTDIR: return winerr::directory;
        default: return winCodeFromErrno(error);
    }
}

}  // namespace

Result<HeldProgram> holdProgram(int passedFd) {
    using R = Result<HeldProgram>;
    if (passedFd < 0) return R::failure(winerr::invalidHandle);
    struct stat st {};
    if (::fstat(passedFd, &st) != 0 || !S_ISREG(st.st_mode)) return R::failure(winerr::accessDenied);
    if (static_cast<std::uint64_t>(st.st_size) > largestElevatedProgram) return R::failure(errorBadExeFormat);
    // The program's own path, as the host sees the held file: a file
    // outside the machine's drives has none, and no approval can name it.
    const std::string link = "/proc/self/fd/" + std::to_string(passedFd);
    std::error_code linkError;
    const fs::path held = fs::read_symlink(link, linkError);
    const auto windows = linkError ? std::nullopt : fromHostPath(held);
    if (!windows) return R::failure(errorCancelled);
    // The caller's own description is shared with the caller, who could
    // change its flags or the signal its lease sends; ours is not. Opening
    // never waits for a lease of someone else's.
    const int own = ::open(link.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own < 0) return R::failure(errno == EWOULDBLOCK ? winerr::sharingViolation : winerr::accessDenied);
    struct stat ours {};
    // Type and size were checked on the passed descriptor; equal device and inode carry those
    // checks over to the new one.
    if (::fstat(own, &ours) != 0 || ours.st_dev != st.st_dev || ours.st_ino != st.st_ino) {
        ::close(own);
        return R::failure(winerr::accessDenied);
    }
    return HeldProgram{*windows, own};
}

Consent consentOf(const ElevationAnswer& answer, const Account& requester, const ProgramToApprove& program,
                  std::optional<Account>& administrator) {
    if (answer.declined) return Consent::declined;
    if (!answer.approved) return Consent::waiting;
    // An answer counts only when account, path and digest all match: accounts by SID, so two
    // spellings of one name agree, the path without regard to case, the digest exactly. Otherwise
    // the request keeps waiting.
    const auto asking = lookupAccountName(answer.requester);
    if (!asking || asking->sid != requester.sid || !equalsIgnoreCase(answer.program, program.program) ||
        answer.digest != program.digest)
        return Consent::waiting;  // another request's
    auto account = lookupAccountName(answer.account);
    if (!account || account->kind != AccountKind::interactiveUser || !account->administrator) return Consent::declined;
    administrator = *account;
    return Consent::approved;
}

WinCode startElevated(const fs::path& root, const scmwire::Message& request, int programFd,
                      const Account& administrator, ElevatedChild& child) {
    // Runs on every return below. After a good start that is past the failPipe read, so the lease
    // covers the file until the exec has happened.
    struct LeaseRelease {
        int fd;
        ~LeaseRelease() { ::fcntl(fd, F_SETLEASE, F_UNLCK); }
    } const leased{programFd};
    // A writer that opened the file since its bytes were looked at broke
    // the lease: what would start may not be what was approved.
    if (::fcntl(programFd, F_GETLEASE) != F_RDLCK) return errorCancelled;
    std::error_code linkError;
    const fs::path held = fs::read_symlink("/proc/self/fd/" + std::to_string(programFd), linkError);
    if (linkError) return winerr::invalidHandle;

    const std::string folderText = scmwire::field(request, "folder");
    const auto folder = toHostPath(folderText.empty() ? "C:\\Windows\\System32" : folderText);
    if (!folder) return winerr::directory;

    // An administrator's elevated token writes as the machine's
    // administrators do: the host's root, when the machine uses real uids.
    const PosixUid uid = accountsUseRealUids() ? 0 : ::geteuid();
    std::vector<std::string> args{held.string()};
    // The count comes from the request, so it is capped: argc 300 passes arg0 to arg255.
    const std::uint32_t count = std::min<std::uint32_t>(scmwire::number(request, "argc"), 256);
    for (std::uint32_t i = 0; i < count; ++i) args.push_back(scmwire::field(request, "arg" + std::to_string(i)));

    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) return lastWinCode();
    // Both pipes are close-on-exec. The child clears that flag for its exit channel only, so a
    // successful exec closes failPipe and the parent reads end of file.
    int failPipe[2];
    if (::pipe2(failPipe, O_CLOEXEC) != 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return lastWinCode();
    }
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // The broker's own values are dropped first, because a duplicate would leave it to the
        // program which one it sees. The appended "=" spares longer names that merely begin alike.
        bool ours = false;
        for (const char* drop : {accountVariable, serviceChannelVariable, serviceNameVariable, machineRootVariable,
                                 exitChannelVariable})
            ours = ours || entry.rfind(std::string(drop) + "=", 0) == 0;
        if (!ours) env.push_back(entry);
    }
    env.push_back(std::string(accountVariable) + "=" + administrator.fullName());
    env.push_back(std::string(machineRootVariable) + "=" + root.string());
    env.push_back(std::string(exitChannelVariable) + "=" + std::to_string(channel[1]) + ":" + std::to_string(::getpid()));
    // Everything the exec needs is built before the fork: digest lanes are threads, and a child
    // forked from a threaded process could hang on an allocator lock. The pointers aim into env
    // and args, which must not change from here on.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::error_code ec;
    fs::create_directories(scmwire::servicesFolder(root) / "logs", ec);
    const std::string logPath = (scmwire::servicesFolder(root) / "logs" / "elevated.log").string();
    const std::string workPath = folder->string();

    const pid_t pid = ::fork();
    if (pid < 0) {
        for (int fd : {channel[0], channel[1], failPipe[0], failPipe[1]}) ::close(fd);
        return lastWinCode();
    }
    if (pid == 0) {
        ::setsid();
        scmwire::sendOutputToLog(logPath.c_str());
        ::fcntl(channel[1], F_SETFD, 0);
        int failure = 0;
        // Groups and gid go before the uid, whose change can take away the right to set them. A
        // failed switch skips chdir and exec, so the program never runs under the wrong account.
        if (uid != ::geteuid() && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)) failure = errno;
        if (failure == 0 && ::chdir(workPath.c_str()) != 0) failure = errno == ENOENT ? ENOTDIR : errno;
        if (failure == 0) {
            ::fexecve(programFd, argv.data(), envp.data());
            failure = errno;
        }
        ssize_t written = ::write(failPipe[1], &failure, sizeof failure);
        (void)written;
        ::_exit(127);
    }
    ::close(channel[1]);
    ::close(failPipe[1]);
    int failure = 0;
    ssize_t n;
    // Blocks until the exec closes the child's end or the child writes its errno. The parent had
    // to close its own write end first, or end of file would never come.
    do n = ::read(failPipe[0], &failure, sizeof failure);
    while (n < 0 && errno == EINTR);
    ::close(failPipe[0]);
    // A whole int means no program started; the child is reaped here and `child` stays untouched.
    if (n == static_cast<ssize_t>(sizeof failure)) {
        ::close(channel[0]);
        ::waitpid(pid, nullptr, 0);
        return startErrorFrom(failure);
    }
    ::fcntl(channel[0], F_SETFL, ::fcntl(channel[0], F_GETFL) | O_NONBLOCK);
    child.pid = pid;
    child.exitChannel = channel[0];
    return winerr::success;
}

// Does not wait for a report, as startElevated made the channel non-blocking, and leaves the
// channel open. The host keeps just the low byte of an exit code: a reported 1920 (0x780) fits
// exit status 128 and is returned whole, while with status 1 the result is 1. A missing channel or
// a short read gives the host's value.
std::uint32_t exitCodeOf(int waitStatus, int exitChannel) {
    unsigned char bytes[4];
    ssize_t n = -1;
    if (exitChannel >= 0) {
        do n = ::read(exitChannel, bytes, sizeof bytes);
        while (n < 0 && errno == EINTR);
    }
    const std::uint32_t host = WIFEXITED(waitStatus) ? static_cast<std::uint32_t>(WEXITSTATUS(waitStatus)) : exitCodeTerminated;
    if (n != static_cast<ssize_t>(sizeof bytes)) return host;
    const std::uint32_t reported = bytes[0] | (bytes[1] << 8) | (static_cast<std::uint32_t>(bytes[2]) << 16) |
                                   (static_cast<std::uint32_t>(bytes[3]) << 24);
    // A report that the exit status contradicts is not the child's last word.
    return WIFEXITED(waitStatus) && (reported & 0xFFu) == host ? reported : host;
}

}  // namespace platform::scmelevation
