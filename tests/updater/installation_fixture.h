#pragma once
// An installed system in a test machine: the built updater in the
// installation folder, the two services in the machine's service manager,
// the uninstall entry, and the test acting as LocalSystem (which a setup and
// the updater service are).
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/files.h"
#include "platform/base/machine_standin.h"
#include "platform/processes/process.h"
#include "platform/registry/registry.h"
#include "platform/services/service_manager.h"
#include "support/install_folders.h"
#include "support/temp_machine.h"
#include "support/test_pki.h"
#include "support/update_packages.h"
#include "updater/base/service_names.h"

namespace install_testing {

namespace ts = testing_support;

inline const std::string& installFolder = testing_support::installFolder;
inline const std::string& updatesFolder = testing_support::updatesFolder;
inline const std::string updaterProgram = installFolder + "\\TorvaNexoryUpdater.exe";

struct VerbRun {
    int exitCode = -1;
    std::vector<std::string> lines;
};

class InstallationTest : public ts::MachineTest {
protected:
    void SetUp() override {
        if (const char* old = std::getenv(platform::accountVariable)) previousAccount_ = old;
        ::setenv(platform::accountVariable, "LocalSystem", 1);
        ts::trustTestRoots();
        ASSERT_EQ(platform::createFolders(updatesFolder), 0u);
        const auto target = machine.host(updaterProgram);
        std::filesystem::copy_file(ts::buildDir() / "TorvaNexoryUpdater", target);
        ts::writeHostFile(machine.host(installFolder + "\\TorvaNexory.exe"), ts::textOf(ts::imageWithVersion(1, 4, 2)));
        ASSERT_EQ(platform::startServiceManager({}), 0u);
    }

    void TearDown() override {
        ::setenv(platform::accountVariable, "LocalSystem", 1);
        EXPECT_EQ(platform::shutdownServiceManager(), 0u);
        if (previousAccount_.empty())
            ::unsetenv(platform::accountVariable);
        else
            ::setenv(platform::accountVariable, previousAccount_.c_str(), 1);
    }

    // The services as a setup leaves them before any repair.
    void createServices() {
        auto manager = platform::openServiceManager(platform::svc::managerAllAccess);
        ASSERT_TRUE(manager);
        const torva::nexory::updates::ServiceNames names;
        for (const auto& [name, account] : {std::pair{names.agent, "NT SERVICE\\" + names.agent},
                                            std::pair{names.updater, std::string("LocalSystem")}}) {
            platform::ServiceConfig config;
            config.name = name;
            config.displayName = name;
            config.binaryPath = "\"" + installFolder + "\\" + (name == names.agent ? "TorvaNexoryAgent.exe" : "TorvaNexoryUpdater.exe") + "\"";
            config.account = account;
            ASSERT_TRUE(platform::createService(*manager, config)) << name;
        }
    }

    // The uninstall key with an uninstaller that exists.
    platform::reg::Key createUninstallEntry() {
        ts::writeHostFile(machine.host(installFolder + "\\unins000.exe"), "uninstaller");
        ts::writeHostFile(machine.host(installFolder + "\\unins000.dat"), "data");
        auto key = platform::reg::createKey(platform::reg::Root::localMachine, torva::nexory::updates::ServiceNames{}.uninstallKey,
                                            platform::reg::allAccess | platform::reg::wow64Key64);
        EXPECT_TRUE(key);
        EXPECT_EQ(platform::reg::setString(key->key, "UninstallString", "\"" + installFolder + "\\unins000.exe\""), 0u);
        EXPECT_EQ(platform::reg::setString(key->key, "DisplayVersion", "1.0.0"), 0u);
        return key->key;
    }

    // A complete installation: the services as the setup registers them, the
    // uninstall entry, and the repair the setup runs at its end.
    void completeInstallation() {
        createServices();
        createUninstallEntry();
        const VerbRun repaired = runUpdater({"--repair"});
        ASSERT_EQ(repaired.exitCode, 0);
    }

    VerbRun runUpdater(const std::vector<std::string>& arguments, const std::string& program = updaterProgram,
                       std::chrono::seconds timeout = std::chrono::seconds(60)) {
        platform::ChildOptions options;
        options.program = program;
        options.arguments = arguments;
        options.timeout = timeout;
        const auto outcome = platform::runChild(options);
        VerbRun run;
        EXPECT_TRUE(outcome.started) << outcome.startError;
        run.exitCode = outcome.exitCode;
        std::size_t start = 0;
        while (start < outcome.output.size()) {
            const auto end = outcome.output.find('\n', start);
            run.lines.push_back(outcome.output.substr(start, end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return run;
    }

    bool exists(const std::string& path) const { return platform::entryKind(path) != platform::EntryKind::missing; }

private:
    std::string previousAccount_;
};

inline bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace install_testing
