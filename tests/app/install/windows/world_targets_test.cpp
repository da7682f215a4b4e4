// The target folder of each format, or why it cannot be used.
#include "tests/app/install/windows/world_fixture.h"

namespace world_testing {
namespace {

// The unknown format is tested first, so its refusal is not read. The other refusals print cause,
// detail, place and step, which lets a test compare a whole list of targets as plain strings.
std::string describe(const replace::Target& target) {
    if (target.unknownFormat) return target.format + ": unknown";
    if (target.refusal.ok()) return target.format + ": ok";
    return target.format + ": " + target.refusal.cause + " / " + target.refusal.detail + " / " + target.refusal.place +
           " / " + target.refusal.step;
}

class WorldTargets : public WorldTest {};

TEST_F(WorldTargets, UsualFoldersAreAcceptedOrRefusedWithTheirReason) {
    ASSERT_EQ(platform::removeTree(usual("clap")), 0u);  // not made yet: still the target
    ASSERT_EQ(platform::removeTree(usual("aax")), 0u);
    ASSERT_EQ(platform::createFolders("C:\\Elsewhere"), 0u);
    ASSERT_EQ(platform::createMountPoint(usual("aax"), "C:\\Elsewhere"), 0u);
    ASSERT_EQ(platform::removeTree(usual("vst2")), 0u);
    // A file is put where the folder was, which needs the folder removed first.
    put(usual("vst2"), {'x'});
    // A link standing where Sonwick.vst3 goes.
    ASSERT_EQ(platform::createSymbolicLink(in(usual("vst3"), "Sonwick.vst3"), "C:\\Elsewhere"), 0u);

    // Seven formats are asked for and seven targets come back in the same order. "vst3 " with its
    // trailing space is not trimmed and stays unknown, and the second "clap" gets its own answer.
    auto w = world({"vst3", "clap", "aax", "vst2", "au", "vst3 ", "clap"});
    std::vector<std::string> seen;
    for (const auto& target : w.targets({})) seen.push_back(describe(target));
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "vst3: same-name / a link sits in the place / computer / check",
                        "clap: ok",
                        "aax: link / a link stands where the folder should be / computer / check",
                        "vst2: not-a-folder / a file stands where the folder should be / computer / check",
                        "au: unknown",
                        "vst3 : unknown",
                        "clap: ok",
                    }));
    // Refused and unknown formats leave no entry here, and the two accepted clap targets share one
    // key, so a single folder remains out of seven answers.
    ASSERT_EQ(w.targetFolders.size(), 1u);
    const auto& clap = w.targetFolders.at("clap");
    EXPECT_EQ(clap.kind, "computer");
    EXPECT_TRUE(clap.byService);  // Common Files is the service's
    EXPECT_FALSE(clap.chosen);
    EXPECT_EQ(w.pluginPath(clap), in(usual("clap"), "Sonwick.clap"));
    // A note is the cause followed by the format, in the order the formats were judged. The two
    // unknown formats leave none.
    EXPECT_EQ(notes, juce::StringArray({"same-name vst3", "link aax", "not-a-folder vst2"}));
}

TEST_F(WorldTargets, ChosenFoldersMustPassTheirCheckAndNotBelongToAdministrators) {
    ASSERT_EQ(platform::createFolders("C:\\Chosen\\VST3"), 0u);
    ground.chosenFolders = {{"vst3", "C:\\Chosen\\VST3"},
                            {"clap", "C:\\Chosen\\Missing"},
                            {"vst2", in(usual("vst3"), "Sub")}};
    // The folder has to exist, or the refusal could be for a missing folder instead of for
    // standing inside the service's usual VST3 folder.
    ASSERT_EQ(platform::createFolders(in(usual("vst3"), "Sub")), 0u);
    auto w = world({"vst3", "clap", "vst2"});
    std::vector<std::string> seen;
    for (const auto& target : w.targets({})) seen.push_back(describe(target));
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "vst3: ok",
                        "clap: chosen-folder / the chosen folder cannot be used / chosen / check",
                        "vst2: chosen-folder / the chosen folder belongs to administrators / chosen / check",
                    }));
    const auto& vst3 = w.targetFolders.at("vst3");
    EXPECT_EQ(vst3.kind, "chosen");
    EXPECT_TRUE(vst3.chosen);
    EXPECT_FALSE(vst3.byService);
    // The same reason twice for two formats: two lines; never one line twice.
    EXPECT_EQ(notes, juce::StringArray({"chosen-folder clap", "chosen-folder vst2"}));
    // Judging the targets a second time finds the same two refusals, and the list of notes still
    // has two lines.
    w.targets({});
    EXPECT_EQ(notes.size(), 2);
}

TEST_F(WorldTargets, TheLastUsualEntryIsTheFolderAndAnEmptyListHasNone) {
    // Two entries carry the label "usual" with another one between them. The later one wins, so
    // vst3 goes to C:\Second; neither the first match nor the "other" folder is taken.
    ground.usualFolderList = [](std::string_view format) {
        if (format == "clap") return legacywin::LabelledFolders{};
        return legacywin::LabelledFolders{{"usual", "C:\\First"}, {"other", "C:\\Other"}, {"usual", "C:\\Second"}};
    };
    auto w = world({"vst3", "clap"});
    const auto targets = w.targets({});
    EXPECT_EQ(describe(targets[0]), "vst3: ok");
    EXPECT_EQ(w.targetFolders.at("vst3").folder, "C:\\Second");
    // byService follows the folder itself and not the label: C:\Second is listed as usual and
    // still is not the service's.
    EXPECT_FALSE(w.targetFolders.at("vst3").byService);
    // An empty list is a refusal with its own detail and not an unknown format, because clap
    // itself is known.
    EXPECT_EQ(describe(targets[1]), "clap: not-a-folder / no folder for this format on this PC / computer / check");
}

}  // namespace
}  // namespace world_testing
