// A plug-in crash in a DAW, seen by the real program: a private X server,
// the real agent and the store double. Windows Error Reporting's event is
// dropped into the stand-in's Application log while the program runs; the
// crash watch turns it into a "pluginCrash" incident in "incidents.json",
// and the incident sender posts it to the store. About 8 s: the watch's
// first look comes 5 s after the start, as it does for users.
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "support/store_double.h"
#include "support/temp_machine.h"
#include "tests/app/program/program_window_rig.h"

namespace {

namespace fs = std::filesystem;
namespace ts = testing_support;
using namespace std::chrono_literals;

constexpr const char* dataFolder = "C:\\Users\\alice\\AppData\\Roaming\\Harbelle Nexory";
constexpr const char* programLog = "C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory\\Logs\\update.log";

std::string crashEvent(std::time_t at) {
    char time[40];
    std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%S.1234567Z", std::gmtime(&at));
    return std::string("<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System>"
                       "<Provider Name='Application Error'/><EventID Qualifiers='0'>1000</EventID><TimeCreated SystemTime='") +
           time +
           "'/><Channel>Application</Channel></System><EventData>"
           "<Data Name='AppName'>Ableton Live 12 Suite.exe</Data><Data Name='AppVersion'>12.0.5</Data>"
           "<Data Name='AppTimeStamp'>65f00000</Data><Data Name='ModuleName'>Sonwick.vst3</Data>"
           "<Data Name='ModuleVersion'>1.4.2.17</Data><Data Name='ModuleTimeStamp'>65f1c2a0</Data>"
           "<Data Name='ExceptionCode'>c0000005</Data><Data Name='FaultingOffset'>0000000000012ab0</Data>"
           "<Data Name='ProcessId'>0x1f2c</Data><Data Name='ProcessCreationTime'>0x1da6e</Data>"
           "<Data Name='AppPath'>C:\\Program Files\\Ableton\\Live 12 Suite\\Program\\Ableton Live 12 Suite.exe</Data>"
           "<Data Name='ModulePath'>C:\\Program Files\\Common Files\\VST3\\Sonwick.vst3\\Contents\\x86_64-win\\Sonwick.vst3</Data>"
           "</EventData></Event>";
}

class CrashIncidentProgramTest : public program_tests::ProgramWindowTest {
protected:
    // Nothing is clicked: the display alone will do.
    CrashIncidentProgramTest() : ProgramWindowTest({.width = 1280, .height = 800, .needsXdotool = false}) {}

    std::string dataText(const std::string& name) { return hostText(std::string(dataFolder) + "\\" + name); }

    int incidentsReceived() {
        int n = 0;
        for (const auto& request : store->requests())
            if (request.path == "/api/v2/nexory/incidents")
                n += juce::JSON::parse(juce::String::fromUTF8(request.body.c_str()))["incidents"].size();
        return n;
    }
};

TEST_F(CrashIncidentProgramTest, APluginCrashInADawReachesTheStore) {
    startApplication();
    // The watch is armed once its history exists.
    ASSERT_TRUE(eventually([&] { return !dataText("crashes-seen").empty(); })) << hostText(programLog);
    ts::TempFolder folder;
    const fs::path file = folder.path() / "crash.xml";
    ts::writeHostFile(file, crashEvent(std::time(nullptr) + 1));
    ASSERT_EQ(tool({"event", "Application", file.string()}), 0);

    ASSERT_TRUE(eventually([&] { return dataText("incidents.json").find("\"pluginCrash\"") != std::string::npos; }))
        << hostText(programLog);
    const juce::var queue = juce::JSON::parse(juce::String::fromUTF8(dataText("incidents.json").c_str()));
    const juce::var incident = queue["entries"][0]["incident"];
    EXPECT_EQ(incident["kind"].toString(), "pluginCrash");
    EXPECT_EQ(incident["cause"].toString(), "0xc0000005");
    EXPECT_EQ(incident["host"].toString(), "Ableton Live 12 Suite.exe 12.0.5");
    EXPECT_TRUE(incident["detail"].toString().startsWith("plugin Sonwick; not in the inventory; module Sonwick.vst3"));
    ASSERT_TRUE(eventually([&] { return incidentsReceived() == 1; })) << hostText(programLog);
    EXPECT_TRUE(eventually([&] { return hostText(programLog).find("incident: 1 sent (200)") != std::string::npos; }, 5s));
    EXPECT_NE(hostText(programLog).find("incident: pluginCrash 0xc0000005"), std::string::npos);
}

}  // namespace
