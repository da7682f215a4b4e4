/*
 * Drives one replacement through the World and undoes it when a step fails. Run::go first checks,
 * downloads and decides again from freshly read copies, and up to there a failure simply ends the
 * run. After that placeAndSetAside changes folders, recording what it did in state_.outcome.placed
 * and state_.outcome.asides. putBackAll undoes exactly what those two lists hold, so each success
 * has to be entered there at once. The journal is written before a copy moves, and ends at "kept"
 * or "back".
 */
#include "app/install/replace/replace_run.h"

#include <algorithm>
#include <optional>

#include "app/install/replace/copy_decisions.h"
#include "app/install/replace/run_state.h"

namespace torva::nexory::replace {

bool listHas(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

std::string splitLastPathPart(const std::string& path) {
    // "C:\Plug-ins\A.vst3" gives "C:\Plug-ins"; a path that ends in a separator loses only that
    // separator.
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// everythingPutBack is true because nothing has moved yet; once something may have moved, the run
// has to end through putBackAll instead.
void failStep(RunState& state, const Step& step) {
    state.outcome.code = 3;
    state.outcome.step = step;
    state.outcome.everythingPutBack = true;
    state.stop = true;
}

void prepareRequest(World& world, const Request& request, RunState& state) {
    if (state.stop) return;
    const auto byService = [](const Copy& copy) { return copy.mover == 1; };
    bool serviceMoves = std::any_of(state.toSetAside.begin(), state.toSetAside.end(), byService);
    // Copies still waiting for an answer count too, so the World learns of the service's part even
    // when only an undecided copy needs it.
    if (!serviceMoves)
        serviceMoves = std::any_of(state.outcome.unknown.begin(), state.outcome.unknown.end(), byService);
    const Step prepared = world.prepare(request, state.toInstall, serviceMoves);
    if (!prepared.ok()) {
        failStep(state, prepared);
        return;
    }
    // Code 2 is set only after preparation succeeded; a failed preparation has already ended the
    // run with code 3.
    if (!state.outcome.unknown.empty()) {
        state.outcome.code = 2;
        state.stop = true;
    }
}

namespace {

// Works on its own copy of the outcome: the notes and unknown copies gathered so far stay in the
// result, and the caller's state is left as it was.
Outcome outcomeOfStep(Outcome outcome, const Step& step, bool everythingPutBack) {
    outcome.code = 3;
    outcome.step = step;
    outcome.everythingPutBack = everythingPutBack;
    return outcome;
}

// With toInstall {vst3, clap} and keptSame {clap} the result is {vst3}. An empty result means no
// download, yet copies elsewhere may still be set aside.
std::vector<std::string> formatsToPlace(const RunState& state) {
    std::vector<std::string> formats;
    for (const auto& format : state.toInstall)
        if (!listHas(state.keptSame, format)) formats.push_back(format);
    return formats;
}

Step simpleStep(const char* cause, const std::string& format, const std::string& step, const char* detail) {
    Step made;
    made.cause = cause;
    made.format = format;
    made.step = step;
    made.detail = detail;
    return made;
}

// Serves a single run: state_ and announced_ gather its record from the first step on. The World
// and the request are held by reference and must outlive the object.
class Run {
public:
    Run(World& world, const Request& request) : world_(world), request_(request) {}

    Outcome go() {
        world_.report(request_, "start", "", "started", Step{});
        state_ = checkRequestFormats(world_, request_);
        if (state_.stop) return finishRun(state_.outcome);

        if (const auto toPlace = formatsToPlace(state_); !toPlace.empty()) {
            const Step fetched = world_.fetch(request_, toPlace);
            if (!fetched.ok()) return finishRun(outcomeOfStep(state_.outcome, fetched, true));
            // Saved before copyDecisions works out the decisions again, because toInstall may then
            // change.
            state_.firstPass = state_.toInstall;
            // The copies are read anew after the download, so the decisions rest on what stands on
            // the computer now and not on what the check saw.
            copyDecisions(request_, world_.copies(request_, state_.installHere), state_);
            prepareRequest(world_, request_, state_);
            if (state_.stop) return finishRun(state_.outcome);
        }

        // From here on plug-in folders change: whatever goes wrong, put back.
        try {
            if (auto ended = placeAndSetAside()) return *ended;
        } catch (const Cut&) {
            // Cut leaves folders and journal as they are; the records already written are what a
            // later start works from.
            throw;
        } catch (...) {
            (void)putBackAll(simpleStep("system-refused", "", "exception", "the operation was cut"));
            // The exception goes on to the caller after the put-back, so no "end" report is made
            // for such a run.
            throw;
        }

        // Reached only when every step succeeded and the second reading was clear. From here the
        // old copies stay in the reserve, and a failed journal write no longer changes the
        // outcome.
        for (const Aside& aside : state_.outcome.asides) (void)world_.journal(request_, aside.copy, "kept", aside.result);
        state_.outcome.kept = state_.keptSame;
        state_.outcome.code = 1;
        return finishRun(state_.outcome);
    }

private:
    // Placement, the other copies set aside and the reading again; an
    // outcome when the run ended there.
    std::optional<Outcome> placeAndSetAside() {
        // Both lists are fixed here, so the loops below work from the same decisions from start to
        // finish.
        const std::vector<Copy> toSetAside = state_.toSetAside;
        const std::vector<std::string> toPlace = formatsToPlace(state_);
        std::vector<std::string> together;
        for (const std::string& format : toPlace) {
            // Only the leading formats whose place is free go together. With {clap, vst3, vst2}
            // and an old vst3 copy in place, the list is {clap}: the loop stops at vst3, and vst2
            // is left out too, which keeps the placing order.
            const bool setAsideFirst = std::any_of(toSetAside.begin(), toSetAside.end(), [&](const Copy& copy) {
                return copy.format == format && copy.atPlace;
            });
            if (setAsideFirst) break;
            together.push_back(format);
        }
        // The copies set aside beside the new ones are journalled before
        // anything is placed: a run cut between the placement and their
        // set-aside leaves the record the next start finishes the move from.
        for (const Copy& copy : toSetAside) {
            // Copies in place, and copies of formats that are not placed now, get their "started"
            // record in setAsideOne, just before they move.
            if (copy.atPlace || !listHas(toPlace, copy.format)) continue;
            if (!world_.journal(request_, copy, "started", StepResult{}))
                return finishRun(putBackAll(
                    simpleStep("system-refused", copy.format, "journal", "the journal could not be written")));
            announced_.push_back(copy);
        }
        if (together.size() > 1) world_.placeTogether(request_, together);
        for (const std::string& format : toPlace) {
            // The old copy in the format's own place has to leave before the new one can take that
            // place.
            for (const Copy& copy : toSetAside) {
                if (copy.format != format || !copy.atPlace) continue;
                const Step failed = setAsideOne(copy, "set-aside-in-place");
                if (!failed.ok()) return finishRun(putBackAll(failed));
            }
            const StepResult placed = world_.place(request_, format);
            if (!placed.done) {
                // An undone placement may carry a step without a cause, which would read as
                // success; it is given "system-refused" so that the run ends as failed.
                Step failure = placed.step.ok() ? simpleStep("system-refused", format, "place", "not put in place")
                                                : placed.step;
                if (failure.format.empty()) failure.format = format;
                if (failure.step.empty()) failure.step = "place";
                world_.report(request_, "place", format, "failed", failure);
                return finishRun(putBackAll(failure));
            }
            world_.report(request_, "place", format, "done", Step{});
            // putBackAll takes out only the formats listed here, so a format whose placement
            // failed is not taken out.
            state_.outcome.placed.push_back(format);
        }
        // Copies elsewhere go last: until every new format stands in its place, they remain where
        // they were.
        for (const Copy& copy : toSetAside) {
            if (copy.atPlace) continue;
            const Step failed = setAsideOne(copy, "set-aside-other-copy");
            if (!failed.ok()) return finishRun(putBackAll(failed));
        }
        // Reads all of toInstall, including formats whose same build was kept. A copy with status
        // 0 that none of the three flags excuses undoes the whole run, even though every placement
        // succeeded.
        for (const Copy& copy : world_.copies(request_, state_.toInstall)) {
            if (copy.status != 0 || copy.sameBuild || copy.currentAtPlace || copy.strayed) continue;
            Step step = simpleStep("other-copy", copy.format, "read-again",
                                   "a copy of ours is still beside the Harbelle's edition");
            step.place = copy.scope;
            step.folder = splitLastPathPart(copy.path);
            return finishRun(putBackAll(step));
        }
        return std::nullopt;
    }

    // Goes through reserve, "started" record, move, then an "aside" or "back" record. Returns a
    // step with an empty cause on success; the caller has to pass a failure to putBackAll, since
    // nothing is undone here.
    Step setAsideOne(const Copy& copy, const char* stepName) {
        // Completes only what the World left empty, so its own account of a failure is kept.
        const auto filled = [&](Step step) {
            if (step.format.empty()) step.format = copy.format;
            if (step.step.empty()) step.step = stepName;
            if (step.place.empty()) step.place = copy.scope;
            return step;
        };
        const StepResult reserve = world_.reserveFor(request_, copy);
        if (!reserve.step.ok()) {
            const Step failure = filled(reserve.step);
            world_.report(request_, stepName, copy.format, "failed", failure);
            return failure;
        }
        // Nothing moves unless the journal knows the copy is about to.
        if (!world_.journal(request_, copy, "started", reserve))
            return simpleStep("system-refused", copy.format, "journal", "the journal could not be written");

        const StepResult aside = world_.setAside(request_, copy, reserve);
        if (aside.done) {
            (void)world_.journal(request_, copy, "aside", aside);
            Step record;
            record.format = copy.format;
            record.step = stepName;
            record.detail = copy.kind + " by the " + (copy.mover == 1 ? "service" : "account");
            record.place = copy.scope;
            world_.report(request_, stepName, copy.format, "done", record);
            // This entry, with the move's result, is what giveBack later needs to return the copy.
            state_.outcome.asides.push_back({copy, aside});
            return {};
        }
        (void)world_.journal(request_, copy, "back", aside);
        const Step failure =
            filled(aside.step.ok() ? simpleStep("system-refused", copy.format, stepName, "not set aside") : aside.step);
        world_.report(request_, stepName, copy.format, "failed", failure);
        return failure;
    }

    // The new copies are taken out first so that their places are free again when the old ones
    // return. Both lists are walked backwards, undoing the latest step first.
    Outcome putBackAll(const Step& step) {
        Outcome& outcome = state_.outcome;
        for (auto format = outcome.placed.rbegin(); format != outcome.placed.rend(); ++format)
            world_.takeOut(request_, *format);
        outcome.placed.clear();
        // Announced copies that never left their place keep no record.
        for (const Copy& copy : announced_) {
            // Matched by path against the asides, so this has to run before that list is cleared.
            // A copy that did move gets its "back" record below, and only if it really returned.
            const bool aside = std::any_of(outcome.asides.begin(), outcome.asides.end(),
                                           [&](const Aside& a) { return a.copy.path == copy.path; });
            if (!aside) (void)world_.journal(request_, copy, "back", StepResult{});
        }
        announced_.clear();
        bool everyCopyBack = true;
        for (auto aside = outcome.asides.rbegin(); aside != outcome.asides.rend(); ++aside) {
            const bool back = world_.giveBack(request_, aside->copy, aside->result);
            // A copy that stays in the reserve keeps its "aside" record.
            if (back) (void)world_.journal(request_, aside->copy, "back", aside->result);
            world_.report(request_, "put-back", aside->copy.format, back ? "done" : "failed", Step{});
            // One copy that cannot return does not stop the others; it only makes
            // everythingPutBack false.
            everyCopyBack = everyCopyBack && back;
        }
        outcome.asides.clear();
        return outcomeOfStep(outcome, step, everyCopyBack);
    }

    // Every normal end of go() passes through here, which makes "end" the last report of the run.
    Outcome finishRun(const Outcome& outcome) {
        world_.report(request_, "end", outcome.step.format, finalWord(outcome), outcome.step);
        return outcome;
    }

    World& world_;
    const Request& request_;
    RunState state_;
    // Copies journalled as "started" before the first placement; putBackAll closes the records of
    // those that did not move.
    std::vector<Copy> announced_;
};

}  // namespace

Outcome run(World& world, const Request& request) { return Run(world, request).go(); }

}  // namespace torva::nexory::replace
