// Connections to the service manager as a flooding user makes them: one
// account's thousands of idle connections are bounded, a connection that
// never sends is closed, and another user still starts and queries services.
#include <fcntl.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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

// Alice starts the probe service and asks its status within `limit`.
WinCode aliceStartsTheProbe(std::chrono::milliseconds limit) {
    return testing_support::runWithin(limit, [] {
        return testing_support::asAccount("alice", [] {
            auto manager = openServiceManager(svc::managerConnect);
            if (!manager) return manager.error();
            auto service = openService(*manager, "ScmFloodProbe", svc::start | svc::queryStatus);
            if (!service) return service.error();
            if (const WinCode started = startService(*service); started != winerr::success) return started;
            return queryServiceStatus(*service) ? winerr::success : winerr::generalFailure;
        });
    });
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
    EXPECT_EQ(aliceStartsTheProbe(10s), winerr::success);
}

TEST_F(ServiceManagerFloodTest, AConnectionThatNeverAsksIsClosed) {
    const int idle = idleConnection(socket());
    ASSERT_GE(idle, 0);
    EXPECT_TRUE(closedWithin(idle, 3s));
    ::close(idle);
}

// A TCP connection that lingers over unsent data: the peer never reads,
// so its last close waits out the linger. -1 when it cannot be made.
int lingeringSocket(int& listener) {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0 || (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS))
        return -1;
    pollfd writable{fd, POLLOUT, 0};
    ::poll(&writable, 1, 2000);
    const std::string block(65536, 'x');
    while (::send(fd, block.data(), block.size(), MSG_NOSIGNAL) > 0) {
    }
    const linger wait{1, 20};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &wait, sizeof wait);
    return fd;
}

// Sends one request with descriptors handed over, as any program may.
bool sendWithDescriptors(int connection, const std::string& request, const std::vector<int>& descriptors) {
    iovec part{const_cast<char*>(request.data()), request.size()};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    std::vector<char> control(CMSG_SPACE(sizeof(int) * descriptors.size()));
    header.msg_control = control.data();
    header.msg_controllen = control.size();
    cmsghdr* rights = CMSG_FIRSTHDR(&header);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
    std::memcpy(CMSG_DATA(rights), descriptors.data(), sizeof(int) * descriptors.size());
    return ::sendmsg(connection, &header, MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
}

// A chain of Unix sockets, each in flight in the next, `depth` deep, with
// `bottom` in flight at its end; our copies are closed. -1 when it cannot be made.
int socketChain(int bottom, int depth) {
    int top = bottom;
    for (int i = 0; i < depth && top >= 0; ++i) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair) != 0) return -1;
        const bool sent = sendWithDescriptors(pair[0], "x", {top});
        ::close(top);
        ::close(pair[0]);
        top = sent ? pair[1] : -1;
    }
    return top;
}

// The descriptors the broker of `root` holds open (its lock file tells it
// apart), or -1 when no broker is found.
int brokerDescriptors(const std::filesystem::path& root) {
    const auto lock = root / "locks" / "machine-state" / "service-manager.lock";
    std::error_code ec;
    for (const auto& process : std::filesystem::directory_iterator("/proc", ec)) {
        int count = 0;
        bool holdsLock = false;
        for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", ec)) {
            ++count;
            std::error_code linkError;
            holdsLock = holdsLock || std::filesystem::read_symlink(fd.path(), linkError) == lock;
        }
        if (holdsLock) return count;
    }
    return -1;
}

// Bob hands the manager a chain of sockets deeper than anyone would follow,
// with a socket at its bottom whose close waits 20 s, then connections full
// of messages that each carry many descriptors. None of it stays in the
// manager's descriptor table, and alice's start and status go on at once.
TEST_F(ServiceManagerFloodTest, DeepChainsAndQueuedDescriptorsNeverFillTheManagersTable) {
    create("ScmFloodProbe");
    AccountWorker bob("bob", [&] {
        int listener = -1;
        const int chain = socketChain(lingeringSocket(listener), 16);
        const int connection = idleConnection(socket());
        if (chain < 0 || connection < 0 || !sendWithDescriptors(connection, "op=ping\n", {chain}))
            return winerr::generalFailure;
        ::close(chain);
        std::this_thread::sleep_for(200ms);  // the manager has taken the chain
        const int handed = ::open("/dev/null", O_RDONLY);
        const std::vector<int> many(250, handed);
        for (int c = 0; c < 8; ++c) {
            const int queued = idleConnection(socket());
            if (queued < 0) return winerr::generalFailure;
            for (int m = 0; m < 32; ++m)
                if (!sendWithDescriptors(queued, m == 0 ? "op=ping\n" : "op=elevate\nargc=0\n", many)) break;
        }
        return winerr::success;
    });
    ASSERT_EQ(bob.setupResult(), winerr::success);
    std::this_thread::sleep_for(300ms);
    const int held = brokerDescriptors(machine.root());
    EXPECT_GE(held, 0);
    EXPECT_LT(held, 100);
    EXPECT_EQ(aliceStartsTheProbe(5s), winerr::success);
}

// Bob hands the manager sockets whose close would wait 20 s: with a request
// that takes no descriptor, with one that takes a file, and still in flight
// in a connection he leaves. Alice's service start and status go on at once.
TEST_F(ServiceManagerFloodTest, ACallersLingeringSocketHoldsUpNobodyElse) {
    create("ScmFloodProbe");
    AccountWorker bob("bob", [&] {
        const struct {
            const char* request;
            int copies;
        } handed[] = {{"op=ping\n", 1}, {"op=elevate\nargc=0\n", 1}, {"op=ping\n", 3}};
        for (const auto& h : handed) {
            int listener = -1;
            const int lingering = lingeringSocket(listener);
            const int connection = idleConnection(socket());
            if (lingering < 0 || connection < 0) return winerr::generalFailure;
            if (!sendWithDescriptors(connection, h.request, std::vector<int>(h.copies, lingering)))
                return winerr::generalFailure;
            // A second message nobody reads: its descriptor stays in flight.
            sendWithDescriptors(connection, h.request, {lingering});
            ::close(lingering);  // the manager's copies are the last ones
        }
        return winerr::success;
    });
    ASSERT_EQ(bob.setupResult(), winerr::success);
    std::this_thread::sleep_for(300ms);  // the manager has read and answered bob by now
    EXPECT_EQ(aliceStartsTheProbe(5s), winerr::success);
}

}  // namespace
