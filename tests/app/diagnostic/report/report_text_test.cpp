/*
 * Compares the readable report with exact expected text, in French (language 0) and in English
 * (language 1). One small report is rendered whole in both languages; the later tests take the
 * advice, a section, a list item, the table of other brands and single values on their own, where
 * a layout rule is easier to see. Report trees are parsed from JSON and results compared as UTF-8,
 * so a change of wording, spacing or order fails here.
 */
#include "app/diagnostic/report/report_text.h"

#include <gtest/gtest.h>

#include "app/diagnostic/report/report_tables.h"
#include "app/diagnostic/base/report_values.h"
#include "tests/app/diagnostic/report_test_support.h"

namespace {

namespace d = torva::nexory::diagnostic;
using diagnostic_tests::tree;
using diagnostic_tests::utf8;

// Shared by the two tests below, so a field added here changes both expected texts. It gathers the
// special values: an unreadable part, an empty list, a null, a list item without a name, and one
// project that is sure beside one that is not.
const char* smallReport = R"({
  "schema": 1, "kind": "harbelle-diagnostic", "createdAt": "2026-03-07 14:05:09 +01:00",
  "platform": "windows", "nexoryVersion": "1.0.64",
  "sections": {
    "about": {"choice": "plugin", "product": "sonwick", "inDaw": "REAPER"},
    "network": {"server": "api.harbelle.test", "healthy": true, "ms": 120, "clockOffsetSeconds": 1.5,
                "dns": {"unreadable": "timeout"}, "filters": [], "proxy": null},
    "plugins": {"ours": [{"name": "Sonwick", "product": "Sonwick", "format": "vst3", "version": "2.1.0",
                          "path": "C:\\Program Files\\Common Files\\VST3\\Sonwick.vst3"},
                         {"count": 3}],
                "formats": ["vst3", "clap"]},
    "crashes": {"unreadablePart": {"unreadable": "timeout"}}
  },
  "advice": [{"code": "nexory-old", "level": "important", "fr": "Mettez à jour.", "en": "Update."},
             {"code": "other", "level": "info", "fr": "Voir [url].", "en": "See [url]."}],
  "timings": {"network": 120, "plugins": 300, "crashes": 12000, "total": 12050},
  "projects": [{"name": "[Projet 1]", "kind": "als", "length": 7, "accents": false, "special": true, "sure": true},
               {"name": "[Projet 2]", "kind": "flp", "length": 4, "accents": true, "special": false, "sure": false}],
  "masked": {"home": 2, "project": 1}
})";

// Much of the tree is deliberately not printed: the advice codes, the level "info", the product
// when it equals the name, and the length of the project whose "sure" is false. The masked total
// is the sum of its kinds, 2 + 1 = 3.
TEST(ReportText, SmallReportInFrench) {
    const std::string expected = R"(Diagnostic Harbelle Nexory, 2026-03-07 14:05:09 +01:00
Rapport en lecture seule : le diagnostic n'a rien modifié sur cet ordinateur.
Aucun nom, e-mail, mot de passe, jeton, licence, clé ni adresse réseau. Les noms de projets sont remplacés par « Projet 1 », « Projet 2 »...

=== Conseils ===
1. [important] Mettez à jour.
2. Voir [adresse web].

=== Ce que dit le client ===
ça concerne : un plugin
produit : sonwick
dans quel DAW : REAPER

=== Réseau vers Harbelle ===
serveur : api.harbelle.test
serveur en forme : oui
durée (ms) : 120
écart de l’horloge (s) : 1.5
recherche du nom : non lisible : délai dépassé
filtres réseau : aucun
proxy : pas connu

=== Plugins ===
plugins du Harbelle et T.ORVA :
  - Sonwick | vst3 | 2.1.0 | emplacement : C:\Program Files\Common Files\VST3\Sonwick.vst3
  - nombre 3
formats : vst3, clap

=== Plantages et blocages (30 jours) ===
partie manquante : non lisible : délai dépassé

=== Noms de projets masqués ===
- [Projet 1], 7 caractères, accents : non, caractères spéciaux : oui
- [Projet 2], accents : oui, caractères spéciaux : non

=== Durées ===
Réseau vers Harbelle : 120 ms
Plugins : 300 ms
Plantages et blocages (30 jours) : 12000 ms
total : 12050 ms
Éléments masqués : 3

Fin du rapport.
)";
    EXPECT_EQ(utf8(d::reportText(tree(smallReport), 0)), expected);
}

