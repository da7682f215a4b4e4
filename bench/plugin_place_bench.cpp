// Placing a 120 MB plug-in through the updater's "--apply" (an install
// request with its grant, as the agent leaves them), first into an empty
// place and then again over the copy just placed, against "openssl dgst
// -sha256" + "cp" + "mv" of the same file (and of the same again over the
// copy it made), in alternating rounds. Times and peak
// resident memory (of each command and what it started) are medians.
//   build/bench/plugin_place_bench [--rounds N] [--agent FILE] [--updater FILE]
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bench_figures.h"
#include "child_runs.h"
#include "common/base/sha256_hex.h"
#include "common/grants/grant.h"
#include "installer/setup/setup_steps.h"
#include "platform/base/machine_standin.h"
#include "platform/files/files.h"
#include "platform/services/service_manager.h"
#include "support/pe_image_writer.h"
#include "support/test_pki.h"

namespace {

namespace fs = std::filesystem;
namespace grant = torva::nexory::updates::grant;
constexpr std::size_t pluginSize = 120000000;

using bench::bytesOf;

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
    // OpenSSL's digest is the speed a SHA-256 of this machine can have.
    const std::vector<std::vector<std::string>> copyByHand = {
        {"/usr/bin/openssl", "dgst", "-sha256", plugin.string()}, {"/bin/cp", plugin.string(), target + ".tmp"},
        {"/bin/mv", target + ".tmp", target}};

    // The same commands again, the copy made before still there: its mv
    // replaces a file of that size, as placing again replaces the former copy.
    bench::Figure over{"openssl dgst -sha256 + cp + mv over a copy", {}, {}};
    bench::Figure baseline{"openssl dgst -sha256 + cp + mv", {}, {}}, install{"--apply placing it", {}, {}},
        reinstall{"--apply placing it again over itself", {}, {}};
    bool failed = false;
    const auto take = [&](bench::Figure& figure, const bench::Ran& ran) {
        failed |= ran.status != 0;
        figure.take(ran);
    };
    for (int round = 0; round < options.rounds; ++round) {
        fs::remove(target);
        take(baseline, bench::spawnAll(copyByHand));
        take(over, bench::spawnAll(copyByHand));
        fs::remove_all(machine.host(placed));
        dropRequest();
        take(install, bench::spawn({updater, "--apply"}));
        dropRequest();
        take(reinstall, bench::spawn({updater, "--apply"}));
    }
    platform::shutdownServiceManager();
    const auto result = bytesOf(machine.host(updates + "\\last-result.txt"));
    if (failed || std::string(result.begin(), result.end()).find("install-vst3 installed Foo 1.0\n") == std::string::npos) {
        std::fprintf(stderr, "a run failed: %s\n", std::string(result.begin(), result.end()).c_str());
        return 1;
    }
    bench::reportRuns(baseline);
    bench::reportRuns(over, &baseline);
    bench::reportRuns(install, &baseline);
    bench::reportRuns(reinstall, &baseline);
    bench::reportRuns(reinstall, &over);
    return 0;
}
