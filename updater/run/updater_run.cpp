#include "updater/run/updater_run.h"

#include "common/grants/pending_names.h"
#include "common/names/names.h"
#include "updater/base/folder_protection.h"

namespace torva::nexory::updates {

namespace {

bool endsWithUnchanged(const std::string& line) {
    constexpr std::string_view word = "unchanged";
    return line.size() >= word.size() && std::string_view(line).substr(line.size() - word.size()) == word;
}

// "update installed ..." or "agent installed ...", also under a set's stem
// ("update-<attempt> installed ...").
bool programInstalledLine(const std::string& line) {
    const auto space = line.find(' ');
    if (space == std::string::npos || line.compare(space + 1, 10, "installed ") != 0) return false;
    const std::string_view subject = pending::subjectOfStem(std::string_view(line).substr(0, space));
    return subject == "update" || subject == "agent";
}

void repairInto(Outcome& outcome, const RunEnvironment& env, const RunFolders& folders, const ServiceNames& names) {
    if (!env.steps.repair) return;
    try {
        for (auto& line : env.steps.repair(folders, names))
            if (!endsWithUnchanged(line)) outcome.lines.push_back(std::move(line));
    } catch (...) {
        outcome.lines.push_back("repair failed");
    }
}

void programUpdate(Outcome& outcome, const std::function<UpdateResult(PendingFolder&, const RunFolders&)>& step,
                   PendingFolder& pending, const RunFolders& folders, const char* failureLine) {
    if (!step) return;
    try {
        UpdateResult result = step(pending, folders);
        if (result.code != 0) outcome.code = result.code;
        if (!result.line.empty()) outcome.lines.push_back(std::move(result.line));
        for (auto& line : result.extraLines) outcome.lines.push_back(std::move(line));
    } catch (...) {
        outcome.code = runcode::exception;
        outcome.lines.push_back(failureLine);
    }
}

void requestPass(Outcome& outcome,
                 const std::function<std::vector<std::string>(PendingFolder&, const RunFolders&, const GrantLookup&)>& step,
                 PendingFolder& pending, const RunFolders& folders, const GrantLookup& lookup, const char* failureLine) {
    if (!step) return;
    try {
        for (auto& line : step(pending, folders, lookup)) outcome.lines.push_back(std::move(line));
    } catch (...) {
        outcome.lines.push_back(failureLine);
    }
}

}  // namespace

RunFolders runFoldersOf(const std::string& installFolder) {
    RunFolders folders;
    folders.install = installFolder;
    if (installFolder.empty()) return folders;
    folders.updates = joinPath(folders.install, names::updatesFolderName);
    folders.pending = joinPath(folders.updates, names::pendingFolderName);
    folders.authorized = joinPath(folders.updates, names::authorizedFolderName);
    folders.removed = joinPath(folders.updates, names::removedFolderName);
    return folders;
}

Outcome run(const RunEnvironment& env) {
    Outcome outcome;
    const ServiceNames names;
    const RunFolders folders = runFoldersOf(env.installFolder);
    if (folders.install.empty() || !isAdminOnly(folders.install)) {
        outcome.code = runcode::installationNotProtected;
        outcome.lines.push_back("rejected installation");
        return outcome;
    }

    const UpdaterLock lock(names.updater, env.lockWait, env.lockSleep);
    if (!lock.acquired()) {
        outcome.code = lock.hasMutex() ? runcode::busy : runcode::noLock;
        outcome.lines.push_back(lock.hasMutex() ? "rejected busy" : "rejected lock");
        return outcome;
    }

    const auto& steps = env.steps;
    if (steps.restoreAgent) try { steps.restoreAgent(folders); } catch (...) {}
    if (steps.restoreUpdater) try { steps.restoreUpdater(folders); } catch (...) {}
    if (steps.restoreApplication) {
        try {
            if (steps.restoreApplication(folders)) outcome.lines.push_back("repair interface restored");
        } catch (...) {
        }
    }
    repairInto(outcome, env, folders, names);

    if (!isAdminOnly(folders.updates)) {
        outcome.code = runcode::installationNotProtected;
        outcome.lines.push_back("rejected installation");
        return outcome;
    }

    if (steps.giveBackLeftovers) {
        try {
            for (auto& line : steps.giveBackLeftovers(folders)) outcome.lines.push_back(std::move(line));
        } catch (...) {
            outcome.lines.push_back("leftovers rejected memory");
        }
    }

    for (int pass = 0; pass < maxPasses; ++pass) {
        PendingFolder pending(folders.pending, env.clock);
        if (!pending.usable()) {
            outcome.code = runcode::pendingNotUsable;
            outcome.lines.push_back("rejected folder");
            break;
        }
        const std::size_t before = outcome.lines.size();
        programUpdate(outcome, steps.applyAppUpdate, pending, folders, "update rejected memory");
        programUpdate(outcome, steps.applyAgentUpdate, pending, folders, "agent rejected memory");

        // Without the grants no request can be judged: the run ends before it
        // takes one, so they all wait for the next run. The lines of the steps
        // already done stay, since they tell what was replaced.
        std::shared_ptr<GrantsFolder> grants;
        try {
            grants = steps.readGrants ? steps.readGrants(folders, names)
                                      : std::make_shared<GrantsFolder>(folders.authorized, names.agent, env.clock);
        } catch (...) {
            pending.close();
            outcome.code = runcode::exception;
            outcome.lines.push_back("rejected memory");
            return outcome;
        }
        const GrantLookup lookup = [grants](grant::Kind kind, const std::string& name,
                                            const grant::Fits& fits) -> std::optional<grant::Grant> {
            if (!grants) return std::nullopt;
            return grants->lookup(kind, name, fits);
        };

        requestPass(outcome, steps.applyLegacyRequests, pending, folders, lookup, "legacy rejected memory");
        requestPass(outcome, steps.applyPluginRequests, pending, folders, lookup, "rejected memory");
        programUpdate(outcome, steps.applyUpdaterUpdate, pending, folders, "updater rejected memory");
        pending.close();
        if (outcome.lines.size() == before) break;
    }

    bool programUpdated = false;
    for (const auto& line : outcome.lines)
        if (programInstalledLine(line)) programUpdated = true;
    if (programUpdated) repairInto(outcome, env, folders, names);

    if (outcome.lines.empty()) outcome.lines.push_back("nothing-pending");
    return outcome;
}

Outcome runGuarded(const RunEnvironment& env) {
    try {
        return run(env);
    } catch (...) {
        Outcome failed;
        failed.code = runcode::exception;
        failed.lines = {"rejected memory"};
        return failed;
    }
}

}  // namespace torva::nexory::updates
