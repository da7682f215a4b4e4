// The placement journal a run writes, and the fetch step over real delivery
// archives.
#include "tests/app/install/windows/world_fixture.h"

#include <stdexcept>

#include "app/install/delivery_archive.h"
#include "common/base/sha256_hex.h"
#include "app/install/placement_journal.h"
#include "app/install/windows/former_formats.h"
#include "platform/base/machine_standin.h"

namespace world_testing {
namespace {

replace::Copy copyAt(const std::string& path, int mover = 0) {
    replace::Copy copy;
    copy.product = "Sonwick";
    copy.format = "vst3";
    copy.path = path;
    copy.kind = "former";
    copy.identity = "sonwick";
    copy.mover = mover;
    return copy;
}

class WorldJournal : public WorldTest {};

TEST_F(WorldJournal, RecordsFollowTheCopyAndEarlierLeftoversGo) {
    auto w = world({"vst3"});
    replace::Request run;
    run.operation = "0123456789abcdef0123456789abcdef";
    const replace::Copy copy = copyAt("C:\\Plugins\\Sonwick.vst3");

    // An earlier operation left a record that stopped at "started", and one still kept aside.
    migration::Journal earlier;
    earlier.records.push_back({"sonwick", "vst3", "started", "", "account", 1, "former", "Sonwick", "", copy.path.c_str(), "", "old-1"});
    earlier.records.push_back({"sonwick", "vst3", "aside", "s", "account", 2, "former", "Sonwick", "", copy.path.c_str(), "t", "old-2"});
    earlier.restored.push_back({"sonwick", "fromSupport", 3, true});
    ASSERT_TRUE(migration::writeJournal(ground.dataFolder, earlier));

    ASSERT_TRUE(w.journal(run, copy, "started", {}));
    ASSERT_TRUE(w.journal(run, copy, "aside", {true, {}, "account", "20250314-101502", "C:\\Reserve\\1\\Sonwick.vst3"}));
    ASSERT_TRUE(w.journal(run, copy, "kept", {}));
    auto journal = migration::readJournal(ground.dataFolder);
    ASSERT_EQ(journal.records.size(), 2u);
    EXPECT_EQ(journal.records[0].operation, "old-2");
    const auto& record = journal.records[1];
    EXPECT_EQ(record.state, "installed");
    EXPECT_EQ(record.stamp, "20250314-101502");
    EXPECT_EQ(record.token, "C:\\Reserve\\1\\Sonwick.vst3");
    EXPECT_EQ(record.where, "account");
    EXPECT_EQ(record.identity, "sonwick");
    EXPECT_GT(record.at, 0);
    ASSERT_EQ(journal.restored.size(), 1u);
    EXPECT_TRUE(journal.restored[0].cardSeen);

    // "back" drops the record of this run only.
    ASSERT_TRUE(w.journal(run, copy, "back", {}));
    journal = migration::readJournal(ground.dataFolder);
    ASSERT_EQ(journal.records.size(), 1u);
    EXPECT_EQ(journal.records[0].operation, "old-2");

    // The file is CR LF JSON; a record without an operation keeps to six keys.
    journal.records[0].operation = "";
    ASSERT_TRUE(migration::writeJournal(ground.dataFolder, journal));
    const auto text = platform::readTextFile(in(ground.dataFolder, "migration.json"), 1 << 20);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\r\n"), std::string::npos);
    EXPECT_EQ(text->find("\"token\""), std::string::npos);
    EXPECT_EQ(platform::entryKind(in(ground.dataFolder, "migration.json.writing")), platform::EntryKind::missing);
}

TEST_F(WorldJournal, UnreadableJournalsReadAsEmptyAndAJournalWithoutFolderIsOff) {
    const std::string file = in(ground.dataFolder, "migration.json");
    for (const std::string text : {std::string("{\"v\": 2, \"records\": [{\"state\": \"aside\"}]}"), std::string("not json"),
                                   "{\"v\": 1, \"records\": [{}], \"pad\": \"" + std::string(1048576, 'x') + "\"}"}) {
        ASSERT_EQ(platform::createFolders(ground.dataFolder), 0u);
        ASSERT_EQ(platform::writeFileReplacing(file, text), 0u);
        EXPECT_TRUE(migration::readJournal(ground.dataFolder).records.empty());
        // The next write does not lose what the file held.
        ASSERT_TRUE(migration::writeJournal(ground.dataFolder, {}));
        const auto entries = platform::listFolder(ground.dataFolder, "migration.json.unreadable-*");
        ASSERT_TRUE(entries);
        ASSERT_EQ(entries->size(), 1u);
        const std::string kept = in(ground.dataFolder, entries->front().name);
        const auto keptText = platform::readTextFile(kept, 2 << 20);
        ASSERT_TRUE(keptText);
        EXPECT_EQ(*keptText, text);
        ASSERT_EQ(platform::deleteFile(kept), 0u);
        // A journal that reads well is simply replaced.
        ASSERT_TRUE(migration::writeJournal(ground.dataFolder, {}));
        EXPECT_TRUE(platform::listFolder(ground.dataFolder, "migration.json.unreadable-*")->empty());
    }
    ground.dataFolder.clear();
    auto w = world({"vst3"});
    EXPECT_TRUE(w.journal({}, copyAt("C:\\x.vst3"), "started", {}));
}

// A delivery archive built as the store builds one.
std::string writeArchive(const std::string& winPath, const std::vector<std::pair<std::string, std::string>>& entries) {
    juce::ZipFile::Builder builder;
    for (const auto& [name, bytes] : entries)
        builder.addEntry(new juce::MemoryInputStream(bytes.data(), bytes.size(), true), 0, name, juce::Time());
    juce::MemoryOutputStream out;
    builder.writeToStream(out, nullptr);
    EXPECT_EQ(platform::createFolders(platform::parentPath(winPath)), 0u);
    EXPECT_EQ(platform::writeFileReplacing(winPath, std::string(static_cast<const char*>(out.getData()), out.getDataSize())),
              0u);
    return winPath;
}

TEST_F(WorldJournal, TheFetchStepChecksAndOpensEachArchive) {
    const std::string bundle = "Sonwick.vst3/Contents/x86_64-win/Sonwick.vst3";
    const auto imageOf = [](const std::string& version, const std::string& format) {
        const auto image = testing_support::pluginImage("Sonwick", version, "b2", format);
        return std::string(image.begin(), image.end());
    };
    const std::string binary = imageOf("2.0.0", "VST3");
    const std::string onePlugin = "L\xE2\x80\x99" "archive doit contenir un seul plugin.";
    const std::string notOurs = "Le fichier t\xC3\xA9l\xC3\xA9" "charg\xC3\xA9 n\xE2\x80\x99" "est pas un plugin Harbelle "
                                "valide. Aucun fichier install\xC3\xA9.";
    const std::string wrongFile = "Le fichier ne correspond pas au produit ou \xC3\xA0 la version demand\xC3\xA9" "e.";
    const std::string dangerous = "Chemin dangereux dans l\xE2\x80\x99" "archive. Installation arr\xC3\xAA" "t\xC3\xA9" "e.";
    const std::string altered = "L\xE2\x80\x99" "archive t\xC3\xA9l\xC3\xA9" "charg\xC3\xA9" "e est alt\xC3\xA9r\xC3\xA9" "e. "
                                "Aucun plugin install\xC3\xA9.";
    const struct {
        std::vector<std::pair<std::string, std::string>> entries;
        std::string thrown;  // empty: accepted
        bool changedAfterDownload = false;
    } cases[] = {
        {{{bundle, binary}, {"Sonwick.vst3/Contents/Resources/", ""}}, ""},
        {{{bundle, binary}, {"Readme.txt", "x"}}, onePlugin},
        {{{"Sonwick.vst3/../evil", "x"}}, dangerous},
        {{{"Sonwick.vst3/Contents/x86_64-win/sonwick.vst3", binary}}, notOurs},
        {{{"CON.vst3/Contents/x86_64-win/CON.vst3", binary}}, notOurs},
        {{{bundle, imageOf("2.0.0", "vst3")}}, wrongFile},
        {{{bundle, imageOf("1.9.0", "VST3")}}, wrongFile},
        {{{bundle, binary}}, altered, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries.front().first + " " + c.thrown);
        const std::string path = writeArchive("C:\\Downloads\\vst3.zip", c.entries);
        const auto written = platform::readFile(path, 1 << 20);
        ASSERT_TRUE(written);
        catalogue::Build build = sonwickBuild();
        build.artifacts[0].sha256 = juce::String(sha256Hex(*written));
        if (c.changedAfterDownload) {
            // Someone changed one byte of the file after the download hashed it.
            auto changed = *written;
            changed[changed.size() / 2] ^= 1;
            ASSERT_EQ(platform::writeFileReplacing(path, std::string(changed.begin(), changed.end())), 0u);
        }
        auto w = WinWorld(ground, build, {"vst3"}, &cancelled, [](const juce::String&, int) {},
                          [&](const std::string& format, int index, int count) {
                              EXPECT_EQ(format, "vst3");
                              EXPECT_EQ(index, 0);
                              EXPECT_EQ(count, 1);
                              return path;
                          });
        w.targets({});
        const auto& target = w.targetFolders.at("vst3");
        if (c.thrown.empty()) {
            const replace::Step step = w.fetch({}, {"vst3"});
            EXPECT_TRUE(step.ok()) << step.detail;
            EXPECT_EQ(target.entryName, "Sonwick.vst3");
            EXPECT_EQ(std::string(target.content.begin(), target.content.end()), binary);
            EXPECT_EQ(target.place, in(usual("vst3"), "Sonwick.vst3"));
        } else {
            try {
                (void)w.fetch({}, {"vst3"});
                ADD_FAILURE() << "accepted";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), c.thrown);
            }
            EXPECT_TRUE(target.content.empty());
        }
    }
    EXPECT_TRUE(isSafeRelativePath("Sonwick.vst3/"));
    for (const char* name : {"a/../b", "C:x", "dir\\file", "/abs", "a//b", "a/\x01"}) EXPECT_FALSE(isSafeRelativePath(name));

