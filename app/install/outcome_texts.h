#pragma once
// What the user reads about an install that did not go through, and the
// summary of every finished queue entry that turns failures into incidents
// and lets later successes resolve them.
#include <optional>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/actions/install_progress.h"
#include "app/reports/incidents/incident.h"
#include "app/install/replace/replace_model.h"
#include "app/store/folders/folder_verdicts.h"

namespace torva::nexory {

// The sentence of a refusal, "{format}" given the format's label. With no
// format only the sentences that name none are given.
juce::String installFailureText(folders::BlockCause reason, const juce::String& format);
// The sentence of the step that ended a failed install.
juce::String installOutcomeText(const replace::Step& step);
juce::String noteText(const replace::Note& note);

// The detail of a refusal sentence an install recognises ("service",
// "disk-full", "security"), in the language in force; empty, and
// `recognised` false, for any other sentence.
juce::String refusalDetail(const std::string& text, bool& recognised);

// The cause named by the text's first word (the whole text without a space).
folders::BlockCause verdictOfFirstWord(const juce::String& text);
// The incident cause of a failure sentence: "download-failed", "disk-full",
// "signature-invalid" or "unknown".
std::string installFailureKind(const juce::String& text);
// "download", "install", ... for a migration stage number.
std::string installStageName(int stage);

struct QueueOutcome {
    std::string product, version, text, cause, format;
    bool succeeded = false;
    bool uninstalling = false;
    bool migrating = false;
    bool update = false;
    bool dawOpen = false;
    bool askingAboutCopies = false;
    bool redoneAfterDaw = false;
    int failuresInARow = 0;  // 2 or more, else 0
    std::string step, from;
    int code = 0;
};

// What the shell knows of the entry's product beside the progress.
struct QueueFacts {
    std::string version;   // of the product's installation record, empty when none
    bool migrating = false;
    bool installed = false;
    int failuresInARow = 0;  // the shell's count for the product
};

QueueOutcome queueOutcomeOf(const InstallProgress& progress, bool redoneAfterDaw, const QueueFacts& facts);

// The incident of a summary, if any, and in `toResolve` the incident kinds a
// success resolves.
std::optional<incidents::Incident> queueIncident(const QueueOutcome& summary, std::vector<std::string>& toResolve);

// Reports one finished queue entry to the incident hooks; nothing without a
// record hook, nor for the "formats" and "folders" entries.
void queueOutcomeSummary(const InstallProgress& progress, bool redoneAfterDaw, const QueueFacts& facts);

}  // namespace torva::nexory
