/*
 * Checks how an assembled report is made ready to send: prepareReport scrubs a copy, adds the
 * masked projects and the mask counts, and shortens lists until the result fits. The cut is tested
 * from its smallest step, trimLists on one key, up to cutToSize with its fixed passes and last
 * resort, then through prepareReport and withInDaw, which apply it too. Size means UTF-8 bytes, of
 * the JSON and of the readable text. Entries carry their index, so the tests can tell which end of
 * a list was kept.
 */
#include "app/diagnostic/report/report_preparation.h"

#include <gtest/gtest.h>

#include "app/diagnostic/report/report_text.h"
#include "app/diagnostic/base/report_values.h"
#include "tests/app/diagnostic/report_test_support.h"

namespace {

namespace d = torva::nexory::diagnostic;
using diagnostic_tests::tree;
using diagnostic_tests::utf8;

juce::var texts(int count, int bytes, const std::string& tag = "line") {
    juce::Array<juce::var> list;
    for (int i = 0; i < count; ++i) {
        std::string text = tag + " " + std::to_string(i) + " ";
        text.resize(static_cast<std::size_t>(bytes), 'x');
        list.add(d::textValue(text));
    }
    return list;
}

// Objects numbered from 0, for the lists that keep their first items when they are cut.
juce::var items(int count, const char* name) {
    juce::Array<juce::var> list;
    for (int i = 0; i < count; ++i) {
        juce::var item = d::newObject();
        d::setField(item, "name", juce::String(name) + " " + juce::String(i));
        list.add(item);
    }
    return list;
}

// Returns -1 for anything that is not an array, so a key that went missing cannot pass for a list
// cut down to nothing.
int sizeOf(const juce::var& list) { return list.isArray() ? list.getArray()->size() : -1; }

// Several rules meet in one tree. "bob" was not given as a name to mask, so the home folder is
// recognised by the shape of its path, while "jdupont" is masked because it was given. "buildId"
// stays whole, and numbers and booleans pass through unchanged.
TEST(ReportPreparation, EachTextIsScrubbedUnderTheRuleOfItsKey) {
    const juce::var report = tree(R"({"sections": {"nexory": {
        "path": ["C:\\Users\\bob\\a.dll", "D:\\x\\b.dll"],
        "file": "C:\\Program Files\\x\\Song.als",
        "version": "1.0 jdupont",
        "buildId": "2.1.0",
        "note": "mail jeanne@example.fr",
        "C:\\Users\\bob\\Music": 1,
        "count": 5, "ok": true, "share": 0.5}}})");
    const juce::String before = d::toJson(report);
    d::MaskedNames masked;
    masked.userName = "jdupont";
    const juce::var out = d::prepareReport(masked, report, false);

    // Property names are scrubbed like values, so "home" counts 2: the first path and the key that
    // holds the same kind of path. The project entry keeps facts about the hidden name, such as
    // length 4 for "Song", without the name itself.
    EXPECT_EQ(utf8(d::toJson(out)),
              R"({"sections": {"nexory": {"path": ["/Users/[user]/[folder]", "D:\\[folder]\\b.dll"], )"
              R"("file": "C:\\Program Files\\x\\[Projet 1].als", "version": "1.0 [name]", "buildId": "2.1.0", )"
              R"("note": "mail [email]", "/Users/[user]/[folder]": 1, "count": 5, "ok": true, "share": 0.5}}, )"
              R"("projects": [{"name": "[Projet 1]", "kind": "als", "length": 4, "accents": false, "special": false, "sure": true}], )"
              R"("masked": {"email": 1, "folder": 1, "home": 2, "name": 1, "project": 1}})");
    EXPECT_EQ(d::toJson(report), before);  // the assembled report is never changed

    // The prepared tree shares nothing with the assembled one.
    juce::var nexory = out["sections"]["nexory"];
    // A juce::var shares its object when copied, so this writes into the tree of out. Had
    // prepareReport copied only the upper levels, the new count would show in report as well.
    d::setField(nexory, "count", 6);
    EXPECT_EQ(d::toJson(report), before);
}

// Both fields are present even when empty, so a reader can tell that the scrubbing ran and found
// nothing.
TEST(ReportPreparation, NothingMaskedStillRecordsEmptyStatistics) {
    const juce::var out = d::prepareReport({}, tree(R"({"schema": 1, "sections": {"network": {"ms": 3}}})"), false);
    EXPECT_EQ(utf8(d::toJson(out)), R"({"schema": 1, "sections": {"network": {"ms": 3}}, "projects": [], "masked": {}})");
}

