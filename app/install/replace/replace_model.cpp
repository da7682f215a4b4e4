/*
 * Turns the replacement's records into one another: a Target's refusal becomes a Note, a Note
 * becomes a Step of the check phase, and an Outcome becomes its closing word.
 */
#include "app/install/replace/replace_model.h"

namespace torva::nexory::replace {

const char* finalWord(const Outcome& outcome) {
    if (outcome.code == 1) return "done";
    if (outcome.code == 2) return "asked";
    if (outcome.code == 3 && outcome.step.cause == "kept-by-answer") return "kept";
    return "failed";
}

// heldByDaw stays false, and a note with an empty cause gives a step that counts as success.
Step stepOfNote(const Note& note) {
    Step step;
    step.cause = note.cause;
    step.format = note.format;
    step.step = "check";
    step.detail = note.detail;
    step.place = note.place;
    step.folder = note.folder;
    step.code = note.code;
    return step;
}

Note noteOfTarget(const Target& target) {
    Note note;
    note.format = target.format;
    note.cause = target.refusal.cause;
    note.place = target.refusal.place;
    note.detail = target.refusal.detail;
    note.code = target.refusal.code;
    return note;
}

}  // namespace torva::nexory::replace
