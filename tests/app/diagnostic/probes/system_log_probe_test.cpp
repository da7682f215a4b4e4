/*
 * Checks what the system log probe gathers from the Application and System event logs and from the
 * folders of Windows error reports. The fixture fills these sources with entries that should be
 * reported and near misses that should be dropped, then takes on the account of the user whose
 * archive is read. Tests call systemLog() and reduce its items to short strings with itemsOf().
 * The mode comes from env: a full reading, a crash watch since a given time, or a substitute root
 * whose crash folder replaces the machine's sources.
 */
#include "app/diagnostic/probes/system_log_probe.h"

#include <gtest/gtest.h>

#include <ctime>

#include "platform/base/utf16.h"
#include "platform/eventlog/event_log_standin.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "support/as_account.h"
#include "tests/app/diagnostic/probe_test_support.h"

namespace {

using namespace diagnostic_tests;
namespace evt = platform::evt;
namespace ts = testing_support;

// Writes UTC with a fixed seven-digit fraction, the precision Windows uses for event times. The
// text is 28 characters long, so it fits the buffer with its terminator, and the crash watch test
// expects the same length back.
std::string isoTime(std::time_t at) {
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.5000000Z", std::gmtime(&at));
    return text;
}

// Builds an event that names its program in an AppName data element; provider and id decide
// whether it is a crash, a hang or nothing of interest.
std::string applicationEvent(const std::string& provider, int id, std::time_t at, const std::string& program) {
    return "<Event><System><Provider Name='" + provider + "'/><EventID Qualifiers='0'>" + std::to_string(id) +
           "</EventID><TimeCreated SystemTime='" + isoTime(at) + "'/></System><EventData><Data Name='AppName'>" +
           program + "</Data><Data Name='AppVersion'>1.0</Data></EventData></Event>";
}

// Here the process name sits under UserData in an element of its own, so the reader cannot find it
// the way it finds AppName.
std::string lowMemoryEvent(std::time_t at) {
    return "<Event><System><Provider Name='Microsoft-Windows-Resource-Exhaustion-Detector'/><EventID>2004</EventID>"
           "<TimeCreated SystemTime='" + isoTime(at) + "'/></System><UserData><Process_1_Name>TorvaNexory.exe"
           "</Process_1_Name></UserData></Event>";
}

// The first signature value is the program and the fourth the faulting module. The event type is
// always a crash, whatever the report's folder is called.
std::string werReport(const std::string& program) {
    return "Version=1\r\nEventType=APPCRASH\r\nSig[0].Name=Application Name\r\nSig[0].Value=" + program +
           "\r\nSig[3].Value=Sonwick.vst3\r\n";
}

// A Report.wer as Windows writes it: UTF-16 with its byte order mark.
std::string wide(const std::string& text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : platform::utf16Of(text)) {
        // The low byte goes first, to match the FF FE mark: "V" becomes 56 00.
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

std::vector<std::string> itemsOf(const std::vector<juce::var>& items) {
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back(d::textOf(item["process"]) + " " + d::textOf(item["kind"]) +
                      (item.getDynamicObject()->hasProperty("content") ? " " + d::textOf(item["content"]) : ""));
    return out;
}

class SystemLog : public ProbeTest {
protected:
    void SetUp() override {
        const std::time_t now = std::time(nullptr);
        evt::writeEvent("Application", applicationEvent("Application Error", 1000, now - 3600, "reaper.exe"));
        evt::writeEvent("Application", applicationEvent("Application Hang", 1002, now - 1800, "Cubase13.exe"));
        // Forty days is past the 30 days that a reading covers, so this event must not appear.
        evt::writeEvent("Application", applicationEvent("Application Error", 1000, now - 40 * 86400, "old.exe"));
        evt::writeEvent("Application", applicationEvent("Application Error", 1000, now - 60, "TorvaNexory.exe"));
        // The provider is one the probe does not report, although the event is recent and well
        // formed.
        evt::writeEvent("Application", applicationEvent("Windows Error Reporting", 1001, now - 60, "x.exe"));
        evt::writeEvent("System", lowMemoryEvent(now - 7200));
        const std::string archive = "C:\\Users\\alice\\AppData\\Local\\Microsoft\\Windows\\WER\\ReportArchive\\";
        write(archive + "AppCrash_Cubase13.exe_1a2b_3c4d\\Report.wer", wide(werReport("Cubase13.exe")), 90);
        write(archive + "AppCrash_notepad.exe_1a2b_3c4d\\Report.wer", wide(werReport("notepad.exe")), 60);
        write(archive + "AppCrash_reaper.exe_1a2b_old\\Report.wer", wide(werReport("reaper.exe")), 40 * 24 * 60);
        // The report is recent and names a program of interest, but its folder lacks the prefix of
        // the others, so it is skipped.
        write(archive + "Single\\Report.wer", wide(werReport("reaper.exe")), 10);
        // This report in the machine-wide archive is plain bytes instead of UTF-16, so both
        // encodings get read. The folder says hang and the report says crash; the expected item is
        // a crash, so the report decides.
        write("C:\\ProgramData\\Microsoft\\Windows\\WER\\ReportArchive\\AppHang_reaper.exe_9\\Report.wer",
              werReport("reaper.exe"), 30);
        // A folder's date is when Windows wrote its report.
        for (const char* folder : {"AppCrash_Cubase13.exe_1a2b_3c4d", "AppCrash_notepad.exe_1a2b_3c4d"})
            ASSERT_EQ(platform::setLastWriteTime(archive + folder, platform::fileTimeNow() - 60ull * 600000000), 0u);
        // File times count units of 100 ns, hence the factor 10000000 for a second. The folder
        // times are set after the reports are written, since creating a file in a folder updates
        // the folder's own time.
        ASSERT_EQ(platform::setLastWriteTime(archive + "AppCrash_reaper.exe_1a2b_old",
                                             platform::fileTimeNow() - 40ull * 24 * 3600 * 10000000),
                  0u);
        ASSERT_TRUE(platform::addInteractiveUser("alice"));
        account_.emplace("alice");
    }

    // Optional so that the switch to the user can wait until SetUp has written all files and
    // events; it then lasts as long as the fixture.
    std::optional<ts::ScopedAccount> account_;
};

TEST_F(SystemLog, EventsNewestFirstThenLowMemoryThenWindowsErrorReports) {
    std::string error = "untouched";
    // The error text is written only on failure, so the caller's own value has to survive a good
    // reading.
    const auto items = d::platform::systemLog(env, error);
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(itemsOf(items), (std::vector<std::string>{"TorvaNexory.exe crash", "Cubase13.exe hang", "reaper.exe crash",
                                                        "TorvaNexory.exe resource", "Cubase13.exe crash WER",
                                                        "reaper.exe crash WER"}));
    const std::string date = d::textOf(items[4]["date"]);
    EXPECT_EQ(date.size(), 16u);
    // The report file is dated 90 minutes back and its folder 60, and the expected date is one
    // hour ago: the folder's time is used, in local time and cut to the minute.
    EXPECT_EQ(date, juce::Time((std::time(nullptr) - 3600) * 1000ll).formatted("%Y-%m-%d %H:%M").toStdString());
}

TEST_F(SystemLog, TheCrashWatchSeesApplicationCrashesSinceItsMark) {
    env.sinceMode = true;
    env.since = std::time(nullptr) - 7200;
    std::string error;
    // The hang lies inside the two-hour window and is still left out, as are low memory and the
    // report archives; this mode returns application crashes only.
    EXPECT_EQ(itemsOf(d::platform::systemLog(env, error)),
              (std::vector<std::string>{"TorvaNexory.exe crash", "reaper.exe crash"}));
    EXPECT_EQ(error, "");
    env.since = std::time(nullptr) - 10;  // the window is never under two minutes
    // The mark is 10 s old and the crash 60 s, so it is found only because the window is widened
    // to 120 s.
    EXPECT_EQ(itemsOf(d::platform::systemLog(env, error)), std::vector<std::string>{"TorvaNexory.exe crash"});
    const auto item = d::platform::systemLog(env, error).front();
    EXPECT_EQ(d::textOf(item["date"]).size(), 28u);

    env.stop = true;  // the crash watch's deadline passed: the reading fails
    EXPECT_TRUE(d::platform::systemLog(env, error).empty());
    EXPECT_EQ(error, "error-1460");

    EXPECT_EQ(d::platform::crashWindowMs(1000, 1010), 120000);
    // The window is capped at 30 days: 40 days would be 3456000000 ms and become 2592000000. Even
    // the cap exceeds a signed 32-bit integer, so the result needs a wider type.
    EXPECT_EQ(d::platform::crashWindowMs(0, 40 * 86400), 2592000000);
    EXPECT_EQ(d::platform::crashWindowMs(0, 7200), 7200000);
}

TEST_F(SystemLog, LogsThatCannotBeRead) {
    std::filesystem::remove_all(machine.root() / "eventlog" / "System");
    std::string error;
    auto items = d::platform::systemLog(env, error);
    EXPECT_EQ(error, "system-log-error-15007");
    // One unreadable log does not discard the rest. Three Application events and two reports
    // remain, and only the low memory event is missing.
    EXPECT_EQ(items.size(), 5u);  // the Application events and the reports still

    if (!platform::accountsUseRealUids()) GTEST_SKIP() << "needs root: the log must belong to another account";
    std::filesystem::permissions(machine.root(), std::filesystem::perms(0755));
    // The root is opened to everyone so that the user gets as far as this folder, and the folder
    // is closed to all but its owner, so the refusal comes from the Application log itself.
    std::filesystem::permissions(machine.root() / "eventlog" / "Application", std::filesystem::perms(0700));
    const auto code = ts::asAccount("alice", [this] {
        std::string denied;
        d::platform::systemLog(env, denied);
        // The System log is still missing here, yet the text must be exactly "denied", so the
        // refusal takes precedence over the other log's error. The comparison is returned as a
        // code because that is what asAccount() passes back.
        return denied == "denied" ? platform::winerr::success : platform::winerr::generalFailure;
    });
    EXPECT_EQ(code, platform::winerr::success);
}

TEST_F(SystemLog, TwentyReportsAtMostFromEachArchive) {
    for (int i = 0; i < 30; ++i)
        write("C:\\Users\\alice\\AppData\\Local\\Microsoft\\Windows\\WER\\ReportArchive\\AppCrash_reaper.exe_" +
                  std::to_string(100 + i) + "\\Report.wer",
              werReport("reaper.exe"));
    std::string error;
    int wer = 0;
    for (const auto& item : d::platform::systemLog(env, error)) wer += item["content"] == "WER" ? 1 : 0;
    // The limit applies to each archive separately, so a full user archive does not push out the
    // machine's single report.
    EXPECT_EQ(wer, 21);  // 20 from the user's archive, 1 from the machine's
}

TEST_F(SystemLog, ASubstituteRootReadsItsCrashFolderOnly) {
    // The events and archives from SetUp are still on the machine; none of them may show up once a
    // substitute root is set.
    env.options.substituteRoot = d::File("C:\\Cases\\Crash");
    env.crashFolders = {d::File("C:\\Cases\\Crash\\crashes")};
    write("C:\\Cases\\Crash\\crashes\\a.xml",
          applicationEvent("Application Error", 1000, std::time(nullptr), "Studio One.exe"));
    // The upper-case extension is deliberate: extensions are matched without regard to case, while
    // the .txt file below is ignored.
    write("C:\\Cases\\Crash\\crashes\\b.XML", applicationEvent("Application Hang", 1002, std::time(nullptr), "FL64.exe"));
    write("C:\\Cases\\Crash\\crashes\\c.wer", wide(werReport("Cubase13.exe")));
    write("C:\\Cases\\Crash\\crashes\\d.txt", "nothing");
    write("C:\\Cases\\Crash\\crashes\\e.xml", "\x00\x01 binary \xFF");
    std::string error = "untouched";
    // The report item has no "WER" content here; that mark belongs to reports found in the
    // archives.
    EXPECT_EQ(itemsOf(d::platform::systemLog(env, error)),
              (std::vector<std::string>{"Studio One.exe crash", "FL64.exe hang", "Cubase13.exe crash"}));
    EXPECT_EQ(error, "untouched");
    env.sinceMode = true;
    // The crash watch keeps its restriction for folder files too: the hang event and the .wer
    // report drop out.
    EXPECT_EQ(itemsOf(d::platform::systemLog(env, error)), std::vector<std::string>{"Studio One.exe crash"});
}

TEST_F(SystemLog, TheSystemLogSectionSaysWindowsHasNone) {
    d::platform::systemLogSection(env, section);
    EXPECT_EQ(jsonOf(section), "{\"lines\": {\"unreadable\": \"not-supported\"}}");
}

}  // namespace
