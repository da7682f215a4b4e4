/*
 * Uninstalls the formats a user unticked, product by product, and reports how it went. Copies in
 * the account's own places and in chosen folders are removed directly; those in a protected usual
 * folder are noted and left to the updater service, which is asked in one pass at the end. Answers
 * are texts such as "removed 2" or "rejected busy", and one Run gathers them into the caller's
 * summary. Failures travel as exceptions to removeUntickedFormats, which turns them into an ending
 * and keeps the record of what was already removed.
 */
#include "app/install/formats_removal.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "app/core/gesture.h"
#include "app/core/program_log.h"
#include "app/install/plugin_placement.h"
#include "app/install/uninstall.h"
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

// True when a file in use stood in the way: "rejected busy", or "removed 2 partial", where some
// copies went and some stayed. A plain "removed 2" gives false.
bool heldAnswer(const std::string& answer) {
    return answer == "rejected busy" || (answer.size() > 7 && answer.find(" partial") != std::string::npos);
}

// Accepts 1 to 64 characters: ASCII letters and digits, with '-', '.' and '_' allowed after the
// first. So "dune-delay" passes, while "-dune" and ".." do not. The id becomes part of a request
// name.
bool validProductId(const juce::String& id) {
    if (id.isEmpty() || id.length() > 64) return false;
    for (int i = 0; i < id.length(); ++i) {
        const juce::juce_wchar c = id[i];
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && (i == 0 || (c != '-' && c != '.' && c != '_'))) return false;
    }
    return true;
}

// A request for the service, kept with its format and product because the answers come back as
// bare texts.
struct Noted {
    std::string name;
    juce::String format, productId;
};

struct Run {
    // Refers to the caller's object, so what was noted before an exception is still there when
    // removeUntickedFormats ends the run.
    FormatsRemovalSummary& summary;
    bool held = false;
    bool partialFailure = false;

    void note(const juce::String& format, const juce::String& productId, const std::string& answer) {
        if (heldAnswer(answer)) held = true;
        removalSummary(summary, format, productId, answer);
    }

    void servicePass(const std::vector<Noted>& noted) {
        // Taken before the first request is posted, so that waitForAnswers has a point from which
        // to count the results of this pass.
        const std::uint64_t stamp = lastResultStamp();
        // Declared before the guard below, so written outlives it: C++ destroys locals in reverse
        // order.
        std::vector<std::string> names, written;
        // However the pass ends, no request of it stays for a later run.
        const RequestsWithdrawn withdrawn{written};
        for (const auto& item : noted) {
            names.push_back(item.name);
            grant::Grant request;
            request.kind = grant::Kind::remove;
            request.name = item.name + std::string(updates::pending::requestSuffix);
            std::string staged;
            try {
                // The order for an item is stage, ask for the grant, then post. The refusal
                // branches delete the staged file themselves, because only posted requests are
                // entered in written.
                staged = stageRequest();
            } catch (...) {
                summary.reason = "service missing";
                throw;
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
                summary.reason = "grant refused";
                throw std::runtime_error(textOf(Text::installerNotAllowed));
            }
            try {
                written.push_back(postRequest(staged, request.name));
            } catch (...) {
                summary.reason = "service missing";
                throw;
            }
        }
        const std::vector<std::string> answers = waitForAnswers(names, stamp);
        bool refused = false;
        // The names were filled in the order of noted, so answer i belongs to noted[i]; the double
        // bound covers a list of answers of another length.
        for (std::size_t i = 0; i < answers.size() && i < noted.size(); ++i) {
            const std::string& answer = answers[i];
            note(noted[i].format, noted[i].productId, answer);
            // Busy and absent are not refusals, but an empty answer is. The throw waits for the
            // end of the loop so that the summary has the other answers first: after "removed 1"
            // and an empty one, the first still counts as removed.
            if (!answer.starts_with("removed ") && answer != "rejected busy" && !answer.starts_with("rejected absent"))
                refused = true;
        }
        if (refused) {
            summary.reason = "service refused";
            throw std::runtime_error(textOf(Text::installerRemoveFailedWin));
        }
    }
};

