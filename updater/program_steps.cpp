#include "updater/program_steps.h"

#include "common/program_version.h"
#include "updater/repair.h"
#include "updater/service_log.h"
#include "updater/uninstall.h"
#include "updater/updater_update.h"

namespace torva::nexory::updates {

namespace {

// The run's pending folder as the program updates read it: each file taken
// (read and deleted through its handle) once.
PendingReader readerOf(PendingFolder& pending) {
    return [&pending](std::string_view name, std::uint64_t limit) {
        TakenFile taken = pending.take(std::string(name), limit);
        PackageFile file;
        file.state = taken.state == TakenFile::State::read     ? PackageFile::State::read
                     : taken.state == TakenFile::State::refused ? PackageFile::State::refused
                                                                : PackageFile::State::absent;
        file.bytes = std::move(taken.bytes);
        return file;
    };
}

UpdateSeams seamsOfRun() { return runSeams(logCallback); }

}  // namespace

ProgramSteps installedProgramSteps() {
    ProgramSteps steps;
    const auto repair = [](const RunFolders& folders, const ServiceNames& names) {
        return repairInstallation(folders.install, folders.updates, names);
    };
    steps.repair = repair;
    steps.run.repair = repair;
    steps.run.applyUpdaterUpdate = [](PendingFolder& pending, const RunFolders& folders) {
        return applyUpdaterUpdate(readerOf(pending), folders.install, seamsOfRun());
    };
    steps.uninstall = [] {
        UninstallEnvironment environment;
        environment.seams = seamsOfRun();
        return uninstallMain(environment);
    };
    steps.versionOfImage = [](const std::vector<std::uint8_t>& image) -> std::optional<std::string> {
        const auto version = versionFromImage(image);
        if (!version) return std::nullopt;
        return versionText(*version);
    };
    return steps;
}

}  // namespace torva::nexory::updates
