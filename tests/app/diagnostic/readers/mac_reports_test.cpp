/*
 * Checks how macOS report files become report items. reportFileFacts reads the program, date and
 * kind from the file name alone, while the other readers take the text. macCrashReport reads the
 * .ips form, a JSON header line followed by a JSON body, and asks a callback which images are the
 * makers' own. macCrashItem and macHangReport read plain text reports. Most results are compared
 * as whole JSON strings, so a field that is added, lost or moved also fails a test.
 */
#include "app/diagnostic/readers/mac_reports.h"

#include <gtest/gtest.h>

#include "app/diagnostic/readers/recognisers.h"
#include "app/diagnostic/base/report_values.h"
#include "support/temp_machine.h"

namespace {

namespace d = torva::nexory::diagnostic;

std::string fixture(const std::string& name) {
    return testing_support::readHostFile(testing_support::sourceDir() / "tests/app/diagnostic/fixtures" / name);
}

// Gives "none" for an empty optional, so a refused report fails the comparison with a readable
// text and is never dereferenced.
std::string jsonOf(const std::optional<juce::var>& item) {
    return item ? d::toJson(*item).toStdString() : std::string("none");
}

// An image counts by its own name or by the plug-in that its path lies in, so a helper library
// inside one of our bundles is ours too.
bool makersImage(const std::string& name, const std::string& path) {
    return d::productKeys(name, {}) || d::productKeys(d::pluginPathOf(path), {});
}

// A time needs six digits: "-101500" gives 10:15 without the seconds, while "-1015" is left out
// and only the day remains. Extensions match in either case. An ExcResource_ or ExcUserFault_
// prefix is taken off the program's name and sets the kind.
TEST(ReportFileNames, KindProgramAndDate) {
    const struct {
        const char* name;
        const char* process;  // nullptr: not a report
        const char* date;
        const char* kind;
    } cases[] = {
        {"Live-2024_03_07-141502.ips", "Live", "2024-03-07 14:15", "crash"},
        {"Studio One-2024-03-08-093041.crash", "Studio One", "2024-03-08 09:30", "crash"},
        {"Harbelle Nexory_2024-03-09-101500_STUDIO.hang", "Harbelle Nexory", "2024-03-09 10:15", "hang"},
        {"Live_2024-03-09.spin", "Live", "2024-03-09", "hang"},
        {"Live_2024-03-09-1015.cpu_resource.diag", "Live", "2024-03-09", "cpu"},
        {"Live_2024-03-09-101500.diskwrites_resource.diag", "Live", "2024-03-09 10:15", "disk"},
        {"ExcResource_Live_2024-03-09-101500.diag", "Live", "2024-03-09 10:15", "resource"},
        {"ExcUserFault_Live-2024-03-09-101500.ips", "Live", "2024-03-09 10:15", "resource"},
        {"Live-2024-03-09-101500.IPS", "Live", "2024-03-09 10:15", "crash"},
        {"2024-03-09-101500.ips", nullptr, "", ""},  // the date must follow a separator
        {"Live-2024-03-09.txt", nullptr, "", ""},
        {"Live-2024-03-09.", nullptr, "", ""},
        {"Live-no-date.ips", nullptr, "", ""},
        {"Live", nullptr, "", ""},
    };
    for (const auto& c : cases) {
        const auto facts = d::reportFileFacts(c.name);
        // Must come before the checks below, which read the facts and would compare with a null
        // name.
        if (c.process == nullptr) {
            EXPECT_FALSE(facts) << c.name;
            continue;
        }
        ASSERT_TRUE(facts) << c.name;
        EXPECT_EQ(facts->process, c.process) << c.name;
        EXPECT_EQ(facts->date, c.date) << c.name;
        EXPECT_EQ(facts->kind, c.kind) << c.name;
    }
}

TEST(MacReports, IpsCrashReport) {
    // The version comes from the report while the plug-ins are listed by bundle. Other Synth is
    // listed too, since oursLoaded is what tells whether one of them is ours.
    EXPECT_EQ(jsonOf(d::macCrashReport(fixture("Live-2024-03-07-141502.ips"), makersImage)),
              "{\"process\": \"Live\", \"version\": \"12.0.5\", \"system\": \"macOS 14.3.1 (23D60)\", "
              "\"date\": \"2024-03-07 14:15\", \"arch\": [\"apple-silicon\"], \"translated\": false, "
              "\"exception\": \"EXC_BAD_ACCESS\", \"signal\": \"SIGSEGV\", "
              "\"termination\": \"SIGNAL: Segmentation fault: 11\", \"module\": \"Sonwick\", "
              "\"stack\": [\"?\", \"Sonwick  sonwick::Engine::process(float**, int)\", "
              "\"Sonwick  juce::AudioProcessor::processBlock\", \"Live  Live::AudioEngine::run\"], "
              "\"pluginsLoaded\": [\"Other Synth.component\", \"Sonwick.vst3\"], \"oursLoaded\": true, "
              "\"oursInStack\": true}");
}

TEST(MacReports, IpsEdgeCases) {
    const std::string header = "{\"app_version\":\"1\"}\n";
    // A bare SIGNAL namespace says nothing; an Intel machine; a thread out of range.
    EXPECT_EQ(jsonOf(d::macCrashReport(header + "{\"procName\":\"X\",\"cpuType\":\"X86-64\",\"termination\":"
                                                "{\"namespace\":\"SIGNAL\"},\"faultingThread\":3,\"threads\":[],"
                                                "\"usedImages\":[{\"path\":\"/P/A.clap/Contents/MacOS/A\"}]}",
                                       makersImage)),
              "{\"process\": \"X\", \"version\": \"1\", \"arch\": [\"intel\"], \"pluginsLoaded\": [\"A.clap\"], "
              "\"oursLoaded\": false, \"oursInStack\": false}");
    EXPECT_FALSE(d::macCrashReport("{}", makersImage));                  // no line break
    EXPECT_FALSE(d::macCrashReport("{}\n[1,2]", makersImage));           // body not an object
    EXPECT_FALSE(d::macCrashReport("{\"a\":\n{}", makersImage));         // header cut
    // The brackets are balanced, so this body is refused for its form or depth and not because it
    // is cut.
    EXPECT_FALSE(d::macCrashReport("{}\n" + std::string(200, '[') + std::string(200, ']'), makersImage));
    // Bytes that are no UTF-8 read as Latin-1.
    EXPECT_EQ(d::textOf(d::macCrashReport("{}\n{\"procName\":\"caf\xE9\"}", makersImage).value()["process"]),
              "caf\xC3\xA9");
    // The callback may be null. No image then counts as ours, and the report is still read.
    EXPECT_FALSE(d::macCrashReport("{}\n{\"procName\":\"x\"}", nullptr).value()["oursLoaded"]);

    // Without an image list the name is "?", the same text that stands for the first frame of the
    // .ips stack above.
    EXPECT_EQ(d::imageOf(juce::var(), 0).name, "?");
    EXPECT_EQ(d::stringProperty(juce::var(5), "x"), "");
}

TEST(MacReports, TextCrashReport) {
    // Frames keep their whole line, with blanks, tab and address, unlike those of the .ips report,
    // which are built from an image and a symbol.
    EXPECT_EQ(jsonOf(d::macCrashItem(fixture("Studio One-2024_03_08-093041.crash"))),
              "{\"process\": \"Studio One\", \"version\": \"6.5.2 (6.5.2.97444)\", \"date\": \"2024-03-08 09:30\", "
              "\"system\": \"macOS 13.6.4 (22G513)\", \"exception\": \"EXC_CRASH (SIGABRT)\", "
              "\"termination\": \"Namespace SIGNAL, Code 6 Abort trap: 6\", \"stack\": ["
              "\"0   libsystem_kernel.dylib        \\t0x00007ff80a1b9f4e __pthread_kill + 10\", "
              "\"1   libsystem_pthread.dylib       \\t0x00007ff80a1f0a1b pthread_kill + 263\", "
              "\"2   Calvenor                      \\t0x000000011a2b3c4d calvenor::Voice::render() + 1337\", "
              "\"3   Calvenor                      \\t0x000000011a2b4000 calvenor::Synth::process() + 42\"]}");
    // The crashed thread alone is not enough: without any header field there is no item.
    EXPECT_FALSE(d::macCrashItem("no header at all\nThread 0 Crashed:\n0 x\n"));
}

TEST(MacReports, HangReportKeepsTheMakersFrames) {
    // The extension passed in sets the kind: "hang" gives the signal and the kind of a hang, while
    // "diag" below gives "resource" and no signal.
    EXPECT_EQ(jsonOf(d::macHangReport(fixture("Harbelle Nexory_2024-03-09-101500_STUDIO.hang"), "hang")),
              "{\"date\": \"2024-03-09 10:15\", \"system\": \"macOS 14.3.1 (Build 23D60)\", "
              "\"duration\": \"2.1s cpu time\", \"process\": \"Harbelle Nexory\", \"version\": \"1.0.64 (1064)\", "
              "\"signal\": \"hang\", \"kind\": \"hang\", \"stack\": [\"main\", "
              "\"juce::MessageManager::runDispatchLoop()\", \"torva::nexory::Catalogue::reload()\"]}");
    // The only frame lies in dyld, a system library, so the item has no stack at all rather than
    // an empty one.
    const std::string systemOnly =
        "Command: Live\nDuration: 3s\nHeaviest stack for the main thread:\n"
        "  30  start + 1 (dyld + 2) [0x1]\n";
    EXPECT_EQ(jsonOf(d::macHangReport(systemOnly, "diag")),
              "{\"process\": \"Live\", \"duration\": \"3s\", \"kind\": \"resource\"}");
    // Here it is the other way round: a frame of our own program without any header field gives no
    // item.
    EXPECT_FALSE(d::macHangReport("Heaviest stack\n  1 main (TorvaNexory + 1) [0x1]\n", "hang"));

    std::string late;  // header fields past the 80th line are not read
    for (int i = 0; i < 80; ++i) late += "Filler: x\n";
    EXPECT_FALSE(d::macHangReport(late + "Command: Live\n", "hang"));
}

}  // namespace
