/*
 * Drives run() against a scripted World and checks the exact sequence of effects as well as the
 * outcome. A script fills ScriptedWorld and Request, run() calls the World methods, note() turns
 * those calls into lines of text, and the test compares the lines with an expected list. A run
 * that installs shows as copies and prepare, a fetch, copies and prepare again, then set-asides
 * and placements, then a last reading. Separate tests cover the lists and notes of an outcome, and
 * what is undone when a World call throws midway.
 */
#include "app/install/replace/replace_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>

namespace {

using namespace torva::nexory::replace;

// A computer that answers from a script and writes down every call made to
// it, so a run's order of effects can be compared as a whole.
class ScriptedWorld final : public World {
public:
    std::vector<Target> targetList;
    std::vector<std::vector<Copy>> readings;  // one per call of copies; the last one repeats
    // A default Step has an empty cause and lets the run go on; a script sets a cause to make the
    // preparation or the download fail.
    Step prepared, fetched;
    // placeFails holds formats such as "clap", while the other three sets hold full copy paths, so
    // a name put in the wrong kind of set matches nothing.
    std::set<std::string> placeFails, asideFails, giveBackFails, reserveFails;
    bool startedRefused = false;
    // Called with the text of a call just after it is recorded, so a test can throw from one
    // chosen point in the run. Left empty, it is skipped.
    std::function<void(const std::string& call)> thrower;
    std::vector<std::string> calls;
    // Kept apart from calls, so the expected lists hold effects and readings but no progress
    // messages.
    std::vector<std::string> reports;

