#include "app/install/replace/copy_decisions.h"

#include <algorithm>

namespace torva::nexory::replace {
namespace {

bool keepsFormat(const Note& note) { return note.cause == "same-name" || note.cause == "kept-by-answer"; }

bool isCopyNote(const Note& note) {
    return keepsFormat(note) || note.cause == "unknown-copy-left" || note.cause == "copy-left-for-daw";
}

Note noteOfCopy(const Copy& copy, std::string cause, std::string detail) {
    Note note;
    note.format = copy.format;
    note.cause = std::move(cause);
    note.place = copy.scope;
    note.detail = std::move(detail);
    note.folder = splitLastPathPart(copy.path);
    return note;
}

void removeWhere(std::vector<std::string>& list, const auto& drop) {
    list.erase(std::remove_if(list.begin(), list.end(), drop), list.end());
}

}  // namespace

RunState checkRequestFormats(World& world, const Request& request) {
    RunState state;
    for (const Target& target : world.targets(request)) {
        if (target.unknownFormat) continue;
        if (target.refusal.ok()) {
            state.installHere.push_back(target.format);
            continue;
        }
        state.outcome.notes.push_back(noteOfTarget(target));
        if (request.migration) {
            failStep(state, target.refusal);
            return state;
        }
    }
    if (state.installHere.empty()) {
        Step step;
        if (!state.outcome.notes.empty()) {
            step = stepOfNote(state.outcome.notes.front());
        } else {
            step.cause = "no-format";
            step.step = "check";
            step.detail = "no format of this delivery installs here";
        }
        failStep(state, step);
        return state;
    }
    copyDecisions(request, world.copies(request, state.installHere), state);
    prepareRequest(world, request, state);
    return state;
}

void copyDecisions(const Request& request, const std::vector<Copy>& copies, RunState& state) {
    Outcome& outcome = state.outcome;
    state.toSetAside.clear();
    outcome.unknown.clear();
    outcome.notes.erase(std::remove_if(outcome.notes.begin(), outcome.notes.end(), isCopyNote), outcome.notes.end());

    std::vector<std::string> working = state.installHere;
    const auto concerned = [&](const Copy& copy) { return listHas(working, copy.format); };

    for (const Copy& copy : copies)
        if (copy.strayed && concerned(copy)) outcome.notes.push_back(noteOfCopy(copy, "copy-left-for-daw", copy.placeName));

    for (const Copy& copy : copies) {
        if (!concerned(copy) || copy.status != 1 || copy.strayed) continue;
        if (copy.mover == 2) {
            outcome.notes.push_back(noteOfCopy(copy, copy.atPlace ? "same-name" : "unknown-copy-left",
                                               copy.reason.empty() ? "not-movable" : copy.reason));
        } else if (request.answer == Answer::none) {
            outcome.unknown.push_back(copy);
        } else if (request.answer == Answer::replace) {
            state.toSetAside.push_back(copy);
        } else {
            outcome.notes.push_back(
                noteOfCopy(copy, copy.atPlace ? "kept-by-answer" : "unknown-copy-left", "the client answered Non"));
        }
    }

    for (const Note& note : outcome.notes)
        if (keepsFormat(note)) removeWhere(working, [&](const std::string& format) { return format == note.format; });
    if (!state.firstPass.empty())
        removeWhere(working, [&](const std::string& format) { return !listHas(state.firstPass, format); });

    state.keptSame.clear();
    for (const Copy& copy : copies) {
        if (!concerned(copy) || copy.status != 0 || copy.strayed) continue;
        if (copy.sameBuild && !request.reinstall) {
            if (!listHas(state.keptSame, copy.format)) state.keptSame.push_back(copy.format);
        } else if (!copy.currentAtPlace) {
            if (copy.mover == 2) {
                Step step;
                step.cause = copy.atPlace ? "not-movable" : "other-copy";
                step.format = copy.format;
                step.step = "check";
                step.detail = copy.reason;
                step.place = copy.scope;
                step.folder = splitLastPathPart(copy.path);
                failStep(state, step);
                return;
            }
            state.toSetAside.push_back(copy);
        }
        // A current copy at the place is replaced where it stands by the placement.
    }

    state.toInstall = working;
    state.toSetAside.erase(std::remove_if(state.toSetAside.begin(), state.toSetAside.end(),
                                          [&](const Copy& copy) { return !listHas(working, copy.format); }),
                           state.toSetAside.end());

    const auto kept = std::find_if(outcome.notes.begin(), outcome.notes.end(), keepsFormat);
    if (kept != outcome.notes.end() && (working.empty() || request.migration)) failStep(state, stepOfNote(*kept));
}

}  // namespace torva::nexory::replace
