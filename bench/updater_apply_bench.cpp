// The updater's "--apply" with nothing pending, against the same program
// given a verb it does not know (which only loads its libraries and leaves),
// on a machine set up as scripts/run leaves it (agent and updater services,
// the "Updates" tree, the desktop program beside them), in alternating
// rounds: times and peak resident memory.
//   build/bench/updater_apply_bench [--rounds N] [--agent FILE] [--updater FILE] [--desktop FILE]
#include <filesystem>

#include "bench_figures.h"
#include "child_runs.h"
#include "installer/setup/setup_steps.h"
#include "platform/base/machine_standin.h"
#include "platform/services/service_manager.h"

int main(int argc, char** argv) {
    namespace setup = torva::nexory::setup;
    const bench::Options options = bench::parseOptions(argc, argv, 40);
    testing_support::TempMachine machine;
    ::setenv(platform::accountVariable, "LocalSystem", 1);
    std::filesystem::permissions(machine.root(), std::filesystem::perms(0755));
    platform::startServiceManager({});
    if (const auto step = setup::installAgent(bench::bytesOf(options.agent)); !step.ok()) {
        std::fprintf(stderr, "installing the agent: %s\n", step.what.c_str());
        return 1;
    }
    // The installation data files, as scripts/run places them.
    std::vector<setup::NamedFile> data;
    std::vector<std::vector<std::uint8_t>> held;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(NEXORY_SOURCE_DIR) / "updater" / "data")) {
        held.push_back(bench::bytesOf(entry.path()));
        data.push_back({entry.path().filename().string(), held.back()});
    }
    if (const auto step = setup::installUpdater(bench::bytesOf(options.updater), data); !step.ok()) {
        std::fprintf(stderr, "installing the updater: %s\n", step.what.c_str());
        return 1;
    }
    // The desktop program as scripts/run places it.
    if (const auto step = setup::placeFile(setup::desktopProgram(), bench::bytesOf(options.desktop), true); !step.ok()) {
        std::fprintf(stderr, "placing the desktop program: %s\n", step.what.c_str());
        return 1;
    }
    const std::string program = machine.host(setup::updaterProgram()).string();
    bench::Figure unknown{"updater given an unknown verb", {}, {}};
    bench::Figure apply{"updater --apply with nothing pending", {}, {}};
    bool failed = false;
    const auto run = [&](bench::Figure& figure, const char* verb, int expected) {
        const bench::Ran ran = bench::spawn({program, verb});
        if (ran.status != expected) {
            std::fprintf(stderr, "%s: exit %d\n", verb, ran.status);
            failed = true;
        }
        figure.take(ran);
    };
    run(unknown, "--no-such-verb", 2);  // warm-up
    run(apply, "--apply", 0);
    unknown = {unknown.name, {}, {}};
    apply = {apply.name, {}, {}};
    for (int round = 0; round < options.rounds; ++round) {
        run(unknown, "--no-such-verb", 2);
        run(apply, "--apply", 0);
    }
    platform::shutdownServiceManager();
    if (failed) return 1;
    std::printf("desktop program                              %.1f MiB\n",
                static_cast<double>(std::filesystem::file_size(machine.host(setup::desktopProgram()))) / 1048576);
    bench::reportRuns(unknown);
    bench::reportRuns(apply, &unknown);
    return 0;
}
