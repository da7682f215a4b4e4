/*
 * Runs the diagnostic sections in parallel, one detached thread each, then builds the report from
 * what they gathered. run waits on a shared gate until the sections are finished or past their
 * budgets, or the caller cancels. It then copies each section under its lock, adds advice,
 * findings and timings, prepares the tree with the names to mask and renders the texts. A late
 * section can outlive the run, so everything its thread uses is shared or copied.
 */
#include "app/diagnostic/report/run.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <thread>
#include <vector>

#include "app/diagnostic/report/report_preparation.h"
#include "app/diagnostic/report/report_text.h"
#include "app/diagnostic/base/report_values.h"

namespace torva::nexory::diagnostic {
namespace {

using Milliseconds = std::chrono::milliseconds;

// One counter for the whole process, across runs. As a local static it is created on first use, in
// a thread-safe way.
std::atomic<int>& sectionThreadCounter() {
    static std::atomic<int> counter{0};
    return counter;
}

// finished is read and written under lock; changed wakes the waiting run when it grows.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    int finished = 0;
};

// budgetMs counts from the start of the run, not of the thread. finishedAtMs stays at -1 until the
// section ends. Copies of a job share both pointers, so the thread and the run look at the same
// section.
struct SectionJob {
    const char* name;
    int budgetMs;
    SectionBody body;
    std::shared_ptr<Section> section = std::make_shared<Section>();
    std::shared_ptr<std::atomic<int>> finishedAtMs = std::make_shared<std::atomic<int>>(-1);
};

// What one section thread holds: only shared objects and copies, so that a
// thread the run stopped waiting for never touches freed memory.
struct SectionThread {
    std::shared_ptr<Env> env;
    std::shared_ptr<Section> section;
    std::shared_ptr<std::atomic<int>> finishedAtMs;
    std::shared_ptr<Gate> gate;
    SectionBody body;
    std::function<void(const char*)> progress;
    // Points to a literal of sectionTable, so it stays valid after the run has returned.
    const char* name;
    SteadyTime start;
};

int msSince(const Env& env, SteadyTime start) {
    return static_cast<int>(std::chrono::duration_cast<Milliseconds>(env.now() - start).count());
}

// The finishing time is stored before the gate counts the section: once the count is full, no time
// can still read -1 and pass for a timeout. The listener is called on this thread, so calls for
// different sections can overlap.
void runSection(const SectionThread& thread) {
    try {
        if (thread.body) thread.body(*thread.env, *thread.section);
    } catch (...) {
        // An exception leaving a detached thread would end the program; here it costs one section.
        thread.section->set("unreadablePart", unreadableValue("failed"));
    }
    thread.finishedAtMs->store(msSince(*thread.env, thread.start));
    if (thread.progress) {
        try {
            thread.progress(thread.name);
        } catch (...) {
            // a failing listener does not keep the gate from counting this section
        }
    }
    {
        const std::lock_guard guard(thread.gate->lock);
        ++thread.gate->finished;
    }
    thread.gate->changed.notify_all();
    sectionThreadCounter().fetch_sub(1);
}

// The order of the rows is the order of the start and of the sections in the report. The plugins
// budget ends at the same moment as env->deadline.
std::vector<SectionJob> sectionTable(const RunParts& parts, const Options& options) {
    return {
        {"computer", 5000, parts.computer},
        {"network", 14000, parts.network},
        {"nexory", 12000, parts.nexory},
        {"daws", 10000, parts.daws},
        {"plugins", options.totalLimitMs - 2000, parts.plugins},
        {"crashes", 12000, parts.crashes},
        {"dawLogs", 16000, parts.dawLogs},
        {"audio", 5000, parts.audio},
        {"systemLog", 14000, parts.systemLog},
    };
}

// Detached because the run may stop waiting for a thread; joining it would block until it ends.
// startThread, when given, takes over the whole start.
void startDetached(const RunParts& parts, std::function<void()> work) {
    if (parts.startThread) {
        parts.startThread(std::move(work));
        return;
    }
    std::thread(std::move(work)).detach();
}

const char* choiceWord(int choice) {
    if (choice == 1) return "plugin";
    if (choice == 2) return "all-plugins";
    return "something-else";
}

}  // namespace

// Can be above 0 after run has returned, while late sections finish.
int sectionThreadsRunning() { return sectionThreadCounter().load(); }

