// A client's hello and one small request through the real agent, side by
// side with two floors measured in the same run: a bare 64-byte ping-pong
// over a connected Unix socket, and a new connection served by a new thread
// with two such ping-pongs. Then 16 clients at once, each asking again and
// again for two seconds: requests per second in all, of the bare server and
// of the agent.
//   build/bench/agent_round_trip_bench [--rounds N] [--agent FILE]
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "agent_machine.h"
#include "bench_figures.h"
#include "app/core/agent_request.h"

namespace {

using namespace torva::nexory;

bool exchange64(int fd) {
    char bytes[64] = {};
    if (::write(fd, bytes, sizeof bytes) != 64) return false;
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::read(fd, bytes + got, sizeof bytes - got);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

void echo(int fd) {
    char bytes[64];
    for (;;) {
        const ssize_t n = ::read(fd, bytes, sizeof bytes);
        if (n <= 0 || ::write(fd, bytes, static_cast<std::size_t>(n)) != n) break;
    }
    ::close(fd);
}

// A listening socket whose every connection gets a thread of its own.
class ThreadPerConnection {
public:
    explicit ThreadPerConnection(std::string path) : path_(std::move(path)) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = addressOf();
        ::unlink(path_.c_str());
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 64) != 0)
            std::perror("listen");
        acceptor_ = std::thread([this] {
            for (;;) {
                const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) break;
                std::thread(echo, fd).detach();
            }
        });
    }
    ~ThreadPerConnection() {
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        ::close(listener_);
        ::unlink(path_.c_str());
    }
    int connect() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = addressOf();
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::perror("connect");
        return fd;
    }

private:
    sockaddr_un addressOf() const {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.copy(address.sun_path, sizeof address.sun_path - 1);
        return address;
    }
    std::string path_;
    int listener_ = -1;
    std::thread acceptor_;
};

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options = bench::parseOptions(argc, argv, 2000);
    agent_bench::AgentMachine machine(options.agent);
    if (machine.agentPid() == 0) {
        std::fprintf(stderr, "the agent did not start\n");
        return 1;
    }
    std::fprintf(stderr, "agent pid %u\n", machine.agentPid());
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 1;
    std::thread echoer(echo, pair[1]);
    const ThreadPerConnection server(testing_support::TempFolder().path().string() + ".sock");

    bool failed = false;
    std::vector<bench::Measure> measures = {
        {"bare 64-byte ping-pong", [&] { failed |= !exchange64(pair[0]); }, {}},
        {"new connection, new thread, two ping-pongs",
         [&] {
             const int fd = server.connect();
             failed |= !exchange64(fd) || !exchange64(fd);
             ::close(fd);
         },
         {}},
        {"hello + small request through the agent",
         [&] { failed |= agentRequest(MessageType::hostQuery, {}, 5000).status != ReplyStatus::denied; },
         {}},
    };
    bench::runInterleaved(measures, options.rounds);
    ::close(pair[0]);
    echoer.join();
    if (failed) {
        std::fprintf(stderr, "an exchange failed\n");
        return 1;
    }
    bench::report(measures[0]);
    bench::report(measures[1], &measures[0]);
    bench::report(measures[2], &measures[0]);
    bench::report(measures[2], &measures[1]);

    // 16 clients at once for two seconds, first on the bare server (a new
    // connection served by a new thread, two ping-pongs), then through the agent.
    const auto sixteenClients = [](const std::function<bool()>& exchange) {
        std::atomic<long> answered{0};
        std::atomic<bool> stop{false};
        std::vector<std::thread> clients;
        for (int i = 0; i < 16; ++i)
            clients.emplace_back([&] {
                while (!stop.load())
                    if (exchange()) ++answered;
            });
        const auto start = bench::Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        stop = true;
        for (auto& client : clients) client.join();
        return answered.load() / std::chrono::duration<double>(bench::Clock::now() - start).count();
    };
    const double bare = sixteenClients([&] {
        const int fd = server.connect();
        const bool ok = exchange64(fd) && exchange64(fd);
        ::close(fd);
        return ok;
    });
    const double agent = sixteenClients(
        [] { return agentRequest(MessageType::hostQuery, {}, 5000).status == ReplyStatus::denied; });
    std::printf("%-44s %10.0f requests per second\n", "16 clients at once, bare server", bare);
    std::printf("%-44s %10.0f requests per second   ratio %.2f against the bare server\n",
                "16 clients at once, through the agent", agent, agent / bare);
    return 0;
}