// The later property wins: the value 1 is replaced by 2 because both keys end as the same text.
// The statistics still count the two replacements.
TEST(ReportPreparation, KeysThatScrubAlikeBecomeOne) {
    const juce::var out =
        d::prepareReport({}, tree(R"({"C:\\Users\\bob\\a": 1, "C:\\Users\\eve\\b": 2})"), false);
    EXPECT_EQ(utf8(d::toJson(out)), R"({"/Users/[user]/[folder]": 2, "projects": [], "masked": {"home": 2}})");
}

// trimLists goes down through nested objects and shortens the arrays found under one key. The true
// argument keeps the end of the list: 500 lines cut to 120 leave 380 to 499.
TEST(ReportCut, OnePassTrimsTheLongListsUnderItsKey) {
    juce::var report = d::newObject();
    juce::var section = d::newObject();
    d::setField(section, "lines", texts(500, 10));
    // A second list under the same key, deeper down and exactly at the limit, shows that the
    // comparison is strict and that marking one object does not mark its neighbours.
    juce::var exact = d::newObject();
    d::setField(exact, "lines", texts(120, 10));
    d::setField(section, "inner", exact);
    d::setField(report, "section", section);

    bool changed = false;
    d::trimLists(report, "lines", 120, true, changed);
    EXPECT_TRUE(changed);
    const juce::var lines = report["section"]["lines"];
    ASSERT_EQ(sizeOf(lines), 120);
    EXPECT_TRUE(lines[0].toString().startsWith("line 380 "));
    EXPECT_TRUE(lines[119].toString().startsWith("line 499 "));
    EXPECT_TRUE(static_cast<bool>(report["section"]["cut"]));
    EXPECT_EQ(sizeOf(report["section"]["inner"]["lines"]), 120);  // 120 is not more than 120
    EXPECT_FALSE(report["section"]["inner"].hasProperty("cut"));
    EXPECT_FALSE(report.hasProperty("cut"));  // the pass marks only the objects it shortened

    // Cleared by hand so that the flag speaks for the second call alone. Both lists now hold 120
    // lines, fewer than 500, so nothing is cut.
    changed = false;
    d::trimLists(report, "lines", 500, true, changed);
    EXPECT_FALSE(changed);
}

// 500 texts of 100 bytes make roughly 52,000 bytes of JSON, far below 900000. The size is
// therefore looked at before any pass, or "lines" would already have dropped to 120.
TEST(ReportCut, SmallReportsAreLeftAlone) {
    juce::var report = d::newObject();
    juce::var section = d::newObject();
    d::setField(section, "lines", texts(500, 100));
    d::setField(report, "sections", section);
    const juce::String before = d::toJson(report);
    d::cutToSize(report, 900000);
    EXPECT_EQ(d::toJson(report), before);
    EXPECT_FALSE(report.hasProperty("cut"));
}

// The log takes 500 x 104 bytes with quotes and separators, about 52,000. Cut to 120 lines it
// takes about 12,500, and the 150 small items add under 4,000, so the report fits 25000 and the
// later passes must not run.
TEST(ReportCut, FirstPassIsEnoughWhenItFits) {
    juce::var report = d::newObject();
    juce::var sections = d::newObject();
    juce::var logs = d::newObject();
    d::setField(logs, "lines", texts(500, 100));
    juce::var others = d::newObject();
    d::setField(others, "listAll", items(150, "other"));
    d::setField(sections, "dawLogs", logs);
    d::setField(sections, "plugins", others);
    d::setField(report, "sections", sections);

    d::cutToSize(report, 25000);
    EXPECT_EQ(sizeOf(report["sections"]["dawLogs"]["lines"]), 120);
    EXPECT_TRUE(static_cast<bool>(report["sections"]["dawLogs"]["cut"]));
    EXPECT_TRUE(static_cast<bool>(report["cut"]));
    // Untouched at 150: a later pass would have left 100.
    EXPECT_EQ(sizeOf(report["sections"]["plugins"]["listAll"]), 150);
    EXPECT_LE(d::toJson(report).getNumBytesAsUTF8(), 25000u);
    EXPECT_LE(d::reportText(report, 0).getNumBytesAsUTF8(), 25000u);
}

