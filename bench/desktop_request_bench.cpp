// Requests from the maker-signed desktop program ("TorvaNexory.exe" of the
// size of the desktop program the build installs) against the same requests
// from an unsigned host program of that size, both run as the interactive
// user alice against the real agent, in alternating batches. Each program
// makes its requests on a connection of their own, as the desktop
// application does. The first request of each process (when the agent
// judges its program) and the later ones are told apart.
//   build/bench/desktop_request_bench [--rounds N] [--agent FILE] [--desktop FILE]
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "agent_machine.h"
#include "bench_figures.h"
#include "app/core/agent_request.h"
#include "platform/security/security_standin.h"
#include "support/as_account.h"
#include "support/test_pki.h"

namespace {

using namespace torva::nexory;
constexpr int batch = 25;

// The child: `batch` requests, one line of their times in microseconds.
int child(const std::string& expected) {
    std::string line;
    for (int i = 0; i < batch; ++i) {
        Reply reply;
        const double micros = bench::microsOf([&] { reply = agentRequest(MessageType::hostQuery, {}, 10000); });
        const bool ok = expected == "nexory" ? reply.status == ReplyStatus::ok : reply.status == ReplyStatus::denied;
        if (!ok) {
            std::printf("failed %d\n", static_cast<int>(reply.status));
            return 1;
        }
        line += std::to_string(micros) + " ";
    }
    std::printf("%s\n", line.c_str());
    return 0;
}

// This program, stripped as the build strips the programs it installs, and
// padded to the desktop program's size.
void placeProgram(const std::filesystem::path& target, std::uintmax_t programSize) {
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file("/proc/self/exe", target, std::filesystem::copy_options::overwrite_existing);
    if (std::system(("objcopy --strip-all '" + target.string() + "'").c_str()) != 0) std::exit(1);
    const auto size = std::filesystem::file_size(target);
    if (size < programSize) std::filesystem::resize_file(target, programSize);
    std::filesystem::permissions(target, std::filesystem::perms(0755));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--child") return child(argv[2]);
    const bench::Options options = bench::parseOptions(argc, argv, 12);
    agent_bench::AgentMachine machine(options.agent);
    if (machine.agentPid() == 0) {
        std::fprintf(stderr, "the agent did not start\n");
        return 1;
    }
    testing_support::trustTestRoots();
    if (!platform::addInteractiveUser("alice")) return 1;
    const std::string desktop = "C:\\Program Files\\TORVA\\Nexory\\TorvaNexory.exe";
    const std::string host = "C:\\Program Files\\Studio\\hostapp.exe";
    const auto hostPathOf = [&machine](const std::string& winPath) { return machine.host(winPath); };
    const std::uintmax_t programSize = std::filesystem::file_size(options.desktop);
    placeProgram(hostPathOf(desktop), programSize);
    placeProgram(hostPathOf(host), programSize);
    if (!testing_support::signWithTestSigner(hostPathOf(desktop), "maker-signer")) return 1;
    // Installed programs are not changing as they are run: a file changed in
    // the last two seconds is judged again on each first request.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));

    bench::Measure signedProgram{"later request of the signed desktop program", {}, {}};
    bench::Measure hostProgram{"later request of an unsigned host program", {}, {}};
    bench::Measure signedFirst{"first request of the signed desktop program", {}, {}};
    bench::Measure hostFirst{"first request of an unsigned host program", {}, {}};
    const auto runBatch = [&](const std::string& winPath, const char* role, bench::Measure& first, bench::Measure& into) {
        const std::string out = testing_support::runProgramAs("alice", hostPathOf(winPath).string(), {"--child", role},
                                                              std::chrono::seconds(120));
        std::istringstream numbers(out);
        double micros = 0;
        int count = 0;
        while (numbers >> micros) {
            (count == 0 ? first : into).micros.push_back(micros);
            ++count;
        }
        if (count != batch) {
            std::fprintf(stderr, "%s: %s\n", role, out.c_str());
            std::exit(1);
        }
    };
    // The very first request after the agent started judges the file.
    bench::Measure signedFirstEver{"first desktop request since agent start", {}, {}};
    bench::Measure unused{"", {}, {}};
    runBatch(desktop, "nexory", signedFirstEver, unused);
    for (int round = 0; round < options.rounds; ++round) {
        runBatch(desktop, "nexory", signedFirst, signedProgram);
        runBatch(host, "host", hostFirst, hostProgram);
    }
    std::printf("programs of %.1f MiB\n", static_cast<double>(programSize) / 1048576);
    bench::report(hostFirst);
    bench::report(signedFirstEver, &hostFirst);
    bench::report(signedFirst, &hostFirst);
    bench::report(hostProgram);
    bench::report(signedProgram, &hostProgram);
    return 0;
}
