// The advice rules over synthetic reports: which codes and levels a report
// gives, their exact sentences, the cap of 40 and the order.
#include "app/diagnostic/advice/advice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/diagnostic/base/report_values.h"

namespace {

namespace d = torva::nexory::diagnostic;

// Wraps the sections, given as JSON text, in the smallest report that advise takes. Both parts are
// pasted in without escaping, so they must already be valid JSON. Rules that only speak on a Mac
// need the platform passed in.
juce::var report(const std::string& sections, const char* platform = "windows") {
    juce::var result = juce::JSON::parse(juce::String::fromUTF8(
        ("{\"platform\": \"" + std::string(platform) + "\", \"sections\": " + sections + "}").c_str()));
    // Text that does not parse gives a void value, which would read like an empty report and let
    // rows that expect "unrecognised" pass for the wrong reason. It is an EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    EXPECT_TRUE(result.isObject()) << sections;
    return result;
}

// Joins the list into one text such as "clock:important disk:info", so that a single comparison
// checks the codes, the levels, the order and that nothing more was said. An empty list gives an
// empty text.
std::string codes(const juce::var& advice) {
    std::string joined;
    for (const auto& item : d::itemsOf(advice))
        joined += (joined.empty() ? "" : " ") + d::textAt(item, "code") + ":" + d::textAt(item, "level");
    return joined;
}

// Returns the first item with this code, or null. The pointer leads into the advice passed in, so
// the caller has to keep that value in a variable while using it.
const juce::var* withCode(const juce::var& advice, const std::string& code) {
    for (const auto& item : d::itemsOf(advice))
        if (d::textAt(item, "code") == code) return &item;
    return nullptr;
}

// Each row runs with empty options, so no latest version is known and the rules that compare
// versions stay quiet. "unrecognised:important" is the fallback: it comes alone, when no rule has
// spoken, and a single info such as "signed-out" is enough to keep it away.
TEST(Advice, CodesAndLevels) {
    // Some findings hide others that follow from them. An absent application hides the stopped
    // agent but not the stale one, a local DNS address hides the failed lookup, and a failed
    // lookup hides the HTTPS timeout. A folder that is a link is reported as such and not as
    // closed too, and an HTTPS part marked unreadable is not judged by its error.
    struct Case {
        // Rows on both sides of a limit pin it down. A clock 60 seconds off is accepted and -61.7
        // is not, whichever the direction; 10 GB free says nothing, 9.9 gives an info and 2.5 is
        // important. Values of the wrong type are ignored: "running": 0 is not the flag false, so
        // the agent is not called stopped.
        const char* sections;
        // Important items come first and each level keeps the order in which the rules spoke.
        // Repeats are said once: five DAW entries give three "daw-place", because the two equal
        // Logic Pro entries on the desktop count as one, and a single "daw-rosetta", because both
        // entries in that mode are the same DAW. A former beta with an invalid signature gives
        // nothing, while the Harbelle's copy beside it gives one item for each of its four faults.
        const char* expected;
    } cases[] = {
        {"{}", "unrecognised:important"},
        {R"({"nexory": {"connected": false}})", "signed-out:info"},
        {R"({"nexory": {"app": {"present": false}, "agent": {"running": false}}})", "nexory-absent:important"},
        {R"({"nexory": {"app": {"present": false}, "agent": {"stale": true, "running": false}}})",
         "nexory-absent:important agent-stale:important"},
        {R"({"nexory": {"agent": {"running": 0}}})", "unrecognised:important"},
        {R"({"nexory": {"agent": {"running": false}}})", "agent-stopped:important"},
        {R"({"nexory": {"agent": {"running": true, "state": "stopped"}}})", "agent-stopped:important"},
        {R"({"nexory": {"app": {"signature": "invalid"}}})", "nexory-signature:important"},
        {R"({"network": {"dns": {"localAddress": true, "resolved": false}}})", "dns-local:important"},
        {R"({"network": {"dns": {"resolved": false}, "https": {"error": "timeout"}}})", "dns:important"},
        {R"({"network": {"https": {"unreadable": "x", "error": "timeout"}, "vpn": true}})", "unrecognised:important"},
        {R"({"network": {"https": {"error": "certificate"}}})", "certificate:important"},
        {R"({"network": {"https": {"error": "timeout"}, "proxyAuto": true}})",
         "server-unreachable:important network-filters:info"},
        {R"({"network": {"https": {"healthy": false}}})", "server-ill:info"},
        {R"({"network": {"clockOffsetSeconds": 60}})", "unrecognised:important"},
        {R"({"network": {"clockOffsetSeconds": -61.7, "firewall": {"blocksNexory": true, "blocksOutgoing": true}}})",
         "clock:important firewall:important firewall-all:important"},
        {R"({"computer": {"diskFreeGb": 10}})", "unrecognised:important"},
        {R"({"computer": {"diskFreeGb": 9.9, "avx": false, "emulated": true}})", "no-avx:important disk:info arm:info"},
        {R"({"computer": {"diskFreeGb": 2.5}})", "disk:important"},
        // Appended info, important, info, important, important.
        {R"({"nexory": {"connected": false, "migration": [{"state": "aside"}]},
            "network": {"https": {"healthy": false}}, "computer": {"avx": false, "diskFreeGb": 1}})",
         "migration-unfinished:important no-avx:important disk:important signed-out:info server-ill:info"},
        {R"({"daws": {"installed": [{"id": "reaper", "name": "REAPER", "place": "downloads"}]}})", "unrecognised:important"},
        {R"({"daws": {"installed": [{"id": "garageband", "name": "GarageBand", "place": "desktop"},
                                     {"id": "logic", "name": "Logic Pro", "place": "applications"}]}})",
         "daw-place:info"},
        {R"({"daws": {"installed": [{"id": "logic", "name": "Logic Pro", "place": "desktop"},
                                     {"id": "logic", "name": "Logic Pro", "place": "desktop"},
                                     {"id": "logic", "name": "Logic Pro", "place": "downloads"},
                                     {"id": "x", "name": "Y", "place": "translocation", "mode": "rosetta"},
                                     {"id": "x", "name": "Y", "place": "elsewhere", "mode": "rosetta"}]}})",
         "daw-place:important daw-place:important daw-place:important daw-rosetta:info"},
        {R"({"plugins": {"duplicates": [{"name": "Old", "format": "vst2", "copies": [{"edition": "former-beta"}]},
                                         {"name": "Old2", "format": "vst2", "copies": []}]}})",
         "old-duplicates:info"},
        {R"({"plugins": {"ours": [{"name": "B", "edition": "former-beta", "readable": false, "signature": "invalid"},
                                   {"name": "S", "format": "vst3", "edition": "harbelle", "quarantine": true,
                                    "signature": "invalid", "readable": false, "place": "unused-folder"}]}})",
         "quarantine:important plugin-signature:important plugin-unreadable:important plugin-unused:important"},
        {R"({"plugins": {"roots": [{"place": "user-folder", "format": "vst3", "what": "is-link", "writable": false},
                                    {"place": "system-folder", "format": "vst3", "what": "is-file"},
                                    {"place": "custom-folder", "format": "clap", "what": "is-absent", "writable": false},
                                    {"place": "custom-folder", "format": "clap", "what": "is-folder", "writable": false}]}})",
         "folder-link:important folder-closed:important"},
        // Harbelle places only count off Windows.
        {R"({"plugins": {"harbellePlaces": [{"name": "S", "format": "vst3", "where": "account"}]}})",
         "unrecognised:important"},
        {R"({"crashes": {"listed": [{"kind": "resource", "oursInStack": true, "process": "Live"}]}})",
         "unrecognised:important"},
    };
    // The sections are printed on failure, since all rows fail on this same line.
    for (const auto& c : cases) EXPECT_EQ(codes(d::advise(report(c.sections), d::Options{})), c.expected) << c.sections;
}

