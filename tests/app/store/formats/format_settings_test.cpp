/*
 * Checks which plug-in formats are wanted, per machine through the ticked list and per product
 * through the kept lists. The first tests work on formats::Settings values: reading them from
 * JSON, the wanted rule, and the edits switchFormat, withKept and merge, which return changed
 * settings. The view test combines the settings with the catalogue and the installed copies into
 * rows for the settings page. The FormatsFile tests save and load the same settings as the account
 * alice, with line ends, size limit and failed writes.
 */
#include "app/store/formats/format_settings.h"

#include <gtest/gtest.h>

#include "app/store/catalogue/format_view.h"
#include "app/store/formats/plugin_formats_file.h"
#include "platform/files/files.h"
#include "tests/app/store/store_test_support.h"
#include "support/as_account.h"

namespace {

using namespace torva::nexory;
using namespace store_testing;

// Turns a JSON object of lists into the map the settings use. A value that is no object gives an
// empty map, so a fixture case can leave the member out when it expects nothing kept.
formats::PerProduct perProduct(const juce::var& object) {
    formats::PerProduct map;
    if (auto* members = object.getDynamicObject())
        for (const auto& member : members->getProperties()) map[member.name.toString()] = strings(member.value);
    return map;
}

TEST(FormatSettings, ReadingTheFile) {
    const juce::var cases = fixture("plugin-formats-read.json")["cases"];
    for (const auto& entry : *cases.getArray()) {
        SCOPED_TRACE(entry["name"].toString().toStdString());
        const formats::Settings got = formats::read(entry["file"], flagOf(entry, "windows", true));
        const juce::var expect = entry["expect"];
        EXPECT_EQ(got.choosing, flagOf(expect, "choosing", false));
        EXPECT_EQ(got.ticked, strings(expect["ticked"]));
        EXPECT_EQ(got.kept, perProduct(expect["kept"]));
        EXPECT_EQ(got.afterMigrationDone, flagOf(expect, "afterMigrationDone", false));
        EXPECT_EQ(got.afterMigrationKept, perProduct(expect["afterMigrationKept"]));
    }
}

// The object keeps its members in the order they were set, so the first 512 are p0 to p511, and
// p512 is the first one dropped.
TEST(FormatSettings, AtMost512ProductsAreRead) {
    auto* kept = new juce::DynamicObject();
    for (int i = 0; i < 600; ++i) kept->setProperty("p" + juce::String(i), juce::Array<juce::var>{"vst3"});
    auto* file = new juce::DynamicObject();
    file->setProperty("version", 1);
    // The var takes over the raw pointer by reference count, so nothing here has to delete it.
    file->setProperty("kept", juce::var(kept));
    const formats::Settings got = formats::read(juce::var(file), true);
    EXPECT_EQ(got.kept.size(), 512u);
    EXPECT_EQ(got.kept.count("p511"), 1u);
    EXPECT_EQ(got.kept.count("p512"), 0u);
}

TEST(FormatSettings, WantedRuleAndEdits) {
    formats::Settings settings;
    // A format is wanted when nothing is being chosen, when it is ticked, or when it is kept for
    // that product. Below, clap is wanted for p, which keeps it, but not for q.
    EXPECT_TRUE(formats::isWanted(settings, "p", "aax"));  // not choosing: everything
    settings.choosing = true;
    settings.ticked = {"vst3"};
    settings.kept["p"] = {"clap"};
    EXPECT_TRUE(formats::isWanted(settings, "p", "vst3"));
    EXPECT_TRUE(formats::isWanted(settings, "p", "clap"));
    EXPECT_FALSE(formats::isWanted(settings, "q", "clap"));
    // chosenFor gives just the product's own kept list: the ticked vst3 is not in it, though it is
    // wanted.
    EXPECT_EQ(formats::chosenFor(settings, "p"), juce::StringArray({"clap"}));
    EXPECT_TRUE(formats::chosenFor(settings, "q").isEmpty());

    // The settings page's switch of one format.
    const auto choosing = [](juce::StringArray ticked) {
        formats::Settings made;
        made.choosing = true;
        made.ticked = std::move(ticked);
        return made;
    };
    // Switching on sorts the list into table order, so vst2 plus vst3 gives vst3, vst2. Switching
    // off must leave a format that can be used on the platform. With au and vst3 ticked on
    // Windows, vst3 therefore stays, as au does not count there; elsewhere it can go and au
    // remains. Switching clap on under Windows also clears away an au left in the list.
    const struct {
        const char* name;
        formats::Settings before;
        const char* format;
        bool on, windows;
        juce::StringArray ticked;  // after
    } switches[] = {
        {"on, in table order", choosing({"vst2"}), "vst3", true, true, {"vst3", "vst2"}},
        {"clap on beside vst3", choosing({"vst3"}), "clap", true, true, {"vst3", "clap"}},
        {"au refused on Windows", choosing({"vst3"}), "au", true, true, {"vst3"}},
        {"au allowed elsewhere", choosing({"vst3"}), "au", true, false, {"au", "vst3"}},
        {"an unknown name", choosing({"vst3"}), "lv2", true, false, {"vst3"}},
        {"off", choosing({"vst3", "clap"}), "vst3", false, true, {"clap"}},
        {"the last one stays", choosing({"vst3"}), "vst3", false, true, {"vst3"}},
        {"au is no other format on Windows", choosing({"au", "vst3"}), "vst3", false, true, {"au", "vst3"}},
        {"au is one elsewhere", choosing({"au", "vst3"}), "vst3", false, false, {"au"}},
        {"on while au lingers on Windows", choosing({"au", "vst3"}), "clap", true, true, {"vst3", "clap"}},
    };
    for (const auto& c : switches) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formats::switchFormat(c.before, c.format, c.on, c.windows).ticked, c.ticked);
    }
    formats::Settings notChoosing;
    // While nothing is being chosen the switch has no effect, and the settings come back
    // unchanged.
    EXPECT_EQ(formats::switchFormat(notChoosing, "vst3", true, true), notChoosing);

    // The asked formats are filtered by the list after them and by platform: aax is not in that
    // list, au is in it but not for Windows, and the second clap is a duplicate. What is left
    // comes out as vst3, clap and not in the order asked.
    const formats::Settings kept = formats::withKept(settings, "q", {"clap", "au", "vst3", "clap", "aax"}, {"vst3", "clap", "au"}, true);
    EXPECT_EQ(formats::chosenFor(kept, "q"), juce::StringArray({"vst3", "clap"}));
    // An empty choice removes the product's entry instead of storing an empty list.
    EXPECT_EQ(formats::withKept(kept, "q", {}, {"vst3"}, true).kept.count("q"), 0u);
    // A text that is not a product id is refused without changing anything.
    EXPECT_EQ(formats::withKept(settings, "not an id", {"vst3"}, {"vst3"}, true), settings);

    // Letter case and spaces do not matter, and "VST" without a number means vst2. A word that is
    // not known gives an empty name.
    const struct {
        const char* word;
        const char* name;
    } words[] = {{"Audio Unit", "au"}, {"AUDIOUNIT", "au"}, {"component", "au"}, {"VST", "vst2"},
                 {"VST 3", "vst3"},    {"clap", "clap"},    {"aaxplugin", ""},   {"", ""}};
    for (const auto& w : words) EXPECT_EQ(formats::normalise(w.word), w.name) << w.word;
}

