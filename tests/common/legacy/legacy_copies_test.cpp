// Moving former copies into the legacy store and back.
#include "tests/common/legacy/legacy_test_support.h"
#include "tests/common/plugin_engine/plugin_test_support.h"
#include "common/legacy/legacy_copies.h"

namespace legacy_testing {
namespace {

class LegacyCopies : public LegacyTest {
protected:
    // A missing index reads the same as an empty one, so a check for "" holds whether the file was
    // never written, was removed or was emptied.
    std::string index() { return exists(in(storeFolder, "index.txt")) ? read(in(storeFolder, "index.txt")) : ""; }
};

// The stamp in the detail names the entry folder in the store, and restore answers with the stamp
// of the entry it took the copy from. The bundle moves as a whole, with its inner folders kept
// below the stamp and the format.
TEST_F(LegacyCopies, AsideThenRestoreGivesTheCopyBack) {
    const std::string bundle = placeBundle(usual("vst3"), "Sonwick.vst3", known("sonwick", "vst3", 3));
    const auto aside = asideCopy("sonwick", "vst3", places);
    EXPECT_EQ(aside.word, "done");
    EXPECT_EQ(aside.detail, "20250314-101502");
    EXPECT_FALSE(exists(bundle));
    EXPECT_TRUE(exists(in(storeFolder, "20250314-101502\\vst3\\Sonwick.vst3\\Contents\\x86_64-win\\Sonwick.vst3")));
    EXPECT_EQ(index(), "20250314-101502 sonwick vst3\n");

    // With the clock an hour further on, the same stamp in the restore answer must come from the
    // entry and not from the current time.
    now += 3600 * fileTimeSecond;
    const auto restore = restoreCopy("sonwick", "vst3", places);
    EXPECT_EQ(restore.word, "done");
    EXPECT_EQ(restore.detail, "20250314-101502");
    const auto bytes = known("sonwick", "vst3", 3);
    EXPECT_EQ(read(in(bundle, "Contents\\x86_64-win\\Sonwick.vst3")), std::string(bytes.begin(), bytes.end()));
    // The emptied entry goes together with its index line, which is why the second restore finds
    // nothing.
    EXPECT_FALSE(exists(in(storeFolder, "20250314-101502")));
    EXPECT_EQ(index(), "");
    EXPECT_EQ(restoreCopy("sonwick", "vst3", places).word, "absent");
}

// Goes from questions about the arguments to questions about the file: unsupported names are
// unknown, a missing copy is absent, one that is not recognised is foreign, and one that others
// may write is denied.
TEST_F(LegacyCopies, AsideAnswersForWhatItFinds) {
    EXPECT_EQ(asideCopy("sonwick", "au", places).word, "unknown");
    EXPECT_EQ(asideCopy("nobody", "vst3", places).word, "unknown");
    EXPECT_EQ(asideCopy("sonwick", "vst3", places).word, "absent");
    // The bytes are a known build and the answer is still foreign, so contents alone do not settle
    // it. The next case is the reverse, a usual name with unknown bytes.
    placeFile(usual("vst3"), "sonwick.vst3", known("sonwick", "vst3"));
    EXPECT_EQ(asideCopy("sonwick", "vst3", places).word, "foreign");
    placeFile(usual("clap"), "Quorvel.clap", unknownBuild("quorvel", "clap"));
    EXPECT_EQ(asideCopy("quorvel", "clap", places).word, "foreign");
    othersMayWrite(placeFile(usual("vst2"), "Calvenor.dll", known("calvenor", "vst2")));
    EXPECT_EQ(asideCopy("calvenor", "vst2", places).word, "denied");
    // The store folder is not created for a request that is refused.
    EXPECT_FALSE(exists(storeFolder));
}

// Copies moved in the same second share the entry 20250314-101502 as long as their files differ.
// The second Sonwick.clap would land on the first, so its stamp moves on by one second to 101503.
TEST_F(LegacyCopies, SameSecondSharesAnEntryUnlessTheFileIsThere) {
    placeFile(usual("clap"), "Sonwick.clap", known("sonwick", "clap"));
    placeFile(usual("clap"), "Calvenor.clap", known("calvenor", "clap"));
    EXPECT_EQ(asideCopy("sonwick", "clap", places).detail, "20250314-101502");
    EXPECT_EQ(asideCopy("calvenor", "clap", places).detail, "20250314-101502");
    placeFile(usual("clap"), "Sonwick.clap", known("sonwick", "clap", 1));
    EXPECT_EQ(asideCopy("sonwick", "clap", places).detail, "20250314-101503");
    EXPECT_EQ(index(), "20250314-101502 sonwick clap\n20250314-101502 calvenor clap\n20250314-101503 sonwick clap\n");

    // The oldest entry is emptied first; the next restore finds the place taken.
    EXPECT_EQ(restoreCopy("sonwick", "clap", places).detail, "20250314-101502");
    // The first restore put Sonwick.clap back in its folder, and the copy from 101503 must not
    // overwrite it.
    EXPECT_EQ(restoreCopy("sonwick", "clap", places).word, "occupied");
}

TEST_F(LegacyCopies, RestoreOfExpiredPurgedOrFutureCopies) {
    // One second past 30 days, just enough to count as expired.
    const std::string old = entryStamp(testNow - 30 * day - fileTimeSecond);
    put(in(storeFolder, old + "\\vst2\\Sonwick.dll"), known("sonwick", "vst2"));
    EXPECT_EQ(restoreCopy("sonwick", "vst2", places).word, "expired");
    // Restore leaves an expired copy where it is.
    EXPECT_TRUE(exists(in(storeFolder, old + "\\vst2\\Sonwick.dll")));

    // The bytes spell a line with stamp, product and format. Such a record turns the answer from
    // absent into expired, but for that product and format alone: the same product as vst3 stays
    // absent.
    put(in(storeFolder, "purged.txt"), {'2','0','2','5','0','1','0','1','-','0','0','0','0','0','0',' ','q','u','o','r','v','e','l',' ','c','l','a','p','\n'});
    EXPECT_EQ(restoreCopy("quorvel", "clap", places).word, "expired");
    EXPECT_EQ(restoreCopy("quorvel", "vst3", places).word, "absent");

    // Month 13 is no date, so the age of the entry cannot be told and the copy is denied.
    put(in(storeFolder, "20251301-000000\\vst3\\Calvenor.vst3"), known("calvenor", "vst3"));
    EXPECT_EQ(restoreCopy("calvenor", "vst3", places).word, "denied");
    // A stamp 61 seconds ahead of the clock is denied as well.
    put(in(storeFolder, entryStamp(testNow + 61 * fileTimeSecond) + "\\clap\\Calvenor.clap"), known("calvenor", "clap"));
    EXPECT_EQ(restoreCopy("calvenor", "clap", places).word, "denied");

    // The stamp is in order here, so the answer depends on the contents. They are checked before
    // anything reaches the plug-in folder.
    put(in(storeFolder, "20250314-090000\\clap\\Sonwick.clap"), unknownBuild("sonwick", "clap"));
    EXPECT_EQ(restoreCopy("sonwick", "clap", places).word, "foreign");
    EXPECT_FALSE(exists(in(usual("clap"), "Sonwick.clap")));
}

TEST_F(LegacyCopies, HeldCopyIsBusyAfterTenAttempts) {
    const std::string file = placeFile(usual("vst2"), "Quorvel.dll", known("quorvel", "vst2"));
    plugin_testing::Holder holder(file, platform::accessRead, platform::shareRead);
    // If the file were not held, the move could succeed and the checks below would mean nothing.
    ASSERT_TRUE(holder.held());
    EXPECT_EQ(asideCopy("quorvel", "vst2", places).word, "busy");
    // Ten waits of 300 ms, 3 seconds in all, come before the answer is busy.
    EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>(10, std::chrono::milliseconds(300)));
    EXPECT_TRUE(exists(file));
    EXPECT_TRUE(storeEntries(storeFolder).empty());
}

// The entry keeps the folder's label in its path, behind a prefix that tells why the copy was
// accepted. Putting back relies on that label to find the folder the copy came from.
TEST_F(LegacyCopies, PutAsideAndPutBackThroughLabelledFolders) {
    const std::string vstplugins = "C:\\Program Files\\VSTPlugins";
    placeFile(vstplugins, "Sonwick.dll", unknownBuild("sonwick", "vst2"));
    placeFile(usual("vst2"), "Sonwick.dll", unknownBuild("sonwick", "vst2"));
    placeFile(vstplugins, "Calvenor.dll", known("calvenor", "vst2", 5));
    placeBundle(usual("vst3"), "Harbelle Quorvel.vst3", current("quorvel", "VST3"));

    // The flag that admits an unknown build works for the usual folder but not for this one; the
    // same file name is accepted below with the flag set.
    EXPECT_EQ(putAsideCopy("vstplugins", "vst2", "Sonwick.dll", true, places).word, "foreign");
    EXPECT_EQ(putAsideCopy("usual", "vst2", "Sonwick.dll", false, places).word, "foreign");
    EXPECT_EQ(putAsideCopy("usual", "vst2", "Sonwick.dll", true, places).word, "done");
    EXPECT_TRUE(exists(in(storeFolder, "20250314-101502\\named-usual\\vst2\\Sonwick.dll")));
    EXPECT_EQ(putAsideCopy("vstplugins", "vst2", "Calvenor.dll", false, places).word, "done");
    EXPECT_TRUE(exists(in(storeFolder, "20250314-101502\\former-vstplugins\\vst2\\Calvenor.dll")));
    EXPECT_EQ(putAsideCopy("usual", "vst3", "Harbelle Quorvel.vst3", false, places).word, "done");
    EXPECT_TRUE(exists(in(storeFolder, "20250314-101502\\harbelle-usual\\vst3\\Harbelle Quorvel.vst3")));
    // These moves leave the index empty; it is written by asideCopy.
    EXPECT_EQ(index(), "");

    // A label or a file name that is not accepted is unknown, while a valid label with no such
    // file is absent.
    EXPECT_EQ(putAsideCopy("unused", "vst3", "X.vst3", false, places).word, "unknown");
    EXPECT_EQ(putAsideCopy("usual", "vst2", "bad/name.dll", false, places).word, "unknown");
    EXPECT_EQ(putAsideCopy("commonvst2", "vst2", "Sonwick.dll", false, places).word, "absent");

    EXPECT_EQ(putBackCopy("20250314-101502", "vst2", "Sonwick.dll", places).word, "done");
    EXPECT_TRUE(exists(in(usual("vst2"), "Sonwick.dll")));
    // One byte is enough to occupy the place; the contents of the file in the way do not matter.
    placeFile(vstplugins, "Calvenor.dll", {'x'});
    EXPECT_EQ(putBackCopy("20250314-101502", "vst2", "Calvenor.dll", places).word, "occupied");
    // With the whole target folder gone the answer changes from occupied to denied.
    ASSERT_EQ(platform::removeTree(vstplugins), 0u);
    EXPECT_EQ(putBackCopy("20250314-101502", "vst2", "Calvenor.dll", places).word, "denied");
    EXPECT_EQ(putBackCopy("20250314-101502", "vst3", "Harbelle Quorvel.vst3", places).word, "done");
    EXPECT_EQ(putBackCopy("20250314-101502", "vst3", "Harbelle Quorvel.vst3", places).word, "absent");
    EXPECT_EQ(putBackCopy(entryStamp(testNow + 61 * fileTimeSecond), "vst2", "Sonwick.dll", places).word, "denied");
    // No entry has this stamp, but its age alone makes the answer expired.
    EXPECT_EQ(putBackCopy("20240101-000000", "vst2", "Sonwick.dll", places).word, "expired");
    // The length is right, but the hyphen stands one place too early, so this is not a stamp.
    EXPECT_EQ(putBackCopy("2024010-1000000", "vst2", "Sonwick.dll", places).word, "unknown");
}

TEST_F(LegacyCopies, PutBackRefusesAStoreFolderOthersMayWrite) {
    placeFile(usual("clap"), "Quorvel.clap", known("quorvel", "clap"));
    ASSERT_EQ(putAsideCopy("usual", "clap", "Quorvel.clap", false, places).word, "done");
    // The rights are changed after the move, so a copy that was stored properly is refused because
    // of the state of its entry folder.
    othersMayWrite(in(storeFolder, "20250314-101502"));
    // Drops what the move may have logged, so the comparison sees the line from putting back
    // alone.
    log.clear();
    EXPECT_EQ(putBackCopy("20250314-101502", "clap", "Quorvel.clap", places).word, "denied");
    EXPECT_EQ(log, std::vector<std::string>{
                       "legacy store refused: put-back others than administrators may write (adminOnly), answer denied"});
    // Restore applies the same refusal. It is called after the log has been compared, so a line of
    // its own could not disturb that check.
    EXPECT_EQ(restoreCopy("quorvel", "clap", places).word, "denied");
}

}  // namespace
}  // namespace legacy_testing