// The tree holds the French marks, such as "[Projet 1]", whichever language is asked for. Turning
// them into "[Project 1]" is the work of the rendering, so the JSON stays the same for both.
TEST(ReportText, SmallReportInEnglish) {
    const std::string expected = R"(Harbelle Nexory diagnostic, 2026-03-07 14:05:09 +01:00
Read-only report: the diagnostic changed nothing on this computer.
No name, e-mail, password, token, licence, key or network address. The names of projects are replaced with "Project 1", "Project 2"...

=== Advice ===
1. [important] Update.
2. See [web address].

=== What the client says ===
it is about: one plug-in
product: sonwick
in which DAW: REAPER

=== Network to Harbelle ===
server: api.harbelle.test
server healthy: yes
time (ms): 120
clock offset (s): 1.5
name lookup: not readable: timed out
network filters: none
proxy: not known

=== Plug-ins ===
Harbelle and T.ORVA plug-ins:
  - Sonwick | vst3 | 2.1.0 | location: C:\Program Files\Common Files\VST3\Sonwick.vst3
  - count 3
formats: vst3, clap

=== Crashes and freezes (30 days) ===
missing part: not readable: timed out

=== Masked project names ===
- [Project 1], 7 characters, accents: no, special characters: yes
- [Project 2], accents: yes, special characters: no

=== How long it took ===
Network to Harbelle: 120 ms
Plug-ins: 300 ms
Crashes and freezes (30 days): 12000 ms
total: 12050 ms
Items masked: 3

End of the report.
)";
    EXPECT_EQ(utf8(d::reportText(tree(smallReport), 1)), expected);
}

// Among gestures the kind "disk" is printed as "account's rights". A juce::var shares its objects,
// so writing that word into the tree while rendering would spoil the second language and the JSON.
// Rendering twice and comparing with the first JSON catches it.
TEST(ReportText, RenderingLeavesTheReportAsItWas) {
    const juce::var report = tree(R"({"sections": {"nexory": {"gestures": [{"kind": "disk", "at": 1}, {"kind": "install"}]}}})");
    const juce::String before = d::toJson(report);
    const std::string fr = utf8(d::reportText(report, 0));
    const std::string en = utf8(d::reportText(report, 1));
    EXPECT_NE(fr.find("  - droits du compte | quand : 1\n"), std::string::npos) << fr;
    EXPECT_NE(en.find("  - account's rights | when: 1\n"), std::string::npos) << en;
    EXPECT_NE(en.find("  - install\n"), std::string::npos) << en;
    EXPECT_EQ(d::toJson(report), before);
}

// A report without "advice" and one with an empty list get the same closing sentence. A piece of
// advice needs no "code", and the level "info" adds no bracket before the text.
TEST(ReportText, AdviceBlock) {
    EXPECT_EQ(utf8(d::adviceText(tree("{}"), 1)),
              "No cause was recognised automatically: to be looked at by support with this report.\n");
    EXPECT_EQ(utf8(d::adviceText(tree(R"({"advice": []})"), 0)),
              "Aucune cause n'a été reconnue automatiquement : à regarder par le support avec ce rapport.\n");
    EXPECT_EQ(utf8(d::adviceText(tree(R"({"advice": [{"level": "info", "en": "Ask [name]."}]})"), 1)), "1. Ask [name].\n");
}

// Layout follows the value and its key. Twelve short texts share a line and thirteen go one below
// the other, but "lines" is spread out even with two. "listAll" is left out of the section when it
// has items, and a word unknown to the tables is printed as it stands.
TEST(ReportText, SectionShapes) {
    const juce::var section = tree(R"({
      "formats": ["a","b","c","d","e","f","g","h","i","j","k","l"],
      "lines": ["a","b"],
      "brands": ["a","b","c","d","e","f","g","h","i","j","k","l","m"],
      "listAll": [{"name": "x"}],
      "unreadableFolders": [{"unreadable": "denied"}, "C:\\x"],
      "sizeMb": 2.0, "count": 2, "state": "running", "owner": "owner-admins", "what": "not-a-word",
      "empty": {},
      "item": [{"name": "Reverb", "kind": "vst3", "stack": ["f1", "f2"], "sub": {"k": 1}, "tags": ["t1", "t2"]},
               {"width": 1920, "height": 1080, "scale": 1.5},
               "plain", [1]]
    })");
    juce::MemoryOutputStream out;
    d::sectionText(out, section, 0, 1);
    // Within an item, what fits on one line comes first: "tags" stands beside the name although it
    // follows "stack" and "sub" in the input, and those two go below with a deeper indent. The
    // double 2.0 keeps its decimal, which sets it apart from the integer 2.
    const std::string expected = R"(formats: a, b, c, d, e, f, g, h, i, j, k, l
extracts:
  - a
  - b
brands:
  - a
  - b
  - c
  - d
  - e
  - f
  - g
  - h
  - i
  - j
  - k
  - l
  - m
unreadable folders: not readable: not enough rights, C:\x
size (MB): 2.0
count: 2
state: running
owner: administrators
what: not-a-word
empty:
item:
  - Reverb | vst3 | tags: t1, t2
      stack of the faulting thread:
        - f1
        - f2
      sub:
        k: 1
  - width 1920 | height 1080 | scale: 1.5
  - plain
  - 
)";
    EXPECT_EQ(utf8(out.toUTF8()), expected);
}

