// Uninstall keys of the former setups set aside into the legacy store and
// written back, in both registry views.
#include "tests/common/legacy/legacy_test_support.h"
#include "common/legacy/legacy_uninstall_keys.h"

namespace legacy_testing {
namespace {
namespace reg = platform::reg;

// Keeps the roots that the helpers and the calls under test share, so a key made by makeKey is one
// that putAsideUninstallKey looks for. A view is an index into roots.views: 0 is the 64-bit
// registry, 1 the 32-bit one, and one key name can stand in both with different values.
class LegacyUninstallKeys : public LegacyTest {
protected:
    const UninstallRoots roots;

    // A key as an Inno Setup uninstaller leaves it, with a long text value and a default value.
    std::vector<SavedValue> makeKey(const std::string& name, int view, std::size_t longText = 3000) {
        const auto created = reg::createKey(reg::Root::localMachine, keyPath(roots, name),
                                            reg::writeAccess | roots.views[static_cast<std::size_t>(view)]);
        EXPECT_TRUE(created);
        // This vector is also the expected result, and the tests compare it whole with what
        // readKeyValues gives, so its order matters. The suffix in DisplayName makes the two views
        // differ, so a restore into the wrong view shows. EstimatedSize is 0x2710, that is 10000,
        // in little-endian bytes.
        std::vector<SavedValue> values = {
            {reg::typeSz, "DisplayName", reg::dataFromText(name + (view ? " (32-bit)" : ""))},
            {reg::typeDword, "EstimatedSize", {0x10, 0x27, 0, 0}},
            {reg::typeSz, "", reg::dataFromText("default")},
            {reg::typeBinary, "Blob", {}},
            {reg::typeExpandSz, "Inno Setup: Long Text", reg::dataFromText(std::string(longText, 'L') + "é")},
        };
        for (const auto& v : values) EXPECT_EQ(reg::setValueBytes(created->key, v.name, v.type, v.data), 0u);
        return values;
    }
    // Gives nullopt when the key cannot be opened, which is unequal to any list of values; a
    // missing key is thus not taken for one without values.
    std::optional<std::vector<SavedValue>> valuesOf(const std::string& name, int view) {
        const auto key = reg::openKey(reg::Root::localMachine, keyPath(roots, name),
                                      reg::readAccess | roots.views[static_cast<std::size_t>(view)]);
        if (!key) return std::nullopt;
        return readKeyValues(*key);
    }
    std::string programs(const std::string& stamp, const std::string& file) {
        return in(in(in(storeFolder, stamp), "programs"), file);
    }
};

TEST_F(LegacyUninstallKeys, AsideAndRestoreRoundTripLongValuesInBothViews) {
    // The long value holds 32000 letters, the é and a terminating zero: 32002 UTF-16 units or
    // 64004 bytes, just under the 65536 that a later test goes beyond.
    const auto wide = makeKey("Torva Sonwick_is1", 0, 32000);
    const auto narrow = makeKey("Torva Sonwick_is1", 1, 1200);
    const auto vst2 = makeKey("Torva Sonwick VST2_is1", 1);

    const auto aside = putAsideUninstallKey("sonwick", places, roots);
    EXPECT_EQ(aside.word, "done");
    EXPECT_EQ(aside.detail, "20250314-101502");
    for (int view : {0, 1}) EXPECT_FALSE(keyExists(roots, view, "Torva Sonwick_is1"));
    EXPECT_FALSE(keyExists(roots, 1, "Torva Sonwick VST2_is1"));
    // The view is part of the file name, .txt for view 0 and .32.txt for view 1; without it the
    // two keys of the same name would claim one file.
    EXPECT_TRUE(exists(programs("20250314-101502", "Torva Sonwick_is1.txt")));
    EXPECT_TRUE(exists(programs("20250314-101502", "Torva Sonwick_is1.32.txt")));
    EXPECT_TRUE(exists(programs("20250314-101502", "Torva Sonwick VST2_is1.32.txt")));
    const std::string text = read(programs("20250314-101502", "Torva Sonwick_is1.txt"));
    // After the header and the view, a value takes one line: type number, name and data, the last
    // two as hex. Names are UTF-16 little-endian, so 4400 is D and 6900 is i.
    EXPECT_TRUE(text.starts_with("harbelle-programs 1\nview 0\n1 44006900730070006c00610079004e0061006d006500 ")) << text.substr(0, 80);
    EXPECT_NE(text.find("\n4 45007300740069006d006100740065006400530069007a006500 10270000\n"), std::string::npos);
    // A dash stands for an empty field: the default value has no name, Blob has no data. The
    // trailing 0000 is the text's terminating zero, which is saved too.
    EXPECT_NE(text.find("\n1 - 640065006600610075006c0074000000\n3 42006c006f006200 -\n"), std::string::npos);

    // The clock moves on a minute, so the stamp expected below can come from the save alone and
    // not from the time of restoring.
    now += 60 * fileTimeSecond;
    const auto restore = restoreUninstallKey("sonwick", places, roots);
    EXPECT_EQ(restore.word, "done");
    EXPECT_EQ(restore.detail, "20250314-101502");
    EXPECT_EQ(valuesOf("Torva Sonwick_is1", 0), wide);
    EXPECT_EQ(valuesOf("Torva Sonwick_is1", 1), narrow);
    EXPECT_EQ(valuesOf("Torva Sonwick VST2_is1", 1), vst2);
    EXPECT_FALSE(exists(in(storeFolder, "20250314-101502")));
    EXPECT_EQ(restoreUninstallKey("sonwick", places, roots).word, "absent");
}

TEST_F(LegacyUninstallKeys, SavedFileIsReadBackBeforeTheKeyGoes) {
    // A value line far past the store's usual 1024-character lines.
    const auto values = makeKey("Torva Sonwick_beta_is1", 0, 20000);
    ASSERT_EQ(putAsideUninstallKey("sonwick-beta", places, roots).word, "done");
    // 20002 UTF-16 units are 40004 bytes, so this value's data alone takes 80008 hex characters on
    // its line.
    const auto saved = readProgramsFile(programs("20250314-101502", "Torva Sonwick_beta_is1.txt"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->view, 0);
    EXPECT_EQ(saved->values, values);
}

TEST_F(LegacyUninstallKeys, KeyBeyondTheLimitsStaysInPlace) {
    const auto values = makeKey("Torvane Sonwick AAX_is1", 1, 33000);  // data above 65536 bytes
    EXPECT_EQ(putAsideUninstallKey("sonwick", places, roots).word, "failed");
    EXPECT_TRUE(keyExists(roots, 1, "Torvane Sonwick AAX_is1"));
    EXPECT_TRUE(storeEntries(storeFolder).empty());
}

TEST_F(LegacyUninstallKeys, KeyWithASubKeyStopsTheStepAndPutsBackWhatWasTaken) {
    const auto first = makeKey("Torva Sonwick_is1", 0);
    makeKey("Torva Sonwick VST2_is1", 0);
    // The saved text has lines for values and none for subkeys, so a key with a subkey could not
    // be written back whole. The flag selects the registry of view 0.
    ASSERT_TRUE(reg::createKey(reg::Root::localMachine, keyPath(roots, "Torva Sonwick VST2_is1") + "\\Sub",
                               reg::writeAccess | reg::wow64Key64));
    EXPECT_EQ(putAsideUninstallKey("sonwick", places, roots).word, "failed");
    EXPECT_EQ(valuesOf("Torva Sonwick_is1", 0), first);
    EXPECT_TRUE(keyExists(roots, 0, "Torva Sonwick VST2_is1"));
    EXPECT_TRUE(storeEntries(storeFolder).empty());
}

TEST_F(LegacyUninstallKeys, KeyStaysWhileAProductOfItsRowHasACopy) {
    makeKey("Torva Calvenor_is1", 0);
    // The key Torva Calvenor_is1 is taken under the name quorvel, yet a calvenor copy on disk is
    // enough to hold it back. The answer is then absent, as if there were no key.
    placeFile(usual("clap"), "Calvenor.clap", known("calvenor", "clap"));
    EXPECT_EQ(putAsideUninstallKey("quorvel", places, roots).word, "absent");
    EXPECT_TRUE(keyExists(roots, 0, "Torva Calvenor_is1"));
    ASSERT_EQ(platform::deleteFile(in(usual("clap"), "Calvenor.clap")), 0u);
    placeBundle(usual("vst3"), "Calvenor.vst3", current("calvenor", "VST3"));  // a current edition does not count
    EXPECT_EQ(putAsideUninstallKey("quorvel", places, roots).word, "done");
    EXPECT_FALSE(keyExists(roots, 0, "Torva Calvenor_is1"));
    EXPECT_EQ(putAsideUninstallKey("nobody", places, roots).word, "unknown");
    EXPECT_EQ(putAsideUninstallKey("calvenor-beta", places, roots).word, "absent");
}

TEST_F(LegacyUninstallKeys, RestoreTakesTheNewestSaveAndNeverOverwrites) {
    makeKey("Torva Calvenor_beta_is1", 0, 10);
    ASSERT_EQ(putAsideUninstallKey("calvenor-beta", places, roots).word, "done");
    // Five seconds give the second save a stamp of its own, 101507 after 101502. The text lengths
    // 10, 20 and 5 tell the three states of the key apart.
    now += 5 * fileTimeSecond;
    const auto newer = makeKey("Torva Calvenor_beta_is1", 0, 20);
    ASSERT_EQ(putAsideUninstallKey("calvenor-beta", places, roots).detail, "20250314-101507");

    makeKey("Torva Calvenor_beta_is1", 0, 5);
    EXPECT_EQ(restoreUninstallKey("calvenor-beta", places, roots).word, "occupied");
    ASSERT_EQ(reg::deleteKey(*reg::openKey(reg::Root::localMachine, roots.path, reg::allAccess | reg::wow64Key64),
                             "Torva Calvenor_beta_is1"),
              0u);
    const auto restored = restoreUninstallKey("calvenor-beta", places, roots);
    EXPECT_EQ(restored.detail, "20250314-101507");
    EXPECT_EQ(valuesOf("Torva Calvenor_beta_is1", 0), newer);
    EXPECT_TRUE(exists(programs("20250314-101502", "Torva Calvenor_beta_is1.txt")));
}

TEST(LegacyProgramsFile, HexAndLineRules) {
    // A dash means no bytes, while an empty text, a half byte and capital hex digits are refused.
    EXPECT_EQ(hexBytes("-"), std::vector<std::uint8_t>{});
    EXPECT_EQ(hexBytes("00ff10"), (std::vector<std::uint8_t>{0, 255, 16}));
    EXPECT_FALSE(hexBytes(""));
    EXPECT_FALSE(hexBytes("0"));
    EXPECT_FALSE(hexBytes("0F"));
    EXPECT_FALSE(hexBytes("zz"));
    EXPECT_EQ(programsText(1, {{4, "A", {1, 0, 0, 0}}}), "harbelle-programs 1\nview 1\n4 4100 01000000\n");
}

class LegacyProgramsFileParse : public LegacyTest {};

TEST_F(LegacyProgramsFileParse, MalformedFilesFailWhole) {
    const auto parses = [this](const std::string& text) {
        put("C:\\k.txt", Bytes(text.begin(), text.end()));
        return readProgramsFile("C:\\k.txt").has_value();
    };
    EXPECT_TRUE(parses("harbelle-programs 1\nview 0\n4 4100 01000000\n1 - -\n"));
    // The refusals in order: another format number, no view line, a view that is no number, a
    // value line without data, a name of one byte where a UTF-16 unit takes two, a type that is no
    // number.
    EXPECT_FALSE(parses("harbelle-programs 2\nview 0\n"));
    EXPECT_FALSE(parses("harbelle-programs 1\n"));
    EXPECT_FALSE(parses("harbelle-programs 1\nview x\n"));
    EXPECT_FALSE(parses("harbelle-programs 1\nview 0\n4 4100\n"));
    EXPECT_FALSE(parses("harbelle-programs 1\nview 0\n4 41 01000000\n"));
    EXPECT_FALSE(parses("harbelle-programs 1\nview 0\nx 4100 01000000\n"));
}

}  // namespace
}  // namespace legacy_testing