TEST(Advice, Sentences) {
    d::Options facts;
    // Used when the report itself gives no version, as in the first row, whose sentence names
    // 1.0.64. It also means that the rows for "unrecognised" must state version 1.0.70, equal to
    // the latest, or the advice on an old Nexory would take the place of the fallback.
    facts.nexoryVersion = "1.0.64";
    // The facts are optional and have to be created before their fields can be filled.
    facts.agentFacts.emplace();
    facts.agentFacts->latestVersion = "1.0.70";
    // The key is the product id, the same text as "product" in the report. It lets the row with
    // version 2.0.9 be compared with 2.1.0, while the sentence shows the plug-in's name.
    facts.agentFacts->versions["sonwick"] = "2.1.0";
    struct Case {
        // Two rows use the delimiter j, because their JSON holds a closing bracket followed by a
        // quote, as in "Sonwick (x3)", which would end a plain raw string too early.
        const char* sections;
        // Only the item with this code is compared. A report may give other advice as well, so a
        // row does not say that its sentence stands alone.
        const char* code;
        // Numbers are cut, not rounded: -61.7 seconds reads 61 and 2.5 GB reads 2. Counts are
        // sums: crashes of 2 and 3 make 5, an entry of resource use without a count adds 1 to the
        // other's 2, and Live's 9 crashes are left out of Nexory's 4. Names and versions are
        // listed once and sorted, so Zeta, Alpha, Zeta becomes "Alpha, Zeta" and three copies show
        // two versions. The last crash is the one with the latest date, 2025-05-03.
        const char* en;
        // Null leaves the French unchecked for that row. Where it is given it must match to the
        // accent, and words taken from the report, such as "timeout" or "disk full", stand
        // untranslated in both languages.
        const char* fr;  // checked when not null
        // Comes last and has a default, so that only the rows about the Harbelle's places, which
        // need "mac", have to name it.
        const char* platform = "windows";
    } cases[] = {
        {R"({"nexory": {"app": {"version": ""}}})", "nexory-old",
         "Harbelle Nexory 1.0.64 is not the latest version (1.0.70): update it.",
         "Harbelle Nexory 1.0.64 n'est pas la dernière version (1.0.70) : à mettre à jour."},
        {R"({"nexory": {"logs": {"updateLog": ["2025-02-01 update: installed", "2025-03-01 10:00 check stopped: no network"]}}})",
         "nexory-update", "The last check for an update of Harbelle Nexory stopped (no network, 2025-03-01).", nullptr},
        {R"({"nexory": {"migrationAttempts": [
             {"at": "2025-04-02 10:00", "outcome": "migration-failed", "failure": "at-aside", "version": "1.0.60",
              "detail": "disk full", "products": [{"name": "Sonwick", "format": "vst3", "state": "step-failed"},
                                                   {"name": "Quorvel", "state": "step-running"},
                                                   {"name": "Calvenor", "state": "step-done"}]},
             {"outcome": "migration-service"}, {"outcome": "migration-odd"}, {"outcome": "migration-done"},
             {"outcome": "migration-failed"}]}})",
         "migration-failed",
         "The migration of the former plug-ins failed 3 times in a row (last try on 2025-04-02 10:00, Nexory 1.0.60): "
         "everything was put back, nothing has changed for the client. Step at fault: setting the former copy aside. "
         "Not done: Sonwick vst3, Quorvel. Detail: disk full",
         "La migration des anciens plugins a échoué 3 fois de suite (dernier essai le 2025-04-02 10:00, Nexory 1.0.60) : "
         "tout a été remis en place, rien n'a changé chez le client. Étape en cause : la mise de côté de l'ancienne copie. "
         "Pas fait : Sonwick vst3, Quorvel. Détail : disk full"},
        {R"({"nexory": {"migrationAttempts": [{"at": "x", "outcome": "migration-odd", "failure": "at-moon"}]}})",
         "migration-failed", "The migration of the former plug-ins failed (last try on x): migration-odd.", nullptr},
        {R"({"nexory": {"migrationAttempts": [{"at": "2025-04-02", "outcome": "migration-done", "betasAsked": true}]},
             "plugins": {"ours": [{"name": "Zeta", "edition": "former-beta"}, {"name": "Alpha", "edition": "former-beta"},
                                  {"name": "Zeta", "edition": "former-beta"}]}})",
         "betas-left",
         "The removal of the betas was asked (box ticked, migration of 2025-04-02) and they are still here: Alpha, Zeta. "
         "The migration ended well: to look at.",
         nullptr},
        {R"({"network": {"https": {"error": "timeout"}}})", "server-unreachable",
         "The Harbelle server does not answer (timeout): try without VPN or network filter.",
         "Le serveur Harbelle ne répond pas (timeout) : essayer sans VPN ni filtre réseau."},
        {R"({"daws": {"installed": [{"id": "reaper", "name": "REAPER", "place": "downloads", "running": true}]}})",
         "daw-place",
         "REAPER is open in Downloads. Plug-ins may not open well: quit it, drag it into Applications and open it from there.",
         "REAPER est ouvert dans Téléchargements. Des plugins peuvent mal s'ouvrir : le fermer, le glisser dans "
         "Applications et le rouvrir depuis là."},
        {R"({"plugins": {"duplicates": [{"name": "Sonwick", "format": "vst3", "formerAndHarbelle": true,
                                          "copies": [{"edition": "former"}, {"edition": "harbelle"}]}]}})",
         "former-and-harbelle",
         "The former Sonwick and the Harbelle's one are both here (VST3): open Harbelle Nexory and run the migration.",
         "L'ancien Sonwick et celui du Harbelle sont tous les deux là (VST3) : migration à lancer dans Harbelle Nexory."},
        {R"({"plugins": {"duplicates": [{"name": "Sonwick", "format": "clap", "copies": [
             {"edition": "harbelle", "version": "1.3.0"}, {"version": "1.2.0"}, {"version": "1.2.0"}]}]}})",
         "duplicate", "Sonwick is installed 3 times as CLAP (versions 1.2.0, 1.3.0): the DAW may pick the wrong copy.",
         "Sonwick est installé 3 fois en CLAP (versions 1.2.0, 1.3.0) : le DAW peut prendre la mauvaise copie."},
        {R"({"plugins": {"ours": [{"name": "Sonwick", "format": "vst3", "edition": "harbelle", "product": "sonwick",
                                    "version": "2.0.9"}]}})",
         "plugin-old", "Sonwick (VST3) 2.0.9 is not the latest version (2.1.0).", nullptr},
        {R"({"plugins": {"roots": [{"place": "user-folder", "format": "vst3", "what": "is-folder", "writable": false,
                                    "owner": "owner-you", "perms": "r-x"}]}})",
         "folder-closed",
         "This account cannot write in its VST3 folder (owner: this account, rights r-x): Nexory cannot install anything there.",
         "Ce compte ne peut pas écrire dans son dossier VST3 (propriétaire : ce compte, droits r-x) : Nexory ne peut rien y "
         "installer."},
        {R"({"nexory": {"blockedInstalls": [{"product": "sonwick", "cause": "disk-full"}, {"product": "quorvel",
             "cause": "folder-refused", "format": "vst2"}]}})",
         "install-blocked", "The installation of sonwick meets a lasting cause: disk-full.",
         "L'installation de sonwick bute sur une cause durable : disk-full."},
        {R"({"plugins": {"ours": [{"name": "Sonwick", "edition": "harbelle"}]},
             "dawLogs": {"blocked": [{"daw": "REAPER", "ours": ["Sonwick Pro.vst3", "Sonwick.vst3"]}]}})",
         "blocked", "REAPER set Sonwick.vst3 aside: run a full plug-in scan in that DAW.",
         "REAPER a mis Sonwick.vst3 de côté : relancer une recherche complète des plugins dans ce DAW."},
        {R"j({"plugins": {"ours": [{"name": "Sonwick", "edition": "former"}]},
             "dawLogs": {"listed": [{"daw": "Live", "lines": ["2025-04-02 10:00 Restore failed: Sonwick (x3)",
                                                              "2025-04-03 Restore failed: Sonwick"]}]}})j",
         "restore-failed", "Live notes that Sonwick did not accept its saved settings (2025-04-02).",
         "Live note que Sonwick n'a pas accepté ses réglages enregistrés (2025-04-02)."},
        {R"({"crashes": {"listed": [{"kind": "crash", "oursInStack": true, "oursLoaded": true, "count": 2,
                                      "process": "Live", "date": "2025-05-03"},
                                     {"kind": "hang", "oursInStack": true, "count": 3, "process": "REAPER", "date": "2025-05-01"}]}})",
         "crash-ours", "5 crash(es) where one of our plug-ins shows (last: Live, 2025-05-03), to look at first.",
         "5 plantage(s) où un de nos plugins apparaît (dernier : Live, 2025-05-03), à regarder en premier."},
        {R"({"crashes": {"counted": [{"process": "TorvaNexory.exe", "kind": "crash", "count": 4},
                                      {"process": "Live", "kind": "crash", "count": 9}]}})",
         "crash-nexory", "Harbelle Nexory crashed 4 time(s), to look at first.",
         "Harbelle Nexory s'est arrêté brutalement 4 fois, à regarder en premier."},
        {R"({"crashes": {"counted": [{"process": "Harbelle Nexory", "kind": "cpu", "count": 2},
                                      {"process": "Harbelle Nexory", "kind": "disk"}]}})",
         "nexory-resources",
         "Windows reported Harbelle Nexory for what it uses (3 report(s)). To look at: Nexory must never get there.", nullptr},
        {R"({"crashes": {"listed": [{"process": "Harbelle Nexory", "kind": "cpu", "date": "2025-05-01", "version": "1.0.6",
                                      "duration": "180 s", "stack": ["a", "b"]}]}})",
         "nexory-resources",
         "Windows reported Harbelle Nexory for what it uses (1 report(s)), last: 2025-05-01, Nexory 1.0.6 : 180 s [a > b]. "
         "To look at: Nexory must never get there.",
         nullptr},
        {R"({"plugins": {"harbellePlaces": [{"name": "Sonwick", "format": "vst3", "where": "computer"}]}})",
         "harbelle-places", "The Harbelle's editions on this Mac, in the folder of the computer: Sonwick VST3.",
         "Éditions du Harbelle sur ce Mac, dans le dossier de l'ordinateur : Sonwick VST3.", "mac"},
        {R"({"plugins": {"harbellePlaces": [{"name": "Sonwick", "format": "vst3", "where": "account"}]},
             "daws": {"installed": [{"id": "luna"}]}})",
         "harbelle-in-account",
         "Left in the account's own folder instead of the plug-in folder of the computer: Sonwick VST3. Cause: no cause "
         "recognised, see the \"to-computer\" lines of the black box.",
         nullptr, "mac"},
        {R"j({"plugins": {"harbellePlaces": [{"name": "Sonwick", "format": "vst3", "where": "account", "takenBy": "former"}]},
             "nexory": {"gestures": [{"kind": "to-computer", "result": "failed", "at": "2025-05-01 10:00:00",
                                       "detail": "service older than this request (level 3)"}]}})j",
         "harbelle-in-account",
         "Left in the account's own folder instead of the plug-in folder of the computer: Sonwick VST3. Cause: the "
         "installation service is too old to put plug-ins in the folder of the computer (level 3): it is updated with "
         "Nexory; the place in the folder of the computer is taken by the former edition sold (Sonwick VST3): the "
         "migration (\"Switch to the Harbelle\") sets it aside, then the Harbelle takes its place. Last refusal noted on "
         "2025-05-01 10:00:00 (service older than this request (level 3)).",
         nullptr, "mac"},
        {R"({"nexory": {"app": {"present": false, "version": "1.0.70"}}})", "nexory-absent",
         "Harbelle Nexory is not in its usual place. Install it again from the Harbelle website.",
         "Harbelle Nexory n'est pas à sa place habituelle : à réinstaller depuis le site de Harbelle."},
        {R"({"network": {"clockOffsetSeconds": -61.7}})", "clock", "The computer's clock is off by 61 seconds: set it to automatic.",
         "L'heure de l'ordinateur est fausse de 61 secondes : à régler sur automatique."},
        {R"({"computer": {"diskFreeGb": 2.5}})", "disk", "The disk is almost full (2 GB free).",
         "Le disque est presque plein (2 Go libres)."},
        {R"({"daws": {"installed": [{"name": "Live", "mode": "rosetta"}]}})", "daw-rosetta", "Live is open with Rosetta.",
         "Live est ouvert avec Rosetta."},
        {R"({"plugins": {"duplicates": [{"copies": [{"edition": "former-beta"}]}, {"copies": [{"edition": "torva"}]}]}})",
         "old-duplicates",
         "2 old T.ORVA plug-in(s) or beta(s) installed twice: harmless, but they clutter the lists of the DAWs.",
         "2 ancien(s) plugin(s) T.ORVA ou bêta(s) en double : sans danger, mais ils encombrent les listes des DAW."},
        {R"({"plugins": {"ours": [{"name": "Sonwick", "format": "aax", "edition": "former", "place": "unused-folder"}]}})",
         "plugin-unused", "Sonwick (AAX) is in Pro Tools' \"Unused\" folder, which does not load it.",
         "Sonwick (AAX) est dans le dossier « Unused » de Pro Tools, qui ne le charge pas."},
        {R"({"plugins": {"roots": [{"place": "custom-folder", "format": "clap", "what": "is-link"}]}})", "folder-link",
         "The CLAP folder of the account is a link: Nexory installs nothing there.",
         "Le dossier CLAP du compte est un lien : Nexory n'y installe rien."},
        {R"({"crashes": {"listed": [{"kind": "crash", "oursLoaded": true, "process": "Live", "date": "2025-05-03"}]}})",
         "crash-loaded",
         "1 crash(es) where one of our plug-ins was loaded but does not show as the cause (last: Live, 2025-05-03).", nullptr},
        {R"({"crashes": {"counted": [{"process": "Harbelle Nexory", "kind": "hang"}]}})", "nexory-hang",
         "Harbelle Nexory was reported  time(s) as not responding, to look at.",
         "Harbelle Nexory a été signalé  fois comme ne répondant plus, à regarder."},
        {R"({"plugins": {"harbellePlaces": [{"name": "Sonwick", "format": "vst3", "where": "account"},
                                             {"name": "Sonwick", "format": "clap", "where": "account"}]},
             "daws": {"installed": [{"id": "luna"}]}})",
         "luna-vst3",
         "LUNA is installed and reads the VST3 in the folder of the computer only: it does not see Sonwick VST3, left in "
         "the account's own folder.",
         "LUNA est installé et ne lit les VST3 que dans le dossier de l'ordinateur : il ne voit pas Sonwick VST3, restés "
         "dans le dossier perso.",
         "mac"},
        {R"({"nexory": {"app": {"version": "1.0.70"}}})", "unrecognised", "No cause was recognised automatically in this report: to be looked at by support.",
         "Aucune cause n'a été reconnue automatiquement dans ce rapport : à regarder par le support."},
        {R"({"about": {"choice": "plugin", "product": "sonwick"}, "nexory": {"app": {"version": "1.0.70"}}})", "unrecognised",
         "The client reports a problem (about sonwick) and no cause was recognised automatically: to be looked at by "
         "support, with their message and this report.",
         "Le client signale un problème (sur sonwick) et aucune cause n'a été reconnue automatiquement : à regarder par "
         "le support, avec son message et ce rapport."},
    };
    // The migration row lists the newest try first. Failed, service and odd are counted until the
    // first "migration-done", which makes 3 in a row; the failure after it is older and left out.
    // Its products are named when their step failed or was still running, so Calvenor, which is
    // done, is missing. Likewise, a file set aside by a DAW is named only when it matches an
    // installed plug-in: "Sonwick.vst3" does, "Sonwick Pro.vst3" does not.
    for (const auto& c : cases) {
        // Kept in a variable because the pointer found next leads into it. The causes of a plug-in
        // left in the account's folder add up in one sentence: an older service and a place
        // already taken are joined by a semicolon, and with neither the sentence says that no
        // cause was recognised. The LUNA advice names the VST3 and passes over the CLAP left in
        // the same folder.
        const juce::var advice = d::advise(report(c.sections, c.platform), facts);
        const juce::var* item = withCode(advice, c.code);
        EXPECT_NE(item, nullptr) << c.code << " in " << codes(advice);
        // A missing code has already failed with the list of codes found; going on would read
        // through null and stop the remaining rows.
        if (item == nullptr) continue;
        EXPECT_EQ(d::textAt(*item, "en"), c.en) << c.code;
        if (c.fr != nullptr) EXPECT_EQ(d::textAt(*item, "fr"), c.fr) << c.code;
        // rfind from position 0 finds the text only at the very start, so this holds the order of
        // the keys: "code" is written first in each item.
        EXPECT_EQ(d::toJson(*item).toStdString().rfind("{\"code\": ", 0), 0u);
    }
}

