// The updater's "--apply" with nothing pending, against the same program
// given a verb it does not know (which only loads its libraries and leaves),
// on a machine set up as the setup package leaves it (agent and updater
// services, the "Updates" tree), in alternating rounds.
//   build/bench/updater_apply_bench [--rounds N] [--agent FILE] [--updater FILE]
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bench_figures.h"
#include "installer/setup/setup_steps.h"
#include "platform/base/machine_standin.h"
#include "platform/processes/process.h"
#include "platform/services/service_manager.h"

namespace {

std::vector<std::uint8_t> bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
    namespace setup = torva::nexory::setup;
    const bench::Options options = bench::parseOptions(argc, argv, 40);
    testing_support::TempMachine machine;
    ::setenv(platform::accountVariable, "LocalSystem", 1);
    std::filesystem::permissions(machine.root(), std::filesystem::perms(0755));
    platform::startServiceManager({});
    if (const auto step = setup::installAgent(bytesOf(options.agent)); !step.ok()) {
        std::fprintf(stderr, "installing the agent: %s\n", step.what.c_str());
        return 1;
    }
    // The installation data files, as scripts/run places them.
    std::vector<setup::NamedFile> data;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(NEXORY_SOURCE_DIR) / "updater" / "data"))
        data.push_back({entry.path().filename().string(), bytesOf(entry.path())});
    if (const auto step = setup::installUpdater(bytesOf(options.updater), data); !step.ok()) {
        std::fprintf(stderr, "installing the updater: %s\n", step.what.c_str());
        return 1;
    }
    const std::string program = setup::updaterProgram();
    bool failed = false;
    const auto run = [&](const char* verb, int expected) {
        platform::ChildOptions child;
        child.program = program;
        child.arguments = {verb};
        child.pollPeriod = std::chrono::milliseconds(1);
        const auto outcome = platform::runChild(child);
        if (!outcome.started || outcome.exitCode != expected) {
            std::fprintf(stderr, "%s: exit %d\n%s", verb, outcome.exitCode, outcome.output.c_str());
            failed = true;
        }
    };
    std::vector<bench::Measure> measures = {
        {"updater given an unknown verb", [&] { run("--no-such-verb", 2); }, {}},
        {"updater --apply with nothing pending", [&] { run("--apply", 0); }, {}},
    };
    bench::runInterleaved(measures, options.rounds);
    platform::shutdownServiceManager();
    if (failed) return 1;
    bench::report(measures[0]);
    bench::report(measures[1], &measures[0]);
    return 0;
}
