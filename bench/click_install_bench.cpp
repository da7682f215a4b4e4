// A click-install of a free plug-in in three formats (VST3, AAX, CLAP) as
// the application runs it: PluginInstaller::start through the agent's grant
// handling and the real updater service of an installed system, timed until
// its progress is no longer busy; against the same three archives fetched
// with curl, checked with sha256sum and copied into place with cp, in
// interleaved rounds of the same run. Prints the medians, their ratio, how
// many looks at the service's state the installer slept before, and the
// ratio with one such 200 ms sleep counted.
//   build/bench/clickedinstall_bench [--rounds N]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "app/install/delivery_archive.h"
#include "app/install/plugin_installer.h"
#include "app/install/updater_requests.h"
#include "app/install/updater_service.h"
#include "app/install/windows/daw_busy.h"
#include "bench/bench_figures.h"
#include "bench/granting_agent.h"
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
#include "platform/base/win_path.h"

namespace {

namespace fs = std::filesystem;
namespace ts = testing_support;
using namespace torva::nexory;

// Prepares a system with its services, a signed archive for each of these formats and one delivery
// that describes them, then lets bench::runInterleaved alternate the installer with the shell
// command. The installer's questions to the agent and its pauses go through process-wide hooks,
// which main sets before the first install. Both measures queue the same archive files at the
// store double in each step, so they fetch the same bytes. The click-install's counters are kept
// outside the measure and turn into the sleep figures at the end.
const char* const formatIds[] = {"vst3", "aax", "clap"};

// Ends the process with status 1 and does not return, so callers go on as if the checked step had
// succeeded.
void fail(const std::string& what) {
    std::fprintf(stderr, "clickedinstall_bench: %s\n", what.c_str());
    std::exit(1);
}

void installSystem(const ts::TempMachine& machine) {
    ts::trustTestRoots();
    // The service manager has to run before it can be opened and the services created below.
    if (platform::startServiceManager({}) != 0) fail("no service manager");
    fs::create_directories(machine.host(ts::updatesFolder));
    fs::copy_file(ts::buildDir() / "TorvaNexoryUpdater",
                  machine.host(ts::installFolder + "\\TorvaNexoryUpdater.exe"));
    ts::writeHostFile(machine.host(ts::installFolder + "\\TorvaNexory.exe"),
                      ts::textOf(ts::imageWithVersion(1, 4, 2)));
    auto manager = platform::openServiceManager(platform::svc::managerAllAccess);
    for (const auto& [name, program, account] :
         {std::tuple{std::string(names::agentService), "TorvaNexoryAgent.exe", std::string(names::agentAccount)},
          std::tuple{std::string(names::updaterService), "TorvaNexoryUpdater.exe", std::string("LocalSystem")}}) {
        platform::ServiceConfig config;
        config.name = name;
        config.displayName = name;
        // The quotes keep the path one program name even when the folder has spaces in it.
        config.binaryPath = "\"" + ts::installFolder + "\\" + program + "\"";
        config.account = account;
        if (!platform::createService(*manager, config)) fail("no service " + name);
    }
    platform::ChildOptions repair;
    repair.program = ts::installFolder + "\\TorvaNexoryUpdater.exe";
    repair.arguments = {"--repair"};
    repair.timeout = std::chrono::seconds(60);
    // Runs last because it starts the updater from the install folder, so the program and both
    // services have to be in place by then.
    if (platform::runChild(repair).exitCode != 0) fail("the repair failed");
}

// The digest and size are those of the finished ZIP, the file that is downloaded, not of the
// plug-in inside it.
struct Artifact {
    std::string format, downloadPath;
    fs::path archiveFile;
    std::string digest;
    std::size_t size = 0;
};

// A maker-signed plug-in of about 1 MB in the format's stored ZIP.
Artifact artifactOf(const ts::TempMachine& machine, const std::string& formatId) {
    // Dereferenced without a check, so formatId must be one that plugins::formatById knows.
    const plugins::PluginFormat& format = *plugins::formatById(formatId);
    auto image = ts::pluginImage("sonwick", "2.0.0", "b2", std::string(format.displayName));
    // Padded before signing, as bytes changed afterwards would not match the signature.
    image.resize(1'000'000, 0x5A);
    const fs::path file = machine.root() / ("plugin-" + formatId + ".bin");
    ts::writeHostFile(file, std::string(image.begin(), image.end()));
    if (!ts::signWithTestSigner(file, "maker-signer")) fail("not signed");
    // Read back from the disk because signing changed the file; image still holds the unsigned
    // bytes.
    const std::string binary = ts::readHostFile(file);
    const std::string root = "Sonwick" + std::string(format.extension);
    juce::ZipFile::Builder builder;
    // Level 0 stores the entry without compressing it, so the archive stays about as large as the
    // plug-in. The stream does not copy binary, which must therefore live until writeToStream
    // below is done; the builder owns the stream itself.
    builder.addEntry(new juce::MemoryInputStream(binary.data(), binary.size(), false), 0,
                     juce::String(binaryPathInArchive(root, format)), juce::Time());
    Artifact artifact;
    artifact.format = formatId;
    artifact.downloadPath = "/api/nexory/download/sonwick-2-0-0-" + formatId + "-0123456789abcdef0123456789abcdef0123";
    artifact.archiveFile = machine.root() / ("archive-" + formatId + ".zip");
    {
        // The inner block closes the stream, and with it writes out what is still buffered, before
        // the archive is read back for its digest and size.
        juce::FileOutputStream out(juce::File(artifact.archiveFile.string()));
        if (!out.openedOk() || !builder.writeToStream(out, nullptr)) fail("no archive");
    }
    const std::string archive = ts::readHostFile(artifact.archiveFile);
    artifact.digest = sha256Hex(archive);
    artifact.size = archive.size();
    return artifact;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options = bench::parseOptions(argc, argv, 7);
    ::setenv(platform::accountVariable, "LocalSystem", 1);
    ts::TempMachine machine;
    // Lets other accounts enter and read the machine's root, while only its owner may write there.
    fs::permissions(machine.root(), fs::perms(0755));
    installSystem(machine);
    updaterSeams().programFolder = ts::installFolder;
    std::atomic<int> pauses{0};
    // Counts each pause and then really sleeps for it, so the timing stays that of a normal
    // install. The counter is atomic because the installer works on while main polls it.
    updaterSeams().pause = [&pauses](std::chrono::milliseconds pause) {
        ++pauses;
        std::this_thread::sleep_for(pause);
    };

    std::vector<Artifact> artifacts;
    std::string list;
    for (const char* format : formatIds) {
        artifacts.push_back(artifactOf(machine, format));
        const Artifact& a = artifacts.back();
        // The separator goes in front of every entry but the first. Digest, size and path come
        // from the artifact itself, so the delivery matches what the store hands out.
        list += std::string(list.empty() ? "" : ", ") + R"({"format": ")" + a.format + R"(", "sha256": ")" + a.digest +
                R"(", "size": )" + std::to_string(a.size) + R"(, "path": ")" + a.downloadPath + "\"}";
    }
    const std::string block = R"({"schemaVersion": 1, "productId": "sonwick", "buildId": "b2", "version": "2.0.0",)"
                              R"( "artifacts": [)" + list + "]}";
    juce::String issue;
    const juce::var delivery =
        parseInstallation(juce::JSON::parse(juce::String(block)), "sonwick", "https://x.example", issue);
    if (!delivery.isObject()) fail("no delivery: " + issue.toStdString());

