// Installing a plug-in (120 MB unless told) from the local download double:
// the streamed download with its digest, the archive checks, the grant and
// the updater service's placement, against curl, sha256sum and cp of the
// same archive in the same run. Prints the times, their ratio, the resident
// memory of this process and how many archive sizes it read. With
// --megabytes 5 it is the click-install of a small plug-in.
//   build/bench/plugin_install_bench [--megabytes N]
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "app/core/data_folders.h"
#include "bench/granting_agent.h"
#include "app/install/delivery_download.h"
#include "app/install/plugin_placement.h"
#include "app/install/replace/replace_run.h"
#include "app/install/updater_requests.h"
#include "app/install/updater_service.h"
#include "app/install/windows/ground.h"
#include "app/install/windows/win_world.h"
#include "common/base/sha256_hex.h"
#include "common/catalogue/installation_block.h"
#include "common/names/names.h"
#include "common/plugin_engine/plugin_engine.h"
#include "platform/base/machine_standin.h"
#include "platform/files/files.h"
#include "platform/processes/process.h"
#include "platform/services/service_manager.h"
#include "support/install_folders.h"
#include "support/pe_image_writer.h"
#include "support/store_double.h"
#include "support/temp_machine.h"
#include "support/test_pki.h"
#include "support/update_packages.h"

namespace {

namespace fs = std::filesystem;
namespace ts = testing_support;
using namespace torva::nexory;
using Clock = std::chrono::steady_clock;

// Counted in decimal megabytes: --megabytes 5 makes it 5,000,000. It is the size aimed at; the
// signed file is measured nowhere, so the printed plug-in size is this figure.
std::size_t pluginBytes = 120'000'000;
// The delivery block, the replies queued at the store double and the curl address all use this one
// path, so a change here reaches all three.
const std::string downloadPath = "/api/nexory/download/sonwick-2-0-0-vst3-0123456789abcdef0123456789abcdef0123";

// The resident size now, in kilobytes.
long residentKilobytes() {
    // Gives 0 when the file cannot be opened or has no such entry. A line "VmRSS: 51200 kB" gives
    // 51200.
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long value = 0;
        if (key == "VmRSS:" && status >> value) return value;
        // Drops the rest of a line that did not match; key is only scratch space here, as the loop
        // overwrites it with the next line's first word.
        std::getline(status, key);
    }
    return 0;
}

