/*
 * Runs the removals of an uninstall and turns their answers into one result. Each removal gives a
 * short text such as "removed 2 partial" or "rejected busy", which Passes::note logs as a gesture
 * and folds into the flags of one RemovalRun. uninstallPasses handles the account's folders first
 * and the service last, so a service failure can be weighed against what is already gone. The
 * flags then choose the user's text.
 */
#include "app/install/uninstall.h"

#include <stdexcept>
#include <vector>

#include "app/core/data_folders.h"
#include "app/core/gesture.h"
#include "app/install/installer_log.h"
#include "app/install/plugin_placement.h"
#include "app/install/updater_requests.h"
#include "app/install/updater_service.h"
#include "app/look/text_lookup.h"
#include "common/grants/grant.h"
#include "common/grants/pending_names.h"
#include "common/plugin_engine/plugin_engine.h"
#include "common/plugin_engine/plugin_places.h"
#include "common/plugin_engine/plugin_removal.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory {
namespace {

namespace grant = updates::grant;
using ui::Text;

std::string textOf(Text id) { return ui::text(id).toStdString(); }

[[noreturn]] void failUninstall() { throw std::runtime_error(textOf(Text::installerRemoveFailedWin)); }

// Remembers the product and formats so each answer's gesture names them.
struct Passes {
    std::string productId;
    juce::StringArray formats;
    RemovalRun run;

    // An empty answer is logged as "no-answer" and changes no flag.
    void note(const std::string& answer) {
        uninstallGesture(productId, formats, "answer", answer.empty() ? "no-answer" : answer, {}, 0);
        run.note(answer);
    }
};

// Busy and absent count as accepted because they are outcomes to report, not failures of the
// service: busy sets held, and absent only means nothing was there. Anything else, an empty answer
// included, ends the uninstall pass as failed.
bool isAccepted(const std::string& answer) {
    return answer.starts_with("removed ") || answer == "rejected busy" || answer.starts_with("rejected absent");
}

bool isPlainFolder(const std::string& folder) {
    return !folder.empty() && platform::entryKind(folder) == platform::EntryKind::folder;
}

void servicePass(Passes& passes) {
    std::vector<const plugins::PluginFormat*> listed;
    for (const auto& row : plugins::pluginFormats) {
        if (!passes.formats.isEmpty() && !passes.formats.contains(juce::String(std::string(row.id)))) continue;
        const std::string usual = plugins::usualFolders(row.id);
        // Only formats whose usual folder exists and is protected need the service; without one,
        // the pass ends before any request or grant.
        if (isPlainFolder(usual) && plugins::isProtectedPlace(usual)) listed.push_back(&row);
    }
    if (listed.empty()) return;

    // Taken before the first request is posted, so that it marks the state of the results ahead of
    // this pass's own answers.
    const std::uint64_t stamp = lastResultStamp();
    std::vector<std::string> names;
    // A whole product takes one request, "remove-<id>". Named formats take one each: vst3 of
    // product abc gives "remove-edition-vst3-abc", and named formats that are not listed get none.
    if (passes.formats.isEmpty())
        names.push_back("remove-" + passes.productId);
    else
        for (const auto* row : listed) names.push_back("remove-edition-" + std::string(row->id) + "-" + passes.productId);

    // Has to be declared before withdrawn: that object is then destroyed first, while this list
    // still exists.
    std::vector<std::string> written;
    // However the pass ends, no request of it stays for a later run.
    const RequestsWithdrawn withdrawn{written};
    for (const auto& name : names) {
        grant::Grant request;
        request.kind = grant::Kind::remove;
        request.name = name + std::string(updates::pending::requestSuffix);
        // The request is staged before the grant is asked and posted only after it; the refusals
        // in between delete the staged file before they throw.
        const std::string staged = stageRequest();
        if (!isPlainFolder(pendingFolderPath())) {
            (void)platform::deleteFile(staged);
            throw std::runtime_error(missingPartText());
        }
        const GrantAnswer answer = askGrantStarting(request);
        if (answer == GrantAnswer::agentMissing || answer == GrantAnswer::timedOut || answer == GrantAnswer::failed ||
            answer == GrantAnswer::notReady) {
            // No request goes without its grant.
            (void)platform::deleteFile(staged);
            requireGrant(answer);
        }
        if (answer == GrantAnswer::refused || answer == GrantAnswer::denied) {
            (void)platform::deleteFile(staged);
            throw std::runtime_error(textOf(Text::installerNotAllowed));
        }
        written.push_back(postRequest(staged, request.name));
    }
    const std::vector<std::string> answers = waitForAnswers(names, stamp);
    for (const auto& answer : answers) {
        // Noted before the test, so a removal that succeeded earlier in the list still counts when
        // a later answer fails; uninstallPasses then reports a partial removal instead of the
        // error.
        passes.note(answer);
        if (!isAccepted(answer)) failUninstall();
    }
}

}  // namespace

// Flags are only ever set, so the order of answers does not matter. "removed 3 partial" sets both
// removed and held, "rejected busy" sets held alone, and other answers leave all as it was.
void RemovalRun::note(const std::string& answer) {
    if (answer.starts_with("removed ")) {
        removed = true;
        if (answer.find(" partial") != std::string::npos) held = true;
    } else if (answer == "rejected busy") {
        held = true;
    }
}

