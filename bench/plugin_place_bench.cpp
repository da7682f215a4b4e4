// Placing a 120 MB plug-in through the updater's "--apply" (an install
// request with its grant, as the agent leaves them), first into an empty
// place and then again over the copy just placed, against "sha256sum" +
// "cp" + "mv" of the same file, in alternating rounds. Times and peak
// resident memory (of each command and what it started) are medians.
//   build/bench/plugin_place_bench [--rounds N] [--agent FILE] [--updater FILE]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bench_figures.h"
#include "common/base/sha256_hex.h"
#include "common/grants/grant.h"
#include "installer/setup/setup_steps.h"
#include "platform/base/machine_standin.h"
#include "platform/files/files.h"
#include "platform/services/service_manager.h"
#include "support/pe_image_writer.h"
#include "support/test_pki.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace grant = torva::nexory::updates::grant;
constexpr std::size_t pluginSize = 120000000;

std::vector<std::uint8_t> bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Ran {
    int status = -1;
    double micros = 0;
    long peakKb = 0;
};

long highWaterKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// One command with its wall time and its peak resident size, read from its
// own high-water mark while it runs (the mark is the image's own: whatever
// this larger process held does not count).
Ran spawn(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    Ran ran;
    const auto start = bench::Clock::now();
    pid_t pid = 0;
    posix_spawn_file_actions_t quiet;
    ::posix_spawn_file_actions_init(&quiet);
    ::posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    const int spawned = ::posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return ran;
    int status = 0;
    for (;;) {
        const long mark = highWaterKb(pid);
        if (mark > ran.peakKb) ran.peakKb = mark;
        if (::waitpid(pid, &status, WNOHANG) == pid) break;
        ::usleep(500);
    }
    ran.micros = std::chrono::duration<double, std::micro>(bench::Clock::now() - start).count();
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

// Several commands one after the other: their times add up, the peak is the largest.
Ran spawnAll(const std::vector<std::vector<std::string>>& commands) {
    Ran all;
    all.status = 0;
    for (const auto& command : commands) {
        const Ran one = spawn(command);
        all.micros += one.micros;
        all.peakKb = std::max(all.peakKb, one.peakKb);
        if (one.status != 0) all.status = one.status;
    }
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    namespace setup = torva::nexory::setup;
    const bench::Options options = bench::parseOptions(argc, argv, 7);
    testing_support::TempMachine machine;
    ::setenv(platform::accountVariable, "LocalSystem", 1);
    fs::permissions(machine.root(), fs::perms(0755));
    testing_support::trustTestRoots();
    platform::startServiceManager({});
    std::vector<setup::NamedFile> data;
    for (const auto& entry : fs::directory_iterator(fs::path(NEXORY_SOURCE_DIR) / "updater" / "data"))
        data.push_back({entry.path().filename().string(), bytesOf(entry.path())});
    if (!setup::installAgent(bytesOf(options.agent)).ok() || !setup::installUpdater(bytesOf(options.updater), data).ok()) {
        std::fprintf(stderr, "the programs could not be installed\n");
        return 1;
    }

    // The plug-in: a PE image with its identity, padded, signed by the maker.
    const fs::path work = machine.root() / "bench";
    fs::create_directories(work);
    const fs::path plugin = work / "Foo.vst3";
    {
        auto image = testing_support::pluginImage("Foo", "1.0", "b1", "VST3");
        image.resize(pluginSize - 4096, 0x5a);
        std::ofstream(plugin, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                      static_cast<std::streamsize>(image.size()));
    }
    if (!testing_support::signWithTestSigner(plugin, "maker-signer")) return 1;
    const std::string digest = torva::nexory::sha256Hex(bytesOf(plugin));

    const std::string updates = setup::updatesFolder();
    const std::string requestName = "install-vst3-Foo.vst3";
    const std::string placed = "C:\\Program Files\\Common Files\\VST3\\Foo.vst3";
    std::uint32_t grants = 0;
    const auto dropRequest = [&] {
        fs::copy_file(plugin, machine.host(updates + "\\pending\\" + requestName), fs::copy_options::overwrite_existing);
        grant::Grant g;
        g.kind = grant::Kind::install;
        g.name = requestName;
        g.product = "Foo";
        g.build = "b1";
        g.version = "1.0";
        g.format = "vst3";
        g.binary = digest;
        g.archive = digest;
        g.issued = static_cast<std::int64_t>(std::time(nullptr));
        const std::string stem = grant::grantFileStem(0x01dc000000000000ull + grants, 4242, grants);
        ++grants;
        (void)platform::writeFileReplacing(updates + "\\authorized\\" + stem + std::string(grant::grantSuffix), g.text());
    };
    const std::string updater = machine.host(setup::updaterProgram()).string();
    const std::string target = (work / "copy").string();
    const std::vector<std::vector<std::string>> copyByHand = {
        {"/usr/bin/sha256sum", plugin.string()}, {"/bin/cp", plugin.string(), target + ".tmp"},
        {"/bin/mv", target + ".tmp", target}};

    struct Figure {
        const char* name;
        std::vector<double> micros;
        std::vector<double> peakKb;
    };
    Figure baseline{"sha256sum + cp + mv", {}, {}}, install{"--apply placing it", {}, {}},
        reinstall{"--apply placing it again over itself", {}, {}};
    bool failed = false;
    const auto take = [&](Figure& figure, const Ran& ran) {
        failed |= ran.status != 0;
        figure.micros.push_back(ran.micros);
        figure.peakKb.push_back(static_cast<double>(ran.peakKb));
    };
    for (int round = 0; round < options.rounds; ++round) {
        fs::remove(target);
        take(baseline, spawnAll(copyByHand));
        fs::remove_all(machine.host(placed));
        dropRequest();
        take(install, spawn({updater, "--apply"}));
        dropRequest();
        take(reinstall, spawn({updater, "--apply"}));
    }
    platform::shutdownServiceManager();
    const auto result = bytesOf(machine.host(updates + "\\last-result.txt"));
    if (failed || std::string(result.begin(), result.end()).find("install-vst3 installed Foo 1.0\n") == std::string::npos) {
        std::fprintf(stderr, "a run failed: %s\n", std::string(result.begin(), result.end()).c_str());
        return 1;
    }
    for (const Figure* figure : {&baseline, &install, &reinstall}) {
        const double ms = bench::median(figure->micros) / 1000;
        const double peak = bench::median(figure->peakKb) / 1024;
        std::printf("%-44s median %8.1f ms  peak %7.1f MiB", figure->name, ms, peak);
        if (figure != &baseline)
            std::printf("   ratio %.2f time, %.1f memory against %s", ms * 1000 / bench::median(baseline.micros),
                        peak * 1024 / bench::median(baseline.peakKb), baseline.name);
        std::printf("\n");
    }
    return 0;
}