FormatsRemovalEnd runRemoval(const formats::PerProduct& unwanted, const folders::Settings& settings,
                             const std::atomic<bool>& cancelled,
                             const std::function<void(int, int, int)>& step, Run& run) {
    const std::string store = accountRemovedFolder();
    // Stamped once, so the removals of one run share the same entry.
    const std::string entry = platform::joinPath(store, plugins::stampText());
    std::vector<Noted> noted;
    const int count = static_cast<int>(unwanted.size());
    int index = 0;
    for (const auto& [productId, formatIds] : unwanted) {
        // Read between products only: a product already begun goes through all its formats.
        if (cancelled) throw std::runtime_error(textOf(Text::installerCancelled));
        // Direct removal takes the first half of the progress: three products give 0, 16 and 33,
        // and the service pass starts at 50.
        step(index, count, index * 50 / std::max(count, 1));
        const std::string id = productId.toStdString();
        for (const auto& format : formatIds) {
            const plugins::PluginFormat* row = plugins::formatById(format.toStdString());
            if (row == nullptr) throw std::runtime_error(textOf(Text::installerRemoveFailedWin));
            const std::string own = plugins::removePluginFormat(id, store, plugins::PlaceMode::user, row, true, entry, {});
            // Having no copy in a place is ordinary, so that answer is not noted.
            if (!own.starts_with("rejected absent")) run.note(format, productId, own);

            // The chosen folder and those chosen before it.
            for (const std::string& folder : folders::ownFolders(settings, format.toStdString())) {
                if (!isRealFolderChain(folder)) continue;
                const std::string chosen = removeInFolder(id, *row, folder, store, false, entry);
                if (!chosen.starts_with("rejected absent")) run.note(format, productId, chosen);
            }

            // The service is needed only if the usual folder exists as a plain folder and is
            // protected. Format "vst3" of "dune-delay" gives the request
            // "remove-format-vst3-dune-delay".
            const std::string usual = plugins::usualFolders(row->id);
            if (!usual.empty() && platform::entryKind(usual) == platform::EntryKind::folder &&
                plugins::isProtectedPlace(usual))
                noted.push_back({"remove-format-" + format.toStdString() + "-" + id, format, productId});
        }
        ++index;
    }
    step(0, 0, 50);

    juce::String cause;  // the agent's absence, said before a partial outcome
    if (!noted.empty()) {
        try {
            run.servicePass(noted);
        } catch (const std::runtime_error& e) {
            // With nothing removed so far, the failure ends the run. Otherwise the run goes on and
            // reports a partial outcome.
            if (run.summary.removedItems.isEmpty()) throw;
            run.partialFailure = true;
            // A stopped or silent service, a full disk: said before the partial outcome.
            if (const std::string why = serviceFailureCause(e); why != "service" && why != "not-authorised") {
                // A cause spelled "disk-full" would read "disk full" here, replacing a reason set
                // in servicePass; the two causes excluded above leave that reason alone.
                run.summary.reason = juce::String(why).replaceCharacter('-', ' ');
                cause = juce::String::fromUTF8(e.what()) + " ";
            }
        }
    }

    FormatsRemovalSummary& summary = run.summary;
    const bool removed = !summary.removedItems.isEmpty();
    // Files in use are judged first, so a run that also had a service failure still asks for the
    // DAW to be closed. The ending's last value is true here alone.
    if (run.held) {
        summary.outcome = removed ? 1 : 2;
        summary.reason = "daw open, done again at its closing";
        return {ui::text(Text::installerCloseDaw), false, true};
    }
    // Nothing was removed and nothing is held: the throw reaches removeUntickedFormats, which sets
    // outcome 2.
    if (!removed) {
        if (summary.reason.isEmpty()) summary.reason = "no copy";
        throw std::runtime_error(textOf(Text::installerNoFormatCopy));
    }
    summary.outcome = run.partialFailure ? 1 : 0;
    if (run.partialFailure && summary.reason.isEmpty()) summary.reason = "partial";
    return {cause + ui::text(run.partialFailure ? Text::installerRemovedPartly : Text::installerFormatsRemoved), true,
            false};
}

}  // namespace

void removalSummary(FormatsRemovalSummary& summary, const juce::String& format, const juce::String& productId,
                    const std::string& answer) {
    const juce::String label = format + " " + productId;
    if (answer.starts_with("removed ")) {
        int n = 0;
        // Digits start at 8, the length of "removed ". Reading stops once n reaches 100000, so n
        // stays at or below 999999 and cannot overflow.
        for (std::size_t i = 8; i < answer.size() && answer[i] >= '0' && answer[i] <= '9' && n < 100000; ++i)
            n = n * 10 + (answer[i] - '0');
        // One entry per copy makes the list's size the number removed: "removed 3 partial" adds
        // three entries here and one left item below. A zero or unreadable count still adds one.
        for (int i = 0; i < std::max(n, 1); ++i) summary.removedItems.add(label);
        if (answer.find(" partial") != std::string::npos) summary.leftItems.add(label + " (busy)");
    } else if (answer == "rejected busy") {
        summary.leftItems.add(label + " (busy)");
    } else if (answer.empty()) {
        summary.leftItems.add(label + " (no answer)");
    } else if (!answer.starts_with("rejected absent")) {
        const auto space = answer.find(' ');
        // Drops the first word of the answer and keeps the rest; an answer without a space is kept
        // whole.
        const std::string cause = space == std::string::npos ? answer : answer.substr(space + 1);
        summary.leftItems.add(label + " (" + juce::String(cause) + ")");
    }
}

