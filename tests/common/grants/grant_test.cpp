/*
 * Checks the text form of grants and their rules, the time window for their issue, and the file
 * names used for pending requests. A grant is written with text(), read back with parseGrant() and
 * then judged by isWellFormed(), which is a separate step because parsing accepts values that the
 * rules refuse. The name tests cover requests, temporary files and hand-over sets, where a drawn
 * attempt of 32 hex digits ties files together. The last test joins the two halves by putting a
 * request name with an attempt into a grant.
 */
#include "common/grants/grant.h"
#include "common/grants/pending_names.h"

#include <gtest/gtest.h>

namespace {

using namespace torva::nexory::updates::grant;

// Both digests are valid lower-case hex but differ, so a swap of binary and archive would show.
const std::string digest(64, 'a');
const std::string otherDigest(64, '0');

// Builds the name from the format and the file name so that the two agree. A test that wants them
// to disagree has to overwrite the name afterwards.
Grant installGrant(const std::string& fileName = "Delay.vst3", const std::string& format = "vst3") {
    Grant g;
    g.kind = Kind::install;
    g.name = "install-" + format + "-" + fileName;
    g.product = "delay";
    g.build = "b-12";
    g.version = "1.2.0";
    g.format = format;
    g.binary = digest;
    g.archive = otherDigest;
    g.issued = 1700000000;
    return g;
}

TEST(GrantText, WrittenTextParsesBackToTheSameGrant) {
    Grant g = installGrant();
    g.older = true;
    g.replace = true;
    const std::string text = g.text();
    // The whole text is compared because the order of the keys is part of the form.
    EXPECT_EQ(text,
              "HNGRANT1\nkind=install\nname=install-vst3-Delay.vst3\nproduct=delay\nbuild=b-12\nversion=1.2.0\n"
              "format=vst3\nbinary=" + digest + "\narchive=" + otherDigest + "\nolder=1\nreplace=1\nissued=1700000000\n");
    const auto parsed = parseGrant(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->text(), text);
    EXPECT_TRUE(parsed->older && parsed->replace);

    Grant remove;
    remove.kind = Kind::remove;
    remove.name = "remove-x.req";
    remove.issued = 5;
    EXPECT_EQ(remove.text(), "HNGRANT1\nkind=remove\nname=remove-x.req\nissued=5\n");
    // Asserted first, since the next line reads the kind straight from the parsed optional.
    ASSERT_TRUE(parseGrant(remove.text()));
    EXPECT_EQ(parseGrant(remove.text())->kind, Kind::remove);
}

TEST(GrantText, MalformedTextsAreRefused) {
    // A complete start of a remove grant; each case adds one fault and, where possible, a valid
    // issued line, so that the fault alone explains the refusal.
    const std::string removeHead = "HNGRANT1\nkind=remove\nname=remove-x.req\n";
    // Valid but for the missing archive line. The key must be present in an install text, although
    // its value may be empty and a grant with an empty archive is well formed.
    const std::string installNoArchive =
        "HNGRANT1\nkind=install\nname=install-vst3-D.vst3\nproduct=p\nbuild=b\nversion=1\nformat=vst3\nbinary=" +
        digest + "\nissued=1\n";
    const std::string cases[] = {
        "",
        removeHead + "issued=1",                      // no final line feed
        removeHead + "\nissued=1\n",                  // blank line
        removeHead + "=x\nissued=1\n",                // empty key
        removeHead + "novalue\nissued=1\n",           // no "="
        removeHead + "name=again\nissued=1\n",        // key twice
        removeHead + "older=1\nissued=1\n",           // older on a remove grant
        removeHead + "colour=red\nissued=1\n",        // unknown key
        removeHead + "issued=1234567890123\n",        // 13 digits
        removeHead + "issued=12a\n",
        removeHead + "issued=\n",
        "HNGRANT2\nkind=remove\nname=remove-x.req\nissued=1\n",
        "HNGRANT1\nkind=erase\nname=remove-x.req\nissued=1\n",
        "HNGRANT1\nkind=remove\nissued=1\n",          // no name
        installNoArchive,
        "HNGRANT1\nkind=install\nname=install-vst3-D.vst3\nproduct=p\nbuild=b\nversion=1\nformat=vst3\nbinary=" +
            digest + "\narchive=" + digest + "\nolder=2\nissued=1\n",
        "HNGRANT1\nkind=remove\nname=" + std::string(2100, 'a') + "\nissued=1\n",  // over 2048 bytes
    };
    for (const auto& text : cases) EXPECT_FALSE(parseGrant(text)) << text;

    // Values may be empty or hold "=", and a carriage return stays in its value.
    const auto withEquals = parseGrant("HNGRANT1\nkind=remove\nname=a=b\r\nissued=000000000001\n");
    ASSERT_TRUE(withEquals);
    EXPECT_EQ(withEquals->name, "a=b\r");
    // Twelve digits are the most that are accepted, and leading zeros count towards them: this
    // reads as 1, while 13 digits are refused above.
    EXPECT_EQ(withEquals->issued, 1);
}

TEST(GrantRules, WellFormedGrantsFollowTheNameAndFieldRules) {
    EXPECT_TRUE(installGrant().isWellFormed());
    EXPECT_TRUE(installGrant("My Delay (x64).dll", "vst2").isWellFormed());
    EXPECT_TRUE(installGrant("Verb.aaxplugin", "aax").isWellFormed());
    // Each file name is paired with the format it is tried under, so the format part of the name
    // is right and the file name is what fails. In "com7 .x.vst3" the base before the first dot
    // ends in a space and still counts as the reserved name.
    const std::pair<std::string, std::string> badNames[] = {
        {"Delay.VST3", "vst3"},   // extension case
        {"CON.vst3", "vst3"},     // reserved device name
        {"con.x.vst3", "vst3"},   // reserved base before the first dot
        {"com7 .x.vst3", "vst3"},
        {"Delay .vst3", "vst3"},  // space before the extension
        {".Delay.vst3", "vst3"},
        {"Del/ay.vst3", "vst3"},
        {".vst3", "vst3"},
    };
    for (const auto& [file, format] : badNames) EXPECT_FALSE(installGrant(file, format).isWellFormed()) << file;

    // The name says clap while the format field still says vst3.
    Grant mismatched = installGrant();
    mismatched.name = "install-clap-Delay.vst3";
    EXPECT_FALSE(mismatched.isWellFormed());
    // 150 letters and ".vst3" make a file name of 155 bytes.
    Grant longName = installGrant(std::string(150, 'd') + ".vst3");
    EXPECT_FALSE(longName.isWellFormed());
    Grant badDigest = installGrant();
    badDigest.binary = std::string(64, 'A');
    EXPECT_FALSE(badDigest.isWellFormed());
    // Leaving out the archive is allowed until older is set; the same grant is checked before and
    // after to show that the combination is refused.
    Grant olderWithoutArchive = installGrant();
    olderWithoutArchive.archive.clear();
    EXPECT_TRUE(olderWithoutArchive.isWellFormed());
    olderWithoutArchive.older = true;
    EXPECT_FALSE(olderWithoutArchive.isWellFormed());
    Grant badProduct = installGrant();
    badProduct.product = "-delay";
    EXPECT_FALSE(badProduct.isWellFormed());

    Grant remove;
    remove.kind = Kind::remove;
    remove.name = "remove-x.req";
    // The issue time has not been set here: it is no part of being well formed and is judged by
    // issuedInWindow.
    EXPECT_TRUE(remove.isWellFormed());
    remove.name = "remove-.req";  // 11 bytes
    EXPECT_FALSE(remove.isWellFormed());
    remove.name = "remove-x.req";
    remove.product = "delay";
    EXPECT_FALSE(remove.isWellFormed());
    Grant legacy;
    legacy.kind = Kind::legacy;
    legacy.name = "legacy-move-x.req";
    EXPECT_TRUE(legacy.isWellFormed());
    legacy.name = "remove-move-x.req";
    EXPECT_FALSE(legacy.isWellFormed());
    // The copy still has the valid name "remove-x.req" but also the product set above. Clearing
    // the product leaves the kind as the one thing wrong.
    Grant unknown = remove;
    unknown.product.clear();
    unknown.kind = static_cast<Kind>(7);
    EXPECT_FALSE(unknown.isWellFormed());
}

// The window reaches 600 seconds back and 60 ahead, and both ends belong to it.
TEST(GrantRules, IssuedWindowAndFileNames) {
    const std::int64_t now = 1700000000;
    EXPECT_TRUE(issuedInWindow(now - 600, now));
    EXPECT_FALSE(issuedInWindow(now - 601, now));
    EXPECT_TRUE(issuedInWindow(now + 60, now));
    EXPECT_FALSE(issuedInWindow(now + 61, now));
    // Only 100 seconds old and so inside the window, but an issue time of 0 is refused regardless.
    EXPECT_FALSE(issuedInWindow(0, 100));
    // The first number is written as 16 hex digits with its leading zero kept, the other two in
    // decimal.
    EXPECT_EQ(grantFileStem(0x01d9a1b2c3d4e5f6ull, 4321, 7), "01d9a1b2c3d4e5f6-4321-7");
    EXPECT_TRUE(isValidId("a"));
    EXPECT_FALSE(isValidId(std::string(97, 'a')));
    EXPECT_FALSE(isValidId("a b"));
}

// The two kinds of name must not overlap, so every name in the table is put to both checks and
// none is accepted by both.
TEST(PendingNames, RequestsHandOversAndTheTemporaryForm) {
    namespace pending = torva::nexory::updates::pending;
    const std::string temporary = pending::temporaryName(0x01dc2b4f3a5e6d70ull, 4242, 7);
    EXPECT_EQ(temporary, "~01dc2b4f3a5e6d70-4242-7.writing");
    // Case matters in some places and not in others: "Updater.ZIP" and the extension ".SIG" pass,
    // while "Legacy-purge.req" and an attempt in upper-case hex do not. The two long temporary
    // names differ by one digit and mark the limit: 64 characters before ".writing" pass, 65 do
    // not. An agent set has no version file, so that extension is refused for it.
    const struct {
        const char* name;
        bool request;
        bool temporary;
    } cases[] = {
        {"install-vst3-Foo.vst3", true, false}, {"install-", false, false},
        {"older-vst3-foo@1.0.req", true, false}, {"older-.req", false, false},
        {"remove-foo.req", true, false},         {"legacy-purge.req", true, false},
        {"Legacy-purge.req", false, false},      {"update.version", true, false},
        {"Updater.ZIP", true, false},            {".keep", true, false},
        {"notes.txt", false, false},             {"~a.writing", false, true},
        {"~.writing", false, false},             {"~A.writing", false, false},
        {"~a_b.writing", false, false},          {"~a.writing.zip", false, false},
        {"~0123456789012345678901234567890123456789012345678901234567890123.writing", false, true},
        {"~01234567890123456789012345678901234567890123456789012345678901234.writing", false, false},
        // Hand-over sets of an attempt: 32 lower-case hex digits, a known extension.
        {"update-0123456789abcdef0123456789abcdef.zip", true, false},
        {"updater-0123456789abcdef0123456789abcdef.SIG", true, false},
        {"agent-0123456789abcdef0123456789abcdef.sig", true, false},
        {"update-0123456789abcdef0123456789abcdef.version", true, false},
        {"agent-0123456789abcdef0123456789abcdef.version", false, false},
        {"update-0123456789ABCDEF0123456789abcdef.zip", false, false},
        {"update-0123456789abcdef0123456789abcde.zip", false, false},
        {"update_0123456789abcdef0123456789abcdef.zip", false, false},
        {"update-0123456789abcdef0123456789abcdef.txt", false, false},
    };
    EXPECT_TRUE(pending::isTemporaryName(temporary));
    for (const auto& c : cases) {
        EXPECT_EQ(pending::isRequestName(c.name), c.request) << c.name;
        EXPECT_EQ(pending::isTemporaryName(c.name), c.temporary) << c.name;
    }
}

TEST(PendingNames, AHandOverSetIsNamedByItsAttempt) {
    namespace pending = torva::nexory::updates::pending;
    const std::string attempt = pending::drawAttempt();
    const std::string stem = pending::handOverStem("updater", attempt);
    EXPECT_EQ(stem, "updater-" + attempt);
    // With an empty attempt the stem is the bare subject and gets no trailing hyphen.
    EXPECT_EQ(pending::handOverStem("agent", ""), "agent");
    // Passing stem + ".zip" straight into the call would leave the parts pointing into a destroyed
    // string.
    const std::string name = stem + ".zip";  // the parts are views into it
    const auto parts = pending::handOverParts(name);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->subject, "updater");
    EXPECT_EQ(parts->attempt, attempt);
    EXPECT_EQ(parts->stem, stem);
    const auto fixed = pending::handOverParts("Update.version");
    ASSERT_TRUE(fixed);
    // The subject comes back in lower case although the file name begins with a capital.
    EXPECT_EQ(fixed->subject, "update");
    EXPECT_TRUE(fixed->attempt.empty());
    EXPECT_EQ(pending::subjectOfStem("update-" + attempt), "update");
    EXPECT_EQ(pending::subjectOfStem("agent"), "agent");
    // A stem that belongs to no hand-over subject gives an empty text, not an error.
    EXPECT_EQ(pending::subjectOfStem("install-vst3-x"), "");
}