// An equal version, a word that is no version and an empty text must each keep the advice to
// update quiet. As nothing else is wrong in the report, the fallback is what remains.
TEST(Advice, VersionsThatCannotBeOrderedGiveNothing) {
    for (const char* latest : {"1.0.64", "next", ""}) {
        d::Options options;
        options.agentFacts.emplace();
        options.agentFacts->latestVersion = latest;
        EXPECT_EQ(codes(d::advise(report(R"({"nexory": {"app": {"version": "1.0.64"}}})"), options)), "unrecognised:important")
            << latest;
    }
    // The same report without any agent facts: the rule must look whether they exist before it
    // reads the latest version.
    EXPECT_EQ(codes(d::advise(report(R"({"nexory": {"app": {"version": "1.0.64"}}})"), d::Options{})),
              "unrecognised:important");
}

TEST(Advice, ForeignPlatformChangesTheFrenchOfAStoppedAgent) {
    const auto french = [](const char* platform) {
        // The report has this one finding, so the first item is the stopped agent. The advice is a
        // temporary, but it lives until the end of this statement and the lambda returns its text
        // by value.
        return d::textAt(d::itemsOf(d::advise(report(R"({"nexory": {"agent": {"running": false}}})", platform), {}))[0], "fr");
    };
    // Only the closing words depend on the platform: restarting the computer on Windows, opening
    // the session again on a Mac. The test looks for them and leaves the rest of the sentence
    // free.
    EXPECT_NE(french("windows").find("redémarrer l'ordinateur."), std::string::npos);
    EXPECT_NE(french("mac").find("rouvrir la session."), std::string::npos);
}

