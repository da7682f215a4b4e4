// Connections to the service manager as a flooding user makes them: one
// account's thousands of idle connections are bounded, a connection that
// never sends is closed, and another user still starts and queries services.
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "platform/services/service_manager.h"
#include "support/account_worker.h"
#include "support/bounded_run.h"
#include "tests/platform/services/scm_fixture.h"

namespace {

using namespace platform;
using namespace std::chrono_literals;
using testing_support::AccountWorker;

// An idle connection to the manager's socket, or -1.
int idleConnection(const std::filesystem::path& socket) {
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// Whether the other side closed the connection within the limit.
bool closedWithin(int fd, std::chrono::milliseconds limit) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(limit.count())) <= 0) return false;
    char byte;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

class ServiceManagerFloodTest : public scm_testing::ServiceManagerTest {
protected:
    ServiceManagerFloodTest() { brokerOptions_.firstRequestTimeout = 400ms; }

    void SetUp() override {
        std::filesystem::permissions(machine.root(), std::filesystem::perms(0755));
        // The broker runs with the host's usual default of 1024 descriptors.
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        const rlimit kept = files;
        files.rlim_cur = std::min<rlim_t>(files.rlim_cur, 1024);
        ::setrlimit(RLIMIT_NOFILE, &files);
        ServiceManagerTest::SetUp();
        ::setrlimit(RLIMIT_NOFILE, &kept);
        if (!accountsUseRealUids()) GTEST_SKIP() << "accounts share one host uid";
        ASSERT_TRUE(addInteractiveUser("alice"));
        ASSERT_TRUE(addInteractiveUser("bob"));
    }
    std::filesystem::path socket() const { return machine.root() / "services" / "scm.sock"; }
};

TEST_F(ServiceManagerFloodTest, OneUsersFloodLeavesTheManagerToTheOthers) {
    create("ScmFloodProbe");
    AccountWorker bob("bob", [&] {
        for (int i = 0; i < 1500; ++i) (void)idleConnection(socket());  // held until bob's process ends
        return winerr::success;
    });
    ASSERT_EQ(bob.setupResult(), winerr::success);
    const WinCode served = testing_support::runWithin(10s, [] {
        return testing_support::asAccount("alice", [] {
            auto manager = openServiceManager(svc::managerConnect);
            if (!manager) return manager.error();
            auto service = openService(*manager, "ScmFloodProbe", svc::start | svc::queryStatus);
            if (!service) return service.error();
            if (const WinCode started = startService(*service); started != winerr::success) return started;
            return queryServiceStatus(*service) ? winerr::success : winerr::generalFailure;
        });
    });
    EXPECT_EQ(served, winerr::success);
}

TEST_F(ServiceManagerFloodTest, AConnectionThatNeverAsksIsClosed) {
    const int idle = idleConnection(socket());
    ASSERT_GE(idle, 0);
    EXPECT_TRUE(closedWithin(idle, 3s));
    ::close(idle);
}

}  // namespace
