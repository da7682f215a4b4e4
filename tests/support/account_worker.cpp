#include "support/account_worker.h"

#include <signal.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/base/machine_standin.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"

namespace testing_support {

AccountWorker::AccountWorker(const std::string& account, const std::function<platform::WinCode()>& setup) {
    std::optional<platform::PosixUid> uid;
    if (platform::accountsUseRealUids()) {
        const auto a = platform::lookupAccountName(account);
        if (!a || !(uid = platform::posixUidOf(*a))) return;
    }
    start(uid, account, setup);
}

AccountWorker::AccountWorker(platform::PosixUid uid, const std::function<platform::WinCode()>& setup) {
    if (::geteuid() == 0) start(uid, {}, setup);
}

void AccountWorker::start(std::optional<platform::PosixUid> uid, const std::string& account,
                          const std::function<platform::WinCode()>& setup) {
    int answer[2];
    if (::pipe(answer) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(answer[0]);
        if (!account.empty()) ::setenv(platform::accountVariable, account.c_str(), 1);
        else ::unsetenv(platform::accountVariable);
        platform::WinCode code = platform::winerr::privilegeNotHeld;
        rlimit files{};
        if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && uid) {
            files.rlim_cur = files.rlim_max = std::max<rlim_t>(files.rlim_max, 65536);
            ::setrlimit(RLIMIT_NOFILE, &files);
        }
        if (!uid || (::setgroups(0, nullptr) == 0 && ::setgid(*uid) == 0 && ::setuid(*uid) == 0)) code = setup();
        if (::write(answer[1], &code, sizeof code) != sizeof code) ::_exit(2);
        ::close(answer[1]);
        for (;;) ::pause();
    }
    ::close(answer[1]);
    if (pid_ > 0 && ::read(answer[0], &result_, sizeof result_) != sizeof result_) result_ = platform::winerr::generalFailure;
    ::close(answer[0]);
}

AccountWorker::~AccountWorker() { end(); }

void AccountWorker::end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace testing_support
