// The copies of Sonwick a World finds on a fixture tree of the current
// edition, former and beta releases, unsigned and foreign files bearing its
// name, other products, temporary names and entries out of the walk's reach,
// and how each is classified.
#include "tests/app/install/windows/world_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

namespace world_testing {
namespace {

struct Seen {
    std::string kind;
    int status = -1;
    int mover = -1;
    std::string identity, reason, scope, placeName, version;
    bool atPlace = false, currentAtPlace = false, sameBuild = false, strayed = false;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << s.kind << " status " << s.status << " mover " << s.mover << " identity '" << s.identity
               << "' reason '" << s.reason << "' " << s.scope << "/" << s.placeName << " version '" << s.version
               << "' at " << s.atPlace << s.currentAtPlace << s.sameBuild << " strayed " << s.strayed;
}

class WorldCopies : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        const std::string account = accountFolder("VST3");
        ground.places = {{"vst3", account, "account", "standard"},
                         {"vst2 vst3", "D:\\Found VST", "found", "reaper"},
                         {"vst3", "C:\\Program Files\\Found", "found", "vst-registry"},
                         // The usual folder again, spelled otherwise: walked once.
                         {"vst3", "c:\\program files\\common files\\vst3\\", "found", "disk-root"}};
        platform::addDrive('D');

        // The current build where it goes, an older one in the account's folder.
        placePlugin(usual("vst3"), "Sonwick.vst3", "vst3", current("vst3"));
        placePlugin(account, "Sonwick.vst3", "vst3", current("vst3", "1.0.0", "b1"));
        // A proven copy whose name makes the service's request too long.
        placePlugin(usual("vst3"), "Sonwick " + std::string(110, 'x') + ".vst3", "vst3", current("vst3"));
        // Former and beta releases.
        placePlugin("D:\\Found VST", "Sonwick.vst3", "vst3", known("sonwick", "vst3", 3));
        placePlugin(account, "Sonwick_beta.vst3", "vst3", known("sonwick-beta", "vst3", 1));
        placePlugin(in(account, "Lower"), "sonwick_beta.vst3", "vst3", known("sonwick-beta", "vst3", 1));
        placePlugin("C:\\Program Files\\Found", "Sonwick.vst3", "vst3", known("sonwick", "vst3", 2));
        // Nothing proves these, but they bear the plug-in's name.
        placePlugin(in(account, "Nested"), "SONWICK.vst3", "vst3", unknownBuild());
        placePlugin(in(account, "a\\b"), "Sonwick.vst3", "vst3", unknownBuild());
        // Out of reach: three folders down, a bundle in a bundle.
        placePlugin(in(account, "a\\b\\c"), "Sonwick.vst3", "vst3", unknownBuild());
        placePlugin(in(account, "Outer.vst3\\Contents"), "Sonwick.vst3", "vst3", unknownBuild());
        // Signed by another publisher, away from the place.
        placePlugin(in(account, "Foreign"), "Sonwick.vst3", "vst3", signedBy(unknownBuild(), "foreign-signer"));
        // An interrupted placement's pieces and temporary names.
        put(in(account, "Pieces\\Sonwick.vst3\\Contents\\x86_64-win\\Sonwick.vst3.harbelle-new-0123456789abcdef-1"), {'n'});
        ASSERT_EQ(platform::createFolders(in(account, "Empty\\Sonwick.vst3\\Contents")), 0u);
        placePlugin(account, "Sonwick.harbelle-new-0123456789abcdef-7.vst3", "vst3", current("vst3"));
        // Another product's current edition.
        placePlugin(in(account, "Q"), "Sonwick.vst3", "vst3", current("vst3", "1.0.0", "q1", "Quorvel"));

        // VST2: another publisher's file at the place, a former release in a
        // labelled service folder, and the former one in a found place.
        placePlugin(usual("vst2"), "Sonwick.dll", "vst2", signedBy(unknownBuild(), "foreign-signer"));
        placePlugin("C:\\Program Files\\VSTPlugins", "Sonwick.dll", "vst2", known("sonwick", "vst2", 1));
        placePlugin("D:\\Found VST", "Sonwick.dll", "vst2", known("sonwick", "vst2", 2));
        // CLAP: another product's identity at the place itself.
        placePlugin(usual("clap"), "Sonwick.clap", "clap", current("clap", "1.0.0", "q1", "Quorvel"));
    }

