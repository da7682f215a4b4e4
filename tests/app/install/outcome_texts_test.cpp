/*
 * Checks the French sentences and short cause words that describe how an install ended, then how
 * such an ending becomes an incident or clears earlier ones. A cause travels as the first word of
 * a detail, as in "link vst3", while other failures are recognised from the sentence itself.
 * queueOutcomeOf joins the progress with the queue's facts, queueIncident returns an incident or
 * fills the kinds to resolve, and queueOutcomeSummary passes the result to process-wide hooks,
 * which the test must reset.
 */
#include "app/install/outcome_texts.h"

#include <gtest/gtest.h>

#include "app/core/service_hooks.h"

namespace {

using namespace torva::nexory;
using folders::BlockCause;

replace::Step stepOf(const char* cause, const char* format, const char* detail = "") {
    replace::Step step;
    step.cause = cause;
    step.format = format;
    step.detail = detail;
    return step;
}

// Two rows have the cause "service" and the same format: there the step's detail picks the
// sentence, "denied" for a missing part and "too old to replace itself" for an outdated program.
TEST(OutcomeTexts, StepsBecomeTheirSentences) {
    const struct {
        replace::Step step;
        const char* text;
    } rows[] = {
        {stepOf("link", "vst3"),
         "Le dossier VST3 de Windows est un raccourci vers un autre endroit : Harbelle Nexory n’y installe rien."},
        {stepOf("read-only", "clap"),
         "Le dossier CLAP de Windows a été modifié par un autre programme : Harbelle Nexory n’y installe rien."},
        {stepOf("service", "vst3", "denied"),
         "Une partie de Harbelle Nexory manque sur cet ordinateur. Réinstallez Harbelle Nexory."},
        {stepOf("service", "vst3", "too old to replace itself"),
         "Harbelle Nexory est trop ancien sur cet ordinateur pour se mettre à jour seul. Réinstallez Harbelle Nexory."},
        // A word that names no cause is a refused step of that format.
        {stepOf("not-done", "aax"), "Le système a refusé une étape de l’installation du AAX."},
        {stepOf("cancelled", ""), "Le système a refusé une étape de l’installation."},
        {stepOf("kept-by-answer", "vst3"), "Vous avez choisi de garder votre copie de ce plugin. Rien n’a été remplacé."},
        {stepOf("daw-holds-file", "vst3"), "Votre DAW utilise ce plugin : ce sera terminé à sa fermeture."},
        {stepOf("other-copy", "vst2"),
         "Une autre copie du VST2 de ce plugin est sur cet ordinateur et Harbelle Nexory ne peut pas la déplacer. Rien "
         "n’a changé."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.step.cause + " " + row.step.format);
        // The expected texts hold accents and curly apostrophes, so they must be read as UTF-8; a
        // plain juce::String made from a char pointer does not decode them.
        EXPECT_EQ(installOutcomeText(row.step), juce::String::fromUTF8(row.text));
    }
    // Without a format only the sentences that name none remain.
    EXPECT_EQ(installFailureText(BlockCause::chosenFolder, ""),
              juce::String::fromUTF8("Le système a refusé une étape de l’installation."));
    EXPECT_EQ(installFailureText(BlockCause::diskFull, ""),
              juce::String::fromUTF8("Il n’y a plus assez de place sur le disque."));
    // No cause means no sentence, even with a format, so an empty result can stand for "nothing to
    // say".
    EXPECT_EQ(installFailureText(BlockCause::none, "vst3"), "");
    replace::Note note;
    note.cause = "unknown-copy-left";
    EXPECT_TRUE(noteText(note).startsWith(juce::String::fromUTF8("Une copie de ce plugin que")));
}

TEST(OutcomeTexts, WordsOfFailuresAndStages) {
    // The first word alone decides: the format after it is ignored, and a detail without a format
    // works as well.
    EXPECT_EQ(verdictOfFirstWord("disk-full vst3"), BlockCause::diskFull);
    EXPECT_EQ(verdictOfFirstWord("link"), BlockCause::link);
    // The kind is derived from the very sentence shown to the person, so rewording one of these
    // sentences also affects how its failure is classified. A sentence that is not recognised
    // gives "unknown".
    EXPECT_EQ(installFailureKind(juce::String::fromUTF8("Téléchargement interrompu. Aucun plugin remplacé.")),
              "download-failed");
    EXPECT_EQ(installFailureKind(juce::String::fromUTF8("Installation impossible. Vérifiez l’espace disque.")),
              "disk-full");
    EXPECT_EQ(installFailureKind(juce::String::fromUTF8("Ce plugin n’a pas passé le contrôle de sécurité.")),
              "signature-invalid");
    EXPECT_EQ(installFailureKind("Autre chose."), "unknown");
    EXPECT_EQ(installStageName(1), "download");
    EXPECT_EQ(installStageName(8), "service-absent");
    // 8 still has a name and 9 does not; a number without a name gives "unknown", not an empty
    // text.
    EXPECT_EQ(installStageName(9), "unknown");
}

// Step, code and origin keep their defaults, so an incident made from this carries no prefix for
// them unless the test sets them.
InstallProgress finished(const char* text, bool succeeded, const char* detail = "") {
    InstallProgress progress;
    progress.subject = "Sonwick";
    progress.text = juce::String::fromUTF8(text);
    progress.succeeded = succeeded;
    progress.detail = detail;
    return progress;
}

TEST(QueueSummary, FailuresBecomeIncidentsAndSuccessesResolve) {
    std::vector<std::string> resolve;
    QueueFacts facts{"2.0.0", false, true, 0};

    // A success resolves what earlier failures recorded.
    EXPECT_FALSE(queueIncident(queueOutcomeOf(finished("Installé.", true), false, facts), resolve));
    EXPECT_EQ(resolve, (std::vector<std::string>{"install", "update", "migration"}));

    // A cancel or a kept copy is no incident and resolves nothing.
    for (const char* text : {"Installation annulée. Aucun plugin remplacé.",
                             "Vous avez choisi de garder votre copie de ce plugin. Rien n’a été remplacé."}) {
        EXPECT_FALSE(queueIncident(queueOutcomeOf(finished(text, false), false, facts), resolve)) << text;
        // The vector still held three kinds from the success above, so queueIncident empties it on
        // each call instead of adding to it.
        EXPECT_TRUE(resolve.empty());
    }

    // Installed without one refused format, done again after the DAW, the
    // second failure in a row: every prefix in its order.
    InstallProgress partial = finished("Installé en partie.", true, "link vst3");
    partial.step = "place";
    partial.code = 5;
    partial.from = "queue";
    facts.failuresInARow = 2;
    const auto incident = queueIncident(queueOutcomeOf(partial, true, facts), resolve);
    ASSERT_TRUE(incident);
    EXPECT_EQ(incident->kind, "update");
    EXPECT_EQ(incident->cause, "link");
    EXPECT_EQ(incident->format, "vst3");
    EXPECT_EQ(incident->productVersion, "2.0.0");
    // The parts are joined with "; " and the sentence shown to the person comes last. The facts
    // give the 2 failures, the second argument the DAW part, and the progress the rest.
    EXPECT_EQ(incident->detail, "stopped after 2 failures; done again after the DAW; installed without this format; "
                                "from queue; at place, code 5; Installé en partie.");

    // The first failure adds no count; a word naming nothing is "unknown".
    facts = QueueFacts{"", false, false, 1};
    const auto first = queueIncident(queueOutcomeOf(finished("Échec.", false, "odd vst3"), false, facts), resolve);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, "install");
    EXPECT_EQ(first->cause, "unknown");
    EXPECT_EQ(first->detail, "Échec.");
}