// The notes alone take more than 200,000 bytes, twice the limit, and no pass shortens them. That
// forces the whole table of passes to run, so the counts below are the smallest ones it leaves for
// these keys.
TEST(ReportCut, AllNinePassesThenWhateverIsStillLargest) {
    juce::var report = d::newObject();
    juce::var sections = d::newObject();
    juce::var nexory = d::newObject();
    d::setField(nexory, "lines", texts(300, 50));
    d::setField(nexory, "agentLog", texts(400, 50, "agent"));
    juce::var plugins = d::newObject();
    d::setField(plugins, "ours", items(300, "ours"));
    juce::var others = d::newObject();
    d::setField(others, "listAll", items(3000, "other"));
    d::setField(plugins, "others", others);
    juce::var crashes = d::newObject();
    d::setField(crashes, "listed", items(10, "crash"));
    // No pass of the table cuts this one.
    d::setField(crashes, "notes", texts(2000, 100, "note"));
    d::setField(sections, "nexory", nexory);
    d::setField(sections, "plugins", plugins);
    d::setField(sections, "crashes", crashes);
    d::setField(report, "sections", sections);

    d::cutToSize(report, 100000);
    EXPECT_EQ(sizeOf(report["sections"]["nexory"]["lines"]), 20);
    // Logs keep their newest lines, here 280 to 299, while the plug-in lists below keep their
    // first items.
    EXPECT_TRUE(report["sections"]["nexory"]["lines"][0].toString().startsWith("line 280 "));
    EXPECT_EQ(sizeOf(report["sections"]["nexory"]["agentLog"]), 150);
    EXPECT_TRUE(report["sections"]["nexory"]["agentLog"][0].toString().startsWith("agent 250 "));
    EXPECT_EQ(sizeOf(report["sections"]["plugins"]["ours"]), 120);
    EXPECT_EQ(report["sections"]["plugins"]["ours"][0]["name"].toString(), "ours 0");
    EXPECT_EQ(sizeOf(report["sections"]["plugins"]["others"]["listAll"]), 100);
    EXPECT_EQ(report["sections"]["plugins"]["others"]["listAll"][99]["name"].toString(), "other 99");
    EXPECT_EQ(sizeOf(report["sections"]["crashes"]["listed"]), 4);
    // Then the largest list left keeps its first items, as much as fits.
    const int notes = sizeOf(report["sections"]["crashes"]["notes"]);
    // The other lists now take about 14,000 bytes, which leaves room for some 820 notes at 104
    // bytes apiece. The bounds are loose because the exact number also depends on the labels and
    // indents of the readable text.
    EXPECT_GT(notes, 500);
    EXPECT_LT(notes, 1000);
    EXPECT_TRUE(report["sections"]["crashes"]["notes"][0].toString().startsWith("note 0 "));
    EXPECT_TRUE(static_cast<bool>(report["sections"]["crashes"]["cut"]));
    EXPECT_TRUE(static_cast<bool>(report["cut"]));
    // Shows that the last resort was needed after the passes, which "cut" alone does not tell.
    EXPECT_GE(static_cast<int>(report["cutToFit"]), 1);
    EXPECT_LE(d::toJson(report).getNumBytesAsUTF8(), 100000u);
    EXPECT_LE(d::reportText(report, 0).getNumBytesAsUTF8(), 100000u);
}

// What the nine passes never cut: logs at their caps, the gestures journal
// at its budget and five reserves of 500 set-aside copies. The report still
// reaches support, with its newest log lines, and says it was shortened.
TEST(ReportCut, ReportsOfWhatThePassesNeverCutStillFit) {
    juce::var nexory = d::newObject();
    juce::var logs = d::newObject();
    // The four logs hold 600 x (204 + 163 + 163) + 200 x 490 = 416,000 bytes before any JSON
    // punctuation. The gestures and the set-aside copies bring the report past a million.
    d::setField(logs, "agentLog", texts(600, 204, "agent"));
    d::setField(logs, "updateLog", texts(600, 163, "update"));
    d::setField(logs, "serviceLog", texts(600, 163, "service"));
    d::setField(logs, "lastResult", texts(200, 490, "result"));
    d::setField(nexory, "logs", logs);
    juce::Array<juce::var> gestures;
    for (int i = 0; i < 3000; ++i) {
        juce::var gesture = d::newObject();
        d::setField(gesture, "at", "2025-01-02 10:00:00");
        d::setField(gesture, "kind", "install");
        d::setField(gesture, "product", "sonwick " + juce::String(i));
        d::setField(gesture, "path", "C:\\Program Files\\Common Files\\VST3\\Sonwick.vst3");
        gestures.add(gesture);
    }
    d::setField(nexory, "gestures", gestures);
    juce::Array<juce::var> leftovers;
    // The long lists sit one level down, inside the items of a short list, so a cut has to reach
    // into array elements to shorten them.
    for (int reserve = 0; reserve < 5; ++reserve) {
        juce::var item = d::newObject();
        d::setField(item, "holds", "reserve-account");
        juce::Array<juce::var> copies;
        for (int i = 0; i < 500; ++i) {
            juce::var copy = d::newObject();
            d::setField(copy, "name", "Sonwick " + juce::String(i));
            d::setField(copy, "file", "20250102-100000-replaced/vst3/Sonwick " + juce::String(i) + ".vst3");
            d::setField(copy, "date", "2025-01-02 10:00");
            d::setField(copy, "kind", "set-aside-by-replacement");
            d::setField(copy, "comesBack", "kept-30-days");
            copies.add(copy);
        }
        d::setField(item, "copies", copies);
        leftovers.add(item);
    }
    juce::var plugins = d::newObject();
    d::setField(plugins, "leftovers", leftovers);
    juce::var sections = d::newObject();
    d::setField(sections, "nexory", nexory);
    d::setField(sections, "plugins", plugins);
    juce::var report = d::newObject();
    d::setField(report, "sections", sections);
    // Guards the input itself: if the report were smaller, the size checks below would hold
    // without any cut.
    ASSERT_GT(d::toJson(report).getNumBytesAsUTF8(), 1000000u);

    // No limit is passed here. The checks hold the result to 1000000 bytes, both as JSON and as
    // French text.
    const juce::var out = d::prepareReport({}, report, false);
    EXPECT_LE(d::toJson(out).getNumBytesAsUTF8(), 1000000u);
    EXPECT_LE(d::reportText(out, 0).getNumBytesAsUTF8(), 1000000u);
    EXPECT_GE(static_cast<int>(out["cutToFit"]), 1);
    // Every reserve is still listed; logs keep their last lines.
    EXPECT_EQ(sizeOf(out["sections"]["plugins"]["leftovers"]), 5);
    const juce::var agentLog = out["sections"]["nexory"]["logs"]["agentLog"];
    // How many lines survive is not fixed, so the last one is found from the size. It must be 599,
    // the last one built.
    EXPECT_TRUE(agentLog[sizeOf(agentLog) - 1].toString().startsWith("agent 599 "));
    EXPECT_TRUE(d::reportText(out, 0).contains("Rapport trop long : "));
    EXPECT_TRUE(d::reportText(out, 1).contains("Report too long: "));
}

