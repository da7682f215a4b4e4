// The legacy store: entry stamps, entries, the index, the purge and its
// list, refusals, and the small text files.
#include "tests/common/legacy/legacy_test_support.h"
#include "common/legacy/legacy_text_files.h"

namespace legacy_testing {
namespace {

// Copies are written straight into the store folder, so these tests do not depend on the code that
// moves copies aside.
class LegacyStore : public LegacyTest {
protected:
    // A former copy lying in an entry as aside leaves it.
    void storeCopy(const std::string& stamp, const char* product, const char* format) {
        // The layout is stamp, then format, then file name, such as
        // 20250314-101502\vst3\Sonwick.vst3. A plain file is written even for formats that can be
        // bundles.
        put(in(in(in(storeFolder, stamp), format), fileNameFor(*productById(product), *formatRow(format))),
            known(product, format));
    }
    std::vector<std::string> lines(const std::string& file) { return readTextLines(in(storeFolder, file), 100000); }
};

TEST(LegacyStamps, FormAndParsing) {
    EXPECT_EQ(entryStamp(testNow), "20250314-101502");
    // Stamps hold whole seconds, so the round trip is exact only because testNow has no fraction
    // of a second.
    EXPECT_EQ(parseStamp("20250314-101502"), testNow);
    EXPECT_EQ(parseStamp(entryStamp(testNow + 86400ull * 366 * fileTimeSecond)), testNow + 86400ull * 366 * fileTimeSecond);
    EXPECT_TRUE(parseStamp("20240229-235959"));
    // The first three have the wrong shape: too short, a misplaced dash, a letter. The rest have
    // the right shape but an impossible value: month 13, 30 February, 29 February outside a leap
    // year, hour 24, minute 60.
    for (const char* bad : {"20250314-1015", "2025031401-0150", "20250314-10150x", "20251301-000000",
                            "20250230-000000", "20230229-000000", "20250314-240000", "20250314-106000"})
        EXPECT_FALSE(parseStamp(bad)) << bad;
    // hasStampForm looks at the shape alone, so month 13 passes here although parseStamp rejects
    // it.
    EXPECT_TRUE(hasStampForm("20251301-000000"));
    EXPECT_FALSE(hasStampForm("2025031401-0150"));
}

TEST_F(LegacyStore, EntriesIndexAndOddFolders) {
    // Stored in a different order from the one the index must show: quorvel clap goes in first and
    // is listed last, and sonwick comes before calvenor, so the order is not alphabetical either.
    storeCopy("20250314-101502", "quorvel", "clap");
    storeCopy("20250314-101502", "sonwick", "vst3");
    storeCopy("20250314-101502", "calvenor", "vst3");
    storeCopy("20250301-080000", "sonwick-beta", "clap");
    put(in(storeFolder, "20250301-080000\\named-vstplugins\\vst2\\Reverb.dll"), {'x'});
    put(in(storeFolder, "20250301-080000\\programs\\Torva Sonwick_is1.txt"), {'x'});
    for (const char* odd : {"20250314-1015", "2025031401-0150", "20250314-10150x"}) storeCopy(odd, "sonwick", "vst2");
    ASSERT_EQ(platform::createFolders(in(storeFolder, "20251301-000000")), 0u);
    put(in(storeFolder, "20250302-000000"), {'f'});  // a file, not an entry

    // Listing goes by the form of the name and needs a folder. The impossible date is therefore
    // listed, while the misshapen names and the plain file are not.
    EXPECT_EQ(storeEntries(storeFolder),
              (std::vector<std::string>{"20250301-080000", "20250314-101502", "20251301-000000"}));
    writeIndex(places);
    // Only former copies directly under a format folder get a line. Reverb.dll under
    // named-vstplugins and the text under programs do not.
    EXPECT_EQ(read(in(storeFolder, "index.txt")),
              "20250301-080000 sonwick-beta clap\n"
              "20250314-101502 sonwick vst3\n20250314-101502 calvenor vst3\n20250314-101502 quorvel clap\n");
    EXPECT_FALSE(exists(in(storeFolder, "index.txt.writing")));

    // The lookup gets only format and file name and finds the holding folder itself.
    // "named-vstplugins" splits at the dash into kind and label; a copy directly under the format
    // folder has the kind "former".
    const auto copy = findStoredCopy(storeFolder, "20250301-080000", "vst2", "Reverb.dll");
    EXPECT_EQ(copy.holdingFolder, in(storeFolder, "20250301-080000\\named-vstplugins\\vst2"));
    EXPECT_EQ(copy.label, "vstplugins");
    EXPECT_EQ(copy.kind, "named");
    EXPECT_EQ(findStoredCopy(storeFolder, "20250314-101502", "vst3", "Sonwick.vst3").kind, "former");
    // An empty holdingFolder means not found. The name must match in case.
    EXPECT_TRUE(findStoredCopy(storeFolder, "20250314-101502", "vst3", "sonwick.vst3").holdingFolder.empty());
    EXPECT_TRUE(findStoredCopy(storeFolder, "20250314-101502", "au", "Sonwick.vst3").holdingFolder.empty());
}

TEST_F(LegacyStore, PurgeRemovesExpiredEntriesAndKeepsTheLast256Lines) {
    std::string old;
    for (int i = 0; i < 200; ++i) old += "20241001-000000 sonwick vst" + std::to_string(i) + "\n";
    put(in(storeFolder, "purged.txt"), Bytes(old.begin(), old.end()));
    // 100 lines' worth of expired copies: 20 entries of five copies each.
    for (int e = 0; e < 20; ++e) {
        // Stepping back one second per entry gives 20 distinct stamps, all at least 31 days old.
        const std::string stamp = entryStamp(testNow - 31 * day - static_cast<platform::FileTime>(e) * fileTimeSecond);
        for (const char* product : {"sonwick", "calvenor", "quorvel", "sonwick-beta", "calvenor-beta"})
            storeCopy(stamp, product, "vst3");
    }
    const std::string expiredKeysOnly = entryStamp(testNow - 40 * day);
    put(in(storeFolder, expiredKeysOnly + "\\programs\\Torva Sonwick_is1.txt"), {'x'});
    const std::string young = entryStamp(testNow - 30 * day);  // exactly 30 days: kept
    storeCopy(young, "sonwick", "clap");
    // Shaped like a stamp but with month 13, so it yields no age and must survive the purge.
    ASSERT_EQ(platform::createFolders(in(storeFolder, "20001301-000000")), 0u);
    const std::string future = entryStamp(testNow + 90 * day);
    storeCopy(future, "quorvel", "vst2");

    const auto result = purgeStore(places, testNow);
    EXPECT_EQ(result.word, "done");
    EXPECT_EQ(result.detail, "");
    EXPECT_EQ(storeEntries(storeFolder), (std::vector<std::string>{"20001301-000000", young, future}));
    const auto purged = lines("purged.txt");
    ASSERT_EQ(purged.size(), 256u);
    EXPECT_EQ(purged.front(), "20241001-000000 sonwick vst44");
    EXPECT_EQ(purged[155], "20241001-000000 sonwick vst199");
    EXPECT_EQ(purged[156].substr(15), " sonwick vst3");
    EXPECT_EQ(read(in(storeFolder, "index.txt")), young + " sonwick clap\n" + future + " quorvel vst2\n");

    // Nothing expired now: "absent", and the list stays.
    EXPECT_EQ(purgeStore(places, testNow).word, "absent");
    EXPECT_EQ(lines("purged.txt").size(), 256u);
}

TEST_F(LegacyStore, PurgeOfEntriesWithoutIndexedCopiesAddsNoLine) {
    put(in(storeFolder, entryStamp(testNow - 31 * day) + "\\programs\\Torva Sonwick_is1.txt"), {'x'});
    put(in(storeFolder, entryStamp(testNow - 32 * day) + "\\former-usual\\vst2\\Sonwick.dll"), {'x'});
    // "absent" here means that no indexed copy was purged, not that nothing was deleted: both
    // expired entries are gone.
    EXPECT_EQ(purgeStore(places, testNow).word, "absent");
    EXPECT_TRUE(storeEntries(storeFolder).empty());
    EXPECT_FALSE(exists(in(storeFolder, "purged.txt")));
}

TEST_F(LegacyStore, UnsafeStoreIsRefusedAndLogged) {
    // The entry is old enough to be purged, so its survival shows that the refusal came before any
    // deletion.
    storeCopy(entryStamp(testNow - 31 * day), "sonwick", "vst3");
    othersMayWrite(storeFolder);
    EXPECT_EQ(purgeStore(places, testNow).word, "absent");
    EXPECT_EQ(storeEntries(storeFolder).size(), 1u);
    EXPECT_FALSE(storeReady(places));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "legacy store refused: legacy others than administrators may write (adminOnly), answer denied");