TEST(QueueSummary, ReportsOnlyWithARecordHook) {
    // This is the process-wide object itself, and the hooks set below refer to locals of this
    // test.
    IncidentHooks& hooks = incidentHooks();
    std::vector<std::string> events, resolved;
    std::vector<incidents::Incident> recorded;
    hooks.event = [&](std::string_view event) { events.emplace_back(event); };
    hooks.outcome = [&](std::vector<std::string> kinds, std::string product, std::string, std::string) {
        resolved = kinds;
        resolved.push_back(product);
    };
    // The event and outcome hooks are already set, yet this success reaches neither resolved kinds
    // nor product: the missing incident hook switches all of it off.
    queueOutcomeSummary(finished("Installé.", true), false, {});
    EXPECT_TRUE(resolved.empty());  // reports switched off

    hooks.incident = [&](incidents::Incident incident) { recorded.push_back(incident); };
    queueOutcomeSummary(finished("Téléchargement interrompu. Aucun plugin remplacé.", false), false, {});
    queueOutcomeSummary(finished("x", false), false, {});
    InstallProgress formats = finished("x", false);
    // This subject stands for a change of formats, not for a product. Its failure is not recorded,
    // which is why three failures leave 2 incidents.
    formats.subject = "formats";
    queueOutcomeSummary(formats, false, {});
    queueOutcomeSummary(finished("Installé.", true), false, {});
    // Reset before the assertions, so a failing ASSERT cannot leave hooks that point to destroyed
    // locals.
    hooks = IncidentHooks{};
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].cause, "download-failed");
    // Two failures were recorded but one event was sent: the download failure has an event and the
    // unrecognised text has none.
    EXPECT_EQ(events, std::vector<std::string>{"download-error"});
    EXPECT_EQ(resolved, (std::vector<std::string>{"install", "update", "migration", "Sonwick"}));
}

}  // namespace