TEST(Advice, KeepsTheFirstFortyThenPutsImportantFirst) {
    // 22 unfinished migrations (important), then 23 duplicates of one version (info).
    std::string migration, duplicates;
    // The comma goes before every element but the first, as a trailing one would not be valid
    // JSON.
    for (int i = 0; i < 22; ++i)
        migration += (i ? ", " : "") + std::string(R"({"state": "started", "name": "m)") + std::to_string(i) + "\"}";
    for (int i = 0; i < 23; ++i)
        duplicates += (i ? ", " : "") + std::string(R"({"name": "d)") + std::to_string(i) +
                      R"(", "copies": [{"edition": "harbelle"}, {"edition": "harbelle"}]})";
    // The duplicates are written ahead of the migrations in the report, yet the migrations come
    // out on top: the order of the sections in the text does not decide the order of the advice.
    const juce::var advice = d::advise(
        report(R"({"plugins": {"duplicates": [)" + duplicates + R"(]}, "nexory": {"migration": [)" + migration + "]}}"), {});
    // Stops the test when the size differs, since the checks below read fixed positions up to 39.
    ASSERT_EQ(d::itemsOf(advice).size(), 40);
    EXPECT_EQ(d::textAt(d::itemsOf(advice)[0], "code"), "migration-unfinished");
    // The 22 migrations fill positions 0 to 21, so this is the last of them and the next position
    // starts the duplicates.
    EXPECT_EQ(d::textAt(d::itemsOf(advice)[21], "code"), "migration-unfinished");
    EXPECT_EQ(d::textAt(d::itemsOf(advice)[22], "code"), "duplicate");
    // 40 - 22 leaves room for 18 duplicates, d0 to d17, and d18 to d22 are dropped. The blank
    // after "d17" marks the end of the name.
    EXPECT_EQ(d::textAt(d::itemsOf(advice)[39], "en").rfind("d17 ", 0), 0u);
}