    // Not recorded, which is why rows that end at the folder check expect an empty call list.
    std::vector<Target> targets(const Request&) override { return targetList; }
    std::vector<Copy> copies(const Request&, const std::vector<std::string>& formats) override {
        note("copies " + joined(formats));
        // Must come before the index is computed: size() - 1 on an empty list would wrap round to
        // a huge number.
        if (readings.empty()) return {};
        // With three readings, four calls give indexes 0, 1, 2, 2. A script that wants the last
        // reading to differ from the one after the download must therefore supply all three.
        const std::size_t index = std::min(reads++, readings.size() - 1);
        return readings[index];
    }
    Step prepare(const Request&, const std::vector<std::string>& formats, bool serviceMoves) override {
        note("prepare " + joined(formats) + (serviceMoves ? " +service" : ""));
        return prepared;
    }
    Step fetch(const Request&, const std::vector<std::string>& formats) override {
        note("fetch " + joined(formats));
        return fetched;
    }
    StepResult reserveFor(const Request&, const Copy& copy) override {
        note("reserve " + copy.path);
        StepResult result;
        // A failed reservation is told by its cause, unlike setAside and place, which tell it
        // through done.
        if (reserveFails.count(copy.path)) result.step.cause = "disk-full";
        result.reservePath = "R\\" + copy.path;
        return result;
    }
    StepResult setAside(const Request&, const Copy& copy, const StepResult& reserve) override {
        note("aside " + copy.path);
        // Starts from the reservation, so its reservePath is still in the result that later steps
        // receive.
        StepResult result = reserve;
        result.done = !asideFails.count(copy.path);
        return result;
    }
    bool giveBack(const Request&, const Copy& copy, const StepResult&) override {
        note("give-back " + copy.path);
        return !giveBackFails.count(copy.path);
    }
    StepResult place(const Request&, const std::string& format) override {
        note("place " + format);
        // A failure sets done to false and gives no cause, so the "system-refused" expected in the
        // rows is supplied by run() itself.
        StepResult result;
        result.done = !placeFails.count(format);
        return result;
    }
    void takeOut(const Request&, const std::string& format) override { note("take-out " + format); }
    void placeTogether(const Request&, const std::vector<std::string>& formats) override {
        note("together " + joined(formats));
    }
    bool journal(const Request&, const Copy& copy, const char* state, const StepResult&) override {
        note(std::string("journal ") + state + " " + copy.path);
        // The state is turned into a string because comparing two char pointers would compare
        // addresses. The refused "started" entry is already noted by then and still shows in the
        // expected calls.
        return !(startedRefused && std::string(state) == "started");
    }
    void report(const Request&, const char* step, const std::string& subject, const std::string& status,
                const Step&) override {
        reports.push_back(std::string(step) + " " + subject + " " + status);
    }

private:
    void note(const std::string& call) {
        // Recorded before the thrower runs, so the call that throws is itself the last entry,
        // unless the run goes on to undo something.
        calls.push_back(call);
        if (thrower) thrower(call);
    }
    static std::string joined(const std::vector<std::string>& list) {
        std::string text;
        // The comma depends on whether text is still empty: "vst3" then "clap" gives "vst3,clap",
        // with no comma at either end.
        for (const auto& item : list) text += (text.empty() ? "" : ",") + item;
        return text;
    }
    std::size_t reads = 0;
};

Target usable(const std::string& format) { return Target{format, {}, false}; }
// Fills the refusal with the step "folder". Rows that expect "check" instead show where run()
// replaces that step with its own.
Target refused(const std::string& format, const std::string& cause) {
    Target target{format, {}, false};
    target.refusal.cause = cause;
    target.refusal.step = "folder";
    target.refusal.detail = "the folder is not usable";
    return target;
}

// Separate bits, so they combine with |: atPlace | current | same is 7. A value of 0 means a
// proven former copy, elsewhere, that can be moved without the service.
enum Flag : unsigned { atPlace = 1, current = 2, same = 4, unproven = 8, service = 16, nobody = 32, strayed = 64 };

// Derives the dependent fields so that a script can't build a contradictory copy. currentAtPlace
// needs both atPlace and current, and sameBuild needs same as well, so same alone has no effect.
// For example, atPlace | unproven | service gives kind "former", status 1 and mover 1.
Copy copyOf(const std::string& format, const std::string& path, unsigned flags) {
    Copy copy;
    copy.product = "Sonwick";
    copy.format = format;
    copy.path = path;
    copy.scope = "computer";
    copy.placeName = "standard";
    copy.kind = (flags & current) ? "harbelle" : "former";
    copy.status = (flags & unproven) ? 1 : 0;
    // nobody wins over service when both are set: the result is 2, not 1.
    copy.mover = (flags & nobody) ? 2 : (flags & service) ? 1 : 0;
    copy.atPlace = flags & atPlace;
    copy.currentAtPlace = (flags & atPlace) && (flags & current);
    copy.sameBuild = copy.currentAtPlace && (flags & same);
    copy.strayed = flags & strayed;
    return copy;
}

// One scenario: script prepares a fresh world and request, and the rest is what run() must
// produce. In these rows code 1 is success, 2 a question still to be answered and 3 a stop.
// everythingPutBack is also true when nothing was moved at all.
struct Row {
    const char* name;
    std::function<void(ScriptedWorld&, Request&)> script;
    int code;
    const char* cause;
    const char* step;
    bool everythingPutBack;
    std::vector<std::string> calls;
};

// Shared by several rows, which also use the path as the key for scripted failures. At namespace
// scope the lambdas can use them without a capture.
const Copy vst3Old = copyOf("vst3", "C:\\VST3\\Sonwick.vst3", atPlace);
const Copy clapOld = copyOf("clap", "C:\\CLAP\\Sonwick.clap", atPlace);
const Copy vst3Elsewhere = copyOf("vst3", "D:\\Old\\Sonwick.vst3", 0);

TEST(ReplaceRun, DecisionTableDrivesTheWorldInOrder) {
    const std::vector<Row> rows = {
        {"the same build stands in place: nothing downloaded or placed",
         [](ScriptedWorld& w, Request&) {
             // The single reading serves both calls of copies: the check at the start and the last
             // reading, which still happens although nothing was fetched.
             w.targetList = {usable("vst3")};
             w.readings = {{copyOf("vst3", "C:\\VST3\\Sonwick.vst3", atPlace | current | same)}};
         },
         1, "", "", true, {"copies vst3", "prepare vst3", "copies vst3"}},
        {"reinstall places the same build again where it stands",
         [](ScriptedWorld& w, Request& r) {
             // The same copy as in the row above, but now it is fetched and placed over. No
             // reserve or journal call is expected, so a current copy in its place is not set
             // aside first.
             r.reinstall = true;
             w.targetList = {usable("vst3")};
             w.readings = {{copyOf("vst3", "C:\\VST3\\Sonwick.vst3", atPlace | current | same)}};
         },
         1, "", "", true, {"copies vst3", "prepare vst3", "fetch vst3", "copies vst3", "prepare vst3", "place vst3",
                           "copies vst3"}},
        {"every folder refused: the first refusal ends the run",
         [](ScriptedWorld& w, Request&) { w.targetList = {refused("vst3", "not-a-folder"), refused("clap", "link")}; },
         3, "not-a-folder", "check", true, {}},
        {"a migration stops at its second folder's refusal",
         [](ScriptedWorld& w, Request& r) {
             // The usable vst3 folder doesn't save the run: under migration one refusal ends it,
             // before any reading. Without migration, a refused folder beside usable ones becomes
             // a note, as OutcomeListsAndNotes shows.
             r.migration = true;
             w.targetList = {usable("vst3"), refused("clap", "link")};
         },
         3, "link", "folder", true, {}},
        {"no format the World knows",
         [](ScriptedWorld& w, Request&) {
             // refused() is used here just to build a refusal. Its cause "x" must not surface: the
             // true in the last member makes the run answer "no-format".
             w.targetList = {Target{"au", refused("au", "x").refusal, true}};
         },
         3, "no-format", "check", true, {}},
        {"an unproven copy at the place, answered no: kept, nothing downloaded",
         [](ScriptedWorld& w, Request& r) {
             // The answer drops the format whose place is taken. It was the only one, so the run
             // ends before prepare.
             r.answer = Answer::keep;
             w.targetList = {usable("vst3")};
             w.readings = {{copyOf("vst3", "C:\\VST3\\Sonwick.vst3", atPlace | unproven)}};
         },
         3, "kept-by-answer", "check", true, {"copies vst3"}},
        {"an unproven copy without answer: asked after preparation",
         [](ScriptedWorld& w, Request&) {
             // The service flag gives mover 1, which reaches prepare as serviceMoves and shows as
             // "+service". The run stops with code 2 and an empty cause, as this is a question and
             // not a failure.
             w.targetList = {usable("vst3")};
             w.readings = {{copyOf("vst3", "C:\\VST3\\Sonwick.vst3", atPlace | unproven | service)}};
         },
         2, "", "", true, {"copies vst3", "prepare vst3 +service"}},
        {"a failing preparation comes before the question",
         [](ScriptedWorld& w, Request&) {
             // The same unanswered copy would lead to code 2, but the failed preparation wins with
             // code 3.
             w.targetList = {usable("vst3")};
             w.readings = {{copyOf("vst3", "C:\\VST3\\Sonwick.vst3", atPlace | unproven)}};
             w.prepared.cause = "disk-full";
             w.prepared.step = "prepare";
         },
         3, "disk-full", "prepare", true, {"copies vst3", "prepare vst3"}},
        {"an unproven copy elsewhere, answered no, stays and the format installs",
         [](ScriptedWorld& w, Request& r) {
             // Without atPlace the unknown copy doesn't block the folder, so the answer leaves it
             // alone and vst3 is still placed. Neither reserve nor journal is called for it.
             r.answer = Answer::keep;
             w.targetList = {usable("vst3")};
             w.readings = {{copyOf("vst3", "D:\\Other\\Sonwick.vst3", unproven)}};
         },
         1, "", "", true, {"copies vst3", "prepare vst3", "fetch vst3", "copies vst3", "prepare vst3", "place vst3",
                           "copies vst3"}},
        {"a copy of ours elsewhere that nobody may move stops before the download",
         [](ScriptedWorld& w, Request&) {
             // Mover 2 on a proven copy is found at the first reading, so neither prepare nor
             // fetch is reached.
             w.targetList = {usable("vst3")};
             w.readings = {{copyOf("vst3", "D:\\Old\\Sonwick.vst3", nobody)}};
         },
         3, "other-copy", "check", true, {"copies vst3"}},
        {"a fetch failure touches no copy",
         [](ScriptedWorld& w, Request&) {
             w.targetList = {usable("vst3")};
             w.readings = {{vst3Old}};
             w.fetched.cause = "security";
             w.fetched.step = "open-delivery";
         },
         3, "security", "open-delivery", true, {"copies vst3", "prepare vst3", "fetch vst3"}},
        {"in-place copies go right before their format, other copies after all",
         [](ScriptedWorld& w, Request&) {
             // The copy elsewhere comes first in the reading yet is moved last, so atPlace sets
             // the order and not the list. Its "started" entry is written before the first
             // placement and again after its reservation. The third reading must be empty:
             // repeating the second would still show the D: copy and end in "other-copy". The
             // "kept" entries wait for that reading.
             w.targetList = {usable("vst3"), usable("clap")};
             w.readings = {{vst3Elsewhere, vst3Old, clapOld}, {vst3Elsewhere, vst3Old, clapOld}, {}};
         },
         1, "", "", true,
         {"copies vst3,clap", "prepare vst3,clap", "fetch vst3,clap", "copies vst3,clap", "prepare vst3,clap",
          "journal started D:\\Old\\Sonwick.vst3",
          "reserve C:\\VST3\\Sonwick.vst3", "journal started C:\\VST3\\Sonwick.vst3", "aside C:\\VST3\\Sonwick.vst3",
          "journal aside C:\\VST3\\Sonwick.vst3", "place vst3", "reserve C:\\CLAP\\Sonwick.clap",
          "journal started C:\\CLAP\\Sonwick.clap", "aside C:\\CLAP\\Sonwick.clap",
          "journal aside C:\\CLAP\\Sonwick.clap", "place clap", "reserve D:\\Old\\Sonwick.vst3",
          "journal started D:\\Old\\Sonwick.vst3", "aside D:\\Old\\Sonwick.vst3",
          "journal aside D:\\Old\\Sonwick.vst3", "copies vst3,clap", "journal kept C:\\VST3\\Sonwick.vst3",
          "journal kept C:\\CLAP\\Sonwick.clap", "journal kept D:\\Old\\Sonwick.vst3"}},
        {"the second place fails: taken out and given back from the last",
         [](ScriptedWorld& w, Request&) {
             // clap is already set aside when its placement fails, so it is given back but not
             // taken out; vst3 needs both. Giving vst3 back fails too, so no "back" entry is
             // written for it and everythingPutBack is false.
             w.targetList = {usable("vst3"), usable("clap")};
             w.readings = {{vst3Old, clapOld}};
             w.placeFails = {"clap"};
             w.giveBackFails = {vst3Old.path};
         },
         3, "system-refused", "place", false,
         {"copies vst3,clap", "prepare vst3,clap", "fetch vst3,clap", "copies vst3,clap", "prepare vst3,clap",
          "reserve C:\\VST3\\Sonwick.vst3", "journal started C:\\VST3\\Sonwick.vst3", "aside C:\\VST3\\Sonwick.vst3",
          "journal aside C:\\VST3\\Sonwick.vst3", "place vst3", "reserve C:\\CLAP\\Sonwick.clap",
          "journal started C:\\CLAP\\Sonwick.clap", "aside C:\\CLAP\\Sonwick.clap",
          "journal aside C:\\CLAP\\Sonwick.clap", "place clap", "take-out vst3", "give-back C:\\CLAP\\Sonwick.clap",
          "journal back C:\\CLAP\\Sonwick.clap", "give-back C:\\VST3\\Sonwick.vst3"}},
        {"a copy elsewhere is journalled before the placement, and its record goes when the placement fails",
         [](ScriptedWorld& w, Request&) {
             // The D: copy was journalled but never moved, so undoing it means one "back" entry
             // and no give-back.
             w.targetList = {usable("vst3")};
             w.readings = {{vst3Elsewhere}};
             w.placeFails = {"vst3"};
         },
         3, "system-refused", "place", true,
         {"copies vst3", "prepare vst3", "fetch vst3", "copies vst3", "prepare vst3",
          "journal started D:\\Old\\Sonwick.vst3", "place vst3", "journal back D:\\Old\\Sonwick.vst3"}},
        {"the journal refuses before anything moves",
         [](ScriptedWorld& w, Request&) {
             // The reservation comes before the journal entry, and the set-aside after it. A
             // refused entry therefore stops the run while the old copy is still in its place.
             w.targetList = {usable("vst3")};
             w.readings = {{vst3Old}};
             w.startedRefused = true;
         },
         3, "system-refused", "journal", true,
         {"copies vst3", "prepare vst3", "fetch vst3", "copies vst3", "prepare vst3",
          "reserve C:\\VST3\\Sonwick.vst3", "journal started C:\\VST3\\Sonwick.vst3"}},
        {"a set-aside that fails is journalled back and nothing else is undone",
         [](ScriptedWorld& w, Request&) {
             // The copy never left its place, so its entry is closed with "back" without a
             // give-back, and place is not reached.
             w.targetList = {usable("vst3")};
             w.readings = {{vst3Old}};
             w.asideFails = {vst3Old.path};
         },
         3, "system-refused", "set-aside-in-place", true,
         {"copies vst3", "prepare vst3", "fetch vst3", "copies vst3", "prepare vst3",
          "reserve C:\\VST3\\Sonwick.vst3", "journal started C:\\VST3\\Sonwick.vst3", "aside C:\\VST3\\Sonwick.vst3",
          "journal back C:\\VST3\\Sonwick.vst3"}},
        {"the reading again still finds a copy of ours beside the new one",
         [](ScriptedWorld& w, Request&) {
             // The D: copy appears only in the third reading, after vst3 was placed. That is still
             // early enough to undo everything, because no "kept" entry has been written yet.
             w.targetList = {usable("vst3")};
             w.readings = {{vst3Old}, {vst3Old}, {vst3Elsewhere}};
         },
         3, "other-copy", "read-again", true,
         {"copies vst3", "prepare vst3", "fetch vst3", "copies vst3", "prepare vst3",
          "reserve C:\\VST3\\Sonwick.vst3", "journal started C:\\VST3\\Sonwick.vst3", "aside C:\\VST3\\Sonwick.vst3",
          "journal aside C:\\VST3\\Sonwick.vst3", "place vst3", "copies vst3", "take-out vst3",
          "give-back C:\\VST3\\Sonwick.vst3", "journal back C:\\VST3\\Sonwick.vst3"}},
        {"the pass after the download never brings back a dropped format",
         [](ScriptedWorld& w, Request& r) {
             // The second reading no longer shows the clap copy, yet prepare and fetch go on with
             // vst3 alone. The second copies call still names both formats, while the last one
             // names just vst3.
             r.answer = Answer::keep;
             w.targetList = {usable("vst3"), usable("clap")};
             w.readings = {{copyOf("clap", "C:\\CLAP\\Sonwick.clap", atPlace | unproven)}, {}};
         },
         1, "", "", true,
         {"copies vst3,clap", "prepare vst3", "fetch vst3", "copies vst3,clap", "prepare vst3", "place vst3",
          "copies vst3"}},
        {"formats with nothing to set aside are told to the world together before their placements",
         [](ScriptedWorld& w, Request&) { w.targetList = {usable("vst3"), usable("aax"), usable("clap")}; },
         1, "", "", true,
         {"copies vst3,aax,clap", "prepare vst3,aax,clap", "fetch vst3,aax,clap", "copies vst3,aax,clap",
          "prepare vst3,aax,clap", "together vst3,aax,clap", "place vst3", "place aax", "place clap",
          "copies vst3,aax,clap"}},
        {"a copy to set aside in its place ends the formats told together",
         [](ScriptedWorld& w, Request&) {
             // clap needs a set-aside between the placements, so the joint call covers vst3 and
             // aax and comes before either is placed. Rows that place a single format expect no
             // joint call at all.
             w.targetList = {usable("vst3"), usable("aax"), usable("clap")};
             w.readings = {{clapOld}, {clapOld}, {}};
         },
         1, "", "", true,
         {"copies vst3,aax,clap", "prepare vst3,aax,clap", "fetch vst3,aax,clap", "copies vst3,aax,clap",
          "prepare vst3,aax,clap", "together vst3,aax", "place vst3", "place aax", "reserve C:\\CLAP\\Sonwick.clap",
          "journal started C:\\CLAP\\Sonwick.clap", "aside C:\\CLAP\\Sonwick.clap",
          "journal aside C:\\CLAP\\Sonwick.clap", "place clap", "copies vst3,aax,clap",
          "journal kept C:\\CLAP\\Sonwick.clap"}},
        {"a copy left where a DAW finds it is not touched",
         [](ScriptedWorld& w, Request&) {
             // The strayed copy is still there in the last reading, but it doesn't count as
             // "other-copy" and the run succeeds.
             w.targetList = {usable("vst3")};
             w.readings = {{copyOf("vst3", "E:\\Daw\\Sonwick.vst3", strayed)}};
         },
         1, "", "", true, {"copies vst3", "prepare vst3", "fetch vst3", "copies vst3", "prepare vst3", "place vst3",
                           "copies vst3"}},
    };
    for (const Row& row : rows) {
        // Adds the row's name to failure messages, which would otherwise all point at the same
        // lines of this loop.
        SCOPED_TRACE(row.name);
        // A new world for each row: the recorded calls, reports and reading position must not
        // carry over.
        ScriptedWorld world;
        Request request;
        request.productId = "Sonwick";
        row.script(world, request);
        const Outcome outcome = run(world, request);
        EXPECT_EQ(outcome.code, row.code);
        EXPECT_EQ(outcome.step.cause, row.cause);
        EXPECT_EQ(outcome.step.step, row.step);
        EXPECT_EQ(outcome.everythingPutBack, row.everythingPutBack);
        // Compares whole lists, so an extra, missing or swapped call fails the row even when the
        // outcome is right.
        EXPECT_EQ(world.calls, row.calls);
        // One start and exactly one end, carrying the outcome's final word.
        ASSERT_GE(world.reports.size(), 2u);
        // The two spaces come from the empty subject between the step and the status. The size
        // check above has to stop the test first, as front() and back() need a list that isn't
        // empty.
        EXPECT_EQ(world.reports.front(), "start  started");
        EXPECT_EQ(world.reports.back(), "end " + outcome.step.format + " " + finalWord(outcome));
        EXPECT_EQ(std::count_if(world.reports.begin(), world.reports.end(),
                                [](const std::string& r) { return r.starts_with("end "); }),
                  1);
        // Holds even where vst3 was placed before clap failed, and where giving a copy back
        // failed: a run without success lists nothing as placed or set aside.
        if (outcome.code != 1) {
            EXPECT_TRUE(outcome.placed.empty());
            EXPECT_TRUE(outcome.asides.empty());
        }
    }
}

TEST(ReplaceRun, OutcomeListsAndNotes) {
    ScriptedWorld world;
    Request request;
    request.answer = Answer::keep;
    // One refusal beside two usable folders, without migration, so the run goes on and aax ends up
    // as a note.
    world.targetList = {usable("vst3"), usable("clap"), refused("aax", "protected")};
    // One copy for each path through the run: vst3 is already the same build and is kept, the
    // first clap copy is unknown and stays by the answer, the second is strayed. clap itself is
    // still placed.
    world.readings = {{copyOf("vst3", "C:\\VST3\\Sonwick.vst3", atPlace | current | same),
                       copyOf("clap", "D:\\Other\\Sonwick.clap", unproven),
                       copyOf("clap", "E:\\Daw\\Sonwick.clap", strayed)}};
    const Outcome outcome = run(world, request);
    ASSERT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.kept, std::vector<std::string>{"vst3"});
    EXPECT_EQ(outcome.placed, std::vector<std::string>{"clap"});
    // Exactly three, although the run reads and judges the copies twice: the second pass must not
    // add the same notes again. It also guards the indexing below.
    ASSERT_EQ(outcome.notes.size(), 3u);
    // The refused folder's note stays first through both passes.
    EXPECT_EQ(outcome.notes[0].cause, "protected");
    EXPECT_EQ(outcome.notes[0].folder, "");
    // The strayed copy's note comes before the unknown copy's, although the reading lists them the
    // other way round.
    EXPECT_EQ(outcome.notes[1].cause, "copy-left-for-daw");
    // This is the placeName set by copyOf.
    EXPECT_EQ(outcome.notes[1].detail, "standard");
    // The copy's path without its last part: E:\Daw\Sonwick.clap gives E:\Daw.
    EXPECT_EQ(outcome.notes[1].folder, "E:\\Daw");
    EXPECT_EQ(outcome.notes[2].cause, "unknown-copy-left");
    EXPECT_EQ(outcome.notes[2].detail, "the client answered Non");
    // An outcome that nothing has filled in reads as a failure, not as a success.
    EXPECT_EQ(finalWord(Outcome{}), std::string("failed"));
}