    // Opened on its own, an empty archive answers with its reason.
    std::string reason;
    EXPECT_FALSE(checkDeliveryArchive(*plugins::formatById("vst3"), {}, reason).ok);
    EXPECT_EQ(reason, "rejected archive");

    cancelled = true;
    auto w = world({"vst3"});
    w.targets({});
    EXPECT_THROW(w.fetch({}, {"vst3"}), std::runtime_error);
}

TEST_F(WorldJournal, TheGroundOfThisPcAndTheFormerFormatsOnIt) {
    folders::Settings settings;
    settings.enabled = false;
    settings.folders["vst3"] = "D:\\Old";
    settings.folders["aax"] = "D:\\Never";
    Ground pc = groundOfThisPc(settings, userDataFolder(), {{"E:\\Found", "vst2 vst3", "reaper"}});
    EXPECT_TRUE(pc.chosenFolders.empty());
    ASSERT_EQ(pc.places.size(), 4u);
    EXPECT_EQ(pc.places[0].folder, accountFolder("VST3"));
    EXPECT_EQ(pc.places[1].folder, accountFolder("CLAP"));
    EXPECT_EQ(pc.places[2].scope, "chosen");
    EXPECT_EQ(pc.places[2].folder, "D:\\Old");
    EXPECT_EQ(pc.places[3].formats, "vst2 vst3");
    EXPECT_EQ(pc.places[3].label, "reaper");
    EXPECT_EQ(pc.reserveFolder, in(userDataFolder(), "Anciennes versions\\account"));
    settings.enabled = true;
    EXPECT_EQ(groundOfThisPc(settings, "", {}).chosenFolders.at("vst3"), "D:\\Old");
    EXPECT_TRUE(groundOfThisPc(settings, "", {}).reserveFolder.empty());

    // A former VST3 edition and a beta of it: vst3 once. A found former copy does not count.
    placePlugin(usual("vst3"), "Sonwick.vst3", "vst3", known("sonwick", "vst3", 1));
    placePlugin(usual("vst3"), "Sonwick_beta.vst3", "vst3", known("sonwick-beta", "vst3", 1));
    placePlugin(usual("clap"), "Sonwick_beta.clap", "clap", known("sonwick-beta", "clap", 1));
    platform::addDrive('E');
    placePlugin("E:\\Found", "Sonwick.vst3", "vst3", known("sonwick", "vst3", 2));
    placePlugin("E:\\Found", "Sonwick.dll", "vst2", known("sonwick", "vst2", 2));
    auto build = sonwickBuild({{"vst3", 1}, {"vst2", 1}, {"clap", 1}, {"au", 1}});
    Ground ofPc = groundOfThisPc({}, userDataFolder(), {{"E:\\Found", "vst2 vst3", "reaper"}});
    replace::Request request;
    request.formerBetas = true;
    EXPECT_EQ(formerFormatsOn(ofPc, build, request), juce::StringArray({"vst3"}));

    // Every target refused: nothing.
    Ground refusing = ofPc;
    refusing.usualFolderList = [](std::string_view) { return legacywin::LabelledFolders{}; };
    EXPECT_TRUE(formerFormatsOn(refusing, build, request).isEmpty());
}

}  // namespace
}  // namespace world_testing
