#pragma once
// Another account's process that stays alive while a test looks at what it
// holds: an attacker's open files, locks, connections or servers. As root
// the work runs under the account's own uid (with a raised descriptor limit,
// so that a flood is not cut short by the host's default); otherwise the
// account is only declared.
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/base/win_error.h"
#include "platform/security/accounts.h"

namespace testing_support {

class AccountWorker {
public:
    // Runs `setup` as `account` in a child process and waits for its answer;
    // the child then keeps everything it opened until the worker ends.
    AccountWorker(const std::string& account, const std::function<platform::WinCode()>& setup);
    // The same under a host uid that may be no account of the machine (root only).
    AccountWorker(platform::PosixUid uid, const std::function<platform::WinCode()>& setup);
    // Ends the child (SIGKILL) and waits for it.
    ~AccountWorker();
    AccountWorker(const AccountWorker&) = delete;
    AccountWorker& operator=(const AccountWorker&) = delete;

    // What setup returned (generalFailure when the child could not run it).
    platform::WinCode setupResult() const { return result_; }
    pid_t pid() const { return pid_; }
    // Ends the child now, as a process that exits without tidying up.
    void end();

private:
    void start(std::optional<platform::PosixUid> uid, const std::string& account,
               const std::function<platform::WinCode()>& setup);
    pid_t pid_ = -1;
    platform::WinCode result_ = platform::winerr::generalFailure;
};

}  // namespace testing_support