    // The agent's own grant handling, with the delivery in its catalogue.
    agent_bench::GrantingAgent agent(delivery);
    // The hook holds a reference to the local agent, so it must not be called once that is gone;
    // main clears it before returning.
    grantAgent() = [&](std::vector<std::uint8_t> payload) { return agent.ask(MessageType::deliveryGrant, payload); };

    // The DAW rule's question of open plug-ins, answered by the agent's own handling as well.
    dawRuleSeams().agentAnswer = [&] {
        // A reply counts as an answer only when it is ok and its code is all digits: "3" gives
        // kind 0 and count 3, while an empty code or "x1" gives kind 1 and leaves count alone. The
        // conversion thus never sees text without digits.
        Reply reply = agent.ask(MessageType::hostQuery);
        AgentAnswer answer;
        answer.kind = reply.status == ReplyStatus::ok && !reply.code.empty() &&
                              reply.code.find_first_not_of("0123456789") == std::string::npos
                          ? 0
                          : 1;
        if (answer.kind == 0) answer.count = std::stoi(reply.code);
        return answer;
    };

    ts::StoreDouble store;
    std::vector<std::string> placed;
    for (const Artifact& a : artifacts) {
        const plugins::PluginFormat& format = *plugins::formatById(a.format);
        platform::createFolders(plugins::usualFolders(a.format));
        // The same name as the root folder inside the archive, so these are the places an install
        // fills and the step afterwards empties.
        placed.push_back(platform::joinPath(plugins::usualFolders(a.format), "Sonwick" + std::string(format.extension)));
    }
    const auto queueDownloads = [&] {
        for (const Artifact& a : artifacts)
            store.queue(a.downloadPath, "[{\"status\": 200, \"body_file\": \"" + a.archiveFile.string() + "\"}]");
    };

