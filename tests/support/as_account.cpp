#include "support/as_account.h"

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "platform/security/accounts.h"
#include "platform/base/machine_standin.h"
#include "platform/processes/process.h"
#include "platform/security/security_standin.h"

namespace testing_support {

ScopedAccount::ScopedAccount(const std::string& name) {
    if (const char* old = std::getenv(platform::accountVariable)) previous_ = old, had_ = true;
    ::setenv(platform::accountVariable, name.c_str(), 1);
}

ScopedAccount::~ScopedAccount() {
    if (had_)
        ::setenv(platform::accountVariable, previous_.c_str(), 1);
    else
        ::unsetenv(platform::accountVariable);
}

platform::WinCode asAccount(const std::string& account, const std::function<platform::WinCode()>& work) {
    if (!platform::accountsUseRealUids()) {
        const ScopedAccount as(account);
        return work();
    }
    const auto a = platform::lookupAccountName(account);
    if (!a) return a.error();
    const auto uid = platform::posixUidOf(*a);
    int result[2];
    if (!uid || ::pipe(result) != 0) return platform::winerr::generalFailure;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(result[0]);
        // Declared too, so that the work sees the account's own profile.
        ::setenv(platform::accountVariable, account.c_str(), 1);
        platform::WinCode code = platform::winerr::privilegeNotHeld;
        if (::setgid(*uid) == 0 && ::setuid(*uid) == 0) code = work();
        if (::write(result[1], &code, sizeof code) != sizeof code) ::_exit(2);
        ::_exit(0);
    }
    ::close(result[1]);
    platform::WinCode code = platform::winerr::generalFailure;
    if (::read(result[0], &code, sizeof code) != sizeof code) code = platform::winerr::generalFailure;
    ::close(result[0]);
    ::waitpid(child, nullptr, 0);
    return code;
}

namespace {

// Forks and runs the program (under `uid` when given, `account` declared when
// not empty) with `input` on its standard input; standard error joins the
// output when `mergeErrors`. Killed after `timeout`.
ProgramOutput runForked(const std::string& program, const std::vector<std::string>& arguments,
                        const std::string& input, std::optional<platform::PosixUid> uid, const std::string& account,
                        bool mergeErrors, std::chrono::milliseconds timeout) {
    ProgramOutput result;
    int in[2], out[2];
    if (::pipe(in) != 0) return result;
    if (::pipe(out) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return result;
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        if (mergeErrors) ::dup2(out[1], 2);
        ::close(in[0]);
        ::close(in[1]);
        ::close(out[0]);
        ::close(out[1]);
        if (!account.empty()) ::setenv(platform::accountVariable, account.c_str(), 1);
        if (uid && (::setgroups(0, nullptr) != 0 || ::setgid(*uid) != 0 || ::setuid(*uid) != 0)) ::_exit(3);
        ::execv(program.c_str(), argv.data());
        ::_exit(4);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::signal(SIGPIPE, SIG_IGN);
    if (child > 0 && !input.empty() && ::write(in[1], input.data(), input.size()) < 0) {
        // A program that does not read its input ends it early; its output still counts.
    }
    ::close(in[1]);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool killed = false;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{out[0], POLLIN, 0};
        if (child <= 0 || left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) == 0) {
            if (child > 0) ::kill(child, SIGKILL);
            killed = true;
            break;
        }
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
    if (!killed && child > 0 && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

}  // namespace

std::string runProgramAs(const std::string& account, const std::string& program,
                         const std::vector<std::string>& arguments, std::chrono::milliseconds timeout,
                         const std::string& input) {
    if (!platform::accountsUseRealUids()) return runForked(program, arguments, input, std::nullopt, account, true, timeout).output;
    const auto a = platform::lookupAccountName(account);
    const auto uid = a ? platform::posixUidOf(*a) : std::nullopt;
    if (!uid) {
        ADD_FAILURE() << "cannot run " << program << " as " << account;
        return "";
    }
    return runForked(program, arguments, input, uid, a->fullName(), false, timeout).output;
}

ProgramOutput runProgramWithInput(const std::string& program, const std::vector<std::string>& arguments,
                                  const std::string& input, std::chrono::milliseconds timeout) {
    return runForked(program, arguments, input, std::nullopt, {}, true, timeout);
}

}  // namespace testing_support
