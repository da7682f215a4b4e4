#include "app/install/windows/win_world.h"

#include "app/store/folders/folder_path.h"
#include "common/legacy/legacy_probes.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory {
namespace {

using platform::EntryKind;

bool isLink(EntryKind kind) { return kind == EntryKind::symbolicLink || kind == EntryKind::mountPoint; }

}  // namespace

WinWorld::WinWorld(Ground& groundOfRun, catalogue::Build buildOfRun, std::vector<std::string> formatsOfRun,
                   const std::atomic<bool>* cancelFlag, Progress progressSink, Download downloadFunction)
    : ground(groundOfRun),
      build(std::move(buildOfRun)),
      formats(std::move(formatsOfRun)),
      cancelled(cancelFlag),
      progress(std::move(progressSink)),
      download(std::move(downloadFunction)),
      productId(build.productId.toStdString()),
      version(build.version.toStdString()),
      buildId(build.buildId.toStdString()) {}

std::string WinWorld::pluginPath(const TargetFolder& target) const {
    if (!target.place.empty()) return target.place;
    return platform::joinPath(target.folder, productId + std::string(target.format->extension));
}

std::vector<replace::Target> WinWorld::targets(const replace::Request&) {
    std::vector<replace::Target> result;
    for (const auto& format : formats) {
        replace::Target target;
        target.format = format;
        const plugins::PluginFormat* row = plugins::formatById(format);
        if (row == nullptr) {
            target.unknownFormat = true;
            result.push_back(std::move(target));
            continue;
        }
        const auto refuse = [&](folders::BlockCause reason, const char* detail, const char* place) {
            const juce::String name = folders::nameOf(reason);
            if (ground.notes != nullptr) ground.notes->addIfNotAlreadyThere(name + " " + juce::String(format), false);
            target.refusal.cause = name.toStdString();
            target.refusal.format = format;
            target.refusal.step = "check";
            target.refusal.detail = detail;
            target.refusal.place = place;
            result.push_back(target);
        };

        TargetFolder candidate;
        candidate.format = row;
        if (const auto chosen = ground.chosenFolders.find(format); chosen != ground.chosenFolders.end()) {
            if (ground.folderVerdict(chosen->second) != folders::Verdict::usable) {
                refuse(folders::BlockCause::chosenFolder, "the chosen folder cannot be used", "chosen");
                continue;
            }
            if (ground.isServiceFolder(chosen->second)) {
                refuse(folders::BlockCause::chosenFolder, "the chosen folder belongs to administrators", "chosen");
                continue;
            }
            candidate.folder = chosen->second;
            candidate.kind = "chosen";
            candidate.chosen = true;
        } else {
            std::string usual;
            for (const auto& [label, folder] : ground.usualFolderList(format))
                if (label == "usual") usual = folder;
            if (usual.empty()) {
                refuse(folders::BlockCause::notAFolder, "no folder for this format on this PC", "computer");
                continue;
            }
            const EntryKind kind = platform::entryKind(usual);
            if (isLink(kind)) {
                refuse(folders::BlockCause::link, "a link stands where the folder should be", "computer");
                continue;
            }
            if (kind != EntryKind::missing && kind != EntryKind::folder) {
                refuse(folders::BlockCause::notAFolder, "a file stands where the folder should be", "computer");
                continue;
            }
            candidate.folder = usual;
            candidate.kind = "computer";
            candidate.byService = ground.isServiceFolder(usual);
        }
        if (isLink(platform::entryKind(pluginPath(candidate)))) {
            refuse(folders::BlockCause::sameName, "a link sits in the place", candidate.kind.c_str());
            continue;
        }
        targetFolders[format] = std::move(candidate);
        result.push_back(std::move(target));
    }
    return result;
}

bool comparePaths(const std::string& a, const std::string& b) { return FolderPath::sameFolder(a, b, true); }

bool isRequestName(std::string_view text) {
    if (text.empty() || text.size() > 160) return false;
    for (const char c : text)
        if (!plugins::isNameCharacter(c)) return false;
    return true;
}

std::string bundleBinary(const std::string& folder, const std::string& name, const std::string& format) {
    const plugins::PluginFormat* row = plugins::formatById(format);
    if (row == nullptr) return {};
    return legacywin::binaryPath(folder, name, legacywin::exactNameState(folder, name), *row);
}

std::string legacyPutAsideName(std::string_view label, std::string_view format, std::string_view name, bool agreed) {
    std::string text = "legacy-put-aside";
    if (agreed) text += "-agreed";
    text += "-" + std::string(label) + "-" + std::string(format) + "-" + std::string(name);
    return text;
}

std::string legacyPutBackName(std::string_view stamp, std::string_view format, std::string_view name) {
    return "legacy-put-back-" + std::string(stamp) + "-" + std::string(format) + "-" + std::string(name);
}

bool isEmptyOutcome(const replace::Outcome& outcome) {
    return outcome.code == 3 && outcome.step.cause == "kept-by-answer";
}

}  // namespace torva::nexory
