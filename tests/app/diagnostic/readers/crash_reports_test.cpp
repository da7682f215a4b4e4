/*
 * Tests the parsers that turn the text of a Windows event or error report into a report item,
 * without a log or a probe behind them. Input comes from fixture files or short strings, some of
 * them cut or edited to reach a single branch. eventItem() and werItem() return nothing if the
 * text is not a usable report, and jsonOf() makes that result comparable as text.
 */
#include "app/diagnostic/readers/crash_reports.h"

#include <gtest/gtest.h>

#include "app/diagnostic/base/report_values.h"
#include "support/temp_machine.h"

namespace {

namespace d = torva::nexory::diagnostic;

std::string fixture(const std::string& name) {
    return testing_support::readHostFile(testing_support::sourceDir() / "tests/app/diagnostic/fixtures" / name);
}

// An empty result becomes "none", which no item's JSON can equal, so a rejected report fails with
// a readable message.
std::string jsonOf(const std::optional<juce::var>& item) {
    return item ? d::toJson(*item).toStdString() : std::string("none");
}

TEST(EventReports, ApplicationErrorWithNamedOrUnnamedData) {
    // Both fixtures must give the same text, so the item does not reveal which form of the event
    // it came from.
    const std::string expected =
        "{\"process\": \"Ableton Live 12 Suite.exe\", \"kind\": \"crash\", \"version\": \"12.0.5.0\", "
        "\"date\": \"2024-03-07 14:15\", \"module\": \"Sonwick.vst3\", \"moduleVersion\": \"2.1.0.0\", "
        "\"exception\": \"0xc0000005\", \"offset\": \"0x00000000000a1b2c\", \"plugin\": \"Sonwick.vst3\", "
        "\"oursInStack\": true}";
    EXPECT_EQ(jsonOf(d::eventItem(fixture("application-error.xml"), false)), expected);
    // The older form: values found by their place; a code with "0x" keeps it.
    EXPECT_EQ(jsonOf(d::eventItem(fixture("application-error-unnamed.xml"), false)), expected);
}

TEST(EventReports, CrashOnlyForm) {
    // This form keeps the seconds and the full fraction of the event time and adds the module's
    // time stamp, where the normal form cuts the date to the minute.
    EXPECT_EQ(jsonOf(d::eventItem(fixture("application-error.xml"), true)),
              "{\"process\": \"Ableton Live 12 Suite.exe\", \"kind\": \"crash\", \"version\": \"12.0.5.0\", "
              "\"date\": \"2024-03-07 14:15:02.1234567Z\", \"module\": \"Sonwick.vst3\", \"moduleVersion\": \"2.1.0.0\", "
              "\"moduleTimeStamp\": \"65c0ffee\", \"exception\": \"0xc0000005\", \"offset\": \"0x00000000000a1b2c\", "
              "\"plugin\": \"Sonwick.vst3\", \"oursInStack\": true}");
    // The same two fixtures yield items in the normal form, so it is the flag that rejects them
    // here.
    EXPECT_FALSE(d::eventItem(fixture("application-hang.xml"), true));
    EXPECT_FALSE(d::eventItem(fixture("resource-exhaustion.xml"), true));
}

TEST(EventReports, HangsAndLowMemory) {
    EXPECT_EQ(jsonOf(d::eventItem(fixture("application-hang.xml"), false)),
              "{\"process\": \"reaper.exe\", \"kind\": \"hang\", \"version\": \"7.11.0.0\", \"date\": \"2024-03-08 09:30\"}");
    EXPECT_EQ(jsonOf(d::eventItem(fixture("resource-exhaustion.xml"), false)),
              "{\"process\": \"TorvaNexoryAgent.exe\", \"kind\": \"resource\", \"signal\": \"memory running out "
              "(Resource-Exhaustion-Detector)\", \"date\": \"2024-03-09 22:01\"}");

    std::string application = fixture("resource-exhaustion.xml");
    // The event lists several processes. Once the agent's name is replaced, the item falls back to
    // the application, and with that gone too there is no item: low memory matters only if one of
    // the maker's programs is named.
    application.replace(application.find("TorvaNexoryAgent.exe"), 20, "OtherProgram.exe");
    EXPECT_EQ(d::textOf(d::eventItem(application, false).value()["process"]), "TorvaNexory.exe");
    std::string others = application;
    others.replace(others.find("TorvaNexory.exe"), 15, "Unrelated.exe");
    EXPECT_FALSE(d::eventItem(others, false));
}

TEST(EventReports, OtherProvidersAndDamagedEvents) {
    EXPECT_FALSE(d::eventItem("<Event><System><Provider Name='Service Control Manager'/></System></Event>", false));
    EXPECT_FALSE(d::eventItem("", false));
    // Cut inside the third Data element: the pairs read so far still count.
    const std::string full = fixture("application-error.xml");
    // The opening tag is 26 characters long, so the cut falls four characters into the value and
    // the element never closes. Process and version come before it and the date from the System
    // part; nothing from the module onwards survives.
    const std::string cut = full.substr(0, full.find("<Data Name='AppTimeStamp'>") + 30);
    EXPECT_EQ(jsonOf(d::eventItem(cut, false)),
              "{\"process\": \"Ableton Live 12 Suite.exe\", \"kind\": \"crash\", \"version\": \"12.0.5.0\", "
              "\"date\": \"2024-03-07 14:15\", \"oursInStack\": false}");
    // An application name that is no UTF-8 is repaired; no event time, no date.
    EXPECT_EQ(jsonOf(d::eventItem("<Provider Name=\"Application Hang\"/><Data>caf\xE9.exe</Data>", false)),
              "{\"process\": \"caf\xC3\xA9.exe\", \"kind\": \"hang\"}");
}

TEST(EventReports, DataValuesAndEntities) {
    // Entities are decoded in a single pass: "&amp;lt;" becomes "&lt;" and is not decoded again to
    // "<". Numeric references such as "&#65;" stay as they are.
    EXPECT_EQ(d::unescapeXml("a &lt;b&gt; &quot;c&quot; &apos;d&apos; &amp;lt; &#65;"), "a <b> \"c\" 'd' &lt; &#65;");
    const d::EventData pairs = {{"", "first"}, {"Named", "second"}, {"", "third"}};
    // A pair is matched by its own name first. A pair without one takes the name at its position
    // in the list, so the third pair answers to "C".
    EXPECT_EQ(d::eventData(pairs, {"A", "B", "C"}, "Named"), "second");
    EXPECT_EQ(d::eventData(pairs, {"A", "B", "C"}, "C"), "third");
    EXPECT_EQ(d::eventData(pairs, {"A", "B", "C"}, "B"), "");  // pair 1 has a name of its own
    // "D" is not in the list of names, so it has no position to fall back on, and the result is
    // empty rather than an error.
    EXPECT_EQ(d::eventData(pairs, {"A", "B", "C"}, "D"), "");
    EXPECT_EQ(d::providerName("<Provider Name=\"X\"/>"), "X");
    const std::string xml = "<Provider Name='Application Error'/><Data Name='AppName'>a&amp;lt;b.exe</Data>";
    // The whole path from event to item must decode exactly once; a second pass would turn this
    // name into "a<b.exe".
    EXPECT_EQ(d::textOf(d::eventItem(xml, false).value()["process"]), "a&lt;b.exe");
}

TEST(WerReports, BufferOverrunTakesItsCodeFromTheSeventhValue) {
    EXPECT_EQ(jsonOf(d::werItem(fixture("bex64-report.wer"))),
              "{\"kind\": \"crash\", \"process\": \"Cubase13.exe\", \"version\": \"13.0.30.0\", "
              "\"module\": \"Calvenor.vst3\", \"exception\": \"0xc0000409\", \"oursInStack\": true, "
              "\"pluginsLoaded\": [\"Calvenor.vst3\", \"Other Synth.vst3\"], \"oursLoaded\": true}");
    std::string appCrash = fixture("bex64-report.wer");
    // Only the event type changes, yet the exception becomes a different value from the same file.
    // The type therefore decides which signature entry is read as the code.
    appCrash.replace(appCrash.find("BEX64"), 5, "APPCRASH");
    EXPECT_EQ(d::textOf(d::werItem(appCrash).value()["exception"]), "0x000000000004f2a0");
}

TEST(WerReports, HangsAndIncompleteReports) {
    // The plugin list and oursLoaded are written even when nothing was loaded, while version and
    // module are left out.
    EXPECT_EQ(jsonOf(d::werItem(fixture("hang-report.wer"))),
              "{\"kind\": \"hang\", \"process\": \"Studio One.exe\", \"pluginsLoaded\": [], \"oursLoaded\": false}");
    // An item needs both an event type and a value for the first signature entry; each of these
    // three texts lacks one of them.
    EXPECT_FALSE(d::werItem("Sig[0].Value=x.exe\n"));  // no event type
    EXPECT_FALSE(d::werItem("EventType=APPCRASH\nSig[0].Name=Application Name\n"));  // no value
    EXPECT_FALSE(d::werItem("EventType=APPCRASH\nSig[0.Value=x.exe\n"));  // no closing bracket: no ".Value"
    // Only crashes and buffer overruns name their version and module.
    EXPECT_EQ(jsonOf(d::werItem("EventType=Other\nSig[0].Value=x.exe\nSig[1].Value=1.0\nSig[3].Value=m.dll\n")),
              "{\"kind\": \"crash\", \"process\": \"x.exe\", \"pluginsLoaded\": [], \"oursLoaded\": false}");
}

TEST(WerReports, LoadedPluginsAreCappedButAllCount) {
    std::string text = "EventType=APPCRASH\nSig[0].Value=Host.exe\n";
    // Numbering from 100 keeps all names at three digits, so byte order and numeric order agree
    // and the last name kept can be predicted.
    for (int i = 0; i < 69; ++i)
        text += "LoadedModule[" + std::to_string(i) + "]=C:\\VST3\\Plugin" + std::to_string(100 + i) + ".vst3\n";
    text += "LoadedModule[69]=C:\\VST3\\Zandrow.vst3\n";  // the maker's, last in byte order
    const auto item = d::werItem(text).value();
    EXPECT_EQ(item["pluginsLoaded"].size(), 60);
    // Of the 70 modules the first 60 in order are kept, so the last entry is number 100 + 59.
    EXPECT_EQ(d::textOf(item["pluginsLoaded"][59]), "Plugin159.vst3");
    // The maker's plugin fell outside the 60 listed and still sets oursLoaded, so the check runs
    // over all modules and not over the shortened list.
    EXPECT_TRUE(static_cast<bool>(item["oursLoaded"]));
    // Being loaded is not the same as being at fault: the report names no faulting module, so
    // oursInStack stays false.
    EXPECT_FALSE(static_cast<bool>(item["oursInStack"]));
}

}  // namespace
