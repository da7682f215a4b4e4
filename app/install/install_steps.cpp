#include "app/install/install_steps.h"

#include <stdexcept>

#include "app/core/gesture.h"
#include "app/core/program_log.h"
#include "app/core/new_id.h"
#include "app/install/folder_checks.h"
#include "app/look/text_lookup.h"
#include "app/store/folders/folder_verdicts.h"
#include "platform/base/known_folders.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory {
namespace {

const juce::StringArray formatWords{"au", "vst3", "aax", "clap", "vst2"};

}  // namespace

updates::OfferRefresh refreshOffer(const Installer::LinkSource& source, const std::atomic<bool>* cancelled) {
    updates::OfferRefresh refresh;
    refresh.refresh = [source, cancelled](const std::string& productId) {
        if (!source) return false;
        const auto fresh = catalogue::readBuild(source(juce::String(productId), true, cancelled));
        return fresh.has_value() && fresh->productId == juce::String(productId);
    };
    return refresh;
}

std::string requestFrom(const Installer::Options& options) {
    if (options.from.isNotEmpty()) return options.from.toStdString();
    return options.kind == 1 ? "migration" : "unknown";
}

replace::Request makeRequest(const catalogue::Build& build, const Installer::Options& options, const juce::String& token) {
    replace::Request request;
    request.productId = build.productId.toStdString();
    request.version = build.version.toStdString();
    request.from = requestFrom(options);
    request.operation = token.toStdString();
    request.migration = options.kind == 1;
    request.formerBetas = options.formerBetas;
    request.wayBack = options.wayBack;
    request.reinstall = options.reinstall;
    request.answer = options.answer;
    return request;
}

catalogue::Build wantedFormats(catalogue::Build build, const formats::Settings& settings, bool keepAll) {
    if (keepAll) return build;
    const auto unwanted = [&](const juce::String& format) { return !formats::isWanted(settings, build.productId, format); };
    std::erase_if(build.artifacts, [&](const catalogue::Artifact& artifact) { return unwanted(artifact.format); });
    // The formats are those of the artifacts: the same rule keeps the same ones.
    juce::StringArray kept;
    for (const auto& format : build.formats)
        if (!unwanted(format)) kept.add(format);
    build.formats = kept;
    return build;
}

formats::Settings widenFormats(formats::Settings settings, const juce::String& productId,
                               const juce::StringArray& former) {
    if (!settings.choosing || former.isEmpty()) return settings;
    juce::StringArray own = formats::chosenFor(settings, productId);
    for (const auto& format : former)
        if (formatWords.contains(format)) own.addIfNotAlreadyThere(format);
    if (!own.isEmpty()) settings.kept[productId] = own;
    return settings;
}

std::vector<FetchEntry> installableFormats(const catalogue::Build& build) {
    std::vector<FetchEntry> list;
    for (const auto& artifact : build.artifacts)
        if (const auto* row = plugins::formatById(artifact.format.toStdString())) list.push_back({row, artifact});
    if (list.empty()) throw std::runtime_error(ui::text(ui::Text::installerNoFormatWindows).toStdString());
    return list;
}

juce::String operationToken() { return juce::String(newId()).removeCharacters("-"); }

constexpr const char* tempFolderPrefix = "harbelle-install-";
constexpr const char* inUseFile = "in-use";

std::string makeTempFolder() {
    const std::string temporary = userTemporaryFolder();
    const std::string path = platform::joinPath(temporary, tempFolderPrefix + operationToken().toStdString());
    (void)platform::createFolders(temporary);
    const platform::WinCode made = platform::createFolder(path);
    if (made == platform::winerr::alreadyExists)
        throw std::runtime_error(ui::text(ui::Text::installerFailedDisk).toStdString());
    if (made != platform::winerr::success)
        throw std::filesystem::filesystem_error("temporary folder", std::error_code(static_cast<int>(made),
                                                                                     std::system_category()));
    return path;
}

TempFolder::TempFolder(std::string path) : path_(std::move(path)) {
    auto held = platform::openFile(platform::joinPath(path_, inUseFile), platform::accessWrite | platform::accessDelete,
                                   platform::shareNone, platform::Disposition::createNew);
    if (held) held_.emplace(std::move(*held));
}

TempFolder::~TempFolder() {
    try {
        held_.reset();
        (void)platform::removeTree(path_);
    } catch (...) {
    }
}

int clearLeftoverTempFolders() {
    const std::string temporary = userTemporaryFolder();
    if (temporary.empty()) return 0;
    const auto entries = platform::listFolder(temporary, std::string(tempFolderPrefix) + "*");
    if (!entries) return 0;
    int removed = 0;
    for (const auto& entry : *entries) {
        if (entry.kind != platform::EntryKind::folder) continue;
        const std::string folder = platform::joinPath(temporary, entry.name);
        // An attempt that still runs holds its "in-use" file without sharing.
        {
            auto probe = platform::openFile(platform::joinPath(folder, inUseFile), platform::accessDelete,
                                            platform::shareNone, platform::Disposition::openExisting);
            if (!probe && probe.error() == platform::winerr::sharingViolation) continue;
        }
        if (platform::removeTree(folder) == platform::winerr::success) {
            ++removed;
            writeLogLine("installer: leftover temporary folder " + entry.name + " removed");
        } else {
            writeLogLine("installer: leftover temporary folder " + entry.name + " not removed");
        }
    }
    return removed;
}

juce::String blockReasonText(int reason, const juce::String& argument) {
    if (reason == 0) return {};
    const juce::String name = folders::nameOf(static_cast<folders::BlockCause>(reason));
    return argument.isEmpty() ? name : name + " " + argument;
}

void outcomeRecord(const InstallProgress& progress) {
    Gesture gesture;
    gesture.kind = "install";
    gesture.from = progress.from.isNotEmpty() ? progress.from.toStdString()
                                              : (progress.migration ? "migration" : "unknown");
    gesture.product = progress.subject.toStdString();
    gesture.result = progress.succeeded          ? "done"
                     : !progress.unknown.empty() ? "asked"
                     : progress.dawRetry         ? "daw-holds-file"
                                                 : "failed";
    gesture.cause = progress.detail.upToFirstOccurrenceOf(" ", false, false).toStdString();
    gesture.formats = progress.detail.fromFirstOccurrenceOf(" ", false, false).toStdString();
    gesture.step = progress.step.toStdString();
    gesture.code = progress.code;
    std::string detail = progress.text.toStdString();
    for (const auto& note : progress.notes) detail += " [left: " + note.cause + " " + note.format + " " + note.place + "]";
    if (const auto n = progress.unknown.size(); n > 0)
        detail += " [" + std::to_string(n) + " cop" + (n == 1 ? "y" : "ies") + " nothing proves ours]";
    if (!progress.everythingPutBack) detail += " [NOT everything put back]";
    gesture.detail = detail;
    gesture.write();
}

}  // namespace torva::nexory
