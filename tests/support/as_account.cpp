#include "support/as_account.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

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

std::string runProgramAs(const std::string& account, const std::string& program,
                         const std::vector<std::string>& arguments, std::chrono::milliseconds timeout) {
    if (!platform::accountsUseRealUids()) {
        platform::ChildOptions options;
        options.program = program;
        options.arguments = arguments;
        options.environment = {{platform::accountVariable, account}};
        options.timeout = timeout;
        return platform::runChild(options).output;
    }
    const auto a = platform::lookupAccountName(account);
    const auto uid = a ? platform::posixUidOf(*a) : std::nullopt;
    int out[2];
    if (!uid || ::pipe(out) != 0) {
        ADD_FAILURE() << "cannot run " << program << " as " << account;
        return "";
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::setenv(platform::accountVariable, a->fullName().c_str(), 1);
        if (::setgid(*uid) != 0 || ::setuid(*uid) != 0) ::_exit(3);
        ::execv(program.c_str(), argv.data());
        ::_exit(4);
    }
    ::close(out[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
    return output;
}

}  // namespace testing_support