TEST(ReportCut, ListAllSurvivesItsFirstPassesWhenShortEnough) {
    juce::var report = d::newObject();
    juce::var others = d::newObject();
    d::setField(others, "listAll", items(150, "other"));
    // These notes take about 52,000 bytes and no pass shortens them, so the report stays above
    // 20000 until the pass that brings "listAll" down to 100.
    d::setField(others, "notes", texts(500, 100));
    d::setField(report, "others", others);
    // Passes 2 and 5 keep 2000 and 800: only pass 8 shortens 150 items.
    bool changed = false;
    // The false argument keeps the first items instead of the last. 150 items are below both
    // limits, so neither call may raise the flag.
    d::trimLists(report, "listAll", 2000, false, changed);
    d::trimLists(report, "listAll", 800, false, changed);
    EXPECT_FALSE(changed);
    d::cutToSize(report, 20000);
    EXPECT_EQ(sizeOf(report["others"]["listAll"]), 100);
}

// withInDaw writes the DAW into "about" and then applies the size cut again, because the report
// has grown.
TEST(ReportCut, ClientDawIsAddedThenCut) {
    juce::var report = tree(R"({"sections": {"about": {"choice": "plugin"}, "network": {}}})");
    d::withInDaw(report, "Ableton Live");
    EXPECT_EQ(utf8(d::toJson(report)),
              R"({"sections": {"about": {"choice": "plugin", "inDaw": "Ableton Live"}, "network": {}}})");

    // A missing "about" is created as the first section, and an empty DAW name is still recorded.
    juce::var noAbout = tree(R"({"sections": {"network": {}}})");
    d::withInDaw(noAbout, "");
    EXPECT_EQ(utf8(d::toJson(noAbout)), R"({"sections": {"about": {"inDaw": ""}, "network": {}}})");
    // An "about" that is not an object cannot take a field: the 7 is replaced by a new object,
    // which also moves to the front.
    juce::var notAnObject = tree(R"({"sections": {"network": {}, "about": 7, "nexory": {}}})");
    d::withInDaw(notAnObject, "REAPER");
    EXPECT_EQ(utf8(d::toJson(notAnObject)), R"({"sections": {"about": {"inDaw": "REAPER"}, "network": {}, "nexory": {}}})");

    // With no "sections" there is nowhere to write the DAW, and none is created. The 20000 lines
    // take about two million bytes, so the cut has work to do.
    juce::var noSections = d::newObject();
    juce::var logs = d::newObject();
    d::setField(logs, "lines", texts(20000, 100));
    d::setField(noSections, "logs", logs);
    d::withInDaw(noSections, "REAPER");
    EXPECT_FALSE(noSections.hasProperty("sections"));
    EXPECT_TRUE(static_cast<bool>(noSections["cut"]));  // the cut still ran
    EXPECT_EQ(sizeOf(noSections["logs"]["lines"]), 120);
}

}  // namespace
