/*
 * Checks a whole diagnostic run: d::run starts a thread for each wanted section, waits at a gate
 * with time budgets, then adds advice, scrubs and renders. RunParts lets a test replace the
 * section bodies, the clock and the way threads start. The tests of time limits hold a body behind
 * a Door and move a TestClock by hand while run works in another thread. Because run can return
 * while a body is still reading, such tests open the door and wait for the section threads before
 * their local objects go.
 */
#include "app/diagnostic/report/run.h"

#include <gtest/gtest.h>

#include <future>
#include <system_error>

#include "app/diagnostic/report/report_text.h"
#include "app/diagnostic/base/report_values.h"
#include "tests/app/diagnostic/report_test_support.h"
#include "tests/app/diagnostic/run_test_support.h"

namespace {

namespace d = torva::nexory::diagnostic;
using namespace diagnostic_tests;

// Gives the keys in the order the object stores them, so comparing the result checks order as well
// as presence. Anything that is not an object gives an empty list, the same as an object without
// keys.
std::vector<std::string> keysOf(const juce::var& object) {
    std::vector<std::string> keys;
    if (auto* dynamic = object.getDynamicObject())
        for (const auto& property : dynamic->getProperties()) keys.push_back(property.name.toString().toStdString());
    return keys;
}

// Each test waits for its late threads itself, before the objects they use
// go; this checks that every run left the counter where it found it.
class DiagnosticRun : public ::testing::Test {
protected:
    // The counter belongs to the whole process, so a thread left running here would upset the
    // exact counts that other tests expect.
    void TearDown() override { EXPECT_TRUE(sectionThreadsEnded()) << d::sectionThreadsRunning(); }
};

// The threads may end in any order, yet the sections and timings must come out in this fixed one.
// No choice is given in the options, so there is no "about" section among them.
TEST_F(DiagnosticRun, NineSectionsAssembledInOrder) {
    Finished finished;
    d::Options options;
    options.nexoryVersion = "1.0.64";
    options.progress = finished.progress();
    const d::Result result = d::run(options, nullptr, quickParts());

    EXPECT_FALSE(result.cancelled);
    const juce::var& report = result.report;
    EXPECT_EQ(keysOf(report), (std::vector<std::string>{"schema", "kind", "createdAt", "platform", "nexoryVersion",
                                                         "sections", "advice", "timings", "projects", "masked"}));
    EXPECT_EQ(static_cast<int>(report["schema"]), 1);
    EXPECT_EQ(report["kind"].toString(), "harbelle-diagnostic");
    EXPECT_EQ(report["platform"].toString(), "windows");
    EXPECT_EQ(report["nexoryVersion"].toString(), "1.0.64");
    const std::vector<std::string> nine = {"computer", "network", "nexory",  "daws",     "plugins",
                                           "crashes",  "dawLogs", "audio",   "systemLog"};
    EXPECT_EQ(keysOf(report["sections"]), nine);
    auto withTotal = nine;
    withTotal.push_back("total");
    EXPECT_EQ(keysOf(report["timings"]), withTotal);
    EXPECT_EQ(static_cast<int>(report["sections"]["audio"]["sampleRate"]), 48000);
    EXPECT_FALSE(report["sections"]["audio"].hasProperty("unreadablePart"));
    // Compared as a set, because progress is reported in whatever order the sections finish.
    EXPECT_EQ(finished.names(), std::set<std::string>(nine.begin(), nine.end()));

    // The texts must come from the finished tree: rendering the returned report again gives the
    // same strings, so they cannot differ from the JSON.
    EXPECT_EQ(result.json, d::toJson(report));
    EXPECT_EQ(result.textFr, d::reportText(report, 0));
    EXPECT_EQ(result.textEn, d::reportText(report, 1));
    EXPECT_EQ(result.adviceFr, d::adviceText(report, 0));
    EXPECT_EQ(result.adviceEn, d::adviceText(report, 1));
    EXPECT_EQ(result.otherBrandsFr, d::otherBrandsTable(report, 0));
    EXPECT_TRUE(result.textEn.contains("=== Audio ===\nsample rate (Hz): 48000\n"));
    EXPECT_GE(result.totalMs, 0);
}

// Three sections fail to behave in three ways: computer throws, network blocks past its budget,
// and audio runs until the deadline. The test moves the clock in steps to see which of them the
// gate still waits for.
TEST_F(DiagnosticRun, GateMarksLateAndFailedSections) {
    TestClock clock;
    Door door;
    Finished finished;
    d::RunParts parts = quickParts();
    parts.clock = clock.function();
    // What was written before the exception is kept, with "unreadablePart" added after it, so a
    // failing section still reports its first values.
    parts.computer = [](d::Env&, d::Section& section) {
        section.set("cores", 8);
        section.set("model", "x");
        throw std::runtime_error("probe failed");
    };
    parts.network = [&door](d::Env&, d::Section& section) {
        section.set("server", "api.harbelle.test");
        door.wait();  // never looks at the deadline
        section.set("late", true);
    };
    // Sleeps in real time but asks the test clock through env, so it ends soon after the clock
    // passes the deadline.
    parts.audio = [](d::Env& env, d::Section& section) {
        while (!env.expired()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        section.set("endedEarly", true);
    };
    d::Options options;
    options.totalLimitMs = 10000;  // the deadline (8000 ms) comes before the network's budget
    options.progress = finished.progress();
    // run blocks until its gate opens, so it needs its own thread while this one moves the clock.
    auto running = std::async(std::launch::async, [&] { return d::run(options, nullptr, parts); });

    ASSERT_TRUE(finished.waitFor(7));  // all but network and audio
    // The clock still stands at 0 here. A quarter of a second of real time gives a gate that opens
    // too early the chance to show itself.
    EXPECT_EQ(running.wait_for(std::chrono::milliseconds(250)), std::future_status::timeout);
    clock.advanceTo(9000);  // past the deadline: audio ends early, the gate still waits for network
    ASSERT_TRUE(finished.waitFor(8));
    EXPECT_EQ(running.wait_for(std::chrono::milliseconds(250)), std::future_status::timeout);
    clock.advanceTo(14000);  // the network's budget
    ASSERT_EQ(running.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const d::Result result = running.get();
    EXPECT_GE(d::sectionThreadsRunning(), 1);  // network still reads
    door.open();
    ASSERT_TRUE(sectionThreadsEnded());  // before the door, clock and names it uses go

    const juce::var sections = result.report["sections"];
    EXPECT_EQ(diagnostic_tests::utf8(d::toJson(sections["computer"])),
              R"({"cores": 8, "model": "x", "unreadablePart": {"unreadable": "failed"}})");
    // By now the body has gone on and set "late", yet the field is absent: the report holds what
    // had been written when the gate gave up, not a live view of the section.
    EXPECT_EQ(diagnostic_tests::utf8(d::toJson(sections["network"])),
              R"({"server": "api.harbelle.test", "unreadablePart": {"unreadable": "timeout"}})");
    EXPECT_EQ(diagnostic_tests::utf8(d::toJson(sections["audio"])), R"({"endedEarly": true})");
    const juce::var timings = result.report["timings"];
    // Timings follow the test clock. Computer threw while it stood at 0, audio ended after it
    // moved to 9000, and the run itself ended at 14000.
    EXPECT_EQ(static_cast<int>(timings["computer"]), 0);
    EXPECT_EQ(static_cast<int>(timings["network"]), 14000);  // its budget
    EXPECT_EQ(static_cast<int>(timings["audio"]), 9000);
    EXPECT_EQ(static_cast<int>(timings["total"]), 14000);
    EXPECT_TRUE(result.textEn.contains("missing part: not readable: timed out"));
    EXPECT_TRUE(result.textFr.contains("partie manquante : non lisible : échec"));
}

// The deadline lies 2000 ms below the total limit: 5000 gives 3000 here, as 10000 gave 8000 in the
// test above. The plug-ins section is waited for until exactly that moment.
TEST_F(DiagnosticRun, BudgetOfPluginsFollowsTheTotalLimit) {
    TestClock clock;
    Door door;
    d::RunParts parts;
    parts.clock = clock.function();
    // Written by the section thread and read by the test, hence atomic. It starts at -1, which
    // means that the body has not begun yet.
    std::atomic<long long> deadlineMs{-1};
    parts.plugins = [&](d::Env& env, d::Section&) {
        deadlineMs = std::chrono::duration_cast<std::chrono::milliseconds>(env.deadline - clock.base()).count();
        door.wait();
    };
    d::Options options;
    options.totalLimitMs = 5000;
    options.onlySections = {"plugins"};
    auto running = std::async(std::launch::async, [&] { return d::run(options, nullptr, parts); });
    // Waits up to five seconds of real time for the body to start and store its deadline before
    // the clock moves.
    for (int i = 0; i < 500 && deadlineMs.load() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(deadlineMs.load(), 0);
    // One millisecond before the budget the gate must still be closed. The 300 ms of real time are
    // longer than the waiter's 100 ms wake-up, so it has looked at the clock at least once.
    clock.advanceTo(2999);
    EXPECT_EQ(running.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    clock.advanceTo(3000);
    ASSERT_EQ(running.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    door.open();
    ASSERT_TRUE(sectionThreadsEnded());
    const d::Result result = running.get();
    EXPECT_EQ(deadlineMs.load(), 3000);
    EXPECT_EQ(static_cast<int>(result.report["timings"]["plugins"]), 3000);
    EXPECT_TRUE(result.report["sections"]["plugins"].hasProperty("unreadablePart"));
}

// Only the named section gets a thread and a timing. "about" comes from the options, so it appears
// although it was not named.
TEST_F(DiagnosticRun, OnlySectionsRunsTheNamedOnes) {
    int started = 0;
    bool readyAtStart = false;
    d::RunParts parts = quickParts();
    parts.startThread = [&](std::function<void()> work) {
        ++started;
        // A detached thread cannot be joined, so the counter of section threads is what tells that
        // it has ended.
        std::thread(std::move(work)).detach();
    };
    parts.network = [&](d::Env& env, d::Section& section) {
        readyAtStart = env.ownNamesReady.load();
        section.set("healthy", true);
    };
    d::Options options;
    options.onlySections = {"network"};
    options.choice = 2;
    const d::Result result = d::run(options, nullptr, parts);
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(readyAtStart);  // no plug-ins section will ever fill the names
    EXPECT_EQ(keysOf(result.report["sections"]), (std::vector<std::string>{"about", "network"}));
    EXPECT_EQ(diagnostic_tests::utf8(d::toJson(result.report["sections"]["about"])), R"({"choice": "all-plugins"})");
    EXPECT_EQ(keysOf(result.report["timings"]), (std::vector<std::string>{"network", "total"}));

    options.onlySections = {"Network", "nothing"};  // names compare exactly
    // No name matches, so no further thread starts and the count stays at 1. The run still returns
    // a report, with "about" and the total time.
    const d::Result none = d::run(options, nullptr, parts);
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(keysOf(none.report["sections"]) == std::vector<std::string>{"about"});
    EXPECT_EQ(keysOf(none.report["timings"]), std::vector<std::string>{"total"});
}

// The choice becomes a word in "about": 1 and 2 have their own, 7 falls to "something-else", and 0
// writes no section. Turning writeAbout off drops it whatever the choice.
TEST_F(DiagnosticRun, WhatTheClientSaid) {
    const struct {
        bool writeAbout;
        int choice;
        const char* about;  // nullptr: no "about" section
    } cases[] = {
        {true, 1, R"({"choice": "plugin", "product": "sonwick"})"},
        {true, 2, R"({"choice": "all-plugins"})"},
        {true, 7, R"({"choice": "something-else"})"},
        {true, 0, nullptr},
        {false, 1, nullptr},
    };
    for (const auto& c : cases) {
        d::Options options;
        options.onlySections = {"daws"};
        options.writeAbout = c.writeAbout;
        options.choice = c.choice;
        // Set for all the rows, so those with choice 2 and 7 show that the product is written only
        // with choice 1.
        options.product = "sonwick";
        const d::Result result = d::run(options, nullptr, quickParts());
        const juce::var sections = result.report["sections"];
        if (c.about == nullptr) {
            EXPECT_FALSE(sections.hasProperty("about")) << c.choice;
        } else {
            EXPECT_EQ(diagnostic_tests::utf8(d::toJson(sections["about"])), c.about) << c.choice;
            EXPECT_EQ(keysOf(sections).front(), "about");
        }
    }
}

TEST_F(DiagnosticRun, CancelEndsTheWaitPromptly) {
    Door door;
    d::RunParts parts = quickParts();
    // Holds one section so that the run cannot finish before it is cancelled.
    parts.crashes = [&door](d::Env&, d::Section&) { door.wait(); };
    std::atomic<bool> cancel{false};
    auto running = std::async(std::launch::async, [&] { return d::run({}, &cancel, parts); });
    // Gives the run a moment to start. The check below then confirms that it is still waiting, or
    // cancelling would prove nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(running.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    const auto asked = std::chrono::steady_clock::now();
    cancel = true;
    ASSERT_EQ(running.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const auto took = std::chrono::steady_clock::now() - asked;
    const d::Result result = running.get();
    // Opened only after run has returned, which shows that a cancelled run does not wait for the
    // bodies still at work.
    door.open();
    ASSERT_TRUE(sectionThreadsEnded());
    EXPECT_LT(took, std::chrono::milliseconds(400));  // the waiter wakes every 100 ms
    EXPECT_TRUE(result.cancelled);
    // A cancelled result carries no report and no texts, and its render function is empty. Calling
    // an empty std::function throws, so callers look at cancelled first.
    EXPECT_TRUE(result.report.isVoid());
    EXPECT_TRUE(result.textFr.isEmpty());
    EXPECT_TRUE(result.json.isEmpty());
    EXPECT_FALSE(result.render);
}

TEST_F(DiagnosticRun, AFailedThreadStartLeavesNoCountBehind) {
    d::RunParts parts = quickParts();
    int calls = 0;
    parts.startThread = [&calls](std::function<void()> work) {
        // Imitates std::thread when the system cannot create another one: the fourth start throws
        // the same type with the same error code.
        if (++calls == 4) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        std::thread(std::move(work)).detach();
    };
    // The exception reaches the caller of run, and the count of 4 shows that no further start is
    // tried after it.
    EXPECT_THROW(d::run({}, nullptr, parts), std::system_error);
    EXPECT_EQ(calls, 4);
    // The three started threads end; the one that never started is not counted.
    EXPECT_TRUE(sectionThreadsEnded());
    EXPECT_EQ(d::sectionThreadsRunning(), 0);
}

// A run that gives up on a section does not lower the counter for it; that happens when the body
// itself ends.
TEST_F(DiagnosticRun, CounterStaysRaisedWhileABodyReads) {
    Door door;
    d::RunParts parts;
    TestClock clock;
    parts.clock = clock.function();
    std::atomic<bool> reading{false};
    parts.daws = [&](d::Env&, d::Section&) {
        reading = true;
        door.wait();
    };
    d::Options options;
    options.onlySections = {"daws"};
    auto running = std::async(std::launch::async, [&] { return d::run(options, nullptr, parts); });
    // The body must be reading before the clock moves, otherwise the count of 1 below might be
    // taken before the section had begun.
    for (int i = 0; i < 500 && !reading; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Past the time allowed for this section, so run returns while the door still holds its body.
    clock.advanceTo(10000);
    ASSERT_EQ(running.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // The result is not needed, but get passes on any exception that run threw.
    running.get();
    EXPECT_EQ(d::sectionThreadsRunning(), 1);
    door.open();
    EXPECT_TRUE(sectionThreadsEnded());
}

// A run yields two variants: the main one with project names masked, and one that keeps file
// names. The render function makes either again for a DAW chosen later.
TEST_F(DiagnosticRun, TwoVariantsAndTheirRender) {
    d::RunParts parts = quickParts();
    parts.nexory = writes("lastProject", "Opened: Summer Mix.als");
    d::Options options;
    options.onlySections = {"nexory"};
    options.writeAbout = false;
    d::Result result = d::run(options, nullptr, parts);
    EXPECT_TRUE(result.json.contains("Opened: [Projet 1].als"));
    EXPECT_TRUE(result.textFr.contains("Opened: [Projet 1].als"));
    EXPECT_TRUE(result.fileNamesJson.contains("Opened: Summer Mix.als"));
    EXPECT_TRUE(result.fileNamesTextFr.contains("Opened: Summer Mix.als"));
    // Has to be checked before render is used, since rendering the main variant below adds "about"
    // to this same tree.
    EXPECT_FALSE(result.report["sections"].hasProperty("about"));

    ASSERT_TRUE(result.render);
    // The arguments are the variant with file names, the DAW and the language. The DAW is written
    // into a new first section even though the run was told not to write "about".
    const auto [text, json] = result.render(true, "Bitwig Studio", 0);
    EXPECT_TRUE(json.contains("\"sections\": {\"about\": {\"inDaw\": \"Bitwig Studio\"}, \"nexory\": "));
    EXPECT_TRUE(json.contains("Summer Mix"));
    EXPECT_TRUE(text.contains("dans quel DAW : Bitwig Studio"));
    const auto main = result.render(false, "", 0);
    EXPECT_TRUE(main.second.contains("\"about\": {\"inDaw\": \"\"}"));
    EXPECT_TRUE(result.report["sections"]["about"].hasProperty("inDaw"));  // the main tree keeps it

    // When the options themselves keep file names, the two variants are equal and nothing is
    // masked in the main one either.
    options.keepFileNames = true;
    const d::Result kept = d::run(options, nullptr, parts);
    EXPECT_EQ(kept.fileNamesTextFr, kept.textFr);
    EXPECT_EQ(kept.fileNamesJson, kept.json);
    EXPECT_TRUE(kept.json.contains("Summer Mix.als"));
}

// Follows one value through the run: the places built from the options give env its home, a
// section reads and writes it, advice and findings see the assembled sections, and the names to
// mask are taken from env before the scrubbing.
TEST_F(DiagnosticRun, PartsAreCalledWithWhatTheRunKnows) {
    d::RunParts parts = quickParts();
    parts.places = [](const d::Options& options) {
        d::platform::Places places;
        places.home = d::File("C:\\Users\\" + options.productName);
        return places;
    };
    std::string homeSeen;
    parts.daws = [&homeSeen](d::Env& env, d::Section& section) {
        homeSeen = env.home.path();
        section.set("count", 2);
        section.set("where", "C:\\Users\\Tester\\AppData\\x.dll");
    };
    // The count of 2 in the advice shows that the sections are already in the report at this
    // point. The address in the French text must come out masked, so advice is added before the
    // scrubbing.
    parts.advise = [](const juce::var& report, const d::Options&) {
        juce::var advice = d::emptyList();
        juce::var item = d::newObject();
        d::setField(item, "code", "daw-count");
        d::setField(item, "level", "info");
        d::setField(item, "fr", "Voir tester@example.fr");
        d::setField(item, "en", "DAWs: " + report["sections"]["daws"]["count"].toString());
        d::append(advice, item);
        return advice;
    };
    // Reads the sections as well, and its three answers have to reach the result unchanged. An
    // empty piece of client advice is enough, as only the number is checked.
    parts.clientFindings = [](const juce::var& report, const d::Options&) {
        d::Findings findings;
        findings.incomplete = report["sections"].hasProperty("daws");
        findings.dawChoices = {{"reaper", "REAPER"}};
        findings.clientAdvice.push_back({});
        return findings;
    };
    // A home folder named here is shortened to "~", so the path keeps what follows it, where a
    // home recognised only by its shape becomes "/Users/[user]/[folder]".
    parts.maskedNames = [](const d::Env& env) {
        d::MaskedNames names;
        names.homes = {env.home.path()};
        return names;
    };
    d::Options options;
    options.productName = "Tester";
    options.onlySections = {"daws"};
    const d::Result result = d::run(options, nullptr, parts);
    EXPECT_EQ(homeSeen, "C:\\Users\\Tester");
    EXPECT_TRUE(result.incomplete);
    ASSERT_EQ(result.dawChoices.size(), 1u);
    EXPECT_EQ(result.dawChoices[0].name, "REAPER");
    EXPECT_EQ(result.clientAdvice.size(), 1u);
    EXPECT_EQ(result.adviceEn, "1. DAWs: 2\n");
    EXPECT_EQ(result.adviceFr, "1. Voir [e-mail]\n");
    EXPECT_TRUE(result.json.contains("\"where\": \"~\\\\AppData\\\\x.dll\""));
}

}  // namespace
