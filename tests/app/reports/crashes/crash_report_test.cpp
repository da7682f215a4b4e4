// Crash events as incidents: the application's and the agent's own crashes,
// a plug-in's crash in a host, and crashes that are none of ours.
#include "app/reports/crashes/crash_report.h"

#include "app/diagnostic/readers/crash_reports.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace torva::nexory::incidents;
namespace diagnostic = torva::nexory::diagnostic;

// Values go in as text, even offsets and versions. The kind is set after the loop, so it is
// "crash" whatever the map holds; a case that needs another kind must change the finished object.
// The stack flag is left out altogether when false.
juce::var fieldsOf(const std::map<std::string, std::string>& texts, bool oursInStack = false) {
    auto* o = new juce::DynamicObject();
    for (const auto& [key, value] : texts) o->setProperty(juce::Identifier(key.c_str()), juce::String(value));
    o->setProperty("kind", "crash");
    if (oursInStack) o->setProperty("oursInStack", true);
    return juce::var(o);
}

// A complete crash in a DAW, returned as a map so that a case can change single fields before
// fieldsOf turns it into an object. The module version has four parts, while the inventory below
// knows the plug-in as 1.4.2.
std::map<std::string, std::string> hostCrash(const std::string& module) {
    return {{"process", "Ableton Live 12 Suite.exe"},
            {"version", "12.0.5.0"},
            {"module", module},
            {"moduleVersion", "1.4.2.17"},
            {"moduleTimeStamp", "65f1c2a0"},
            {"exception", "0xc0000005"},
            {"offset", "0x0000000000012ab0"},
            {"date", "2025-03-04 10:20:30.1234567Z"}};
}

// The name must match exactly and without extension, so a hit also proves that "Sonwick.vst3" was
// cut to "Sonwick" before the lookup. An empty Known stands for a plug-in the inventory does not
// have.
Known inventory(const std::string& module) {
    if (module == "Sonwick") return {"sonwick", "1.4.2", "vst3"};
    return {};
}

// An "Application Error" event as Windows Error Reporting writes it.
std::string crashEventXml(const std::string& app, const std::string& version, const std::string& module) {
    // The arguments are pasted in unescaped, so they must hold no XML markup. The exception code
    // has no 0x here, though the incident's cause is expected with it.
    return "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System>"
           "<Provider Name='Application Error'/><EventID Qualifiers='0'>1000</EventID>"
           "<TimeCreated SystemTime='2025-03-04T10:20:30.1234567Z'/><Channel>Application</Channel></System><EventData>"
           "<Data Name='AppName'>" + app + "</Data><Data Name='AppVersion'>" + version + "</Data>"
           "<Data Name='AppTimeStamp'>65f00000</Data><Data Name='ModuleName'>" + module + "</Data>"
           "<Data Name='ModuleVersion'>10.0.22621.2506</Data><Data Name='ModuleTimeStamp'>e0a2e1b4</Data>"
           "<Data Name='ExceptionCode'>c0000005</Data><Data Name='FaultingOffset'>0000000000001234</Data>"
           "<Data Name='ProcessId'>0x1f2c</Data><Data Name='ProcessCreationTime'>0x1da6e</Data>"
           "<Data Name='AppPath'>C:\\Program Files\\TORVA\\Nexory\\" + app + "</Data>"
           "<Data Name='ModulePath'>C:\\Windows\\SYSTEM32\\" + module + "</Data></EventData></Event>";
}

TEST(CrashReport, OwnProgramsCrash) {
    // This case starts from the raw event text, so the event reader and crashReport are checked
    // together; the other cases build the fields by hand.
    const auto fields = diagnostic::eventItem(crashEventXml("TorvaNexory.exe", "1.0.64", "ntdll.dll"), true);
    ASSERT_TRUE(fields);
    auto app = crashReport(*fields, inventory);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->kind, "nexoryCrash");
    EXPECT_EQ(app->cause, "0xc0000005");
    EXPECT_EQ(app->productVersion, "1.0.64");
    // A system library is named; its offset belongs to no module of ours.
    EXPECT_EQ(app->detail, "app; module ntdll.dll");
    // These three describe a plug-in and its host, so they stay empty when the application itself
    // crashed.
    EXPECT_TRUE(app->product.empty() && app->host.empty() && app->format.empty());

    auto agent = crashReport(fieldsOf({{"process", "TorvaNexoryAgent.exe"},
                                       {"version", std::string(33, '1')},
                                       {"module", "Other.dll"},
                                       {"exception", "0xc00000fd"}}),
                             inventory);
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent->kind, "nexoryCrash");
    // A module that is neither a system library nor one of ours is masked, so a foreign file name
    // does not enter the report.
    EXPECT_EQ(agent->detail, "agent; module [other]");
    EXPECT_EQ(agent->productVersion, "");  // 33 characters are no version
}

