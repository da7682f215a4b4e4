/*
 * Turns the causes and progress of installs into sentences for the user and incidents for the
 * hooks. A step's cause gets its sentence directly or through a BlockCause and installFailureText.
 * For a finished queue entry, queueOutcomeSummary flattens progress and facts into a QueueOutcome,
 * and queueIncident then decides between an incident, kinds to resolve, or neither. Some of these
 * decisions read the displayed sentence itself, so a change of wording there can change what is
 * reported.
 */
#include "app/install/outcome_texts.h"

#include "app/core/service_hooks.h"
#include "app/look/text_lookup.h"
#include "app/store/formats/builds.h"

namespace torva::nexory {
namespace {

using folders::BlockCause;
using ui::Text;

juce::String sentenceOf(BlockCause reason) {
    // Several causes share one sentence. The switch has no default label, so a compiler can warn
    // when a new cause lacks a case; the return after it covers values outside the enumeration.
    switch (reason) {
    case BlockCause::none: return {};
    case BlockCause::notOwner:
    case BlockCause::readOnly:
    case BlockCause::blockedByRule:
    case BlockCause::folderAbove:
    case BlockCause::protection: return ui::text(Text::troubleProtectionWin);
    case BlockCause::link: return ui::text(Text::troubleLinkWin);
    case BlockCause::notAFolder: return ui::text(Text::troubleFileWin);
    case BlockCause::readOnlyDisk:
    case BlockCause::heldOrRefused: return ui::text(Text::troubleHeld);
    case BlockCause::chosenFolder: return ui::text(Text::troubleChosen);
    case BlockCause::diskFull: return ui::text(Text::troubleFull);
    case BlockCause::sameName: return ui::text(Text::installerNameTaken);
    case BlockCause::security: return ui::text(Text::troubleSecurity);
    case BlockCause::service: return ui::text(Text::installerServiceMissing);
    case BlockCause::notMovable: return ui::text(Text::troubleNotMovable);
    case BlockCause::systemRefused: return ui::text(Text::troubleSystemRefused);
    case BlockCause::otherCopy: return ui::text(Text::troubleOtherCopy);
    case BlockCause::serviceRefused: return ui::text(Text::troubleServiceRefused);
    case BlockCause::unknown: return ui::text(Text::troubleUnknown);
    }
    return {};
}

std::string utf8(const juce::String& text) { return text.toStdString(); }

}  // namespace

juce::String installFailureText(BlockCause reason, const juce::String& format) {
    if (format.isEmpty()) {
        // Only these four causes keep their own sentence without a format; any other becomes the
        // general one. A link cause gives troubleSystemRefusedAll here, but troubleLinkWin when a
        // format is passed.
        switch (reason) {
        case BlockCause::none: return {};
        case BlockCause::diskFull:
        case BlockCause::sameName:
        case BlockCause::security:
        case BlockCause::service: return sentenceOf(reason);
        default: return ui::text(Text::troubleSystemRefusedAll);
        }
    }
    return ui::withFormat(sentenceOf(reason), format);
}

juce::String installOutcomeText(const replace::Step& step) {
    const std::string& cause = step.cause;
    // Causes with a sentence of their own are matched first; what is left is looked up as a folder
    // verdict further down.
    if (cause == "unknown-copy-left") return ui::text(Text::installerUnknownLeft);
    if (cause == "kept-by-answer") return ui::text(Text::installerKeptByAnswer);
    if (cause == "no-format") return ui::text(Text::installerNoFormatWindows);
    if (cause == "newer-version") return ui::text(Text::installerNewerInstalled);
    if (cause == "not-authorised") return ui::text(Text::installerNotAllowed);
    if (cause == "agent-stopped" || cause == "service-stopped") return ui::text(Text::loginAgentStopped);
    if (cause == "agent-unanswered") return ui::text(Text::statusTimeout);
    if (cause == "agent-failed") return ui::text(Text::statusInternalError);
    if (cause == "daw-holds-file") return ui::text(Text::installerCloseDaw);
    // Needs this exact detail and has to come before the lookup. A "service" cause with any other
    // detail goes on to the general path.
    if (cause == "service" && step.detail == "too old to replace itself") return ui::text(Text::installerServiceTooOld);
    BlockCause reason = folders::causeOf(juce::String::fromUTF8(cause.c_str()));
    // A word that causeOf does not know would end in an empty sentence, so a failed step falls
    // back to the system's refusal.
    if (reason == BlockCause::none) reason = BlockCause::systemRefused;
    return installFailureText(reason, juce::String::fromUTF8(step.format.c_str()));
}

juce::String noteText(const replace::Note& note) {
    // The note is dressed as a step so that both get their sentence from the same rules.
    replace::Step step;
    step.cause = note.cause;
    step.format = note.format;
    step.detail = note.detail;
    step.place = note.place;
    return installOutcomeText(step);
}

BlockCause verdictOfFirstWord(const juce::String& text) {
    // indexOfChar gives -1 when there is no space. "disk-full vst3" is looked up as "disk-full",
    // and "disk-full" alone is looked up whole.
    const int space = text.indexOfChar(' ');
    return folders::causeOf(space < 0 ? text : text.substring(0, space));
}

std::string installFailureKind(const juce::String& text) {
    // The first match wins, so the order counts. The fragments are case-sensitive pieces of French
    // words that leave out the accented letters, as "curit" does.
    if (text.contains("chargement")) return "download-failed";
    if (text.contains("espace disque")) return "disk-full";
    if (text.contains("curit") || text.contains("signature")) return "signature-invalid";
    return "unknown";
}

std::string installStageName(int stage) {
    static const char* const names[] = {"download", "install", "aside",    "service",
                                        "programs", "cancelled", "internal", "service-absent"};
    // Stages count from 1: 1 is "download", 8 is "service-absent", and 0 or 9 gives "unknown". The
    // bound 8 must follow the length of the array.
    return stage >= 1 && stage <= 8 ? names[stage - 1] : "unknown";
}

QueueOutcome queueOutcomeOf(const InstallProgress& progress, bool redoneAfterDaw, const QueueFacts& facts) {
    QueueOutcome summary;
    summary.product = utf8(progress.subject);
    summary.version = facts.version;
    summary.text = utf8(progress.text);
    if (progress.detail.isNotEmpty()) {
        const BlockCause reason = verdictOfFirstWord(progress.detail);
        // An unrecognised first word becomes "unknown" rather than empty, because an empty cause
        // would let queueIncident take a successful entry for a complete success.
        summary.cause = reason == BlockCause::none ? "unknown" : utf8(folders::nameOf(reason));
        const int space = progress.detail.indexOfChar(' ');
        // The rest after the first space is the format: "disk-full vst3" gives "vst3", and a
        // detail of one word gives an empty format.
        summary.format = space < 0 ? std::string() : utf8(progress.detail.substring(space + 1));
    }
    summary.succeeded = progress.succeeded;
    summary.uninstalling = progress.uninstalling;
    summary.migrating = facts.migrating;
    summary.update = facts.installed;
    summary.dawOpen = progress.dawRetry;
    summary.askingAboutCopies = !progress.unknown.empty();
    summary.redoneAfterDaw = redoneAfterDaw;
    // A single failure is no series: 1 becomes 0, while 3 stays 3 and later adds the "stopped
    // after" words.
    summary.failuresInARow = facts.failuresInARow >= 2 ? facts.failuresInARow : 0;
    summary.step = utf8(progress.step);
    summary.from = utf8(progress.from);
    summary.code = progress.code;
    return summary;
}

std::optional<incidents::Incident> queueIncident(const QueueOutcome& summary, std::vector<std::string>& toResolve) {
    toResolve.clear();
    // A success that still carries a cause is not complete; it goes on and becomes an incident
    // marked "installed without this format".
    if (summary.succeeded && summary.cause.empty()) {
        // An earlier failure may have been filed as an install, an update or a migration,
        // depending on the facts at that time, so a success resolves all three.
        toResolve = summary.uninstalling ? std::vector<std::string>{"uninstall"}
                                         : std::vector<std::string>{"install", "update", "migration"};
        return std::nullopt;
    }
    // Unknown copies hold back the incident of an install, not that of an uninstall.
    if (summary.askingAboutCopies && !summary.uninstalling) return std::nullopt;
    const juce::String text = juce::String::fromUTF8(summary.text.c_str());
    // The user cancelled, or kept their own copy: nothing went wrong.
    if (text.startsWith(juce::String::fromUTF8("Installation annul")) ||
        text.startsWith(juce::String::fromUTF8("Vous avez choisi de garder")))
        return std::nullopt;

    incidents::Incident incident;
    // The order decides: an uninstall wins over a migration, and a migration over an update, when
    // several flags are set.
    incident.kind = summary.uninstalling ? "uninstall" : summary.migrating ? "migration" : summary.update ? "update"
                                                                                                          : "install";
    incident.product = summary.product;
    incident.productVersion = summary.version;
    // The cause taken from the progress detail is preferred, then the open DAW; the wording of the
    // sentence is the last resort.
    if (!summary.cause.empty()) {
        incident.cause = summary.cause;
        incident.format = summary.format;
    } else if (summary.dawOpen) {
        incident.cause = "daw-open";
    } else {
        incident.cause = installFailureKind(text);
    }
    // Each part is put in front, so the last one added is read first. Text "T" with step "copy",
    // code 5, from "agent" and 3 failures becomes "stopped after 3 failures; from agent; at copy,
    // code 5; T".
    std::string detail = summary.text;
    if (!summary.step.empty())
        detail = "at " + summary.step + (summary.code != 0 ? ", code " + std::to_string(summary.code) : "") + "; " +
                 detail;
    if (!summary.from.empty()) detail = "from " + summary.from + "; " + detail;
    if (summary.succeeded) detail = "installed without this format; " + detail;
    if (summary.redoneAfterDaw) detail = "done again after the DAW; " + detail;
    if (summary.failuresInARow > 0)
        detail = "stopped after " + std::to_string(summary.failuresInARow) + " failures; " + detail;
    incident.detail = std::move(detail);
    return incident;
}

void queueOutcomeSummary(const InstallProgress& progress, bool redoneAfterDaw, const QueueFacts& facts) {
    IncidentHooks& hooks = incidentHooks();
    if (!hooks.incident) return;
    if (progress.subject == "formats" || progress.subject == "folders") return;
    const QueueOutcome summary = queueOutcomeOf(progress, redoneAfterDaw, facts);
    std::vector<std::string> toResolve;
    std::optional<incidents::Incident> incident = queueIncident(summary, toResolve);
    // Reads the cause before the incident is moved into its hook below. The event and outcome
    // hooks are optional; without the incident hook none of this is reached.
    if (incident && incident->cause == "download-failed" && hooks.event) hooks.event("download-error");
    if (!toResolve.empty() && hooks.outcome) callOutcomeHook(std::move(toResolve), summary.product, {}, summary.version);
    if (incident) hooks.incident(std::move(*incident));
}

juce::String refusalDetail(const std::string& text, bool& recognised) {
    recognised = true;
    // Compares the whole sentence with the text in the current language, so a sentence made before
    // a language change is not recognised.
    const auto is = [&](ui::Text id) { return text == ui::text(id).toStdString(); };
    if (is(ui::Text::installerServiceMissing) || is(ui::Text::installerServiceTooOld)) return "service";
    if (is(ui::Text::installerDiskFull) || is(ui::Text::installerFailedDisk)) return "disk-full";
    if (is(ui::Text::installerNotHarbelle) || is(ui::Text::installerWrongFile)) return "security";
    recognised = false;
    return {};
}

}  // namespace torva::nexory
