// The help flow's diagnostic end to end, without its screens: on a stand-in
// machine with the real agent under the service manager, a maker's plug-in
// installed and a crash of a DAW in it in the event log, a maker-signed
// "TorvaNexory.exe" running as the interactive user runs the diagnostic
// through the help screens' runner and sends the report with a new support
// request, which reaches the store double.

#include <gtest/gtest.h>

#include <ctime>

#include <juce_core/juce_core.h>

#include "platform/eventlog/event_log_standin.h"
#include "platform/files/files.h"
#include "platform/security/accounts.h"
#include "platform/security/profile_folders.h"
#include "platform/security/security_standin.h"
#include "support/pe_image_writer.h"
#include "support/store_double.h"
#include "support/test_pki.h"
#include "support/version_resources.h"
#include "tests/agent/service/agent_service_fixture.h"

namespace {

namespace ts = testing_support;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* desktopProgram = "C:\\Program Files\\TORVA\\Nexory\\TorvaNexory.exe";
constexpr const char* pluginBinary =
    "C:\\Program Files\\Common Files\\VST3\\Sonwick.vst3\\Contents\\x86-win\\Sonwick.vst3";

// Formats in UTC, as the event's time needs. The format used here gives 19 characters, such as
// 2024-05-01T12:00:00; a longer one has to fit in the 40 with its end mark, or strftime leaves the
// text unspecified.
std::string utcText(std::time_t at, const char* format) {
    char text[40];
    std::strftime(text, sizeof text, format, std::gmtime(&at));
    return text;
}

// Sets up the whole machine before the agent starts, so the agent finds the user, the store
// account, the signed program, the plug-in and the crash event already there. A fatal failure in
// SetUp keeps the test body from running on a half-built machine. The service handle is declared
// last and so is released before the store double goes.
class HelpDiagnosticEndToEnd : public agent_testing::AgentMachineTest {
protected:
    void SetUp() override {
        AgentMachineTest::SetUp();
        ts::trustTestRoots();
        const auto alice = platform::addInteractiveUser("alice");
        ASSERT_TRUE(alice);
        // Her profile, as her first logon makes it.
        ASSERT_EQ(platform::prepareProfile(*alice), platform::winerr::success);
        store.addAccount(account);
        install(ts::buildDir() / "test-programs" / "help_client", desktopProgram);
        // Signed after it is in place under the application's name, because the signature covers
        // the bytes of that file.
        ASSERT_TRUE(ts::signWithTestSigner(machine.host(desktopProgram), "maker-signer"));

        // The maker's plug-in, as the installer places it.
        ts::PeImage image;
        image.sections.push_back({".text", Bytes(600, 0xC3), std::nullopt});
        image.sections.push_back(
            {".svtorva", ts::identityBlock(R"({"productId":"sonwick","version":"2.2.0","buildId":"b-7","format":"vst3"})"),
             std::nullopt});
        Bytes bytes = ts::buildPeImage(image);
        const Bytes version = ts::versionBlockWithStrings(2, 2, 0, 0, u"Harbelle", u"Sonwick");
        // The version block follows the finished image rather than being one of the sections given
        // to buildPeImage.
        bytes.insert(bytes.end(), version.begin(), version.end());
        ts::writeHostFile(machine.host(pluginBinary), std::string(bytes.begin(), bytes.end()));

        // Yesterday Ableton Live crashed in it.
        const std::time_t yesterday = std::time(nullptr) - 86400;
        // ModulePath is the same constant the plug-in was written to, which ties the crash to the
        // installed file. utcText stops at the seconds, so the fraction and the Z are added here.
        platform::evt::writeEvent(
            "Application",
            "<Event><System><Provider Name='Application Error'/><EventID>1000</EventID><TimeCreated SystemTime='" +
                utcText(yesterday, "%Y-%m-%dT%H:%M:%S") +
                ".0Z'/></System><EventData><Data Name='AppName'>Ableton Live 12 Suite.exe</Data><Data "
                "Name='AppVersion'>12.0.5.0</Data><Data Name='ModuleName'>Sonwick.vst3</Data><Data "
                "Name='ModuleVersion'>2.2.0.0</Data><Data Name='ExceptionCode'>c0000005</Data><Data "
                "Name='FaultingOffset'>00000000000a1b2c</Data><Data Name='ModulePath'>" +
                std::string(pluginBinary) + "</Data></EventData></Event>");
        service = runAgent();
    }

    ts::StoreDouble store;
    ts::StoreAccount account;
    platform::ServiceHandle service;
};

// The program does the whole flow in its own process and prints a single JSON object. The test
// first checks what that object says, then asks the store what it holds. Most checks carry the raw
// output, since it is the only trace of what happened in the other process.
TEST_F(HelpDiagnosticEndToEnd, ReportWithAdviceReachesTheStore) {
    const std::string output = ts::runProgramAs("alice", machine.host(desktopProgram).string(),
                                                {account.email, account.password, "sonwick", "alice"},
                                                std::chrono::seconds(120));
    const juce::var result = juce::JSON::parse(juce::String::fromUTF8(output.c_str()));
    ASSERT_TRUE(result.isObject()) << output;
    EXPECT_EQ(static_cast<int>(result["login"]), 0) << output;
    ASSERT_TRUE(static_cast<bool>(result["finished"])) << output;
    // These three fields hold sizes, not the texts themselves: each has to be above 1000 and at
    // most 1000000.
    for (const char* text : {"textFr", "textEn", "json"}) {
        EXPECT_GT(static_cast<juce::int64>(result[text]), 1000) << text;
        EXPECT_LE(static_cast<juce::int64>(result[text]), 1000000) << text;
    }
    EXPECT_FALSE(static_cast<bool>(result["accountNamed"])) << output;
    // The advice expected for the crash that SetUp wrote into the event log.
    EXPECT_TRUE(result["advice"].getArray()->contains("crash-ours")) << output;
    EXPECT_FALSE(result["advice"].getArray()->contains("unrecognised")) << output;

    ASSERT_TRUE(static_cast<bool>(result["report"])) << output;
    EXPECT_EQ(static_cast<int>(result["sent"]), 0) << output;
    // Read from the store's side, so the check does not rest on the program's own word that the
    // request was sent.
    const juce::var held = juce::JSON::parse(juce::String(store.control("GET", "/support")));
    // Exactly one: a request filed twice would show here.
    ASSERT_EQ(held["requests"].size(), 1) << store.control("GET", "/support");
    const juce::var request = held["requests"][0];
    EXPECT_EQ(request["diagnostic"]["noticeVersion"].toString(), "diagnostic-consentement-v3");
    ASSERT_EQ(request["diagnosticFiles"].size(), 2);
    for (const auto& file : *request["diagnosticFiles"].getArray()) EXPECT_GT(static_cast<int>(file["size"]), 1000);
}

}  // namespace
