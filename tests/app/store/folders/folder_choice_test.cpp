#include "app/store/folders/folder_choice.h"

#include <gtest/gtest.h>

#include "app/look/text_lookup.h"
#include "tests/app/store/store_test_support.h"

namespace {

using namespace torva::nexory;

const juce::String usualVst3 = "C:\\Program Files\\Common Files\\VST3";

// A computer whose usual folders, verdicts and moves a test decides.
struct FakeComputer {
    std::map<juce::String, juce::String> usual{{"vst3", usualVst3}, {"clap", "C:\\Program Files\\Common Files\\CLAP"}};
    std::map<juce::String, int> verdicts;  // path -> verdict, else 0
    std::vector<std::pair<juce::String, bool>> asked;
    int moves = 0;

    folders::Computer computer() {
        folders::Computer c;
        c.usual = [this](const juce::String& format) { return usual.count(format) ? usual[format] : juce::String(); };
        c.verdict = [this](const juce::String& path, bool probe) {
            asked.emplace_back(path, probe);
            return verdicts.count(path) ? verdicts[path] : 0;
        };
        c.isUsual = [this](const juce::String& format, const juce::String& path) {
            return usual.count(format) && usual[format] == path;
        };
        c.toMove = [this](const juce::String&, const ui::Installed&, const folders::Settings&) { return moves; };
        return c;
    }
};

TEST(FoldersView, RowsForTheFormatsThisComputerHas) {
    FakeComputer pc;
    pc.moves = 2;
    folders::Settings settings;
    settings.folders = {{"vst3", "D:\\VST3"}, {"clap", "N:\\CLAP"}};

    // Off: the usual folders, nothing to remind, the remembered ones would move back.
    auto view = folders::viewOf(settings, {}, pc.computer());
    EXPECT_FALSE(view.chosenOn);
    ASSERT_EQ(view.rows.size(), 2u);  // no usual VST2 folder here: no row
    EXPECT_EQ(view.rows[0].format, "vst3");
    EXPECT_EQ(view.rows[1].format, "clap");
    for (const auto& row : view.rows) {
        EXPECT_TRUE(row.usual);
        EXPECT_FALSE(row.remind);
        EXPECT_FALSE(row.refused);
        EXPECT_EQ(row.toMove, 2);
    }
    EXPECT_EQ(view.rows[0].folder, usualVst3);
    EXPECT_TRUE(pc.asked.empty());  // usual folders are not checked

    // On: the chosen folders; a refused one shows as refused and moves nothing.
    settings.enabled = true;
    pc.verdicts["N:\\CLAP"] = 4;
    view = folders::viewOf(settings, {}, pc.computer());
    EXPECT_TRUE(view.chosenOn);
    EXPECT_EQ(view.rows[0].folder, "D:\\VST3");
    EXPECT_FALSE(view.rows[0].usual);
    EXPECT_TRUE(view.rows[0].remind);
    EXPECT_FALSE(view.rows[0].refused);
    EXPECT_EQ(view.rows[0].toMove, 2);
    EXPECT_EQ(view.rows[1].folder, "N:\\CLAP");
    EXPECT_TRUE(view.rows[1].refused);
    EXPECT_FALSE(view.rows[1].remind);
    EXPECT_EQ(view.rows[1].toMove, 0);
    for (const auto& [path, probe] : pc.asked) EXPECT_FALSE(probe) << path;  // never the write probe

    // On, but a format without a chosen folder keeps its usual one.
    settings.folders.erase("vst3");
    view = folders::viewOf(settings, {}, pc.computer());
    EXPECT_TRUE(view.rows[0].usual);
    EXPECT_FALSE(view.rows[0].remind);
}

struct Picked {
    folders::Settings settings;
    std::vector<juce::String> said;
    int saves = 0;
    folders::ChoiceResult result{};
};

Picked pick(const folders::Settings& start, const juce::String& format, const std::string& path, int verdict,
            bool saveWorks) {
    Picked p;
    p.settings = start;
    folders::ChoiceCalls calls;
    calls.usual = [](const juce::String& f) { return f == "vst3" ? usualVst3 : juce::String(); };
    calls.verdict = [verdict](const juce::String&, bool probe) { return probe ? verdict : -1; };
    calls.save = [&p, saveWorks] {
        ++p.saves;
        if (!saveWorks) p.said.push_back(ui::text(ui::Text::installRetry));  // what a failed save says
        return saveWorks;
    };
    calls.say = [&p](const juce::String& message) { p.said.push_back(message); };
    p.result = folders::applyChoice(p.settings, format, path, calls);
    return p;
}

TEST(FolderChoice, Outcomes) {
    folders::Settings start;
    start.folders = {{"vst3", "D:\\Old"}, {"clap", "D:\\CLAP"}};
    const juce::String savedVst3 = ui::textWith(ui::Text::prefFoldersSaved, {{"format", "VST3"}});

    // A usable folder is stored as picked and saved; the message comes after.
    auto p = pick(start, "vst3", "e:/Plug-Ins/VST3", 0, true);
    EXPECT_EQ(p.result, folders::ChoiceResult::saved);
    EXPECT_EQ(p.settings.folders.at("vst3"), "e:/Plug-Ins/VST3");
    EXPECT_EQ(p.said, std::vector<juce::String>{savedVst3});
    EXPECT_EQ(p.saves, 1);

    // The usual folder, however written, removes the entry and is still saved.
    p = pick(start, "vst3", "c:\\program files\\common files\\vst3\\", 7, true);
    EXPECT_EQ(p.result, folders::ChoiceResult::saved);
    EXPECT_EQ(p.settings.folders.count("vst3"), 0u);
    EXPECT_EQ(p.settings.folders.at("clap"), "D:\\CLAP");
    EXPECT_EQ(p.said, std::vector<juce::String>{savedVst3});

    // A save that fails keeps its own message: no "saved" after it.
    p = pick(start, "clap", "E:\\CLAP", 0, false);
    EXPECT_EQ(p.result, folders::ChoiceResult::notSaved);
    EXPECT_EQ(p.settings.folders.at("clap"), "E:\\CLAP");  // the choice holds in memory
    EXPECT_EQ(p.said, std::vector<juce::String>{ui::text(ui::Text::installRetry)});

    // Refusals: their text, nothing changed, nothing saved.
    const struct {
        int verdict;
        ui::Text text;
    } refusals[] = {{1, ui::Text::prefFoldersRefusedInvalid}, {2, ui::Text::prefFoldersRefusedRoot},
                    {3, ui::Text::prefFoldersRefusedSystem},  {4, ui::Text::prefFoldersRefusedNetwork},
                    {5, ui::Text::prefFoldersRefusedLink},    {6, ui::Text::prefFoldersRefusedMissing},
                    {7, ui::Text::prefFoldersRefusedWrite},   {12, ui::Text::prefFoldersRefusedInvalid}};
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.verdict);
        p = pick(start, "vst3", "N:\\Shared\\VST3", r.verdict, true);
        EXPECT_EQ(p.result, folders::ChoiceResult::refused);
        EXPECT_EQ(p.settings, start);
        EXPECT_EQ(p.saves, 0);
        EXPECT_EQ(p.said, std::vector<juce::String>{ui::text(r.text)});
    }

    // Without a folder check every pick is refused as invalid.
    folders::Settings untouched = start;
    std::vector<juce::String> said;
    folders::ChoiceCalls bare;
    bare.say = [&said](const juce::String& m) { said.push_back(m); };
    EXPECT_EQ(folders::applyChoice(untouched, "vst2", "D:\\VST2", bare), folders::ChoiceResult::refused);
    EXPECT_EQ(untouched, start);
    EXPECT_EQ(said, std::vector<juce::String>{ui::text(ui::Text::prefFoldersRefusedInvalid)});
}

