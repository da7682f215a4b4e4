// Judging former copies: the copy of a product in its usual folder, and one
// entry of a labelled folder.
#include "tests/common/legacy/legacy_test_support.h"
#include "common/legacy/legacy_judge.h"

namespace legacy_testing {
namespace {

// Both helpers hand the fixture's places to the code under test. They differ in how the format
// travels: inspect looks it up in the table first, while judge passes the text through, so only
// judge can be asked about a format the table lacks, such as "au".
class LegacyJudge : public LegacyTest {
protected:
    // Dereferences both lookups unchecked, and each returns null for an id that is not in its
    // table, so product and format must be listed ids in their exact spelling. The folder is fixed
    // to the usual one of that format.
    int inspect(const char* product, const char* format, std::string* path = nullptr) {
        return inspectPlace(*productById(product), *formatRow(format), usual(format), places, path);
    }
    LegacyVerdict judge(const std::string& folder, const std::string& name, const std::string& format,
                        const std::string& expected = {}) {
        return judgeBinary(folder, name, format, places, expected);
    }
};

// Each row arranges one machine state and names the verdict it must give. placeAbsent needs an
// empty spot. placeOther covers files that are no recognised former copy, and placeRefused covers
// entries that are unsafe to handle even when the binary is a known release.
TEST_F(LegacyJudge, InspectPlaceVerdicts) {
    struct Case {
        const char* what;
        // Takes the fixture as a parameter because the lambdas capture nothing. Helpers such as
        // usual, known and in are static and need no object, while placing a file goes through t.
        std::function<void(LegacyJudge&)> arrange;
        const char* product;
        const char* format;
        int verdict;
    };
    const std::vector<Case> cases = {
        {"nothing there", [](LegacyJudge&) {}, "sonwick", "vst3", placeAbsent},
        {"known release as a single file",
         [](LegacyJudge& t) { t.placeFile(usual("vst3"), "Sonwick.vst3", known("sonwick", "vst3", 4)); }, "sonwick",
         "vst3", placeFormerCopy},
        {"known release as a bundle",
         [](LegacyJudge& t) { t.placeBundle(usual("vst3"), "Calvenor.vst3", known("calvenor", "vst3", 2)); },
         "calvenor", "vst3", placeFormerCopy},
        {"bundle with stray files beside its binary",
         [](LegacyJudge& t) {
             // placeBundle returns the bundle folder, not the binary inside it, so the stray files
             // land next to Contents and below it. Extra plain files leave the verdict at
             // placeFormerCopy.
             const auto bundle = t.placeBundle(usual("vst3"), "Quorvel.vst3", known("quorvel", "vst3"));
             t.put(in(bundle, "desktop.ini"), {'x'});
             t.put(in(in(bundle, "Contents\\Resources"), "moduleinfo.json"), {'{', '}'});
         },
         "quorvel", "vst3", placeFormerCopy},
        {"known release of another product",
         [](LegacyJudge& t) { t.placeFile(usual("clap"), "Sonwick.clap", known("calvenor", "clap")); }, "sonwick",
         "clap", placeOther},
        {"unknown build", [](LegacyJudge& t) { t.placeFile(usual("vst2"), "Sonwick.dll", unknownBuild("sonwick", "vst2")); },
         "sonwick", "vst2", placeOther},
        {"current edition with its identity section",
         [](LegacyJudge& t) { t.placeFile(usual("vst3"), "Sonwick.vst3", t.current("sonwick", "VST3")); }, "sonwick",
         "vst3", placeOther},
        {"not a Windows image", [](LegacyJudge& t) { t.placeFile(usual("clap"), "Sonwick.clap", {'h', 'i'}); },
         "sonwick", "clap", placeOther},
        {"other spelling of the name",
         [](LegacyJudge& t) { t.placeFile(usual("vst3"), "sonwick.vst3", known("sonwick", "vst3")); }, "sonwick",
         "vst3", placeOther},
        {"vst2 entry that is a folder",
         [](LegacyJudge& t) { t.put(in(in(usual("vst2"), "Sonwick.dll"), "Sonwick.dll"), known("sonwick", "vst2")); },
         "sonwick", "vst2", placeOther},
        {"link in place of the copy",
         [](LegacyJudge& t) {
             // The link's target is a genuine known release under the right name, so placeOther
             // can only come from the entry being a link.
             t.put("C:\\Elsewhere\\Sonwick.vst3", known("sonwick", "vst3"));
             ASSERT_EQ(platform::createSymbolicLink(in(usual("vst3"), "Sonwick.vst3"), "C:\\Elsewhere\\Sonwick.vst3"), 0u);
         },
         "sonwick", "vst3", placeOther},
        {"bundle holding a link",
         [](LegacyJudge& t) {
             // A link inside the bundle gives placeRefused, whereas a link standing in for the
             // whole copy gives placeOther. The binary is a known release in both rows.
             const auto bundle = t.placeBundle(usual("vst3"), "Sonwick.vst3", known("sonwick", "vst3"));
             ASSERT_EQ(platform::createSymbolicLink(in(bundle, "extra"), "C:\\Windows"), 0u);
         },
         "sonwick", "vst3", placeRefused},
        {"bundle nested deeper than 12 folders",
         [](LegacyJudge& t) {
             auto bundle = t.placeBundle(usual("aax"), "Sonwick.aaxplugin", known("sonwick", "vst3"));
             // Thirteen nested folders go one past the 12 in the case name. The same unsigned
             // binary in a shallow AAX bundle gives placeOther further down, so placeRefused here
             // shows that the depth decides.
             for (int i = 0; i < 13; ++i) bundle = in(bundle, "d");
             ASSERT_EQ(platform::createFolders(bundle), 0u);
         },
         "sonwick", "aax", placeRefused},
        {"binary that users may write",
         [](LegacyJudge& t) {
             // Only the file's own rights are loosened; the folder around it keeps its own. A
             // matching digest does not outweigh a binary that others may change.
             t.othersMayWrite(t.placeFile(usual("vst3"), "Sonwick.vst3", known("sonwick", "vst3")));
         },
         "sonwick", "vst3", placeRefused},
        {"former AAX signed by the maker",
         [](LegacyJudge& t) {
             // The build's version is in no table row, so the signature alone makes this a former
             // copy. AAX is judged by its signer, and the unsigned row below shows that a known
             // digest does not help there.
             t.placeBundle(usual("aax"), "Sonwick.aaxplugin", t.signedBy(unknownBuild("sonwick", "aax"), "maker-signer"));
         },
         "sonwick", "aax", placeFormerCopy},
        {"former AAX under the second maker root",
         [](LegacyJudge& t) {
             t.placeBundle(usual("aax"), "Calvenor.aaxplugin",
                           t.signedBy(unknownBuild("calvenor", "aax"), "maker-signer-2"));
         },
         "calvenor", "aax", placeFormerCopy},
        {"unsigned AAX, even with a known digest of another format",
         [](LegacyJudge& t) { t.placeBundle(usual("aax"), "Sonwick.aaxplugin", known("sonwick", "vst3")); }, "sonwick",
         "aax", placeOther},
        {"AAX signed by another publisher",
         [](LegacyJudge& t) {
             // Being signed is not enough: the same kind of build under a publisher other than the
             // maker stays placeOther.
             t.placeBundle(usual("aax"), "Sonwick.aaxplugin",
                           t.signedBy(unknownBuild("sonwick", "aax"), "foreign-signer"));
         },
         "sonwick", "aax", placeOther},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties all four usual folders before each row, because rows reuse names such as
        // Sonwick.vst3 and a leftover copy would decide the next verdict. Files under C:\Elsewhere
        // stay, but no row looks for a copy there.
        for (const char* format : {"vst3", "vst2", "clap", "aax"}) {
            ASSERT_EQ(platform::removeTree(usual(format)), 0u);
            ASSERT_EQ(platform::createFolders(usual(format)), 0u);
        }
        c.arrange(*this);
        std::string path;
        EXPECT_EQ(inspect(c.product, c.format, &path), c.verdict);
        // The path is checked for former copies only. It names the entry in the usual folder, so
        // for a bundle it is the outer folder, such as Calvenor.vst3, and not the binary under
        // Contents.
        if (c.verdict == placeFormerCopy) {
            EXPECT_EQ(path, in(usual(c.format), fileNameFor(*productById(c.product), *formatRow(c.format))));
        }
    }
}

// An empty or missing folder counts as nothing there, while a folder that exists but breaks a rule
// is refused. The copies placed here are all known releases, so the folder alone causes each
// refusal.
TEST_F(LegacyJudge, PlaceThatIsMissingUnsafeOrOutsideTheProgramFolders) {
    EXPECT_EQ(inspectPlace(*productById("sonwick"), *formatRow("vst3"), "", places, nullptr), placeAbsent);
    EXPECT_EQ(inspectPlace(*productById("sonwick"), *formatRow("vst3"), "C:\\Nowhere", places, nullptr), placeAbsent);
    put("C:\\Plugins\\Sonwick.vst3", known("sonwick", "vst3"));
    EXPECT_EQ(inspectPlace(*productById("sonwick"), *formatRow("vst3"), "C:\\Plugins", places, nullptr), placeRefused);
    // The link's own path lies inside the program folders but leads to C:\Plugins, so a check of
    // the spelling alone would let it through.
    ASSERT_EQ(platform::createSymbolicLink("C:\\Program Files\\Common Files\\Linked", "C:\\Plugins"), 0u);
    EXPECT_EQ(inspectPlace(*productById("sonwick"), *formatRow("vst3"), "C:\\Program Files\\Common Files\\Linked",
                           places, nullptr),
              placeRefused);
    othersMayWrite(usual("clap"));
    placeFile(usual("clap"), "Sonwick.clap", known("sonwick", "clap"));
    EXPECT_EQ(inspect("sonwick", "clap"), placeRefused);

    // The check works on the form of the path. A network share, a relative path and any "." or
    // ".." part fail, even where ".." leads straight back to the same folder, while a bare drive
    // root passes.
    EXPECT_FALSE(isPlainFolder("\\\\server\\share\\VST3"));
    EXPECT_FALSE(isPlainFolder("C:\\Program Files\\..\\Program Files"));
    EXPECT_FALSE(isPlainFolder("C:\\Program Files\\.\\Common Files"));
    EXPECT_FALSE(isPlainFolder("Program Files"));
    EXPECT_TRUE(isPlainFolder("C:\\Program Files\\Common Files\\VST3"));
    EXPECT_TRUE(isPlainFolder("C:\\"));
}

TEST_F(LegacyJudge, JudgeBinaryWordsAndReasons) {
    const std::string vst3 = usual("vst3"), vst2 = usual("vst2"), clap = usual("clap"), aax = usual("aax");
    placeBundle(vst3, "Sonwick.vst3", known("sonwick", "vst3", 7));
    placeFile(vst3, "Sonwick_beta.vst3", known("sonwick-beta", "vst3", 1));
    placeBundle(vst3, "Harbelle Sonwick.vst3", current("sonwick", "VST3"));
    placeFile(vst3, "Calvenor.vst3", current("calvenor", "VST3", "foreign-signer"));
    // The identity section says CLAP but the file lies under a VST3 name. The maker's signature
    // does not settle that mismatch, and the verdict below is unknown rather than ours.
    placeFile(vst3, "Quorvel.vst3", current("quorvel", "CLAP"));
    placeFile(vst2, "Sonwick.dll", unknownBuild("sonwick", "vst2"));
    placeFile(vst2, "Calvenor.dll", signedBy(unknownBuild("calvenor", "vst2"), "foreign-signer"));
    // Sonwick's bytes under a name that belongs to no former product. The row without an expected
    // name stops at "other-name".
    placeFile(vst2, "Reverb.dll", unknownBuild("sonwick", "vst2"));
    placeFile(vst2, "readme.dll", {'t', 'e', 'x', 't'});
    // Stored in lower case but asked for below as Sonwick.clap. A difference in case gets the
    // reason "link", the same as the real link made for Quorvel.clap.
    placeFile(clap, "sonwick.clap", known("sonwick", "clap"));
    put("C:\\Elsewhere\\Quorvel.clap", known("quorvel", "clap"));
    ASSERT_EQ(platform::createSymbolicLink(in(clap, "Quorvel.clap"), "C:\\Elsewhere\\Quorvel.clap"), 0u);
    placeBundle(aax, "Calvenor_beta.aaxplugin", signedBy(unknownBuild("calvenor-beta", "aax"), "maker-signer"));
    ASSERT_EQ(platform::createFolders(in(vst3, "Empty.vst3")), 0u);

    // A verdict carries either a word or a reason: rows judged ours or unknown have a word and an
    // empty reason, and rows judged not ours have the reverse. An empty product stands for a null
    // product pointer.
    struct Case {
        std::string folder, name, format, expected;
        int kind;
        std::string word, reason, product;
        bool otherPublisher = false;
    };
    const std::vector<Case> cases = {
        {vst3, "Sonwick.vst3", "vst3", "", verdictOurs, "former", "", "sonwick"},
        {vst3, "Sonwick_beta.vst3", "vst3", "", verdictOurs, "beta", "", "sonwick-beta"},
        {vst3, "Harbelle Sonwick.vst3", "vst3", "", verdictOurs, "harbelle", "", ""},
        {vst3, "Calvenor.vst3", "vst3", "", verdictNotOurs, "", "other-maker", "calvenor", true},
        {vst3, "Quorvel.vst3", "vst3", "", verdictUnknown, "unknown", "", "quorvel"},
        {vst2, "Sonwick.dll", "vst2", "", verdictUnknown, "unknown", "", "sonwick"},
        {vst2, "Calvenor.dll", "vst2", "", verdictNotOurs, "", "other-maker", "calvenor", true},
        {vst2, "Reverb.dll", "vst2", "", verdictNotOurs, "", "other-name", ""},
        {vst2, "Reverb.dll", "vst2", "reverb.DLL", verdictUnknown, "unknown", "", ""},
        {vst2, "readme.dll", "vst2", "", verdictNotOurs, "", "not-a-plugin", ""},
        {vst2, "Missing.dll", "vst2", "", verdictNotOurs, "", "absent", ""},
        {vst2, "Sonwick.vst3", "vst2", "", verdictNotOurs, "", "other-format", ""},
        {vst2, ".dll", "vst2", "", verdictNotOurs, "", "other-format", ""},
        {clap, "Sonwick.clap", "clap", "", verdictNotOurs, "", "link", ""},
        {clap, "Quorvel.clap", "clap", "", verdictNotOurs, "", "link", ""},
        {vst3, "Empty.vst3", "vst3", "", verdictNotOurs, "", "not-a-plugin", ""},
        {aax, "Calvenor_beta.aaxplugin", "aax", "", verdictOurs, "beta", "", "calvenor-beta"},
        {vst3, "Sonwick.vst3", "au", "", verdictNotOurs, "", "format", ""},
    };
    for (const auto& c : cases) {
        // The expected name is part of the trace because Reverb.dll appears twice. Passing
        // "reverb.DLL" matches it without regard to case and turns "other-name" into unknown.
        SCOPED_TRACE(c.name + " " + c.format + " " + c.expected);
        const auto verdict = judge(c.folder, c.name, c.format, c.expected);
        EXPECT_EQ(verdict.kind, c.kind);
        EXPECT_EQ(verdict.word, c.word);
        EXPECT_EQ(verdict.reason, c.reason);
        // The pointer is null when the name fits no former product, so it is tested before id is
        // read.
        EXPECT_EQ(verdict.product ? std::string(verdict.product->id) : std::string(), c.product);
        EXPECT_EQ(verdict.otherPublisher, c.otherPublisher);
    }
    // The file name matches no former product, so the product pointer is null in the row above.
    // productId, version and buildId instead carry what current() wrote into the identity section.
    const auto harbelle = judge(vst3, "Harbelle Sonwick.vst3", "vst3");
    EXPECT_EQ(harbelle.productId, "sonwick");
    EXPECT_EQ(harbelle.version, "2.0.0");
    EXPECT_EQ(harbelle.buildId, "b1");
}

// A missing copy, a missing folder and a current edition do not count as held. An unknown build
// does, and so does an empty folder that merely bears the bundle's name.
TEST_F(LegacyJudge, HeldByOtherSeesAnythingButACurrentEdition) {
    const auto& sonwick = *productById("sonwick");
    EXPECT_FALSE(heldByOther(sonwick, *formatRow("vst3"), usual("vst3")));
    EXPECT_FALSE(heldByOther(sonwick, *formatRow("vst3"), "C:\\Nowhere"));
    placeBundle(usual("vst3"), "Sonwick.vst3", current("sonwick", "VST3"));
    EXPECT_FALSE(heldByOther(sonwick, *formatRow("vst3"), usual("vst3")));
    placeFile(usual("clap"), "Sonwick.clap", unknownBuild("sonwick", "clap"));
    EXPECT_TRUE(heldByOther(sonwick, *formatRow("clap"), usual("clap")));
    ASSERT_EQ(platform::createFolders(in(usual("aax"), "Sonwick.aaxplugin")), 0u);
    EXPECT_TRUE(heldByOther(sonwick, *formatRow("aax"), usual("aax")));
}

}  // namespace
}  // namespace legacy_testing