// The name leads whatever the order of the fields. The product is dropped only when it is exactly
// the same text, so "sonwick" is still shown beside "Sonwick". Dates and files stand without a
// label, and an item that is itself unreadable gives just its reason.
TEST(ReportText, ListItemHeads) {
    const struct {
        const char* item;
        int language;
        const char* line;
    } cases[] = {
        {R"({"name": "Sonwick", "product": "Sonwick", "format": "vst3"})", 1, "- Sonwick | vst3\n"},
        {R"({"product": "sonwick", "name": "Sonwick"})", 1, "- Sonwick | sonwick\n"},
        {R"({"count": 3})", 0, "- nombre 3\n"},
        {R"({"reason": "absent", "place": "desktop"})", 0, "- raison : absent | endroit : bureau\n"},
        {R"({"unreadable": "too-large"})", 1, "- not readable: file too large\n"},
        {R"({"date": "2026-03-01", "file": {"unreadable": "denied"}, "ok": false})", 1,
         "- 2026-03-01 | not readable: not enough rights | ok: no\n"},
    };
    for (const auto& c : cases) {
        juce::MemoryOutputStream out;
        d::listItemText(out, tree(c.item), 0, c.language);
        EXPECT_EQ(utf8(out.toUTF8()), c.line) << c.item;
    }
}

// Missing cells stay empty but keep their separators, so a row has five columns even when only
// brand and name are known. Marks and place words are translated as in the rest of the report.
TEST(ReportText, OtherBrandsTable) {
    const juce::var report = tree(R"({"sections": {"plugins": {"others": {"listAll": [
        {"brand": "Acme", "name": "Verb [name]", "format": "vst3", "version": "1.2", "place": "desktop"},
        {"brand": "Zeta", "name": "Comp"}]}}}})");
    EXPECT_EQ(utf8(d::otherBrandsTable(report, 0)),
              "Plugins d'autres marques\nmarque | nom | format | version | endroit\n"
              "Acme | Verb [nom] | vst3 | 1.2 | bureau\nZeta | Comp |  |  | \n");
    // Without the list, the title and the column names are still returned.
    EXPECT_EQ(utf8(d::otherBrandsTable(tree("{}"), 1)), "Plug-ins of other brands\nbrand | name | format | version | place\n");
    // An empty list stays in its section, in words.
    const juce::var none = tree(R"({"sections": {"plugins": {"others": {"listAll": []}}}})");
    EXPECT_TRUE(d::reportText(none, 0).contains("liste complète : aucun"));
    EXPECT_TRUE(d::reportText(none, 1).contains("full list: none"));
    EXPECT_FALSE(d::reportText(none, 0).contains("listAll"));
}

TEST(ReportText, TablesTranslateKeysAndWords) {
    // The totals are exact: a label or a word added or removed has to be counted here too.
    EXPECT_EQ(d::labelRowCount(), 201);
    EXPECT_EQ(d::wordRowCount(), 160);
    EXPECT_EQ(utf8(d::labelOf("foldersChosenOn", 0)), "« Choisir où s'installent les plugins » allumé");
    EXPECT_EQ(utf8(d::labelOf("foldersChosenOn", 1)), "\"Choose where plug-ins go\" on");
    // An unknown key comes back unchanged, so a new field is still printed before it has a label.
    EXPECT_EQ(utf8(d::labelOf("noSuchKey", 1)), "noSuchKey");
    // The folders above the places, whoever owns them (each holder says its owner).
    EXPECT_EQ(utf8(d::labelOf("rootHolders", 0)), "dossiers qui contiennent les emplacements");
    EXPECT_EQ(utf8(d::labelOf("rootHolders", 1)), "folders that hold the places");
    EXPECT_EQ(utf8(d::wordText("migration-failed-unrestored", 0)), "ÉCHEC, tout n'a pas été remis en place");
    EXPECT_EQ(utf8(d::wordText("x86", 1)), "32-bit");
    EXPECT_EQ(utf8(d::wordText("noSuchWord", 0)), "noSuchWord");
}

// The key goes along with the value, and both forms of 2 are tried under the same key: the integer
// prints as "2" and the double as "2.0".
TEST(ReportText, ValuesOnOneLine) {
    EXPECT_EQ(utf8(d::valueText(juce::var(2), "count", 1)), "2");
    EXPECT_EQ(utf8(d::valueText(juce::var(2.0), "count", 1)), "2.0");
    // The cast comes before the shift because 1 << 40 does not fit a 32-bit int. The result, 2 to
    // the power 40, checks that large sizes are printed in full.
    EXPECT_EQ(utf8(d::valueText(juce::var(juce::int64(1) << 40), "size", 1)), "1099511627776");
    EXPECT_EQ(utf8(d::valueText(juce::var(), "x", 0)), "pas connu");
    // Elements are translated one by one, so a known word and an unreadable object can share a
    // line.
    EXPECT_EQ(utf8(d::valueText(tree(R"(["failed", {"unreadable": "denied"}])"), "outcome", 0)),
              "échec, non lisible : droits insuffisants");
    // Marks are replaced inside a longer text too, not only when they are the whole value.
    EXPECT_EQ(utf8(d::valueText(juce::var("[user] and [audio file]"), "note", 1)), "[another account] and [file]");
}

}  // namespace