// Bytes this process has read through read() and its kin so far.
long long bytesRead() {
    // Every line here is a name and one number, so pairs can be read straight through. The count
    // also includes reads answered from the page cache.
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

// Callers need no return after this. std::exit does not unwind main, so main's local objects are
// not destroyed on this way out.
void fail(const std::string& what) {
    std::cerr << "plugin_install_bench: " << what << "\n";
    std::exit(1);
}

// Sets up what the install relies on: program files, then both service entries, then a repair run
// by the updater just copied. No agent program is placed, since main answers the grant requests
// inside this process.
void installSystem(const ts::TempMachine& machine) {
    ts::trustTestRoots();
    if (platform::startServiceManager({}) != 0) fail("no service manager");
    // Comes before the copy because copy_file makes no missing folders.
    fs::create_directories(machine.host(ts::updatesFolder));
    fs::copy_file(ts::buildDir() / "TorvaNexoryUpdater", machine.host(ts::installFolder + "\\TorvaNexoryUpdater.exe"));
    ts::writeHostFile(machine.host(ts::installFolder + "\\TorvaNexory.exe"), ts::textOf(ts::imageWithVersion(1, 4, 2)));
    auto manager = platform::openServiceManager(platform::svc::managerAllAccess);
    for (const auto& [name, program, account] :
         {std::tuple{std::string(names::agentService), "TorvaNexoryAgent.exe", std::string(names::agentAccount)},
          std::tuple{std::string(names::updaterService), "TorvaNexoryUpdater.exe", std::string("LocalSystem")}}) {
        platform::ServiceConfig config;
        config.name = name;
        config.displayName = name;
        // The quotes keep the program path in one piece should the folder's name contain spaces.
        config.binaryPath = "\"" + ts::installFolder + "\\" + program + "\"";
        config.account = account;
        if (!platform::createService(*manager, config)) fail("no service " + name);
    }
    platform::ChildOptions repair;
    repair.program = ts::installFolder + "\\TorvaNexoryUpdater.exe";
    repair.arguments = {"--repair"};
    repair.timeout = std::chrono::seconds(60);
    if (platform::runChild(repair).exitCode != 0) fail("the repair failed");
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--megabytes") pluginBytes = std::stoul(argv[2]) * 1'000'000;
    else if (argc != 1) fail("usage: plugin_install_bench [--megabytes N]");
    ::setenv(platform::accountVariable, "LocalSystem", 1);
    ts::TempMachine machine;
    fs::permissions(machine.root(), fs::perms(0755));
    // Everything up to the start of the installer's road is preparation and stays out of the
    // measured time.
    installSystem(machine);
    updaterSeams().programFolder = ts::installFolder;
    // The application sleeps 200 ms between two looks at the service's state:
    // told apart, so the figure shows what the steps themselves cost.
    std::atomic<double> pausedSeconds{0};
    // Really sleeps, and adds the time measured rather than the time asked for, since a sleep may
    // run over. Three pauses of 200 ms add a little over 0.6 s. The addition is a load followed by
    // a store, so the sum counts on pauses not overlapping.
    updaterSeams().pause = [&pausedSeconds](std::chrono::milliseconds pause) {
        const auto start = Clock::now();
        std::this_thread::sleep_for(pause);
        pausedSeconds = pausedSeconds + secondsSince(start);
    };

    // A maker-signed plug-in of 120 MB (its identity, then data), in a stored ZIP.
    std::string binary;
    {
        // Product, version, build and format here must agree with the delivery block, the grant
        // facts and the request further down.
        auto image = ts::pluginImage("sonwick", "2.0.0", "b2", "VST3");
        // Stops 8192 bytes short of the wanted size to leave room for what signing adds.
        image.resize(pluginBytes - 8192, 0x5A);
        const fs::path file = machine.root() / "plugin.bin";
        ts::writeHostFile(file, std::string(image.begin(), image.end()));
        // Signed only after the padding, because bytes changed afterwards would not match the
        // signature. The file is then read back, as the bytes in image are still the unsigned
        // ones.
        if (!ts::signWithTestSigner(file, "maker-signer")) fail("not signed");
        binary = ts::readHostFile(file);
    }
    const fs::path archiveFile = machine.root() / "archive.zip";
    {
        juce::ZipFile::Builder builder;
        // Level 0 stores without compressing; the repeated padding byte would otherwise shrink to
        // almost nothing and the download with it. The stream is told to keep no copy, so binary
        // must stay alive until writeToStream is done.
        builder.addEntry(new juce::MemoryInputStream(binary.data(), binary.size(), false), 0,
                         "Sonwick.vst3/Contents/x86_64-win/Sonwick.vst3", juce::Time());
        // Closed at the end of this block, which flushes it before the archive is read back below.
        juce::FileOutputStream out(juce::File(archiveFile.string()));
        if (!out.openedOk() || !builder.writeToStream(out, nullptr)) fail("no archive");
    }
    std::string archive = ts::readHostFile(archiveFile);
    const std::string digest = sha256Hex(archive);
    const std::size_t archiveSize = archive.size();
    // Swapping with an empty string gives the buffer back, where clear() could keep its capacity.
    // With malloc_trim this takes some 240 MB of set-up data out of the resident size; otherwise
    // the install could reuse those pages and its growth would look too small.
    std::string().swap(binary);
    std::string().swap(archive);
    malloc_trim(0);

    // The digest and size are those of the ZIP archive, not of the plug-in inside it.
    const std::string block = R"({"schemaVersion": 1, "productId": "sonwick", "buildId": "b2", "version": "2.0.0",)"
                              R"( "artifacts": [{"format": "vst3", "sha256": ")" + digest + R"(", "size": )" +
                              std::to_string(archiveSize) + R"(, "path": ")" + downloadPath + "\"}]}";
    juce::String issue;
    const juce::var delivery =
        parseInstallation(juce::JSON::parse(juce::String(block)), "sonwick", "https://x.example", issue);
    if (!delivery.isObject()) fail("no delivery: " + issue.toStdString());

    // The agent's own grant handling, with the delivery in its catalogue.
    agent_bench::GrantingAgent agent(delivery);
    // The hook holds agent by reference, so it is cleared at the end of main before agent goes out
    // of scope.
    grantAgent() = [&](std::vector<std::uint8_t> payload) { return agent.ask(MessageType::deliveryGrant, payload); };

    ts::StoreDouble store;
    const std::string served = "[{\"status\": 200, \"body_file\": \"" + archiveFile.string() + "\"}]";
    const std::string temporary = "C:\\Temp\\operation";
    platform::createFolders(temporary);
    platform::createFolders(plugins::usualFolders("vst3"));

    // The installer's road.
    store.queue(downloadPath, served);
    const long residentBefore = residentKilobytes();
    std::atomic<bool> installing{true};
    // Starts at the size before the install, so the growth printed later cannot be negative. Only
    // the sampler writes it, which makes its separate load and store sufficient; a peak shorter
    // than the 10 ms between samples can be missed.
    std::atomic<long> residentPeak{residentBefore};
    std::thread sampler([&] {
        while (installing) {
            residentPeak = std::max(residentPeak.load(), residentKilobytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const long long readBefore = bytesRead();
    const auto installStart = Clock::now();
    replace::Outcome outcome;
    {
        Ground ground = groundOfThisPc({}, userDataFolder(), {});
        PlacementContext context{temporary, GrantFacts{"sonwick", "b2", "2.0.0", {{"vst3", digest}}, false}, nullptr};
        // Set before the world is built from this ground. It holds context by reference, so
        // context has to live as long as the placement can be called.
        ground.placement = [&](const plugins::PluginFormat& format, const std::string& folder, bool viaService,
                               bool intoFolder, const updates::PluginBinary& plugin, bool older) {
            return placeBinary(context, format, folder, viaService, intoFolder, plugin, older);
        };
        ground.dawTest = [] { return false; };
        // Stays false throughout. The fetch and the world both keep its address, so it is declared
        // ahead of them.
        std::atomic<bool> cancelled{false};
        const catalogue::Build build = catalogue::readBuild(delivery).value();
        DeliveryFetch::Context fetch;
        fetch.fetchList = {{plugins::formatById("vst3"), build.artifacts.at(0)}};
        fetch.cancelled = &cancelled;
        fetch.downloadFolder = temporary;
        fetch.build = build;
        // The download goes to the store double; the origin given to parseInstallation above is
        // not the one used here.
        fetch.apiOrigin = store.origin();
        WinWorld world(ground, build, {"vst3"}, &cancelled, {}, DeliveryFetch(std::move(fetch)));
        replace::Request request;
        request.productId = "sonwick";
        request.version = "2.0.0";
        request.from = "queue";
        request.operation = "0123456789abcdef0123456789abcdef";
        outcome = replace::run(world, request);
    }
    // Taken after the block has closed, so tearing down the world and the ground counts as part of
    // the install, but before the join, so the sampler's last sleep does not.
    const double installSeconds = secondsSince(installStart);
    const long long readBytes = bytesRead() - readBefore;
    installing = false;
    sampler.join();
    // Checked only once the sampler has been joined; code 1 is the one outcome accepted as
    // installed.
    if (outcome.code != 1) fail("not installed: " + outcome.step.cause + " " + outcome.step.detail);

    // The same archive by hand: download, digest, copy into place.
    store.queue(downloadPath, served);
    const fs::path handCopy = machine.root() / "by-hand.zip";
    const fs::path handPlace = machine.root() / "by-hand-placed.zip";
    // With -f an HTTP error makes curl fail, -k accepts the test certificate, and --connect-to
    // leads the store's name to the double's local port. The && chain ends at the first failure,
    // which the exit status then shows.
    const std::string command = "curl -sfk --connect-to store.nexory.localtest:443:127.0.0.1:" +
                                std::to_string(store.port()) + " -o '" + handCopy.string() +
                                "' https://store.nexory.localtest" + downloadPath + " && sha256sum '" +
                                handCopy.string() + "' >/dev/null && cp '" + handCopy.string() + "' '" +
                                handPlace.string() + "'";
    const auto handStart = Clock::now();
    if (std::system(command.c_str()) != 0) fail("curl, sha256sum or cp failed");
    const double handSeconds = secondsSince(handStart);

    std::printf("archive               %zu bytes (plug-in %zu bytes)\n", archiveSize, pluginBytes);
    std::printf("installer             %.2f s (download, checks, grant, service placement)\n", installSeconds);
    std::printf("curl+sha256sum+cp     %.2f s\n", handSeconds);
    std::printf("ratio                 %.2f\n", installSeconds / handSeconds);
    // If the install took 2.0 s, 0.6 s of it asleep, and the hand copy 0.7 s, the ratio above is
    // 2.86 and this one 2.00.
    std::printf("of which status polls %.2f s asleep between looks at the service; ratio without them %.2f\n",
                pausedSeconds.load(), (installSeconds - pausedSeconds.load()) / handSeconds);
    // From 51200 kB to 204800 kB prints 50 and 200 MiB; an archive of 120,000,000 bytes is 114.4
    // MiB, leaving 35.6 MiB beyond it. A negative figure means that memory grew by less than the
    // archive's size.
    std::printf("resident memory       %ld MiB before, %ld MiB at the peak of the install (this process), "
                "%.1f MiB beyond the archive's size\n",
                residentBefore / 1024, residentPeak.load() / 1024,
                static_cast<double>(residentPeak.load() - residentBefore) / 1024 -
                    static_cast<double>(archiveSize) / 1048576);
    std::printf("bytes read            %.2f archive sizes (network and file reads of this process)\n",
                static_cast<double>(readBytes) / static_cast<double>(archiveSize));
    grantAgent() = nullptr;
    platform::shutdownServiceManager();
    return 0;
}