std::string accountRemovedFolder() {
    const std::string local = localDataFolder();
    if (local.empty()) failUninstall();
    return platform::joinPath(local, "Removed");
}

std::string removeInFolder(const std::string& productId, const plugins::PluginFormat& format,
                           const std::string& folder, const std::string& removedStore, bool edition,
                           const std::string& entryFolder) {
    if (folder.empty() || !isRealFolderChain(folder) || plugins::isProtectedPlace(folder)) return "rejected folder";
    // A caller that passes an entry folder can gather several removals in one entry; otherwise
    // each call makes its own stamped one.
    const std::string entry = entryFolder.empty() ? platform::joinPath(removedStore, plugins::stampText()) : entryFolder;
    plugins::RemovalTally tally;
    plugins::removeBinary(productId, format, folder, entry, plugins::PlaceMode::user, tally, edition, std::nullopt,
                          installerSeams());
    // Two files moved and one held gives "removed 2 partial"; none moved gives "rejected busy"
    // when something was held and "rejected absent" when nothing was found.
    if (tally.moved >= 1) return "removed " + std::to_string(tally.moved) + (tally.partial ? " partial" : "");
    return tally.partial ? "rejected busy" : "rejected absent";
}

UninstallEnd uninstallPasses(const std::string& productId, const juce::StringArray& formats,
                             const folders::Settings& settings) {
    // The id and all formats are checked before any file is touched. The format check also ensures
    // that the lookups by these ids further down find a format.
    if (productId.size() > 64 || !grant::isValidId(productId)) failUninstall();
    for (const auto& format : formats)
        if (plugins::formatById(format.toStdString()) == nullptr) failUninstall();
    Passes passes{productId, formats, {}};
    const std::string store = accountRemovedFolder();

    // The account's usual folders that lie outside the program folders.
    if (formats.isEmpty())
        passes.note(plugins::removePluginFormat(productId, store, plugins::PlaceMode::user, nullptr, false, {}, {}));
    // Runs only for named formats; an empty list was handled by the single call above, where a
    // null format stands for all of them.
    for (const auto& format : formats)
        passes.note(plugins::removePluginFormat(productId, store, plugins::PlaceMode::user,
                                                plugins::formatById(format.toStdString()), false, {}, {}));

    // Folders the user chose, whether switched on or not, and those chosen
    // before them: a copy placed there is the product's as much as any.
    for (const char* format : {"clap", "vst2", "vst3"}) {
        if (!formats.isEmpty() && !formats.contains(format)) continue;
        for (const std::string& path : folders::ownFolders(settings, format)) {
            // Skipped without an answer, so an unusable chosen folder leaves no gesture and does
            // not affect the result.
            if (!isRealFolderChain(path)) continue;
            passes.note(removeInFolder(productId, *plugins::formatById(format), path, store, !formats.isEmpty(), {}));
        }
    }

    // Why the service part failed, said before the partial outcome when it
    // was the agent's absence.
    juce::String cause;
    try {
        servicePass(passes);
    } catch (const std::runtime_error& e) {
        // With nothing removed so far, the service's own reason reaches the user, even if an
        // earlier pass met a held file.
        if (!passes.run.removed) throw;
        passes.run.partialFailure = true;
        // A stopped or silent service, a full disk: said before the partial outcome.
        if (const std::string why = serviceFailureCause(e); why != "service" && why != "not-authorised")
            cause = juce::String::fromUTF8(e.what()) + " ";
    }

    // held is tested before removed. For a whole product it asks for DAWs to be closed and offers
    // a retry, even if some files went; for named formats there is no retry, only the partly
    // removed or failed text.
    const RemovalRun& run = passes.run;
    if (run.held && !formats.isEmpty())
        return run.removed ? UninstallEnd{ui::text(Text::installerRemovedPartly), true, false}
                           : UninstallEnd{ui::text(Text::installerRemoveFailedWin), false, false};
    if (run.held) return {ui::text(Text::installerCloseDaw), false, true};
    // If the account's copy went and the service then failed on a full disk, the text is that
    // cause followed by the partly removed message, and ok is still true.
    if (run.removed)
        return {cause + ui::text(run.partialFailure ? Text::installerRemovedPartly : Text::installerRemoved), true, false};
    // Nothing was removed and nothing held: each pass found no copy or had no folder to look in.
    throw std::runtime_error(textOf(Text::installerNoCopyComputer));
}

// An empty format list is written as "remove" and a named one as "restore"; the formats are joined
// by spaces, as in "clap vst3".
void uninstallGesture(const std::string& productId, const juce::StringArray& formats, const std::string& step,
                      const std::string& result, const std::string& detail, int code) {
    Gesture gesture;
    gesture.kind = "uninstall";
    gesture.from = formats.isEmpty() ? "remove" : "restore";
    gesture.product = productId;
    gesture.formats = formats.joinIntoString(" ").toStdString();
    gesture.step = step;
    gesture.result = result;
    gesture.detail = detail;
    gesture.code = code;
    gesture.write();
}

}  // namespace torva::nexory
