/*
 * Turns a migration snapshot into records and into the marks of the migration screen. Reporting
 * and tracing are separate entry points that do not call each other; both first map the numeric
 * state to an outcome word, and an empty word means the state is not an end, so nothing is
 * recorded. Reporting counts usage and hands a summary to the incident hooks, while tracing writes
 * a gesture, a log line for a failure and, given a settings folder, an attempt record. The screen
 * functions work on the snapshot alone and keep no state: the caller passes the old marks in and
 * stores the returned ones.
 */
#include "app/shell/migration_trace.h"

#include <algorithm>

#include "app/core/gesture.h"
#include "app/core/program_log.h"
#include "app/core/service_hooks.h"
#include "app/install/outcome_texts.h"
#include "app/migration/migration_attempts.h"
#include "common/names/names.h"

namespace torva::nexory::ui {
namespace {

// An installed hook takes the line instead of the JUCE logger, so a line goes to one of them and
// not to both.
void migrationLog(const juce::String& line) {
    if (const auto& hook = migrationLogHook())
        hook(line);
    else
        juce::Logger::writeToLog(line);
}

// States 6, 7 and 8 are the ends of a migration. The empty word for other states is what callers
// test to skip a snapshot still under way.
std::string outcomeWord(int state) {
    return state == 6 ? "done" : state == 7 ? "failed" : state == 8 ? "failedUnrestored" : "";
}

}  // namespace

std::string failureStageName(int stage) { return stage == 0 ? std::string("none") : installStageName(stage); }

MigrationSummary migrationSummary(const std::string& outcome, const std::string& stage,
                                  const std::vector<std::string>& failedSteps, int failuresInARow,
                                  const std::string& detail) {
    MigrationSummary summary;
    if (outcome == "done") {
        summary.tags = {"migration"};
    } else if (outcome == "failed" || outcome == "failedUnrestored") {
        incidents::Incident incident;
        incident.kind = "migration";
        incident.cause = stage;
        incident.detail = outcome == "failedUnrestored" ? "not everything put back" : "everything put back";
        // With one failed step "Tone vst3" and two failures in a row, a restored failure reads
        // "everything put back; failed Tone vst3; failures in a row 2". The detail part is left
        // out when empty.
        for (const auto& step : failedSteps) incident.detail += "; failed " + step;
        incident.detail += "; failures in a row " + std::to_string(failuresInARow);
        if (!detail.empty()) incident.detail += "; detail: " + detail;
        summary.incident = std::move(incident);
    }
    return summary;
}

void migrationOutcome(const migration::Snapshot& snapshot,
                      const std::function<void(const std::string&, const std::string&, long long)>& usage) {
    const std::string word = outcomeWord(snapshot.state);
    if (usage && !word.empty()) usage("migrate", word == "done" ? "ok" : "failed", 0);
    auto& hooks = incidentHooks();
    // The usage count above does not depend on the hooks; the step list and summary below are
    // built just for them.
    if (!hooks.incident && !hooks.outcome) return;
    std::vector<std::string> failed;
    for (const auto& step : snapshot.steps)
        if (step.state == migration::StepState::failed)
            failed.push_back(step.name.toStdString() + (step.format.isNotEmpty() ? " " + step.format.toStdString() : ""));
    // An unfinished state gives an empty word and so an empty summary, and neither hook runs.
    // Otherwise tags come with "done" and an incident with a failure, so one snapshot reaches at
    // most one of the hooks.
    auto summary = migrationSummary(word, failureStageName(snapshot.failureStage), failed, snapshot.failuresInARow,
                                    snapshot.detail.toStdString());
    if (!summary.tags.empty() && hooks.outcome) callOutcomeHook(std::move(summary.tags), {}, {}, {});
    if (summary.incident && hooks.incident) hooks.incident(std::move(*summary.incident));
}

void migrationTrace(const migration::Snapshot& snapshot, bool betasAsked, const std::string& settingsFolder,
                    std::int64_t nowMs) {
    const std::string word = outcomeWord(snapshot.state);
    if (word.empty()) return;
    const std::string stage = failureStageName(snapshot.failureStage);
    Gesture gesture;
    gesture.kind = "migration";
    gesture.from = "migration";
    gesture.result = word;
    // The gesture leaves its cause empty for stage 0, while the log line and the attempt record
    // write "none".
    gesture.cause = snapshot.failureStage == 0 ? std::string() : stage;
    gesture.detail = snapshot.detail.toStdString();
    // Builds a list such as "A=word B=word", one entry per step in snapshot order. A step without
    // a product goes by its own name.
    for (const auto& step : snapshot.steps) {
        if (!gesture.formats.empty()) gesture.formats += " ";
        gesture.formats += (step.product.isNotEmpty() ? step.product : step.name).toStdString() + "=" +
                           migration::stepWord(step.state);
    }
    gesture.write();
    if (word != "done") {
        juce::String line = "Harbelle Nexory: migration not done (" + juce::String(word) + ", failure " + juce::String(stage) +
                            ", failures in a row " + juce::String(snapshot.failuresInARow) +
                            (betasAsked ? ", betas asked" : "") + ")";
        if (snapshot.detail.isNotEmpty()) line += "; " + snapshot.detail;
        migrationLog(line);
    }
    if (settingsFolder.empty()) return;
    migration::Attempt attempt;
    attempt.at = nowMs;
    // The record spells state 8 with a hyphen, unlike the word in the gesture and the log. The
    // last branch can only be state 8, because other states returned at the top.
    attempt.outcome = snapshot.state == 6 ? "done" : snapshot.state == 7 ? "failed" : "failed-unrestored";
    attempt.failure = stage;
    attempt.betas = betasAsked;
    attempt.failures = snapshot.failuresInARow;
    attempt.nexory = juce::String(std::string(names::version));
    attempt.note = word == "done" ? juce::String() : snapshot.detail;
    for (const auto& step : snapshot.steps)
        attempt.steps.push_back({step.name, step.product, migration::stepWord(step.state), step.format});
    std::string error;
    // A record that cannot be written costs a log line and nothing more; the gesture and failure
    // line are already out by then.
    if (!migration::recordAttempt(settingsFolder, std::move(attempt), &error))
        migrationLog("Harbelle Nexory: the trace of this migration could not be kept (" + juce::String(error) + ")");
}

// A found migration (state 2) counts when at least one item has status 0, beta or not. The marks
// below leave betas out, so a found migration with just a beta ready has work here without making
// the screen come up.
bool migrationScreenHasWork(const migration::Snapshot& snapshot) {
    if (snapshot.state == 2)
        return std::any_of(snapshot.items.begin(), snapshot.items.end(),
                           [](const migration::Snapshot::Item& item) { return item.status == 0; });
    return snapshot.state == 3 || snapshot.state == 5 || snapshot.state == 7 || snapshot.state == 8;
}

MigrationMarks migrationMarksAfter(const migration::Snapshot& snapshot, MigrationMarks marks) {
    const int state = snapshot.state;
    bool wanted = state == 3 || state == 5 || state == 7 || state == 8;
    if (state == 2)
        wanted = std::any_of(snapshot.items.begin(), snapshot.items.end(),
                             [](const migration::Snapshot::Item& item) { return !item.beta && item.status == 0; });
    // The dismissal is settled before `shown` is set, because it can cancel `wanted`. A dismissed
    // screen at state 7 ends with wanted false and shown false; at state 8 the dismissal is
    // cleared and the screen shows again.
    if (marks.dismissed) {
        if (state == 3 || state == 5 || state == 8)
            marks.dismissed = false;
        else if (state == 2 || state == 7)
            wanted = false;
    }
    // State 6 is not wanted but leaves `shown` as it was: a screen open during the run stays open,
    // and one that was closed does not open for the end.
    if (wanted)
        marks.shown = true;
    else if (state != 6)
        marks.shown = false;
    if (state == 3 || state == 5 || state == 6)
        marks.aside = false;
    return marks;
}

}  // namespace torva::nexory::ui
