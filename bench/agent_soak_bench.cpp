// A long soak of the real agent through its pipe: a fixed number of client
// threads send the update query of plug-ins in host programs until a total
// is reached, each client on one long connection or with one connection per
// request. The agent's resident memory is sampled along the way and while it
// idles after the clients have gone.
//   build/agent_soak_bench [--clients 64] [--requests 1000000]
//                          [--connections long|per-request] [--idle-seconds 30]
//                          [--hold-seconds 0] [--agent-env NAME=VALUE]... [--agent FILE]
// --hold-seconds waits after the agent started (its pid is printed), so that
// a heap profiler can be attached; --agent-env hands a variable to the agent
// (through the service manager, which passes its environment on); --agent
// installs another build of the agent, for before-and-after figures.
#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "agent_machine.h"
#include "app/core/agent_request.h"
#include "common/names/names.h"
#include "common/tvrc/tvrc.h"
#include "common/tvrc/tvrc_wire.h"
#include "platform/pipes/local_pipe.h"

namespace {

using namespace torva::nexory;
using Clock = std::chrono::steady_clock;

// Client threads and the main thread work together through three atomic counters. Each client
// draws a ticket from taken before a request and books the outcome in answered or failed, while
// main polls those two to decide when to print a sample and when the load is over. Round-trip
// times stay in each client's own vector until it ends, so the shared lock is not touched during
// the load. Main must join the clients before it reads latencies, and the idle samples come last,
// when no client is left.
struct Options {
    int clients = 64;
    long requests = 1000000;
    bool longConnections = true;
    int idleSeconds = 30;
    int holdSeconds = 0;
    std::vector<std::string> agentEnvironment;
    std::string agent;
};

// The first three values come from statusField and are -1 when the kernel's status text lacks
// them, for instance because the process has gone. The descriptor count stays 0 when the fd folder
// cannot be opened.
struct Memory {
    long rssKb = 0;
    long anonKb = 0;
    long threads = 0;
    long descriptors = 0;
};

long statusField(const std::string& text, const std::string& name) {
    // The newline in front ties the match to the start of a line, so a name that merely ends in
    // the wanted one is not taken. The + 2 skips that newline and the colon: for "Threads" the
    // number is read from 9 characters after the match, and strtol passes over the blanks and
    // stops at the unit.
    const auto at = text.find("\n" + name + ":");
    return at == std::string::npos ? -1 : std::strtol(text.c_str() + at + name.size() + 2, nullptr, 10);
}

Memory memoryOf(std::uint32_t pid) {
    Memory memory;
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    memory.rssKb = statusField(text, "VmRSS");
    memory.anonKb = statusField(text, "RssAnon");
    memory.threads = statusField(text, "Threads");
    if (DIR* fds = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
        while (const dirent* entry = ::readdir(fds))
            if (entry->d_name[0] != '.') ++memory.descriptors;
        ::closedir(fds);
    }
    return memory;
}

void printSample(const char* when, long value, const Memory& m) {
    std::printf("%-8s %9ld  rss %6.1f MB  anon %6.1f MB  threads %4ld  fds %4ld\n", when, value, m.rssKb / 1024.0,
                m.anonKb / 1024.0, m.threads, m.descriptors);
    // Flushed line by line so that the samples of a long run show up at once even when the output
    // goes to a file or a pipe.
    std::fflush(stdout);
}

tvrc::Bytes updateQueryPayload() {
    tvrc::Bytes out;
    tvrc::putText(out, "synth", 96);
    tvrc::putText(out, "soak", 96);
    tvrc::putText(out, "1.0.0", 96);
    tvrc::putText(out, "C:\\Program Files\\Common Files\\VST3\\Synth.vst3\\", 4096);
    // The nonce bytes are constant, so one payload can be built once and sent by all clients; only
    // the request id in the frame tells requests on a connection apart.
    out.resize(out.size() + tvrc::ProductQuery::nonceSize, 0x42);
    return out;
}

// One request and its reply on an open connection; true when it was answered.
bool exchange(platform::PipeConnection& pipe, MessageType type, const tvrc::Bytes& payload, std::uint32_t id) {
    tvrc::Frame request;
    request.op = static_cast<std::uint16_t>(type);
    request.requestId = id;
    request.payload = payload;
    if (pipe.writeAll(tvrc::encodeFrame(request)) != platform::winerr::success) return false;
    auto message = pipe.readMessage(tvrc::pipeFraming);
    tvrc::Frame answer;
    Reply reply;
    // A reply counts only if it carries the id just sent and its status is ok, so an answer to
    // some other request is never booked as this one's round trip.
    return message.ok() && tvrc::decodeFrame(*message, answer) && answer.requestId == id &&
           tvrc::decodeReply(answer.payload, reply) && reply.status == ReplyStatus::ok;
}

// Tickets: fetch_add returns the value before the addition, so with a total of 3 the draws 0, 1
// and 2 go ahead and 3 ends a client. Every client that runs out draws one ticket too many, so
// taken may pass the total and is no measure of progress.
std::atomic<long> taken{0};
std::atomic<long> answered{0};
// Includes long clients that never got a connection or an answered hello, besides requests that
// failed.
std::atomic<long> failed{0};

// Every client's round-trip times, merged when it ends.
std::mutex latencyMutex;
std::vector<float> latencies;

void keepLatencies(const std::vector<float>& own) {
    std::lock_guard lock(latencyMutex);
    latencies.insert(latencies.end(), own.begin(), own.end());
}

float microsSince(Clock::time_point start) {
    return std::chrono::duration<float, std::micro>(Clock::now() - start).count();
}

void longClient(long total, const tvrc::Bytes& payload) {
    const std::string path = names::agentPipePath;
    platform::PipeConnection pipe;
    // Up to 200 tries with 10 ms between them, about two seconds of waiting, so that many clients
    // arriving at once need not all get in at the first try.
    for (int attempt = 0; attempt < 200 && !pipe.isOpen(); ++attempt) {
        if (auto opened = platform::connectPipe(path)) pipe = std::move(*opened);
        else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::uint32_t id = 1;
    // The hello goes first with id 1 and the queries follow from id 2. It is neither timed nor
    // counted as answered.
    if (!pipe.isOpen() || !exchange(pipe, MessageType::hello, {}, id++)) {
        failed.fetch_add(1);
        return;
    }
    std::vector<float> own;
    while (taken.fetch_add(1) < total) {
        const auto start = Clock::now();
        if (!exchange(pipe, MessageType::updateQuery, payload, id++)) {
            failed.fetch_add(1);
            // The client ends here, since after a failed exchange the connection may be closed or
            // out of step. A long client therefore adds at most 1 to failed, which main's early
            // exit relies on.
            break;
        }
        own.push_back(microsSince(start));
        answered.fetch_add(1);
    }
    keepLatencies(own);
}

void perRequestClient(long total, const tvrc::Bytes& payload) {
    std::vector<float> own;
    while (taken.fetch_add(1) < total) {
        const auto start = Clock::now();
        if (agentRequest(MessageType::updateQuery, payload, 10000).status != ReplyStatus::ok) {
            failed.fetch_add(1);
            // The failed request has used up its ticket, and the next one does not depend on it,
            // so the client carries on.
            continue;
        }
        own.push_back(microsSince(start));
        answered.fetch_add(1);
    }
    keepLatencies(own);
}

bool parse(int argc, char** argv, Options& options) {
    // Arguments are read as name and value pairs. A last name without a value is not looked at
    // here but makes argc even, which the final check refuses.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--clients") options.clients = std::atoi(value.c_str());
        else if (name == "--requests") options.requests = std::atol(value.c_str());
        else if (name == "--connections" && (value == "long" || value == "per-request"))
            options.longConnections = value == "long";
        else if (name == "--idle-seconds") options.idleSeconds = std::atoi(value.c_str());
        else if (name == "--hold-seconds") options.holdSeconds = std::atoi(value.c_str());
        else if (name == "--agent-env" && value.find('=') != std::string::npos) options.agentEnvironment.push_back(value);
        else if (name == "--agent") options.agent = value;
        else return false;
    }
    return argc % 2 == 1 && options.clients > 0 && options.requests > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--clients N] [--requests N] [--connections long|per-request] "
                             "[--idle-seconds N] [--hold-seconds N] [--agent-env NAME=VALUE]... [--agent FILE]\n",
                     argv[0]);
        return 2;
    }
    // Set before the service manager starts: it hands its environment to the agent.
    for (const auto& entry : options.agentEnvironment) {
        // parse let in only entries with an equals sign, and the split is at the first one:
        // "A=b=c" sets A to "b=c".
        const auto eq = entry.find('=');
        ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
    agent_bench::AgentMachine machine(options.agent.empty() ? testing_support::buildDir() / "TorvaNexoryAgent"
                                                            : std::filesystem::path(options.agent));
    const std::uint32_t pid = machine.agentPid();
    if (pid == 0) {
        std::fprintf(stderr, "the agent did not start\n");
        return 1;
    }
    std::printf("agent pid %u, %d clients, %ld requests, %s connections\n", pid, options.clients, options.requests,
                options.longConnections ? "long" : "per-request");
    std::fflush(stdout);
    if (options.holdSeconds > 0) std::this_thread::sleep_for(std::chrono::seconds(options.holdSeconds));
    // The baseline before any client has connected, to hold the later samples against.
    printSample("idle", 0, memoryOf(pid));

    // Passed to the threads by reference, so it has to stay alive until they are joined.
    const tvrc::Bytes payload = updateQueryPayload();
    const auto start = Clock::now();
    std::vector<std::thread> clients;
    for (int i = 0; i < options.clients; ++i)
        clients.emplace_back(options.longConnections ? longClient : perRequestClient, options.requests,
                             std::cref(payload));
    // About twenty samples over the run: one every 50000 answers for 1000000 requests. Below 20
    // requests the division gives 0, and the minimum of 1 keeps next moving.
    const long step = std::max<long>(options.requests / 20, 1);
    long next = step;
    while (answered.load() + failed.load() < options.requests) {
        // One sample a pass at most: if the answers jump over several steps, the following passes
        // print one line each until next has caught up.
        if (answered.load() >= next) {
            printSample("load", answered.load(), memoryOf(pid));
            next += step;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // With long connections a client that fails is gone, and its share may never be drawn, so
        // the sum above could stay short of the total forever. Per-request clients go on after a
        // failure, so there each drawn ticket ends up in one of the two counters.
        if (failed.load() >= options.clients && options.longConnections) break;  // every client gave up
    }
    // The last answer may be counted before its client has merged its times; after the joins
    // latencies is complete and can be read without the mutex.
    for (auto& client : clients) client.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    printSample("done", answered.load(), memoryOf(pid));
    std::printf("%ld answered, %ld failed, %.1f s, %.0f requests/s\n", answered.load(), failed.load(), seconds,
                answered.load() / seconds);
    if (!latencies.empty()) {
        // Both figures are picked by index from the sorted times: of 200 values the median is at
        // index 100 and p99 at 198. A single value gives index 0 for both.
        std::sort(latencies.begin(), latencies.end());
        std::printf("round trip: median %.0f us, p99 %.0f us\n", latencies[latencies.size() / 2],
                    latencies[latencies.size() * 99 / 100]);
    }
    std::fflush(stdout);

    const auto idleStart = Clock::now();
    for (const int at : {1, 2, 5, 10, 20, 30, 60, 120}) {
        if (at > options.idleSeconds) break;
        // Waiting for a point counted from idleStart keeps the time spent on sampling from adding
        // up. With 15 idle seconds the samples are at 1, 2, 5 and 10, and the wait ends there.
        std::this_thread::sleep_until(idleStart + std::chrono::seconds(at));
        printSample("after", at, memoryOf(pid));
    }
    return failed.load() == 0 ? 0 : 1;
}