// The rules lean on these readers to take a damaged or partial report without checks of their own:
// a field that is missing or of another type gives a neutral value, not a converted one.
TEST(Advice, ReadingFunctionsTakeOnlyTheirOwnTypes) {
    const juce::var object = juce::JSON::parse(R"({"flag": true, "number": 3, "text": "t", "list": [1]})");
    EXPECT_TRUE(d::isFlag(object, "flag", true));
    // The number 3 would count as true in a plain conversion; here it is no flag at all.
    EXPECT_FALSE(d::isFlag(object, "number", true));
    // A missing flag is not the same as false, or an empty report would say that Nexory is absent,
    // the agent stopped and the client signed out.
    EXPECT_FALSE(d::isFlag(object, "missing", false));
    EXPECT_EQ(d::numberOf(object, "number", 7), 3);
    // The text is not read as a number; the default passed by the caller comes back.
    EXPECT_EQ(d::numberOf(object, "text", 7), 7);
    // A number is not turned into "3" either, so a sentence shows only what the report stored as
    // text.
    EXPECT_EQ(d::textAt(object, "number"), "");
    EXPECT_EQ(d::itemsOf(d::fieldOf(object, "list")).size(), 1);
    // Something that is not a list gives no items, so a loop over it runs zero times.
    EXPECT_EQ(d::itemsOf(d::fieldOf(object, "text")).size(), 0);
    // Asking a plain number for a field gives void, so lookups can be chained through levels that
    // may not exist.
    EXPECT_TRUE(d::fieldOf(juce::var(5), "flag").isVoid());
    // The folder, the extension and the case do not matter, but the whole program name has to
    // match: "Nexory" alone is not enough, so another program with that word in its name is not
    // taken for ours on that ground.
    EXPECT_TRUE(d::isNexoryProcess("C:\\Program Files\\TORVA\\Nexory\\TORVANEXORY.EXE"));
    EXPECT_FALSE(d::isNexoryProcess("Nexory"));
}

}  // namespace