    log.clear();
    ASSERT_EQ(platform::removeTree(storeFolder), 0u);
    put(storeFolder, {'f'});
    EXPECT_FALSE(storeReady(places));
    EXPECT_EQ(log, std::vector<std::string>{"legacy store refused: legacy not a folder, answer denied"});

    log.clear();
    ASSERT_EQ(platform::deleteFile(storeFolder), 0u);
    ASSERT_EQ(platform::createSymbolicLink(storeFolder, "C:\\Windows"), 0u);
    EXPECT_FALSE(storeReady(places));
    EXPECT_EQ(log, std::vector<std::string>{"legacy store refused: legacy a link, answer denied"});

    // With no removed folder given, there is no place for a store.
    EXPECT_FALSE(storeReady(servicePlaces("", {})));
}

TEST_F(LegacyStore, ReadyStoreIsMadeWhenMissing) {
    // Removes the parent as well, so storeReady has to create both levels.
    ASSERT_EQ(platform::removeTree(removedFolder), 0u);
    EXPECT_TRUE(storeReady(places));
    EXPECT_TRUE(platform::folderExists(storeFolder));
    EXPECT_TRUE(log.empty());
}

TEST_F(LegacyStore, PruneEntryTidiesOneLevel) {
    const std::string entry = in(storeFolder, "20250314-101502");
    ASSERT_EQ(platform::createFolders(in(entry, "vst3")), 0u);
    put(in(entry, "named-usual\\origin.txt"), {'C', '\n'});
    ASSERT_EQ(platform::createFolders(in(entry, "harbelle-unused\\aax")), 0u);
    pruneEntry(entry);
    EXPECT_FALSE(exists(in(entry, "vst3")));
    EXPECT_FALSE(exists(in(entry, "named-usual")));
    // aax is empty too, but pruning does not look that deep, so its parent counts as filled. Once
    // aax is removed, the second call clears the parent and then the entry. In named-usual,
    // origin.txt alone does not keep the folder.
    EXPECT_TRUE(exists(in(entry, "harbelle-unused\\aax")));
    ASSERT_EQ(platform::removeFolder(in(entry, "harbelle-unused\\aax")), 0u);
    pruneEntry(entry);
    EXPECT_FALSE(exists(entry));
}

TEST_F(LegacyStore, TextLinesKeepOnlyLinesUnderTheLimit) {
    const std::string file = "C:\\t.txt";
    const std::string long1023(1023, 'a'), long1024(1024, 'b');
    // The limit applies after trailing spaces and the carriage return are cut: 1023 characters
    // plus three spaces are kept, 1024 are dropped. Trimming stops at a tab, and blank lines
    // vanish.
    const std::string text = "one \r\n\n  \r\n" + long1023 + "\n" + long1024 + "\n" + long1023 + "   \r\n" +
                             "in-between \t\r\nlast";
    put(file, Bytes(text.begin(), text.end()));
    EXPECT_EQ(readTextLines(file, 100),
              (std::vector<std::string>{"one", long1023, long1023, "in-between \t", "last"}));
    // The count covers kept lines, so the blank lines after "one" use none of it.
    EXPECT_EQ(readTextLines(file, 2), (std::vector<std::string>{"one", long1023}));
    // A larger length limit lets the line of 1024 characters through as the sixth.
    EXPECT_EQ(readTextLines(file, 100, 2000).size(), 6u);
    EXPECT_TRUE(readTextLines("C:\\missing.txt", 10).empty());
    EXPECT_TRUE(readTextLines("C:\\Windows", 10).empty());
}

}  // namespace
}  // namespace legacy_testing