TEST(CrashReport, PluginInAHost) {
    auto known = crashReport(fieldsOf(hostCrash("Sonwick.vst3"), true), inventory);
    ASSERT_TRUE(known);
    EXPECT_EQ(known->kind, "pluginCrash");
    EXPECT_EQ(known->product, "sonwick");
    EXPECT_EQ(known->productVersion, "1.4.2");
    EXPECT_EQ(known->format, "vst3");
    // The host is the process name and its version joined by a space.
    EXPECT_EQ(known->host, "Ableton Live 12 Suite.exe 12.0.5.0");
    EXPECT_EQ(known->cause, "0xc0000005");
    EXPECT_EQ(known->detail, "plugin Sonwick; module Sonwick.vst3; offset 0x12ab0; pe=0x65f1c2a0; version 1.4.2+17");

    // Not installed through the application.
    auto fields = hostCrash("Sonwick.vst3");
    // The doubled space makes this no plain name, and the host is then dropped whole, version
    // included.
    fields["process"] = "Two  Spaces.exe";
    // A zero time stamp identifies no build, so the expected detail has no pe part. The three-part
    // version set next is written unchanged, without a plus.
    fields["moduleTimeStamp"] = "0";
    fields["moduleVersion"] = "1.2.3";
    auto unknown = crashReport(fieldsOf(fields, true), [](const std::string&) { return Known{}; });
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->detail, "plugin Sonwick; not in the inventory; module Sonwick.vst3; offset 0x12ab0; version 1.2.3");
    EXPECT_TRUE(unknown->product.empty());
    EXPECT_TRUE(unknown->host.empty());  // not a plain name

    // The module names a system library; the plug-in comes from the module path.
    fields = hostCrash("ntdll.dll");
    // The plug-in field wins over the module when the plug-in is named. Offset, time stamp and
    // version are still in the fields but describe ntdll.dll, so the detail ends after the module.
    fields["plugin"] = "Calvenor Verb.clap";
    auto byPath = crashReport(fieldsOf(fields, true), inventory);
    ASSERT_TRUE(byPath);
    EXPECT_EQ(byPath->detail, "plugin Calvenor Verb; not in the inventory; module ntdll.dll");
}

TEST(CrashReport, CrashesThatAreNotOurs) {
    // A foreign DLL, no plug-in of the maker on the stack.
    EXPECT_FALSE(crashReport(fieldsOf(hostCrash("Foreign.dll"), false), inventory));
    // The maker's own test programs crash on purpose.
    EXPECT_FALSE(crashReport(fieldsOf({{"process", "NexoryProbe.exe"}, {"module", "Sonwick.vst3"}}, true), inventory));
    // A hang, an empty process, or no object at all.
    auto hang = fieldsOf(hostCrash("Sonwick.vst3"), true);
    // Changed on the finished object because fieldsOf writes "crash" itself. Everything else would
    // make a valid report, so only the kind can cause the refusal.
    hang.getDynamicObject()->setProperty("kind", "hang");
    EXPECT_FALSE(crashReport(hang, inventory));
    EXPECT_FALSE(crashReport(fieldsOf({{"process", ""}}, true), inventory));
    EXPECT_FALSE(crashReport(juce::var("text"), inventory));
}

TEST(CrashReport, CausesFramesAndLongDetails) {
    auto fields = fieldsOf({{"process", "TorvaNexory"}, {"exception", "EXC_BAD_ACCESS"}, {"signal", "SIGSEGV"}});
    juce::Array<juce::var> stack;
    stack.add("Sonwick  #0 +0x10 render");
    stack.add("libfoo.dylib  #1 +0x20");
    stack.add("TorvaNexory  #2 +0x30");
    // Added afterwards because fieldsOf takes only texts and the stack is an array.
    fields.getDynamicObject()->setProperty("stack", stack);
    auto own = crashReport(fields, inventory);
    ASSERT_TRUE(own);
    // The name is lowercased and its underscores become hyphens.
    EXPECT_EQ(own->cause, "exc-bad-access");
    EXPECT_EQ(own->detail, "app; SIGSEGV");  // with a stack, no module facts
    // The foreign frame is replaced as a whole but keeps its place, so the order and depth of the
    // stack stay readable.
    EXPECT_EQ(own->frames, (std::vector<std::string>{"Sonwick  #0 +0x10 render", "[other]", "TorvaNexory  #2 +0x30"}));

    auto bad = crashReport(fieldsOf({{"process", "TorvaNexory.exe"}, {"exception", "0xZZ"}, {"signal", "sigsegv"}}), inventory);
    ASSERT_TRUE(bad);
    // 0xZZ is not hexadecimal and the signal is not in capitals, so neither gives a cause and the
    // general word is used.
    EXPECT_EQ(bad->cause, "crash");

    Incident big;
    big.detail = std::string(250, 'd') + "\t";
    appendModuleFacts(big, fieldsOf({{"module", "Sonwick.vst3"}, {"offset", "0x1"}}));
    EXPECT_EQ(big.detail.size(), 260u);
    // The tab has become a space. 250 letters, that space and the nine characters of "; module "
    // make exactly 260, so the cut falls just before the module's name.
    EXPECT_EQ(big.detail.substr(250, 10), " ; module ");
}

}  // namespace