// An attempt is recognised only as 32 lower-case hex digits followed by "_". Anything else after
// the format is read as the file name, so with upper-case digits or without the "_" the request
// still parts, with an empty attempt and the digits kept in the file name.
TEST(PendingNames, AnInstallRequestNamesItsAttempt) {
    namespace pending = torva::nexory::updates::pending;
    const std::string attempt = pending::drawAttempt();
    ASSERT_EQ(attempt.size(), 32u);
    EXPECT_NE(attempt, pending::drawAttempt()) << "drawn anew each time";
    EXPECT_TRUE(pending::isTemporaryName(pending::unguessableTemporaryName()));
    const std::string named = pending::installRequestName("vst3", attempt, "Foo Bar.vst3");
    EXPECT_EQ(named, "install-vst3-" + attempt + "_Foo Bar.vst3");
    // Both have the length of an attempt, so the letter case alone decides whether it is taken as
    // one.
    const std::string hex32(32, 'a'), upper32(32, 'A');
    const struct {
        std::string name;
        bool parts;
        std::string format, attempt, fileName;
    } cases[] = {
        {named, true, "vst3", attempt, "Foo Bar.vst3"},
        {"install-vst3-Foo.vst3", true, "vst3", "", "Foo.vst3"},                  // the earlier form
        {"install-clap-" + hex32 + "_x.clap", true, "clap", hex32, "x.clap"},
        {"install-clap-" + upper32 + "_x.clap", true, "clap", "", upper32 + "_x.clap"},  // no attempt: a file name
        {"install-clap-" + hex32 + "x.clap", true, "clap", "", hex32 + "x.clap"},
        {"install-clap", false, "", "", ""},
        {"remove-clap-x.req", false, "", "", ""},
    };
    for (const auto& c : cases) {
        const auto parts = pending::installRequestParts(c.name);
        ASSERT_EQ(parts.has_value(), c.parts) << c.name;
        // A name that does not part has nothing more to compare, and reading the empty optional
        // would be undefined.
        if (!parts) continue;
        EXPECT_EQ(parts->formatId, c.format) << c.name;
        EXPECT_EQ(parts->attempt, c.attempt) << c.name;
        EXPECT_EQ(parts->fileName, c.fileName) << c.name;
    }
    // A grant names the attempt's request whole.
    Grant g;
    g.kind = Kind::install;
    // The attempt lengthens the file name part by 33 bytes, its 32 digits and the "_", and the
    // result must still satisfy the name rules.
    g.name = named;
    g.product = "foo";
    g.build = "b1";
    g.version = "1.0";
    g.format = "vst3";
    g.binary = std::string(64, 'a');
    EXPECT_TRUE(g.isWellFormed());
}

}  // namespace
