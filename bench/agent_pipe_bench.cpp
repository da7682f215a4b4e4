// Round trips through the agent's pipe: a client's hello and one small
// request against the real agent under the service manager, the largest
// reply frame through a real socket, and 16 clients at once.
//   build/agent_pipe_bench
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "agent_machine.h"
#include "app/core/agent_request.h"
#include "common/tvrc/tvrc.h"
#include "platform/pipes/local_pipe.h"

namespace {

using namespace torva::nexory;
using Clock = std::chrono::steady_clock;

agent_bench::AgentMachine& agentMachine() {
    static agent_bench::AgentMachine machine;
    return machine;
}

// Each thread reports its own figures; with several threads the counters
// are their average, not their sum.
void reportMedian(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = benchmark::Counter(micros[micros.size() / 2], benchmark::Counter::kAvgThreads);
    state.counters["p99_us"] = benchmark::Counter(micros[micros.size() * 99 / 100], benchmark::Counter::kAvgThreads);
}

// Hello plus one small request per iteration, timed from the client.
void smallRoundTrips(benchmark::State& state) {
    agentMachine();
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = Clock::now();
        const Reply reply = agentRequest(MessageType::hostQuery, {}, 5000);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (reply.status != ReplyStatus::denied) state.SkipWithError("the agent did not answer");
    }
    reportMedian(state, micros);
}

void BM_HelloAndSmallRequest(benchmark::State& state) { smallRoundTrips(state); }
BENCHMARK(BM_HelloAndSmallRequest)->Unit(benchmark::kMicrosecond);

void BM_SixteenClientsAtOnce(benchmark::State& state) { smallRoundTrips(state); }
BENCHMARK(BM_SixteenClientsAtOnce)->Threads(16)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The largest reply: a frame of 8 MiB + 16 bytes, written by a server thread
// and read, sized from its header, and decoded by the client.
void BM_LargestReplyFrame(benchmark::State& state) {
    testing_support::TempMachine machine;
    auto listener = platform::PipeListener::create("nexory.bench.largest");
    Reply big;
    big.status = ReplyStatus::ok;
    big.affirmative = true;
    big.payload.assign(8388608 - 200, 0x5a);
    tvrc::Frame frame;
    frame.op = static_cast<std::uint16_t>(MessageType::reply);
    frame.requestId = 1;
    frame.payload = tvrc::encodeReply(big);
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(tvrc::encodeFrame(frame));
    std::vector<double> micros;
    for (auto _ : state) {
        auto client = platform::connectPipe("nexory.bench.largest");
        auto server = listener->accept();
        std::thread writer([&server, bytes] { server->writeAll(*bytes); });
        const auto start = Clock::now();
        auto message = client->readMessage(tvrc::pipeFraming);
        tvrc::Frame in;
        Reply reply;
        const bool decoded = message.ok() && tvrc::decodeFrame(*message, in) && tvrc::decodeReply(in.payload, reply);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        writer.join();
        if (!decoded) state.SkipWithError("the frame did not decode");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes->size()));
    reportMedian(state, micros);
}
BENCHMARK(BM_LargestReplyFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
