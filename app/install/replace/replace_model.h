#pragma once
// The platform-free vocabulary of one plug-in replacement: what is asked,
// what each step did, what a run ends with, and the abstract computer the
// replacement engine drives. Every effect on the computer happens behind the
// World's operations.
#include <cstdint>
#include <string>
#include <vector>

#include "app/actions/replace_copy.h"

namespace torva::nexory::replace {

struct Request {
    std::string productId;
    std::string version;
    std::string from;       // who asked: "queue", "migration", "unknown", ...
    std::string operation;  // token carried by every journal record of the run; empty for a look
    bool migration = false;
    bool formerBetas = false;  // copies of the former beta editions count as the product's
    bool wayBack = false;      // the way back from a beta to the public version
    bool reinstall = false;
    Answer answer = Answer::none;
};

// One step's account; an empty cause is success.
struct Step {
    std::string cause;
    std::string format;
    std::string step;
    std::string detail;
    std::string place;
    std::string folder;
    std::int32_t code = 0;
    bool heldByDaw = false;

    bool ok() const noexcept { return cause.empty(); }
};

struct StepResult {
    bool done = false;
    Step step;
    std::string where;  // "account" or "computer"
    std::string stamp;
    std::string reservePath;
    // Where the operation has placed the format's new copy when it is not
    // the copy's own place: the journal keeps it, so a run cut short is
    // finished or undone as a whole.
    std::string placedAt;
};

struct Aside {
    Copy copy;
    StepResult result;
};

struct Target {
    std::string format;
    Step refusal;  // empty cause: the folder is usable
    bool unknownFormat = false;
};

struct Outcome {
    std::int32_t code = 3;  // 0 a look found nothing in the way, 1 done, 2 asked, 3 not done
    Step step;
    bool everythingPutBack = true;
    std::vector<Copy> unknown;
    std::vector<std::string> placed;
    std::vector<std::string> kept;
    std::vector<Note> notes;
    std::vector<Aside> asides;
};

// "done", "asked", "kept" (code 3 kept by the answer) or "failed".
const char* finalWord(const Outcome& outcome);

Step stepOfNote(const Note& note);
Note noteOfTarget(const Target& target);

// Passes through a run without anything being put back.
struct Cut {};

// The computer as the replacement engine sees it. The engine never destroys
// a World; its owner does.
class World {
public:
    virtual ~World() = default;

    virtual std::vector<Target> targets(const Request& request) = 0;
    virtual std::vector<Copy> copies(const Request& request, const std::vector<std::string>& formats) = 0;
    virtual Step prepare(const Request& request, const std::vector<std::string>& formats, bool serviceMoves) = 0;
    virtual Step fetch(const Request& request, const std::vector<std::string>& formats) = 0;
    virtual StepResult reserveFor(const Request& request, const Copy& copy) = 0;
    virtual StepResult setAside(const Request& request, const Copy& copy, const StepResult& reserve) = 0;
    virtual bool giveBack(const Request& request, const Copy& copy, const StepResult& setAside) = 0;
    virtual StepResult place(const Request& request, const std::string& format) = 0;
    virtual void takeOut(const Request& request, const std::string& format) = 0;
    virtual bool journal(const Request& request, const Copy& copy, const char* state, const StepResult& result) = 0;
    virtual void report(const Request& request, const char* step, const std::string& subject, const std::string& status,
                        const Step& record) = 0;
};

}  // namespace torva::nexory::replace