TEST(FormatSettings, MergeAfterMigration) {
    formats::Settings settings;
    settings.choosing = true;
    settings.ticked = {"vst3"};
    const std::vector<ui::InstalledCopy> found = {
        copyOf(json(R"({"product": "a", "format": "clap"})")),  copyOf(json(R"({"product": "a", "format": "clap"})")),
        copyOf(json(R"({"product": "a", "format": "vst2"})")),  copyOf(json(R"({"product": "a", "format": "vst3"})")),
        copyOf(json(R"({"product": "b", "format": "clap"})")),  // not among the migrated products
        copyOf(json(R"({"product": "a", "format": "aax", "excluded": true})")),
        copyOf(json(R"({"product": "a", "format": "lv2"})"))};
    // For product a this keeps clap once and vst2. The vst3 copy needs no entry because it is
    // ticked, the aax copy is excluded, and lv2 is no known format.
    const formats::Settings merged = formats::merge(settings, {"a"}, found);
    EXPECT_TRUE(merged.afterMigrationDone);
    EXPECT_EQ(formats::chosenFor(merged, "a"), juce::StringArray({"clap", "vst2"}));
    // The same list is stored a second time, apart from kept, as a record of what the migration
    // added.
    EXPECT_EQ(merged.afterMigrationKept.at("a"), juce::StringArray({"clap", "vst2"}));
    EXPECT_EQ(merged.kept.count("b"), 0u);
    // Once only.
    EXPECT_EQ(formats::merge(merged, {"b"}, found), merged);
    // Nothing found: not done yet.
    EXPECT_FALSE(formats::merge(settings, {"a"}, {}).afterMigrationDone);
    // Not choosing: every format is wanted, nothing to keep.
    const formats::Settings all = formats::merge(formats::Settings{}, {"a"}, found);
    EXPECT_TRUE(all.afterMigrationDone);
    EXPECT_TRUE(all.kept.empty());
}

