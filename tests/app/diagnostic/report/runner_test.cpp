/*
 * Drives a Runner with small run functions in place of a real diagnostic, and at the end with the
 * real run on quick bodies. The path is the same in each case: start sends the function to another
 * thread, the test polls takeFindings until the findings come, then asks reportFor for the text
 * kept from that run. Doors hold a body at a chosen point, so the test can look at the runner
 * mid-run, restart it or stop it. What a body captures by reference has to outlive its thread,
 * which can go on after a stop or a second start.
 */
#include "app/diagnostic/report/runner.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "app/diagnostic/report/run.h"
#include "tests/app/diagnostic/run_test_support.h"

namespace {

namespace d = torva::nexory::diagnostic;
using namespace diagnostic_tests;

// Polls as the help state's 20 ms timer does, for at most 5 s.
std::optional<d::Findings> waitForFindings(d::Runner& runner) {
    // Asks before it sleeps, so findings that are already there come back at once. Success
    // consumes them: a second call without a new start would use up all its tries and return
    // nullopt.
    for (int i = 0; i < 250; ++i) {
        if (auto findings = runner.takeFindings()) return findings;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

// Gives every variant its own wording, so a mix-up of language or file names shows in the
// comparison: "texte" becomes "texte in English", "texte with names" and "texte with names in
// English".
d::Result resultWith(const char* text, const char* json) {
    d::Result result;
    result.textFr = text;
    result.textEn = juce::String(text) + " in English";
    result.json = json;
    result.fileNamesTextFr = juce::String(text) + " with names";
    result.fileNamesTextEn = juce::String(text) + " with names in English";
    result.fileNamesJson = juce::String(json) + " with names";
    result.dawChoices = {{"reaper", "REAPER"}, {"live", "Ableton Live"}};
    // Receives the label, not the id. A request for "live" is expected to read "names Ableton
    // Live", so the runner has to look the id up in dawChoices first.
    result.render = [](bool withFileNames, const std::string& inDaw, int language) {
        return std::pair{juce::String(withFileNames ? "names " : "main ") + juce::String(inDaw) +
                             (language == 1 ? " in English" : ""),
                         juce::String("{}")};
    };
    return result;
}

TEST(DiagnosticRunner, RunsOffTheCallersThreadAndKeepsTheResult) {
    // The options given to start are empty, so the progress callback called here is one the runner
    // put in.
    d::Runner runner([](const d::Options& options, const std::atomic<bool>*) {
        options.progress("computer");
        options.progress("audio");
        d::Result result = resultWith("texte", "{\"a\": 1}");
        result.incomplete = true;
        result.clientAdvice.push_back({});
        result.clientAdvice.back().code = 7;
        return result;
    });
    EXPECT_FALSE(runner.reportFor(false, "", 0));  // nothing kept yet
    runner.start({});
    const auto findings = waitForFindings(runner);
    ASSERT_TRUE(findings);
    EXPECT_TRUE(findings->incomplete);
    ASSERT_EQ(findings->clientAdvice.size(), 1u);
    EXPECT_EQ(findings->clientAdvice[0].code, 7);
    EXPECT_EQ(findings->dawChoices.size(), 2u);
    EXPECT_FALSE(runner.takeFindings());     // taken once; the runner is idle
    // Two sections were reported during the run, but taking the findings clears the progress as
    // well.
    EXPECT_TRUE(runner.finishedSections().empty());

    const auto main = runner.reportFor(false, "", 0);
    ASSERT_TRUE(main);
    EXPECT_EQ(main->text, "texte");
    EXPECT_EQ(main->json, "{\"a\": 1}");
    EXPECT_FALSE(main->rendered);
    const auto names = runner.reportFor(true, "", 0);
    ASSERT_TRUE(names);
    EXPECT_EQ(names->text, "texte with names");
    const auto withDaw = runner.reportFor(true, "live", 0);
    ASSERT_TRUE(withDaw);
    EXPECT_EQ(withDaw->text, "names Ableton Live");
    EXPECT_TRUE(withDaw->rendered);
    // An id that is not among dawChoices falls back to the kept text, with rendered left false,
    // instead of failing.
    const auto unknownDaw = runner.reportFor(false, "cubase", 0);
    ASSERT_TRUE(unknownDaw);
    EXPECT_EQ(unknownDaw->text, "texte");
    EXPECT_FALSE(unknownDaw->rendered);

    // An English user sends the English texts, rendered or not.
    EXPECT_EQ(runner.reportFor(false, "", 1)->text, "texte in English");
    EXPECT_EQ(runner.reportFor(true, "", 1)->text, "texte with names in English");
    EXPECT_EQ(runner.reportFor(true, "live", 1)->text, "names Ableton Live in English");
}

TEST(DiagnosticRunner, ProgressShowsWhileTheRunGoes) {
    // Declared before the runner because the body holds a reference to it; the wait at the end of
    // the test makes sure the body has passed it.
    Door door;
    d::Runner runner([&door](const d::Options& options, const std::atomic<bool>*) {
        options.progress("network");
        door.wait();
        return d::Result{};
    });
    runner.start({});
    for (int i = 0; i < 250 && runner.finishedSections().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(runner.finishedSections(), std::set<std::string>{"network"});
    // Asking too early returns nothing and does not disturb the run, which still delivers its
    // findings once the door opens.
    EXPECT_FALSE(runner.takeFindings());
    door.open();
    EXPECT_TRUE(waitForFindings(runner));
}

TEST(DiagnosticRunner, ASecondStartForgetsTheFirst) {
    Door firstMayEnd;
    std::atomic<int> calls{0};
    std::atomic<bool> firstCancelled{false};
    Door secondMayEnd;
    std::atomic<int> ended{0};
    d::Runner runner([&](const d::Options& options, const std::atomic<bool>* cancel) {
        // Tells the two runs apart by order of arrival. The test waits for calls to reach 1 before
        // it starts again, so the first run surely takes this branch.
        if (++calls == 1) {
            while (!cancel->load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            firstCancelled = true;
            firstMayEnd.wait();
            options.progress("late-first");  // after its stop: recorded nowhere that counts
            ++ended;
            return resultWith("first", "{}");
        }
        options.progress("computer");
        secondMayEnd.wait();
        ++ended;
        return resultWith("second", "{}");
    });
    runner.start({});
    while (calls.load() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    runner.start({});
    // Nothing but the second start can have set the first run's cancel flag, since the test never
    // calls stop.
    for (int i = 0; i < 250 && !firstCancelled; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(firstCancelled);
    // The first run is let go while the second is still held at its door, so its late progress
    // arrives during a live run.
    firstMayEnd.open();
    for (int i = 0; i < 250 && runner.finishedSections().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Leaves the late report time to land. Had it counted, the set would hold "computer" and
    // "late-first".
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(runner.finishedSections(), std::set<std::string>{"computer"});
    secondMayEnd.open();
    ASSERT_TRUE(waitForFindings(runner));
    EXPECT_EQ(runner.reportFor(false, "", 0)->text, "second");
    // The bodies use this test's locals by reference, so the test may not return before both have
    // made their last use of them.
    for (int i = 0; i < 250 && ended < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ended.load(), 2);  // both threads are done with what this test owns
}

TEST(DiagnosticRunner, StopDropsTheRunAndItsMemoryGoesWithItsThread) {
    auto token = std::make_shared<int>(1);
    // Expires only when the last copy of the token is gone. After the reset below, those copies
    // live solely in the run function, so expiry proves the function itself was destroyed.
    std::weak_ptr<int> watch = token;
    Door door;
    {
        d::Runner runner([token, &door](const d::Options&, const std::atomic<bool>* cancel) {
            door.wait();
            EXPECT_TRUE(cancel->load());
            return resultWith("late", "{}");
        });
        token.reset();
        runner.start({});
        // Has to return while the body is still behind the door, which opens only later; a stop
        // that joined the thread would hang here.
        runner.stop();
        EXPECT_FALSE(runner.takeFindings());
        EXPECT_TRUE(runner.finishedSections().empty());
        door.open();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(runner.takeFindings());  // the late result reaches nobody
        EXPECT_FALSE(runner.reportFor(false, "", 0));
    }
    // The runner is gone by now, but its thread may still hold the function for a moment, hence
    // polling instead of a single check.
    for (int i = 0; i < 250 && !watch.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(watch.expired());
}

TEST(DiagnosticRunner, FailuresAndEmptyTexts) {
    // An exception in the body ends as findings marked incomplete and without advice, so the
    // poller is not left waiting.
    d::Runner throwing([](const d::Options&, const std::atomic<bool>*) -> d::Result { throw std::runtime_error("no"); });
    throwing.start({});
    const auto findings = waitForFindings(throwing);
    ASSERT_TRUE(findings);
    EXPECT_TRUE(findings->incomplete);
    EXPECT_TRUE(findings->clientAdvice.empty());
    EXPECT_FALSE(throwing.reportFor(false, "", 0));  // no texts to send

    // With no function to call, start is harmless and no findings appear.
    d::Runner nothing{d::Runner::RunFunction()};
    nothing.start({});
    EXPECT_FALSE(nothing.takeFindings());

    // The kept text has 1,000,001 characters and is refused by reportFor, though the findings
    // still arrive. The size is judged per report: the rendered one is just "main REAPER" and
    // passes.
    d::Runner tooLarge([](const d::Options&, const std::atomic<bool>*) {
        return resultWith(std::string(1000001, 'x').c_str(), "{}");
    });
    tooLarge.start({});
    ASSERT_TRUE(waitForFindings(tooLarge));
    EXPECT_FALSE(tooLarge.reportFor(false, "", 0));
    EXPECT_TRUE(tooLarge.reportFor(false, "reaper", 0));  // the rendered texts fit
}

TEST(DiagnosticRunner, RunsTheDiagnosticAndRendersTheClientsDaw) {
    // Only the client findings are replaced, to offer a single DAW; the nine quick bodies stay.
    // The lambda below copies the parts, so its thread does not depend on this local.
    d::RunParts parts = quickParts();
    parts.clientFindings = [](const juce::var&, const d::Options&) {
        d::Findings findings;
        findings.dawChoices = {{"bitwig", "Bitwig Studio"}};
        return findings;
    };
    d::Runner runner([parts](const d::Options& options, const std::atomic<bool>* cancel) {
        return d::run(options, cancel, parts);
    });
    d::Options options;
    options.writeAbout = false;
    runner.start(options);
    const auto findings = waitForFindings(runner);
    ASSERT_TRUE(findings);
    ASSERT_EQ(findings->dawChoices.size(), 1u);
    const auto report = runner.reportFor(false, "bitwig", 0);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->rendered);
    // The id "bitwig" went in and the label comes out, in the JSON and in the French text alike,
    // even though writeAbout was off for the run.
    EXPECT_TRUE(report->json.contains("\"about\": {\"inDaw\": \"Bitwig Studio\"}"));
    EXPECT_TRUE(report->text.contains("dans quel DAW : Bitwig Studio"));
    // Waits until no section thread is left, so none runs on into the next test.
    EXPECT_TRUE(sectionThreadsEnded());
}

}  // namespace