juce::StringArray removedFilesSummary(const FormatsRemovalSummary& summary, int groupSize) {
    juce::StringArray lines;
    static const char* const outcomes[] = {"done", "partly done", "failed"};
    // Outcome 1 with 3 removed, 1 left and the reason "partial" reads "formats removal: partly
    // done (3 removed, 1 left, partial)".
    juce::String first = juce::String("formats removal: ") + outcomes[std::clamp(summary.outcome, 0, 2)] + " (" +
                         juce::String(summary.removedItems.size()) + " removed";
    if (!summary.leftItems.isEmpty()) first << ", " << summary.leftItems.size() << " left";
    if (summary.reason.isNotEmpty() && summary.outcome != 0) first << ", " << summary.reason;
    lines.add(first + ")");
    // At least 1, because the loop steps by this value and would not advance with 0. Eight items
    // in groups of 6 give lines of 6 and 2.
    const int group = std::max(groupSize, 1);
    for (int at = 0; at < summary.removedItems.size(); at += group) {
        juce::StringArray items;
        for (int i = at; i < std::min(at + group, summary.removedItems.size()); ++i) items.add(summary.removedItems[i]);
        lines.add("formats removal: removed " + items.joinIntoString(", "));
    }
    for (const auto& item : summary.leftItems) lines.add("formats removal: left " + item);
    return lines;
}

// One bad id, one product without formats or one unknown format refuses the whole list, as does an
// empty list.
bool validRemovalList(const formats::PerProduct& unwanted) {
    if (unwanted.empty()) return false;
    for (const auto& [productId, formatIds] : unwanted) {
        if (!validProductId(productId) || formatIds.isEmpty()) return false;
        for (const auto& format : formatIds)
            if (plugins::formatById(format.toStdString()) == nullptr) return false;
    }
    return true;
}

FormatsRemovalEnd removeUntickedFormats(const formats::PerProduct& unwanted, const folders::Settings& settings,
                                        const std::atomic<bool>& cancelled,
                                        const std::function<void(int, int, int)>& step,
                                        FormatsRemovalSummary& summary) {
    Run run{summary};
    const auto endOnFailure = [&](const char* reason, juce::String text) {
        // Once something has been removed, the ending is a partial one even after a cancel, and
        // the failure's own text gives way to the partial text.
        const bool removed = !summary.removedItems.isEmpty();
        summary.outcome = removed ? 1 : 2;
        // A reason set nearer the failure is kept; this one only fills a gap.
        if (summary.reason.isEmpty()) summary.reason = reason;
        return removed ? FormatsRemovalEnd{ui::text(Text::installerRemovedPartly), true, false}
                       : FormatsRemovalEnd{std::move(text), false, false};
    };
    // std::system_error derives from std::runtime_error, so its handler must come first; in the
    // other order the raw system message would be shown in place of the translated sentence.
    try {
        return runRemoval(unwanted, settings, cancelled, step, run);
    } catch (const std::system_error&) {
        return endOnFailure("file system", ui::text(Text::installerRemoveFailedWin));
    } catch (const std::runtime_error& e) {
        // The flag is read again here to tell a cancelled run from a refused one, as both arrive
        // as the same exception type.
        return endOnFailure(cancelled ? "cancelled" : "refused", juce::String::fromUTF8(e.what()));
    } catch (...) {
        return endOnFailure("unexpected", ui::text(Text::installerRemoveFailedWin));
    }
}

void writeFormatsRemovalSummary(const FormatsRemovalSummary& summary) {
    for (const auto& line : removedFilesSummary(summary, 6)) {
        // The same line goes to the program log and into a gesture record, so the two agree.
        writeLogLine(line.toStdString());
        Gesture gesture;
        gesture.kind = "formats-removal";
        gesture.from = "preferences";
        gesture.result = "noted";
        gesture.detail = line.toStdString();
        gesture.write();
    }
}

}  // namespace torva::nexory