Result run(const Options& options, const std::atomic<bool>* cancel, const RunParts& parts) {
    auto env = std::make_shared<Env>();
    // Set before the first now(), so that the start and all later times come from the same clock.
    env->clock = parts.clock;
    const SteadyTime start = env->now();
    const auto msNow = [&] { return msSince(*env, start); };
    env->options = options;
    if (parts.places) static_cast<platform::Places&>(*env) = parts.places(options);
    // A limit of 60000 ms puts the deadline at 58000.
    env->deadline = start + Milliseconds(options.totalLimitMs - 2000);

    std::vector<SectionJob> jobs = sectionTable(parts, options);
    // An empty list means all sections. Names that are not in the table are ignored; if none
    // matches, the wait below ends at once.
    if (!options.onlySections.empty()) {
        std::erase_if(jobs, [&](const SectionJob& job) {
            return std::find(options.onlySections.begin(), options.onlySections.end(), job.name) ==
                   options.onlySections.end();
        });
    }
    // Raised before any thread starts, so that a run without the plugins section has it set from
    // the beginning. string_view compares the text, not the pointers.
    if (std::none_of(jobs.begin(), jobs.end(), [](const SectionJob& job) { return std::string_view(job.name) == "plugins"; }))
        env->ownNamesReady = true;

    auto gate = std::make_shared<Gate>();
    for (const auto& job : jobs) {
        SectionThread thread{env, job.section, job.finishedAtMs, gate, job.body, options.progress, job.name, start};
        // Counted before the thread exists, so that its own decrement can
        // never come first; taken back when it never starts, so that no
        // shutdown waits for a thread that does not exist.
        sectionThreadCounter().fetch_add(1);
        try {
            startDetached(parts, [thread = std::move(thread)] { runSection(thread); });
        } catch (...) {
            sectionThreadCounter().fetch_sub(1);
            // Threads already started keep their shared objects and are told to stop; the caller
            // gets the exception and no result.
            env->stop = true;
            throw;
        }
    }

    const auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };
    {
        std::unique_lock lock(gate->lock);
        // Budgets and cancellation notify nobody, hence the wait of at most 100 ms per turn. If
        // only a section with a budget of 5000 is still stuck, the loop ends at about 5000 to 5100
        // ms. A section past its budget is still taken in full if it finishes while others are
        // being waited for.
        while (true) {
            if (gate->finished == static_cast<int>(jobs.size())) break;
            if (cancelled()) break;
            const int now = msNow();
            const bool allDone = std::all_of(jobs.begin(), jobs.end(), [&](const SectionJob& job) {
                return job.finishedAtMs->load() >= 0 || job.budgetMs <= now;
            });
            if (allDone) break;
            gate->changed.wait_for(lock, Milliseconds(100));
        }
    }
    env->stop = true;

    if (cancelled()) {
        Result result;
        result.cancelled = true;
        result.totalMs = msNow();
        return result;
    }

    juce::var report = newObject();
    setField(report, "schema", 1);
    setField(report, "kind", "harbelle-diagnostic");
    setField(report, "createdAt", platform::createdAt());
    setField(report, "platform", "windows");
    setField(report, "nexoryVersion", textValue(options.nexoryVersion));
    juce::var sections = newObject();
    juce::var timings = newObject();
    if (options.writeAbout && options.choice != 0) {
        juce::var about = newObject();
        setField(about, "choice", choiceWord(options.choice));
        if (options.choice == 1) setField(about, "product", textValue(options.product));
        setField(sections, "about", about);
    }
    for (const auto& job : jobs) {
        juce::var copy;
        {
            // A late thread may still be writing. The lock and the deep copy keep its later
            // changes out of the report.
            const std::lock_guard guard(job.section->lock);
            copy = job.section->data.clone();
        }
        const int finishedAt = job.finishedAtMs->load();
        if (finishedAt < 0) setField(copy, "unreadablePart", unreadableValue("timeout"));
        setField(sections, job.name, copy);
        // An unfinished section is listed with its budget, so a stuck network section shows 14000.
        setField(timings, job.name, finishedAt < 0 ? job.budgetMs : finishedAt);
    }
    setField(report, "sections", sections);
    // Advice sees the sections but no timings; the findings, computed next, see the advice as
    // well. Both work on the tree before masking.
    setField(report, "advice", parts.advise ? parts.advise(report, options) : emptyList());
    const Findings findings = parts.clientFindings ? parts.clientFindings(report, options) : Findings{};
    // Covers the work up to here; totalMs, taken at the very end, also includes preparation and
    // rendering.
    setField(timings, "total", msNow());
    setField(report, "timings", timings);

    MaskedNames names = parts.maskedNames ? parts.maskedNames(*env) : MaskedNames{};
    names.homes.insert(names.homes.end(), options.maskHomes.begin(), options.maskHomes.end());
    names.people.insert(names.people.end(), options.maskPeople.begin(), options.maskPeople.end());
    names.hosts.insert(names.hosts.end(), options.maskHosts.begin(), options.maskHosts.end());
    names.ids.insert(names.ids.end(), options.maskIds.begin(), options.maskIds.end());
    if (!options.maskId.empty()) names.ids.push_back(options.maskId);

    const juce::var main = prepareReport(names, report, options.keepFileNames);
    // When the main variant already keeps file names, it serves as both and the second preparation
    // is spared.
    const juce::var fileNames = options.keepFileNames ? main : prepareReport(names, report, true);

    Result result;
    result.fileNamesTextFr = reportText(fileNames, 0);
    result.fileNamesTextEn = reportText(fileNames, 1);
    result.fileNamesJson = toJson(fileNames);
    result.render = [main, fileNames](bool withFileNames, const std::string& inDaw, int language) {
        juce::var tree = withFileNames ? fileNames : main;
        withInDaw(tree, inDaw);
        return std::pair{reportText(tree, language), toJson(tree)};
    };
    result.clientAdvice = findings.clientAdvice;
    result.incomplete = findings.incomplete;
    result.dawChoices = findings.dawChoices;
    result.report = main;
    result.textFr = reportText(main, 0);
    result.textEn = reportText(main, 1);
    result.adviceFr = adviceText(main, 0);
    result.adviceEn = adviceText(main, 1);
    result.otherBrandsFr = otherBrandsTable(main, 0);
    result.json = toJson(main);
    result.totalMs = msNow();
    result.cancelled = false;
    return result;
}

}  // namespace torva::nexory::diagnostic