TEST(FormatSettings, ViewOfTheRows) {
    formats::Settings settings;
    settings.choosing = true;
    settings.ticked = {"vst3", "clap"};
    ui::Installed installed;
    installed.known = true;
    for (const char* copy : {R"({"product": "a", "format": "vst3"})", R"({"product": "a", "format": "vst2"})",
                             R"({"product": "b", "format": "vst2"})", R"({"product": "c", "format": "aax"})",
                             R"({"product": "c", "format": "vst2", "placed": false})"})
        installed.copies.push_back(copyOf(json(copy)));
    ui::Session session;
    // Product c is left out on purpose although copies of it are installed. "Bee" has an empty
    // key, so it can be matched through its descriptor's productId alone.
    session.products = {
        productOf("a", json("{}")), {"Bee", "", json(R"({"installation": {"productId": "b"}})"), false},
        productOf("p", juce::var(descriptorOf(json(R"({"productId": "p", "formats": ["vst3", "clap"]})")))),
    };
    // Product p is partly installed: its VST3 copy is there, CLAP is missing.
    session.products[2].product = json("{}");
    // The descriptor has to sit under "installation", as it does for "Bee", so the product built
    // above is replaced by one of that shape.
    session.products[2].product.getDynamicObject()->setProperty(
        "installation", descriptorOf(json(R"({"productId": "p", "formats": ["vst3", "clap"]})")));
    installed.copies.push_back(copyOf(json(R"({"product": "p", "format": "vst3"})")));

    const ui::FormatsView view = formats::makeView(settings, session, installed);
    EXPECT_TRUE(view.choosing);
    // Four rows, since the view has none for au. The loop below reads rows 0 to 3 and relies on
    // this.
    ASSERT_EQ(view.rows.size(), 4u);
    // "still" counts installed copies of a format that is not ticked: vst2 has 2, from a and b, as
    // c's copy is marked as not placed. "missing" counts products that offer a ticked format
    // without having it installed: p offers vst3 and clap but has just vst3, so clap has 1.
    const struct {
        const char* name;
        bool ticked;
        int still;
        int missing;
    } rows[] = {{"vst3", true, 0, 0}, {"aax", false, 1, 0}, {"clap", true, 0, 1}, {"vst2", false, 2, 0}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(view.rows[i].name, rows[i].name);
        EXPECT_EQ(view.rows[i].ticked, rows[i].ticked);
        EXPECT_EQ(view.rows[i].stillInstalled, rows[i].still);
        EXPECT_EQ(view.rows[i].missing, rows[i].missing);
    }
    EXPECT_EQ(view.formatsToRemove, juce::StringArray({"aax", "vst2"}));
    // Names by ascending id: a by its key, b by its descriptor, c has no product.
    EXPECT_EQ(view.productsToRemove, juce::StringArray({"a", "Bee", "c"}));

    // unwantedInstalled reads the settings from inside the installed state. They are set on a
    // copy, because the same installed value goes into the second view below.
    const auto unwanted = formats::unwantedInstalled([&] {
        ui::Installed judged = installed;
        judged.formats = settings;
        return judged;
    }());
    EXPECT_EQ(unwanted.at("a"), juce::StringArray({"vst2"}));
    EXPECT_EQ(unwanted.at("c"), juce::StringArray({"aax"}));  // the foreign VST2 copy is not ours to remove

    const ui::FormatsView everything = formats::makeView(formats::Settings{}, session, installed);
    EXPECT_FALSE(everything.choosing);
    // Without choosing, a format counts as ticked even though the ticked list is empty, so nothing
    // is up for removal.
    for (const auto& row : everything.rows) EXPECT_TRUE(row.ticked);
    EXPECT_TRUE(everything.formatsToRemove.isEmpty());
}

