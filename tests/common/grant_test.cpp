/*
 * Builds grants for install, remove and legacy requests and checks them in three stages: the text
 * form and its parser, the rules for names and fields, and the comparison with an install
 * manifest. The stages differ in strictness: a text may parse and still not be well formed, and a
 * grant that is not well formed does not match a manifest either. The helpers return values that
 * agree with one another, so a case spoils just what it is about and the result can be put down to
 * that change.
 */
#include "common/grant.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace torva::nexory;
using namespace torva::nexory::updates::grant;

// Digests are 64 lower-case hex digits. Two different letters make a mix-up of binary and archive
// show in the text.
const std::string binary(64, 'b');
const std::string archive(64, 'a');

// Returns a grant that is well formed with the default name and matches manifest(). A caller that
// changes the format must change the name too, because the name repeats the format after
// "install-".
Grant installGrant(std::string name = "install-vst3-Delay.vst3") {
    Grant g;
    g.kind = Kind::install;
    g.name = std::move(name);
    g.product = "dune-delay";
    g.build = "dune-delay-3.0.1-b1203";
    g.version = "3.0.1";
    g.format = "vst3";
    g.binary = binary;
    g.archive = archive;
    g.issued = 1;
    return g;
}

// Sets just the fields a remove grant may carry; a product, for example, would make it ill-formed.
Grant removeGrant(std::string name) {
    Grant g;
    g.kind = Kind::remove;
    g.name = std::move(name);
    g.issued = 1;
    return g;
}

// Agrees with installGrant() in build, version and vst3 digest. The clap digest differs on
// purpose, and there is none for aax, so the cases below can tell a wrong digest from a missing
// one.
InstallManifest manifest(std::string version = "3.0.1") {
    InstallManifest m;
    m.buildId = "dune-delay-3.0.1-b1203";
    m.version = std::move(version);
    m.digests = {{"vst3", archive}, {"clap", std::string(64, 'c')}};
    m.present = true;
    return m;
}

TEST(GrantText, TextRoundTripsInTheAgentsKeyOrder) {
    Grant g = installGrant();
    g.older = true;
    g.replace = true;
    g.issued = 1700000000;
    const std::string text = g.text();
    // The key order is fixed, and older and replace stand between archive and issued. Comparing
    // the whole text catches a moved key as well as a wrong value.
    EXPECT_EQ(text, "HNGRANT1\nkind=install\nname=install-vst3-Delay.vst3\nproduct=dune-delay\n"
                    "build=dune-delay-3.0.1-b1203\nversion=3.0.1\nformat=vst3\nbinary=" + binary +
                    "\narchive=" + archive + "\nolder=1\nreplace=1\nissued=1700000000\n");
    const auto parsed = parseGrantRequest(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->text(), text);
    EXPECT_TRUE(parsed->older && parsed->replace);
    EXPECT_EQ(parsed->issued, 1700000000);

    // Keys that do not apply are left out altogether rather than written empty, and so are older
    // and replace when they are not set.
    EXPECT_EQ(removeGrant("remove-x.req").text(), "HNGRANT1\nkind=remove\nname=remove-x.req\nissued=1\n");
}

TEST(GrantText, MalformedTextsAreRefused) {
    // Ends after the name, so that a case adds its bad line and, where needed, a valid issued
    // line. Without that line the text could be refused for the missing key instead.
    const std::string remove = "HNGRANT1\nkind=remove\nname=remove-x.req\n";
    const std::string install = installGrant().text();
    // Cut before issued so that the case with older=yes has its bad value in the place where the
    // key normally stands.
    const std::string installHead = install.substr(0, install.find("issued="));
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"last line without line feed", remove + "issued=1"},
        {"empty line", remove + "\nissued=1\n"},
        {"line beginning with =", remove + "=x\nissued=1\n"},
        {"line without =", remove + "issued\n"},
        {"name twice", remove + "name=remove-y.req\nissued=1\n"},
        {"wrong first line", "HNGRANT2\nkind=remove\nname=remove-x.req\nissued=1\n"},
        {"first line with carriage return", "HNGRANT1\r\nkind=remove\nname=remove-x.req\nissued=1\n"},
        {"older other than 1", installHead + "older=yes\nissued=1\n"},
        {"older on a remove grant", remove + "older=1\nissued=1\n"},
        {"issued of 13 digits", remove + "issued=1234567890123\n"},
        {"issued not a number", remove + "issued=12a\n"},
        {"unknown key", remove + "issued=1\nextra=1\n"},
        {"unknown kind", "HNGRANT1\nkind=move\nname=remove-x.req\nissued=1\n"},
        {"install without archive key", "HNGRANT1\nkind=install\nname=install-vst3-D.vst3\nproduct=p\nbuild=b\n"
                                         "version=1\nformat=vst3\nbinary=" + binary + "\nissued=1\n"},
        {"over 2048 bytes", remove + "issued=1\n" + std::string(2048, 'x')},
        {"empty", ""},
    };
    for (const auto& c : cases) EXPECT_FALSE(parseGrantRequest(c.text)) << c.what;

    // Values may be empty or hold "=", and a carriage return is part of a value.
    const auto withEquals = parseGrantRequest("HNGRANT1\nkind=remove\nname=a=b\r\nissued=12\n");
    // The line is split at its first "=", so "name=a=b" gives the key "name" and the value "a=b".
    // The assertion ends the test before an empty optional could be read.
    ASSERT_TRUE(withEquals);
    EXPECT_EQ(withEquals->name, "a=b\r");
    // The parser takes the name as it stands; it is the rule check that refuses it. Callers
    // therefore need both steps.
    EXPECT_FALSE(withEquals->isWellFormed());
}