    const bool steps = std::getenv("NEXORY_BENCH_STEPS") != nullptr;
    PluginInstaller installer;
    PluginInstaller::Options click;
    click.from = "queue";
    int pausesOfInstalls = 0, installs = 0;
    bench::Measure clickInstall{"click-install, three formats", [&] {
        // Part of the timed step, as it is in the measure by hand, so its cost falls on both
        // sides.
        queueDownloads();
        const int before = pauses;
        if (!installer.start(juce::String(store.origin()), delivery, click)) fail("not started");
        const auto started = bench::Clock::now();
        juce::String seen;
        // The install runs on after start returns, and looking every 200 microseconds adds little
        // to a figure in milliseconds.
        while (installer.progress().busy) {
            // NEXORY_BENCH_STEPS=1: when each progress text first shows, for a timeline.
            if (steps && installer.progress().text != seen) {
                seen = installer.progress().text;
                std::printf("  %7.1f ms  %s\n", std::chrono::duration<double, std::milli>(bench::Clock::now() - started).count(),
                            seen.toRawUTF8());
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const InstallProgress ended = installer.progress();
        if (!ended.succeeded) fail("not installed: " + ended.text.toStdString());
        // Only the pauses since this step began are added. The warm-up of runInterleaved passes
        // here too, so 7 rounds make 8 installs, and the average is taken over all 8.
        pausesOfInstalls += pauses - before;
        ++installs;
    }};
    // The next round installs afresh, and each round starts with nothing
    // waiting for the disk: the archives by hand are written again under
    // the same names, and an install's first flush would otherwise wait
    // for their blocks.
    clickInstall.after = [&] {
        for (const std::string& place : placed)
            if (platform::removeTree(place) != 0) fail("could not take " + place + " out");
        ::sync();
    };

    const fs::path handFolder = machine.root() / "by-hand";
    fs::create_directories(handFolder);
    // With set -e the first command that fails ends the shell with a status other than 0, and
    // curl's -f turns an HTTP error into such a failure, so a broken download cannot pass as a
    // fast round.
    std::string command = "set -e; cd '" + handFolder.string() + "'";
    for (const Artifact& a : artifacts)
        command += "; curl -sfk --connect-to store.nexory.localtest:443:127.0.0.1:" + std::to_string(store.port()) +
                   " -o " + a.format + ".zip https://store.nexory.localtest" + a.downloadPath + "; sha256sum " +
                   a.format + ".zip >/dev/null; cp " + a.format + ".zip " + a.format + "-placed.zip";
    bench::Measure byHand{"curl+sha256sum+cp, three archives", [&] {
        queueDownloads();
        if (std::system(command.c_str()) != 0) fail("curl, sha256sum or cp failed");
    }};
    byHand.after = [] { ::sync(); };

    // The vector holds copies, so the times gather in measures[0] and measures[1] while the
    // originals stay empty. Each after step has to be set before this line. The counters are
    // captured by reference and still reach main.
    std::vector<bench::Measure> measures{clickInstall, byHand};
    bench::runInterleaved(measures, options.rounds);
    bench::report(measures[1]);
    bench::report(measures[0], &measures[1]);
    const double sleeps = static_cast<double>(pausesOfInstalls) / std::max(1, installs);
    const double clicked = bench::median(measures[0].micros), hand = bench::median(measures[1].micros);
    std::printf("%-44s %.1f a click-install (200 ms each)\n", "looks at the service slept before", sleeps);
    // Takes out the sleeps beyond the first at 200000 microseconds each. With 3 sleeps, a click
    // median of 900000 and 250000 by hand, it prints (900000 - 400000) / 250000 = 2.00. With one
    // sleep or fewer nothing is taken out.
    std::printf("%-44s ratio %.2f (the other %.1f sleeps taken out)\n", "with one 200 ms sleep counted",
                (clicked - std::max(0.0, sleeps - 1) * 200000.0) / hand, std::max(0.0, sleeps - 1));
    // These hooks outlive main's locals, so they are emptied while the agent they refer to still
    // exists.
    grantAgent() = nullptr;
    dawRuleSeams() = {};
    platform::shutdownServiceManager();
    return 0;
}