// A folder given up is still one the installer placed copies into: it stays
// known until it is chosen again, the latest first, a few per format.
TEST(FolderChoice, AFolderGivenUpStaysKnownForItsCopies) {
    folders::Settings settings;
    settings.enabled = true;
    const auto ownOf = [](const folders::Settings& s) { return folders::ownFolders(s, "vst3"); };

    auto p = pick(settings, "vst3", "C:\\Users\\alice\\Plugins", 0, true);
    EXPECT_TRUE(p.settings.earlier.empty()) << "nothing was given up yet";
    p = pick(p.settings, "vst3", "c:\\program files\\common files\\vst3", 0, true);
    EXPECT_EQ(p.settings.folders.count("vst3"), 0u);
    EXPECT_EQ(ownOf(p.settings), std::vector<std::string>{"C:\\Users\\alice\\Plugins"});

    // Another folder: both known, the stored one first; the earlier one chosen again leaves the list.
    p = pick(p.settings, "vst3", "D:\\VST3", 0, true);
    EXPECT_EQ(ownOf(p.settings), (std::vector<std::string>{"D:\\VST3", "C:\\Users\\alice\\Plugins"}));
    p = pick(p.settings, "vst3", "c:/users/alice/plugins", 0, true);
    EXPECT_EQ(ownOf(p.settings), (std::vector<std::string>{"c:/users/alice/plugins", "D:\\VST3"}));
    EXPECT_EQ(folders::ownFolders(p.settings, "clap"), std::vector<std::string>{});

    // A refused pick gives nothing up.
    const folders::Settings before = p.settings;
    p = pick(before, "vst3", "N:\\Shared", 4, true);
    EXPECT_EQ(p.settings, before);

    // The list is bounded; the oldest go first.
    for (int i = 0; i < folders::earlierKept + 3; ++i)
        p = pick(p.settings, "vst3", "D:\\Take" + std::to_string(i), 0, true);
    ASSERT_EQ(p.settings.earlier.at("vst3").size(), folders::earlierKept);
    EXPECT_EQ(p.settings.earlier.at("vst3")[0], "D:\\Take" + juce::String(folders::earlierKept + 1));
}

TEST(FolderChoice, TheSwitchIsLeftAsItIs) {
    folders::Settings off;
    const auto p = pick(off, "vst3", "D:\\VST3", 0, true);
    EXPECT_FALSE(p.settings.enabled);  // remembered, not used, until the switch is on
    EXPECT_FALSE(folders::folderFor(p.settings, "vst3"));
}

}  // namespace