    std::map<std::string, Seen> copiesOf(bool formerBetas) {
        auto w = world({"vst3", "vst2", "clap"});
        w.targets({});
        replace::Request request;
        request.formerBetas = formerBetas;
        std::map<std::string, Seen> found;
        for (const auto& c : w.copies(request, {"vst3", "vst2", "clap"})) {
            EXPECT_EQ(c.product, "Sonwick");
            EXPECT_TRUE(found.emplace(c.path, Seen{c.kind, c.status, c.mover, c.identity, c.reason, c.scope, c.placeName,
                                                   c.version, c.atPlace, c.currentAtPlace, c.sameBuild, c.strayed})
                            .second)
                << "reported twice: " << c.path;
        }
        return found;
    }
};

TEST_F(WorldCopies, ClassifiesEveryCopyOfTheFixtureTree) {
    const std::string account = accountFolder("VST3");
    const std::map<std::string, Seen> expected = {
        {in(usual("vst3"), "Sonwick.vst3"),
         {"harbelle", 0, 1, "", "", "computer", "standard", "2.0.0", true, true, true, false}},
        {in(account, "Sonwick.vst3"), {"harbelle", 0, 0, "", "", "account", "standard", "1.0.0", false, false, false, false}},
        {in(usual("vst3"), "Sonwick " + std::string(110, 'x') + ".vst3"),
         {"harbelle", 0, 2, "", "not-the-service's-to-move", "computer", "standard", "2.0.0", false, false, false, false}},
        {"D:\\Found VST\\Sonwick.vst3", {"former", 0, 0, "sonwick", "", "found", "reaper", "", false, false, false, true}},
        {"C:\\Program Files\\Found\\Sonwick.vst3",
         {"former", 0, 2, "sonwick", "system-folder", "found", "vst-registry", "", false, false, false, true}},
        {in(account, "Nested\\SONWICK.vst3"), {"unknown", 1, 0, "", "", "account", "standard", "", false, false, false, false}},
        {in(account, "a\\b\\Sonwick.vst3"), {"unknown", 1, 0, "sonwick", "", "account", "standard", "", false, false, false, false}},
        {in(usual("vst2"), "Sonwick.dll"),
         {"unknown", 1, 2, "", "other-publisher", "computer", "standard", "", true, false, false, false}},
        {"C:\\Program Files\\VSTPlugins\\Sonwick.dll",
         {"former", 0, 1, "sonwick", "", "computer", "vstplugins", "", false, false, false, true}},
        {"D:\\Found VST\\Sonwick.dll", {"former", 0, 0, "sonwick", "", "found", "reaper", "", false, false, false, true}},
    };
    const auto found = copiesOf(false);
    for (const auto& [path, seen] : expected) {
        const auto at = found.find(path);
        if (at == found.end()) {
            ADD_FAILURE() << "not found: " << path;
            continue;
        }
        EXPECT_EQ(at->second, seen) << path;
    }
    for (const auto& [path, seen] : found)
        EXPECT_TRUE(expected.count(path)) << "not a copy of Sonwick: " << path << " (" << seen << ")";
}

TEST_F(WorldCopies, FormerBetasCountOnlyWhenAskedAndByTheirExactName) {
    const std::string account = accountFolder("VST3");
    EXPECT_FALSE(copiesOf(false).count(in(account, "Sonwick_beta.vst3")));
    const auto found = copiesOf(true);
    ASSERT_TRUE(found.count(in(account, "Sonwick_beta.vst3")));
    EXPECT_EQ(found.at(in(account, "Sonwick_beta.vst3")),
              (Seen{"beta", 0, 0, "sonwick-beta", "", "account", "standard", "", false, false, false, false}));
    EXPECT_FALSE(found.count(in(account, "Lower\\sonwick_beta.vst3")));
}

TEST_F(WorldCopies, TheInspectionIsCachedUntilTheBinaryChanges) {
    auto w = world({"vst3"});
    w.targets({});
    const std::string copy = in(accountFolder("VST3"), "Nested\\SONWICK.vst3");
    const auto first = w.classifyBundle(copy, "vst3", "Sonwick.vst3");
    EXPECT_EQ(first.result, 1);
    const std::size_t cached = w.bundleVerdicts.size();
    EXPECT_EQ(w.classifyBundle(copy, "vst3", "Sonwick.vst3").result, 1);
    EXPECT_EQ(w.bundleVerdicts.size(), cached);
    // The maker's current build takes the binary's place: a new key, a new verdict.
    put(plugins::binaryPath(copy, *plugins::formatById("vst3")), current("vst3"));
    ASSERT_EQ(platform::setLastWriteTime(plugins::binaryPath(copy, *plugins::formatById("vst3")), 133864209020000000ull), 0u);
    EXPECT_EQ(w.classifyBundle(copy, "vst3", "Sonwick.vst3").result, 0);
    EXPECT_EQ(w.bundleVerdicts.size(), cached + 1);
}