TEST(ReplaceRun, AnExceptionAfterChangesPutsBackAndPassesOn) {
    const auto scripted = [](ScriptedWorld& world) {
        world.targetList = {usable("vst3"), usable("clap")};
        // vst3 has an old copy to set aside and clap has none, so an exception at "place clap"
        // arrives with one copy moved and one format placed.
        world.readings = {{vst3Old}};
    };
    {
        ScriptedWorld world;
        scripted(world);
        world.thrower = [](const std::string& call) {
            // Thrown out of place instead of returning done as false, so this tests the undo on
            // the exception path.
            if (call == "place clap") throw std::runtime_error("cut");
        };
        EXPECT_THROW(run(world, Request{}), std::runtime_error);
        // The failing call and the three undo steps after it: vst3 is taken out, its old copy
        // given back, and its journal entry closed.
        const std::vector<std::string> tail(world.calls.end() - 4, world.calls.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"place clap", "take-out vst3", "give-back C:\\VST3\\Sonwick.vst3",
                                                  "journal back C:\\VST3\\Sonwick.vst3"}));
        // The caller turns the exception into its own outcome: no end report here.
        EXPECT_FALSE(world.reports.back().starts_with("end "));
    }
    {
        ScriptedWorld world;
        scripted(world);
        world.thrower = [](const std::string& call) {
            // Cut passes through without any undo, unlike the runtime_error above: no call follows
            // "place clap". The new vst3 stays placed and its old copy stays set aside.
            if (call == "place clap") throw Cut{};
        };
        EXPECT_THROW(run(world, Request{}), Cut);
        EXPECT_EQ(world.calls.back(), "place clap");
    }
    {
        // Before anything moved an exception simply leaves.
        ScriptedWorld world;
        scripted(world);
        world.thrower = [](const std::string& call) {
            // Matches by prefix because the recorded text also carries the formats, here "fetch
            // vst3,clap". No copy has been moved yet, so no undo call may follow.
            if (call.starts_with("fetch")) throw std::runtime_error("cancelled");
        };
        EXPECT_THROW(run(world, Request{}), std::runtime_error);
        EXPECT_EQ(world.calls.back(), "fetch vst3,clap");
    }
}

}  // namespace