// The file name is what follows "install-vst3-". At the length limit, 115 letters and the 5 bytes
// of ".vst3" make 120 and pass, while 116 letters make 121 and fail.
TEST(GrantRules, WellFormedNames) {
    const struct {
        std::string name;
        bool wellFormed;
    } installs[] = {
        {"install-vst3-Delay.vst3", true},
        {"install-vst3-Dune Delay (x64) & co+1,2.vst3", true},
        {"install-vst3-Delay.VST3", false},   // extension case
        {"install-vst3-CON.vst3", false},     // reserved name
        {"install-vst3-con.x.vst3", false},   // reserved base before the first dot
        {"install-vst3-Delay .vst3", false},  // space before the extension
        {"install-vst3-.Delay.vst3", false},
        {"install-clap-Delay.vst3", false},   // format part differs
        {"install-vst3Delay.vst3", false},    // no "-" after the format part
        {"install-", false},
        {"install-vst3-Del;ay.vst3", false},
        {"install-vst3-" + std::string(115, 'a') + ".vst3", true},   // 120-byte file name
        {"install-vst3-" + std::string(116, 'a') + ".vst3", false},  // 121
    };
    for (const auto& c : installs) EXPECT_EQ(installGrant(c.name).isWellFormed(), c.wellFormed) << c.name;

    // 13 bytes of prefix, 143 letters and 5 bytes of extension make 161. The file name alone has
    // 148, which is also past the 120 allowed above.
    Grant longName = installGrant("install-vst3-" + std::string(143, 'a') + ".vst3");  // 161 bytes
    EXPECT_FALSE(longName.isWellFormed());

    EXPECT_TRUE(removeGrant("remove-x.req").isWellFormed());
    EXPECT_FALSE(removeGrant("remove-.req").isWellFormed());  // 11 bytes
    EXPECT_FALSE(removeGrant("legacy-x.req").isWellFormed());  // a remove grant needs "remove-"
    // The name refused for a remove grant is accepted once the kind is legacy, so the prefix is
    // judged together with the kind.
    Grant legacy = removeGrant("legacy-x.req");
    legacy.kind = Kind::legacy;
    EXPECT_TRUE(legacy.isWellFormed());
    // A field of the install kind must stay empty on a remove grant, even if its value would be
    // valid there.
    Grant removeWithProduct = removeGrant("remove-x.req");
    removeWithProduct.product = "dune-delay";
    EXPECT_FALSE(removeWithProduct.isWellFormed());
}

TEST(GrantRules, WellFormedFields) {
    const struct {
        const char* what;
        // The lambdas capture nothing and so convert to plain function pointers.
        void (*change)(Grant&);
        bool wellFormed;
    } cases[] = {
        {"as built", [](Grant&) {}, true},
        {"no archive", [](Grant& g) { g.archive.clear(); }, true},
        {"older without archive", [](Grant& g) { g.archive.clear(); g.older = true; }, false},
        {"replace without archive", [](Grant& g) { g.archive.clear(); g.replace = true; }, false},
        {"older with archive", [](Grant& g) { g.older = true; }, true},
        {"upper-case binary", [](Grant& g) { g.binary = std::string(64, 'B'); }, false},
        {"short archive", [](Grant& g) { g.archive = std::string(63, 'a'); }, false},
        {"product of 65", [](Grant& g) { g.product = std::string(65, 'p'); }, false},
        {"product beginning with a dot", [](Grant& g) { g.product = ".p"; }, false},
        {"empty build", [](Grant& g) { g.build.clear(); }, false},
        {"version of 97", [](Grant& g) { g.version = std::string(97, '1'); }, false},
        {"unknown format", [](Grant& g) { g.format = "au"; g.name = "install-au-Delay.component"; }, false},
        {"kind outside the three", [](Grant& g) { g.kind = static_cast<Kind>(7); }, false},
    };
    for (const auto& c : cases) {
        // A fresh grant for each case keeps one change from leaking into the next. An empty
        // archive is allowed by itself, but older and replace each require one.
        Grant g = installGrant();
        c.change(g);
        EXPECT_EQ(g.isWellFormed(), c.wellFormed) << c.what;
    }
}