class FormatsFile : public testing_support::MachineTest {
protected:
    // formats::file() gives a path inside this account's folder, so the account has to stay in
    // place for the whole test.
    testing_support::ScopedAccount alice_{"alice"};
    const std::string folder = "C:\\Users\\alice\\AppData\\Roaming\\Harbelle Nexory";
    std::string hostText(const std::string& path) const { return testing_support::readHostFile(machine.host(path)); }
    // Puts content in place without formats::save, for the broken and foreign files the tests
    // need.
    void put(const std::string& path, const std::string& bytes) const { testing_support::writeHostFile(machine.host(path), bytes); }
};

TEST_F(FormatsFile, BesideTheOtherSettingsAndWrittenWhole) {
    // Spelled out in full because the location is part of the contract: with another path, choices
    // already saved would no longer be found.
    EXPECT_EQ(formats::file(), folder + "\\plugin-formats.json");
    formats::Settings settings;
    settings.choosing = true;
    settings.ticked = {"vst3", "clap"};
    settings.kept["dune-delay"] = {"aax"};
    ASSERT_TRUE(formats::save(formats::file(), settings));
    const std::string text = hostText(formats::file());
    // Fails for a file without line ends too: the first search then gives npos, while npos + 1
    // wraps to 0.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);  // CR LF lines
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) EXPECT_EQ(text[at - 1], '\r');
    // The migration part is left out of the file until a merge has been done.
    EXPECT_EQ(text.find("afterMigration"), std::string::npos);
    EXPECT_FALSE(platform::fileExists(formats::file() + ".tmp"));
    EXPECT_EQ(formats::load(formats::file()), settings);

    // A product's list is written in its own order, unknown names left out.
    formats::Settings ordered;
    // "VST3" is dropped because names are matched exactly. The rest keeps its order, unlike the
    // ticked formats, which switchFormat sorts into table order.
    ordered.kept["quorvel"] = {"clap", "VST3", "vst3", "au"};
    ASSERT_TRUE(formats::save(formats::file(), ordered));
    EXPECT_EQ(juce::JSON::toString(json(hostText(formats::file()))["kept"], true),
              R"({"quorvel": ["clap", "vst3", "au"]})");

    formats::Settings off;
    // An id starting with a hyphen is not valid, so the entry is left out while the rest of the
    // file is still saved.
    off.kept["-bad"] = {"vst3"};
    off.afterMigrationDone = true;
    ASSERT_TRUE(formats::save(formats::file(), off));
    const juce::var written = json(hostText(formats::file()));
    EXPECT_EQ(written["ticked"].size(), 0);
    EXPECT_FALSE(written["kept"].hasProperty("-bad"));
    // The flag is written even when the migration kept nothing; otherwise the merge would run
    // again after a restart.
    EXPECT_TRUE(static_cast<bool>(written["afterMigration"]["done"]));
    EXPECT_EQ(static_cast<int>(written["version"]), 1);
}