TEST(WorldNames, RequestNamesAndPathComparison) {
    EXPECT_TRUE(isRequestName("legacy-put-aside-agreed-usual-vst3-Sonwick (x64) & co.vst3.req"));
    EXPECT_FALSE(isRequestName(""));
    EXPECT_FALSE(isRequestName(std::string(161, 'a')));
    EXPECT_TRUE(isRequestName(std::string(160, 'a')));
    EXPECT_FALSE(isRequestName("legacy-put-aside-usual-vst3-Sonwick\xC3\xA9.vst3"));
    EXPECT_EQ(legacyPutAsideName("usual", "vst3", "Sonwick.vst3", false), "legacy-put-aside-usual-vst3-Sonwick.vst3");
    EXPECT_EQ(legacyPutAsideName("vstplugins", "vst2", "S.dll", true), "legacy-put-aside-agreed-vstplugins-vst2-S.dll");
    EXPECT_EQ(legacyPutBackName("20250314-101502", "clap", "S.clap"), "legacy-put-back-20250314-101502-clap-S.clap");
    EXPECT_TRUE(comparePaths("C:\\VST3", "c:/vst3/"));
    EXPECT_FALSE(comparePaths("C:\\VST3", "C:\\VST3\\Sub"));
    EXPECT_FALSE(comparePaths("C:\\a\\..\\b", "C:\\a\\..\\b"));
}

// The store names its products in its own spelling ("sonwick"); a former
// edition of the product is still one of its copies, set aside rather than
// left for the updater to refuse as foreign.
TEST_F(WorldTest, FormerCopiesBelongToTheStoreProductWhateverTheCaseOfItsId) {
    placePlugin(usual("vst3"), "Sonwick.vst3", "vst3", known("sonwick", "vst3", 4));
    placePlugin(usual("vst3"), "Sonwick_beta.vst3", "vst3", known("sonwick-beta", "vst3", 1));
    const struct {
        const char* storeId;
        std::vector<std::string> found;
    } rows[] = {
        {"Sonwick", {"Sonwick.vst3 former sonwick at", "Sonwick_beta.vst3 beta sonwick-beta"}},
        {"sonwick", {"Sonwick.vst3 former sonwick at", "Sonwick_beta.vst3 beta sonwick-beta"}},
        {"SONWICK", {"Sonwick.vst3 former sonwick at", "Sonwick_beta.vst3 beta sonwick-beta"}},
        {"sonwick-2", {}},
        {"Calvenor", {}},
    };
    for (const auto& row : rows) {
        auto build = sonwickBuild();
        build.productId = juce::String(row.storeId);
        auto w = world({"vst3"}, build);
        w.targets({});
        replace::Request request;
        request.formerBetas = true;
        std::vector<std::string> found;
        for (const auto& c : w.copies(request, {"vst3"})) {
            EXPECT_EQ(c.status, 0) << row.storeId << " " << c.path;
            found.push_back(platform::lastPart(c.path) + " " + c.kind + " " + c.identity + (c.atPlace ? " at" : ""));
        }
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, row.found) << row.storeId;
    }
}

}  // namespace
}  // namespace world_testing

namespace world_testing {
namespace {

class WorldWalk : public WorldTest {};

TEST_F(WorldWalk, APlaceEndsSilentlyAfterFourThousandEntries) {
    // The place lists 4000 other entries before the copy.
    const auto crowded = machine.host("C:\\Crowded");
    std::filesystem::create_directories(crowded);
    for (int i = 0; i < 4000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "a%04d.txt", i);
        std::ofstream(crowded / name).flush();
    }
    placePlugin("C:\\Crowded", "Sonwick.vst3", "vst3", unknownBuild());
    placePlugin("C:\\Sparse", "Sonwick.vst3", "vst3", unknownBuild());
    ground.places = {{"vst3", "C:\\Crowded", "found", "reaper"}, {"vst3", "C:\\Sparse", "found", "ableton"}};
    auto w = world({"vst3"});
    w.targets({});
    std::vector<std::string> paths;
    for (const auto& copy : w.copies({}, {"vst3"})) paths.push_back(copy.path);
    EXPECT_EQ(paths, std::vector<std::string>{"C:\\Sparse\\Sonwick.vst3"});

    // A place that is a link is not walked at all.
    ASSERT_EQ(platform::createMountPoint("C:\\Linked", "C:\\Sparse"), 0u);
    ground.places = {{"vst3", "C:\\Linked", "found", "reaper"}};
    auto linked = world({"vst3"});
    linked.targets({});
    EXPECT_TRUE(linked.copies({}, {"vst3"}).empty());
}

}  // namespace
}  // namespace world_testing