// With an archive digest, build, version and digest must equal the manifest's. Without one, the
// version may be equal or lower: 1.1 passes against 1.2.0 and 1.3 does not, and a version that
// cannot be parsed on either side is refused. The differing digest is the one listed for clap,
// which shows that the digest is looked up by format.
TEST(GrantRules, MatchesManifest) {
    const struct {
        const char* what;
        void (*change)(Grant&, InstallManifest&);
        bool matches;
    } cases[] = {
        {"same build, version and digest", [](Grant&, InstallManifest&) {}, true},
        {"build differs", [](Grant& g, InstallManifest&) { g.build = "dune-delay-3.0.1-b1204"; }, false},
        {"version differs", [](Grant& g, InstallManifest&) { g.version = "3.0.2"; }, false},
        {"digest differs", [](Grant& g, InstallManifest&) { g.archive = std::string(64, 'c'); }, false},
        {"no digest for the format", [](Grant& g, InstallManifest&) { g.format = "aax"; g.name = "install-aax-D.aaxplugin"; }, false},
        {"manifest not present", [](Grant&, InstallManifest& m) { m.present = false; }, false},
        {"no archive, 1.2 against 1.2.0", [](Grant& g, InstallManifest& m) { g.archive.clear(); g.version = "1.2"; m.version = "1.2.0"; }, true},
        {"no archive, 1.1 against 1.2.0", [](Grant& g, InstallManifest& m) { g.archive.clear(); g.version = "1.1"; m.version = "1.2.0"; }, true},
        {"no archive, 1.3 against 1.2.0", [](Grant& g, InstallManifest& m) { g.archive.clear(); g.version = "1.3"; m.version = "1.2.0"; }, false},
        {"no archive, unparsable version", [](Grant& g, InstallManifest& m) { g.archive.clear(); g.version = "1.2-beta"; m.version = "1.2.0"; }, false},
        {"no archive, unparsable manifest", [](Grant& g, InstallManifest& m) { g.archive.clear(); m.version = "x"; }, false},
    };
    for (const auto& c : cases) {
        // Both sides are rebuilt for each case because a change may alter either of them.
        Grant g = installGrant();
        InstallManifest m = manifest();
        c.change(g, m);
        EXPECT_EQ(g.matchesManifest(m), c.matches) << c.what;
    }
    // Remove and legacy grants need no installation at all.
    EXPECT_TRUE(removeGrant("remove-x.req").matchesManifest(InstallManifest{}));
    // An empty manifest does not excuse a bad name: the grant's own rules still apply.
    EXPECT_FALSE(removeGrant("remove-.req").matchesManifest(InstallManifest{}));
}

TEST(GrantRules, IdentifiersAndFieldTaking) {
    EXPECT_TRUE(isValidId("a"));
    EXPECT_TRUE(isValidId(std::string(96, '9')));
    // 96 characters is the limit for an identifier as such; a product is held to less, as 65 are
    // refused above.
    EXPECT_FALSE(isValidId(std::string(97, '9')));
    EXPECT_FALSE(isValidId("_a"));
    EXPECT_FALSE(isValidId("a b"));
    EXPECT_FALSE(isValidId(""));

    std::map<std::string, std::string> fields{{"kind", "remove"}};
    std::string value = "kept";
    // The last argument says whether the field is required. A missing optional field counts as
    // success and leaves the value untouched, so a default set beforehand survives.
    EXPECT_TRUE(takeField(fields, "name", value, false));
    EXPECT_EQ(value, "kept");
    EXPECT_FALSE(takeField(fields, "name", value, true));
    EXPECT_TRUE(takeField(fields, "kind", value, true));
    EXPECT_EQ(value, "remove");
    // Taking a field removes it from the map, so what remains after all known keys are taken is
    // unknown.
    EXPECT_TRUE(fields.empty());
}

}  // namespace
