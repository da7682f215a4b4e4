// The companion programs of a pass that finds the application current: the
// agent and the updater brought to the feed item's version through the
// updater service.
#include <filesystem>
#include <new>

#include "app/core/program_log.h"
#include "app/update/archive_checks.h"
#include "app/update/internal/update_worker.h"
#include "common/base/sha256_hex.h"
#include "common/packages/program_version.h"
#include "common/packages/update_package.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory::updates {
namespace {

std::optional<std::vector<std::uint8_t>> readProgram(const std::string& path) {
    auto bytes = platform::readFile(path, largestArchive);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

// Converts the image's version to the feed's type, so that both sides compare with the same
// operators. An image without a version gives nothing.
std::optional<FeedVersion> feedVersionOf(std::span<const std::uint8_t> image) {
    const auto version = versionFromImage(image);
    if (!version) return std::nullopt;
    return FeedVersion{version->major, version->minor, version->patch};
}

// No bytes are copied: the text must outlive the returned view.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// Returns 0 when nothing is left to do, 1 when a running installation makes it wait, and 2 when
// the service answers that the agent is in use. Every other outcome shown here leaves as a
// Failure, unlike updateUpdater, which turns failures into false.
int Worker::updateAgent(const FeedComponent& component, const FeedItem& item, const std::string& installFolder) {
    const auto installed = readProgram(platform::joinPath(installFolder, agentProgramName));
    if (!installed) {
        writeLogLine("agent: installed agent not readable");
        throw Failure{texts::notInstalled, "writeFailed"};
    }
    if (sha256Hex(*installed) == component.sha256) return 0;
    // Stored before the comparison below, so the member is set even when no download follows; it
    // stays empty if the image has no version.
    installedAgentVersion_ = feedVersionOf(*installed);
    const auto wanted = parseFeedVersion(item.version);
    // A differing file is still kept when its version is equal or newer: installed 1.4.0 against a
    // wanted 1.3.9 returns 0. If either version cannot be read, the comparison is skipped and the
    // download goes ahead.
    if (installedAgentVersion_ && wanted && *installedAgentVersion_ >= *wanted) return 0;

    // Only colours the log line: the updater decides whether a plug-in is in use.
    const std::optional<std::string> daw = env_.dawInUse ? env_.dawInUse() : std::nullopt;
    // Asked before the download, so a waiting pass has fetched and dropped nothing.
    if (env_.installationRunning()) {
        writeLogLine("agent: an installation is running, waiting");
        post(AppUpdatePhase::waiting, texts::waitInstall, -1.0, {}, nullptr);
        return 1;
    }
    writeLogLine("agent: installed differs from " + item.version + ", downloading");
    const auto archive = fetch("agent", component.url, component.length, 0);
    // The returned view is only tested for presence, because the service is given the whole
    // archive with its signature, not the program alone.
    if (!checkComponentArchive("agent", component, archive, agentProgramName, env_.packageKey))
        throw Failure{texts::notInstalled, "archiveInvalid"};
    const std::string pending = env_.pendingFolder();
    if (pending.empty()) {
        writeLogLine("agent: no pending folder");
        throw Failure{texts::notInstalled, "writeFailed"};
    }
    // Read before the request is dropped, so the stamp describes the state ahead of this
    // hand-over.
    const std::uint64_t stamp = env_.lastResultStamp();
    // Both entries are views into component and archive, which must stay alive until runHandOver,
    // given the same set again, has returned.
    const HandOverFile set[] = {{"sig", bytesOf(component.edSignature)}, {"zip", archive}};
    const std::string request = drop("agent", pending, "agent", set);
    if (request.empty()) throw dropFailure();
    const auto ran = runHandOver("agent", pending, request, "agent", stamp, set);
    if (!ran) throw dropFailure();
    const ServiceReply& reply = *ran;
    // The trailing space is part of the match: "installed 1.4.0" succeeds, while a bare
    // "installed" falls through to the serviceRefused failure.
    if (reply.answer.starts_with("installed ")) {
        agentUpdated_ = true;
        if (daw) writeLogLine("agent: agent replaced while a DAW is open (" + *daw + ")");
        return 0;
    }
    // Being in use is a result for the caller rather than an error, so this one refusal does not
    // throw.
    if (reply.answer == "rejected in-use") {
        writeLogLine("agent: the service refused, a plugin may be in use");
        return 2;
    }
    throw Failure{texts::notInstalled, "serviceRefused"};
}

// True means the installed updater matches the announced hash or has reached the item's version.
// Waiting, refused archives and failed steps all give false.
bool Worker::updateUpdater(const FeedComponent& component, const FeedItem& item, const std::string& installFolder) {
    const std::string path = platform::joinPath(installFolder, updaterProgramName);
    const auto installed = readProgram(path);
    if (!installed) {
        writeLogLine("service: not readable");
        return false;
    }
    const auto installedVersion = versionFromImage(*installed);
    const std::string installedText = installedVersion ? versionText(*installedVersion) : std::string();
    tellService(installedText, 1);
    if (sha256Hex(*installed) == component.sha256) return true;
    const auto wanted = parseFeedVersion(item.version);
    // A file without a version is compared as a default FeedVersion, where updateAgent would skip
    // the comparison.
    const FeedVersion current = installedVersion ? FeedVersion{installedVersion->major, installedVersion->minor,
                                                               installedVersion->patch}
                                                 : FeedVersion{};
    if (wanted && current >= *wanted) return true;
    tellService(installedText, -1);
    if (env_.installationRunning()) {
        writeLogLine("service: an installation is running, waiting");
        return false;
    }
    writeLogLine("service: installed differs from " + item.version + ", downloading");

    // Moved on before each step so that the handlers below can name where it stopped: running out
    // of memory while rereading the program logs "stopped at reading, out of memory".
    const char* stage = "download";
    try {
        const auto archive = fetch("service", component.url, component.length, 0);
        stage = "verification";
        // No log line is needed here, as checkComponentArchive has already written the reason.
        if (!checkComponentArchive("service", component, archive, updaterProgramName, env_.packageKey)) return false;
        stage = "drop";
        const std::string pending = env_.pendingFolder();
        if (pending.empty()) {
            writeLogLine("service: no pending folder");
            return false;
        }
        const std::uint64_t stamp = env_.lastResultStamp();
        const HandOverFile set[] = {{"sig", bytesOf(component.edSignature)}, {"zip", archive}};
        const std::string request = drop("service", pending, "updater", set);
        if (request.empty()) return false;
        stage = "run";
        const auto reply = runHandOver("service", pending, request, "updater", stamp, set);
        if (!reply) return false;
        // The answer's wording is not examined, only whether there is one; success is judged from
        // the file read again below.
        tellService(installedText, reply->answer.empty() ? 0 : 1);
        stage = "reading";
        const auto after = readProgram(path);
        if (!after) {
            writeLogLine("service: not readable after the run");
            return false;
        }
        const auto afterVersion = feedVersionOf(*after);
        // Both versions must be readable. If 1.4.0 was wanted and the file still says 1.3.9, the
        // result is false whatever the service answered.
        const bool nowCurrent = afterVersion && wanted && *afterVersion >= *wanted;
        writeLogLine(std::string("service: ") + (nowCurrent ? "now " : "still ") +
                     (afterVersion ? feedVersionText(*afterVersion) : std::string("unreadable")) + " after the run, " +
                     item.version + " announced");
        serviceReplaced_ = nowCurrent;
        return nowCurrent;
    } catch (const Failure&) {
        writeLogLine(std::string("service: stopped at ") + stage);
    } catch (const std::filesystem::filesystem_error& error) {
        writeLogLine(std::string("service: stopped at ") + stage + ", file error " + std::to_string(error.code().value()));
    } catch (const std::bad_alloc&) {
        writeLogLine(std::string("service: stopped at ") + stage + ", out of memory");
    } catch (...) {
        // Keeps any other exception from the download and hand-over steps from reaching the
        // caller; like the handlers above, it ends in the false below.
        writeLogLine(std::string("service: stopped at ") + stage + ", unexpected error");
    }
    return false;
}

}  // namespace torva::nexory::updates