TEST_F(FormatsFile, LenientReading) {
    const std::string path = formats::file();
    const std::string choice = R"({"version": 1, "choosing": true, "ticked": ["clap"]})";
    EXPECT_EQ(formats::load(path), formats::Settings{});  // missing
    put(path, "\xEF\xBB\xBF" + choice);  // an editor's byte order mark
    EXPECT_EQ(formats::load(path).ticked, juce::StringArray({"clap"}));
    // The padding is harmless white space, so this file and the one a byte longer differ in size
    // alone.
    put(path, choice + std::string(formats::fileLimit - choice.size(), ' '));
    EXPECT_EQ(formats::load(path).ticked, juce::StringArray({"clap"}));  // exactly at the limit
    put(path, choice + std::string(formats::fileLimit - choice.size() + 1, ' '));
    EXPECT_EQ(formats::load(path), formats::Settings{});
    // The outer brace is missing. The choice before it can still be read by eye, but a broken file
    // counts as no choice at all.
    put(path, R"({"version": 1, "choosing": true, "ticked": ["clap"])");
    EXPECT_EQ(formats::load(path), formats::Settings{});
    put(path, "{\"version\": 1, \"choosing\": true, \"ticked\": [\"cl\xFF\"]}");
    EXPECT_EQ(formats::load(path), formats::Settings{});
}

TEST_F(FormatsFile, ReadBackAndWrittenAgainByteForByte) {
    formats::Settings settings;
    settings.choosing = true;
    settings.ticked = {"vst3", "clap"};
    settings.kept = {{"dune-delay", {"aax"}}, {"quorvel", {"clap", "vst2"}}};
    settings.afterMigrationDone = true;
    // Filled so that each member of the settings tested here makes the round trip; one that load
    // dropped would change the second file.
    settings.afterMigrationKept = {{"quorvel", {"vst2"}}};
    const std::string path = formats::file();
    ASSERT_TRUE(formats::save(path, settings));
    const std::string first = hostText(path);
    ASSERT_TRUE(formats::save(path, formats::load(path)));
    // Equal bytes show that loading loses nothing and that the order of the products is stable.
    EXPECT_EQ(hostText(path), first);

    // LF line ends, as another editor may leave them, read the same and are written back with CR LF.
    put(path, juce::String(first).replace("\r\n", "\n").toStdString());
    EXPECT_EQ(formats::load(path), settings);
    ASSERT_TRUE(formats::save(path, formats::load(path)));
    EXPECT_EQ(hostText(path), first);
}

TEST_F(FormatsFile, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    const std::string path = formats::file();
    put(path, R"({"version": 1, "choosing": true, "ticked": ["clap"]})");
    // A folder where the temporary file should go makes the write fail.
    ASSERT_EQ(platform::createFolders(path + ".tmp"), platform::winerr::success);
    formats::Settings settings;
    settings.choosing = true;
    settings.ticked = {"vst3"};
    EXPECT_FALSE(formats::save(path, settings));
    // The old file ticks clap and the refused settings vst3, so this shows that the old one is
    // still there.
    EXPECT_EQ(formats::load(path).ticked, juce::StringArray({"clap"}));
    // An empty path counts as success here, whereas folders::write reports it as not saved.
    EXPECT_TRUE(formats::save("", settings));  // nowhere to write: nothing to fail

    // The parent of the target is a file, so no folder can be made there and the save must report
    // failure.
    put(folder + "-file", "x");  // a file where the folder should be
    EXPECT_FALSE(formats::save(folder + "-file\\plugin-formats.json", settings));
}

}  // namespace
