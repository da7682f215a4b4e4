// Every reader of outside files takes cut, binary, huge, non-UTF-8 and
// hostile texts without failing, within its bounds, and gives the report
// only valid UTF-8.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "app/diagnostic/probes/binary_architectures.h"
#include "app/diagnostic/readers/crash_reports.h"
#include "app/diagnostic/readers/daw_files.h"
#include "app/diagnostic/readers/log_scans.h"
#include "app/diagnostic/readers/mac_reports.h"
#include "app/diagnostic/readers/recognisers.h"
#include "app/diagnostic/base/report_values.h"
#include "app/diagnostic/base/text_helpers.h"
#include "platform/base/utf8.h"
#include "support/temp_machine.h"

namespace {

namespace d = torva::nexory::diagnostic;

std::string fixture(const std::string& name) {
    return testing_support::readHostFile(testing_support::sourceDir() / "tests/app/diagnostic/fixtures" / name);
}

// Builds the texts that the report and log tests share: damaged fixtures, random bytes, then texts
// shaped to strain one reader each. A new text added here reaches both tests.
std::vector<std::string> hostileTexts() {
    std::vector<std::string> texts;
    for (const char* name : {"application-error.xml", "application-hang.xml", "resource-exhaustion.xml", "bex64-report.wer",
                             "Live-2024-03-07-141502.ips", "Studio One-2024_03_08-093041.crash",
                             "Harbelle Nexory_2024-03-09-101500_STUDIO.hang"}) {
        const std::string text = fixture(name);
        // The first cut is at 0, so the empty text is among them. A step of 37 bytes makes the
        // cuts fall inside tags, keys and numbers as well as between them.
        for (std::size_t cut = 0; cut < text.size(); cut += 37) texts.push_back(text.substr(0, cut));
        std::string latin = text;
        // In UTF-8, 0xE9 opens a sequence of three bytes. Here ten other bytes follow it, so in a
        // plain ASCII text each one breaks the encoding, while most of the structure stays
        // readable.
        for (std::size_t i = 0; i < latin.size(); i += 11) latin[i] = static_cast<char>(0xE9);
        texts.push_back(latin);
    }
    // The fixed seed gives the same bytes in every run, so a failure can be repeated. Sizes run
    // from 0 to 4095.
    std::mt19937 random(4711);
    for (int i = 0; i < 40; ++i) {
        std::string bytes(static_cast<std::size_t>(random() % 4096), '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        texts.push_back(bytes);
    }
    texts.push_back(std::string(3u << 20, 'x'));                  // one huge line
    texts.push_back(std::string(1u << 20, '\n'));                 // only line ends
    std::string manyLines;
    for (int i = 0; i < 60000; ++i) manyLines += "2024-03-01 10:00:00 error " + std::to_string(i) + " x" + std::to_string(i % 97) + "q\n";
    texts.push_back(manyLines);
    std::string data = "<Provider Name='Application Error'/>";
    // None of these elements is closed, so a reader that searches for each end tag to the end of
    // the text, or recurses into each element, would show it here.
    for (int i = 0; i < 50000; ++i) data += "<Data Name='AppName'>";
    texts.push_back(data);
    // The first line is a complete header, which lets a reader go on to the body. A parser that
    // recurses once per bracket without a limit would need 100000 nested calls.
    texts.push_back("{}\n" + std::string(100000, '[') + std::string(100000, ']'));
    // The body starts like a real crash report, with threads and frames, before 5000 braces that
    // are never closed.
    texts.push_back("{\"a\":1}\n{\"threads\":[{\"frames\":[" + std::string(5000, '{') + "]}],\"faultingThread\":0}");
    std::string sigs = "EventType=APPCRASH\n";
    // Gives 20000 signature values and as many loaded modules with a plug-in's extension, far
    // above the 60 modules the report test allows.
    for (int i = 0; i < 20000; ++i) sigs += "Sig[" + std::to_string(i) + "].Value=" + std::string(50, 'v') + "\nLoadedModule[" +
                                            std::to_string(i) + "]=C:\\x\\" + std::to_string(i) + ".vst3\n";
    texts.push_back(sigs);
    // The explicit length keeps the zero byte in the text. Built from the literal alone, the
    // string would end there.
    texts.push_back(std::string("Process: \xFF\xFE\x00\x01[", 13) + "\nThread 0 Crashed:\n" + std::string(100, '1') + "\n");
    texts.push_back("Heaviest stack\n" + std::string(1000, ' ') + " (TorvaNexory [0x1\n");
    return texts;
}

d::LogScanSettings scanSettings() {
    d::LogScanSettings settings;
    settings.names = {"sonwick", ""};
    settings.maxLines = 120;
    settings.maxBytes = 65536;
    settings.maxDays = 30;
    settings.today = "2024-03-31";
    return settings;
}

// Checks the JSON of the whole value, so text in nested objects and arrays is covered too. The
// second argument only labels a failure.
void expectClean(const juce::var& value, const std::string& what) {
    const std::string json = d::toJson(value).toStdString();
    EXPECT_TRUE(platform::isStrictUtf8(json)) << what;
}

// A reader may return nothing for a text it can't use, and that passes. Whatever it does return
// must be valid UTF-8 and keep to its limits.
TEST(HostileInput, ReportReadersTakeAnyText) {
    const auto isOurs = [](const std::string& name, const std::string&) { return d::productKeys(name, {}); };
    for (const auto& text : hostileTexts()) {
        const std::string what = "a text of " + std::to_string(text.size()) + " bytes";
        for (const bool crashOnly : {false, true})
            if (const auto item = d::eventItem(text, crashOnly)) expectClean(*item, what);
        if (const auto item = d::werItem(text)) {
            expectClean(*item, what);
            // The size of a missing property is 0, so this bound also holds for an item without
            // the list.
            EXPECT_LE((*item)["pluginsLoaded"].size(), 60) << what;
        }
        if (const auto item = d::macCrashReport(text, isOurs)) {
            expectClean(*item, what);
            EXPECT_LE((*item)["stack"].size(), 10) << what;
        }
        if (const auto item = d::macCrashItem(text)) expectClean(*item, what);
        for (const char* extension : {"hang", "diag"})
            if (const auto item = d::macHangReport(text, extension)) {
                expectClean(*item, what);
                EXPECT_LE((*item)["stack"].size(), 6) << what;
            }
        // The result is dropped on purpose: any answer will do for such a file name, as long as
        // the call returns.
        d::reportFileFacts(text.substr(0, 300));
    }
}

// A name with bytes that are no UTF-8 (a surrogate, an overlong form, a cut
// sequence) in an event, a crash report and a DAW's files: the report holds
// replacement text, never the bytes, and its JSON is strict UTF-8.
TEST(HostileInput, BytesThatAreNoUtf8EnterTheReportAsText) {
    const auto isOurs = [](const std::string& name, const std::string&) { return d::productKeys(name, {}); };
    // Replaces the first match in its own copy of the text. The check for a match matters, because
    // with a changed fixture the test would otherwise run on undamaged text and prove nothing.
    const auto with = [](std::string text, const std::string& from, const std::string& to) {
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    // In order: the surrogate U+D800, an overlong slash, a code point above U+10FFFF, and a
    // three-byte sequence that lacks its last byte.
    for (const std::string bad : {"\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80", "\xE2\x82"}) {
        const std::string what = testing::PrintToString(bad);
        const auto event = d::eventItem(with(fixture("application-error.xml"), "Ableton Live 12 Suite.exe<", "Live" + bad + ".exe<"), false);
        ASSERT_TRUE(event) << what;
        expectClean(*event, what);
        // Strict UTF-8 alone would not show that the name's own bytes are gone, so they are
        // searched for as well.
        EXPECT_EQ(d::toJson(*event).toStdString().find(bad), std::string::npos) << what;
        const auto wer = d::werItem(with(fixture("bex64-report.wer"), "AppName=Cubase 13", "AppName=Cubase" + bad));
        ASSERT_TRUE(wer) << what;
        expectClean(*wer, what);
        const auto crash = d::macCrashReport(with(fixture("Studio One-2024_03_08-093041.crash"), "Studio One [", "Studio" + bad + " ["), isOurs);
        // The event and the WER report must still be recognised with a damaged name. This reader
        // may refuse the text, so only an item it returns is checked.
        if (crash) expectClean(*crash, what);
        const auto named = d::ownPluginsInText("C:\\VST3\\Sonwick" + bad + ".vst3\n", {"sonwick"});
        expectClean(d::linesValue(named.names), what);
        expectClean(d::dawLogScan("2024-03-30 10:00:00 error Sonwick" + bad + " crashed\n", scanSettings()), what);
    }
}

TEST(HostileInput, LogReadersStayWithinTheirBounds) {
    const d::LogScanSettings settings = scanSettings();
    for (const auto& text : hostileTexts()) {
        const std::string what = "a text of " + std::to_string(text.size()) + " bytes";
        const juce::var lines = d::dawLogScan(text, settings);
        EXPECT_LE(lines.size(), 120) << what;
        expectClean(lines, what);
        std::size_t total = 0;
        for (const auto& line : d::lastLines(text, 600, 98304, true)) {
            EXPECT_TRUE(platform::isStrictUtf8(line)) << what;
            // A line has at most 300 bytes of text and the 3 bytes of the ellipsis that marks a
            // cut. The other 16 leave room for a repeat count such as " (x4)".
            EXPECT_LE(line.size(), 300u + 3 + 16) << what;
            // The line feed counts towards the byte limit, so it is added for each line.
            total += line.size() + 1;
        }
        EXPECT_LE(total, 98304u) << what;
        juce::var replies, refusals;
        d::agentLogLines(text, replies, refusals);
        expectClean(replies, what);
        expectClean(refusals, what);
        // Names are drawn from the counted entries, so there can never be more names than the
        // count.
        for (const auto& named : {d::ownPluginsInText(text, settings.names), d::ownPluginsInScanList(text, settings.names),
                                  d::ownPluginsInPluginList(text, settings.names)})
            EXPECT_LE(named.names.size(), static_cast<std::size_t>(named.count)) << what;
    }
}

TEST(HostileInput, ArchitecturesOfAnyBytes) {
    std::mt19937 random(42);
    for (int i = 0; i < 400; ++i) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(random() % 512));
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        // Headers that lead the reader on: fat magic with a count, MZ with an offset.
        if (bytes.size() >= 8 && i % 3 == 0) {
            // The last magic byte alternates between 0xBE and 0xBF, the 32-bit and 64-bit forms of
            // a fat Mach-O file. The count of architectures is big-endian and runs from 0 to 9.
            // For i = 9 it claims 9 entries, one more than the result may hold.
            const std::uint8_t fat[] = {0xCA, 0xFE, 0xBA, static_cast<std::uint8_t>(0xBE + i % 2), 0, 0, 0,
                                        static_cast<std::uint8_t>(i % 10)};
            std::memcpy(bytes.data(), fat, 8);
        }
        // A DOS header takes 64 bytes and keeps the offset of the PE header in its last four.
        // Those stay random, so the offset may point anywhere, also past the end.
        if (bytes.size() >= 64 && i % 3 == 1) {
            bytes[0] = 'M';
            bytes[1] = 'Z';
        }
        const d::Reader read = [&bytes](std::uint64_t offset, std::uint8_t* buffer, std::uint64_t size) {
            // The offset is tested first, so the subtraction can't wrap, as offset + size could
            // for a huge offset. With 100 bytes, a read of 20 at offset 90 fails since only 10 are
            // left. A read is whole or refused.
            if (offset > bytes.size() || bytes.size() - offset < size) return false;
            std::memcpy(buffer, bytes.data() + offset, size);
            return true;
        };
        EXPECT_LE(d::binaryArchitectures(read).size(), 8u);
    }
}

}  // namespace
