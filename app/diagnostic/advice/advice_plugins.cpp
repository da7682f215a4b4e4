// Advice about DAWs in odd places, duplicated plug-ins, the maker's own
// plug-ins, the account's plug-in folders and, off Windows, where the
// Harbelle editions were placed.
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "app/diagnostic/advice/advice.h"
#include "app/diagnostic/advice/internal/advice_rules.h"
#include "app/diagnostic/base/report_values.h"
#include "common/base/version_text.h"

namespace torva::nexory::diagnostic::advice {
namespace {

// Writes the advice about where DAWs and plug-ins sit: DAWs run from odd places, duplicated
// copies, faults of the maker's plug-ins, unusable plug-in folders, and Harbelle editions left in
// the account's folder. The passes are independent and share the Pass, reading its report sections
// and appending to its list. The longest, harbellePlaces, sorts the editions by folder, gathers
// every cause it recognises from the service state, the past gestures and the editions themselves,
// and joins them into one sentence. French and English texts are built side by side and must carry
// the same facts.
struct PlaceWords {
    const char* place;
    const char* fr;
    const char* en;
};

// This table also decides which places count as odd: a place without a row, such as
// "applications", gives no advice at all. The first column has to match the report's place values
// exactly.
constexpr PlaceWords placeTable[] = {
    {"desktop", "sur le Bureau", "on the Desktop"},
    {"downloads", "dans Téléchargements", "in Downloads"},
    {"documents", "dans Documents", "in Documents"},
    {"translocation", "depuis un chemin provisoire de macOS", "from a temporary path of macOS"},
    {"other-disk", "sur un autre disque ou une image disque", "on another disk or a disk image"},
    {"trash", "dans la Corbeille", "in the Trash"},
    {"home-other", "dans un dossier du compte", "in a folder of the account"},
};

// Returns a pointer into the static table, so it stays valid and nobody frees it. A null result
// means the place calls for no advice.
const PlaceWords* placeWords(const std::string& place) {
    for (const auto& row : placeTable)
        if (place == row.place) return &row;
    return nullptr;
}

// One entry of the harbellePlaces list. The label is made for display with the format in capitals,
// while format keeps the report's own spelling, which is the one the VST3 test compares.
struct Edition {
    std::string label, format, takenBy, computerFolder;
};
using Keep = std::function<bool(const Edition&)>;

// Joins the labels in list order with ", ". An empty Keep converts to false, so passing {} keeps
// the whole list. When nothing passes, the result is empty, and callers use that to tell that a
// cause does not apply.
std::string joinLabels(const std::vector<Edition>& list, const Keep& keep) {
    std::string joined;
    for (const auto& edition : list) {
        if (keep && !keep(edition)) continue;
        if (!joined.empty()) joined += ", ";
        joined += edition.label;
    }
    return joined;
}

// Adds one "place: labels" group to both texts, or nothing for an empty list, so the separator
// appears only between groups that exist. French puts a space before the semicolon and the colon,
// English does not.
void addPlaceList(std::string& fr, std::string& en, const std::vector<Edition>& list, const char* frPlace,
                  const char* enPlace) {
    if (list.empty()) return;
    const std::string labels = joinLabels(list, {});
    fr += (fr.empty() ? "" : " ; ") + std::string(frPlace) + " : " + labels;
    en += (en.empty() ? "" : "; ") + std::string(enPlace) + ": " + labels;
}

using Causes = std::vector<std::pair<std::string, std::string>>;

// Takes both languages together so that the two lists of causes cannot fall out of step.
void addCause(Causes& causes, const std::string& fr, const std::string& en) { causes.emplace_back(fr, en); }

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

void dawPlaces(Pass& p) {
    std::set<std::string> seen;  // name and place, shared by both rules
    const auto& installed = itemsOf(fieldOf(p.daws, "installed"));
    // Settled in a loop of its own, because the copy in Applications may be listed after the stray
    // one that is judged below.
    bool logicInApplications = false;
    for (const auto& e : installed)
        if (textAt(e, "id") == "logic" && textAt(e, "place") == "applications") logicInApplications = true;
    for (const auto& e : installed) {
        const std::string name = textAt(e, "name");
        const std::string place = textAt(e, "place");
        const PlaceWords* words = placeWords(place);
        // A place outside the table is dropped before the insert, so the set holds odd places
        // only, and a second copy with the same name in the same place is not reported again.
        if (words == nullptr || !seen.insert(name + place).second) continue;
        const std::string id = textAt(e, "id");
        const bool isLogic = id == "logic" || id == "garageband";
        const bool running = isFlag(e, "running", true);
        const bool transloc = place == "translocation";
        bool important = false;
        // Three outcomes. A DAW run from a temporary path, or Logic or GarageBand open in an odd
        // place, is important. Logic closed in Downloads is important unless a Logic also stands
        // in Applications, in which case it is still mentioned, at the lower level. Another DAW
        // that is closed gives no advice.
        if (transloc || (isLogic && running)) important = true;
        else if (isLogic) important = !logicInApplications;
        else if (!running) continue;
        addAdvice(p.list, "daw-place", important,
                  name + " est " + (running ? "ouvert " : "") + words->fr + ". " +
                      (isLogic ? "Les fenêtres des plugins peuvent rester vides : " : "Des plugins peuvent mal s'ouvrir : ") +
                      "le fermer, le glisser dans Applications et le rouvrir depuis là.",
                  name + " is " + (running ? "open " : "") + words->en + ". " +
                      (isLogic ? "Plug-in windows may stay empty: " : "Plug-ins may not open well: ") +
                      "quit it, drag it into Applications and open it from there.");
    }
    for (const auto& e : installed) {
        if (textAt(e, "mode") != "rosetta") continue;
        const std::string name = textAt(e, "name");
        // The added word keeps these keys apart from the name and place keys above, so a DAW
        // already reported for its place can still be reported for Rosetta, once per name.
        if (!seen.insert(name + " rosetta").second) continue;
        addAdvice(p.list, "daw-rosetta", false, name + " est ouvert avec Rosetta.", name + " is open with Rosetta.");
    }
}

void duplicates(Pass& p) {
    // Counts groups, not copies: a group of three old copies adds one. These groups end in a
    // single sentence after the loop instead of one each.
    long long old = 0;
    for (const auto& g : itemsOf(fieldOf(p.plugins, "duplicates"))) {
        const auto& copies = itemsOf(fieldOf(g, "copies"));
        bool mine = false;
        for (const auto& copy : copies) {
            const std::string edition = textAt(copy, "edition");
            // One copy of the Harbelle or former edition is enough to make the whole group the
            // maker's current concern; a group without one, or with no copies listed, goes to the
            // old count.
            if (edition == "harbelle" || edition == "former") mine = true;
        }
        if (copies.isEmpty() || !mine) {
            ++old;
            continue;
        }
        const std::string name = textAt(g, "name");
        const std::string format = upper(textAt(g, "format"));
        // Having both editions is solved by the migration, so this advice replaces the general
        // duplicate advice for the group.
        if (isFlag(g, "formerAndHarbelle", true)) {
            addAdvice(p.list, "former-and-harbelle", true,
                      "L'ancien " + name + " et celui du Harbelle sont tous les deux là (" + format +
                          ") : migration à lancer dans Harbelle Nexory.",
                      "The former " + name + " and the Harbelle's one are both here (" + format +
                          "): open Harbelle Nexory and run the migration.");
            continue;
        }
        // The set removes repeated versions and sorts them as text. Copies at 1.2, 1.2 and 1.3
        // read "3 times" with "versions 1.2, 1.3", and are important because the DAW may load the
        // lower one; copies all at one version are reported as less important.
        std::set<std::string> versions;
        for (const auto& copy : copies) versions.insert(textAt(copy, "version"));
        std::string joined;
        for (const auto& version : versions) joined += (joined.empty() ? "" : ", ") + version;
        const std::string n = decimal(copies.size());
        addAdvice(p.list, "duplicate", versions.size() > 1,
                  name + " est installé " + n + " fois en " + format + " (versions " + joined +
                      ") : le DAW peut prendre la mauvaise copie.",
                  name + " is installed " + n + " times as " + format + " (versions " + joined +
                      "): the DAW may pick the wrong copy.");
    }
    if (old > 0)
        addAdvice(p.list, "old-duplicates", false,
                  decimal(old) + " ancien(s) plugin(s) T.ORVA ou bêta(s) en double : sans danger, mais ils encombrent les "
                                 "listes des DAW.",
                  decimal(old) + " old T.ORVA plug-in(s) or beta(s) installed twice: harmless, but they clutter the lists "
                                 "of the DAWs.");
}

// The tests are independent of each other, so one plug-in can receive several pieces of advice,
// for instance quarantine and a damaged signature. Editions other than "harbelle" and "former" are
// left out.
void ownPlugins(Pass& p) {
    for (const auto& e : itemsOf(fieldOf(p.plugins, "ours"))) {
        const std::string edition = textAt(e, "edition");
        if (edition != "harbelle" && edition != "former") continue;
        const std::string label = textAt(e, "name") + " (" + upper(textAt(e, "format")) + ")";
        if (isFlag(e, "quarantine", true))
            addAdvice(p.list, "quarantine", true,
                      label + " est en quarantaine : macOS peut l'empêcher de s'ouvrir. À réinstaller depuis Harbelle Nexory.",
                      label + " is quarantined: macOS may stop it from opening. Install it again from Harbelle Nexory.");
        if (textAt(e, "signature") == "invalid")
            addAdvice(p.list, "plugin-signature", true,
                      "La signature de " + label + " est abîmée : à réinstaller depuis Harbelle Nexory.",
                      "The signature of " + label + " is damaged: install it again from Harbelle Nexory.");
        if (isFlag(e, "readable", false))
            addAdvice(p.list, "plugin-unreadable", true, label + " ne peut pas être lu : à réinstaller depuis Harbelle Nexory.",
                      label + " cannot be read: install it again from Harbelle Nexory.");
        if (textAt(e, "place") == "unused-folder")
            addAdvice(p.list, "plugin-unused", true, label + " est dans le dossier « Unused » de Pro Tools, qui ne le charge pas.",
                      label + " is in Pro Tools' \"Unused\" folder, which does not load it.");
        // The newest versions come from the agent, so without its facts no plug-in is called old.
        // This test has to stay last in the loop: its continue for a product the agent does not
        // list would skip anything placed after it.
        if (p.options.agentFacts) {
            const auto& offers = p.options.agentFacts->versions;
            const auto offer = offers.find(textAt(e, "product"));
            if (offer == offers.end()) continue;
            const std::string version = textAt(e, "version");
            const auto order = plugins::compareVersionTexts(version, offer->second);
            // The order means something only when both texts could be compared. An installed 1.2
            // against an offered 1.3 gives advice; an equal, higher or incomparable version gives
            // none.
            if (order.comparable && order.order < 0)
                addAdvice(p.list, "plugin-old", false,
                          label + " " + version + " n'est pas la dernière version (" + offer->second + ").",
                          label + " " + version + " is not the latest version (" + offer->second + ").");
        }
    }
}

void pluginFolders(Pass& p) {
    for (const auto& r : itemsOf(fieldOf(p.plugins, "roots"))) {
        const std::string place = textAt(r, "place");
        const std::string what = textAt(r, "what");
        // Only folders of the account or chosen by the user are judged. An absent folder is no
        // obstacle here, and an empty state gives nothing to report.
        if ((place != "user-folder" && place != "custom-folder") || what.empty() || what == "is-absent") continue;
        const std::string format = upper(textAt(r, "format"));
        if (what == "is-link") {
            addAdvice(p.list, "folder-link", true, "Le dossier " + format + " du compte est un lien : Nexory n'y installe rien.",
                      "The " + format + " folder of the account is a link: Nexory installs nothing there.");
        } else if (what == "is-file") {
            addAdvice(p.list, "folder-file", true, "Un fichier occupe la place du dossier " + format + " du compte.",
                      "A file stands in place of the " + format + " folder of the account.");
        } else if (isFlag(r, "writable", false)) {
            // Reached only when the folder is neither a link nor a file, so a replaced folder gets
            // the advice about the replacement and not one about rights. An owner that is neither
            // root nor this account is described without naming it.
            const std::string owner = textAt(r, "owner");
            const std::string perms = textAt(r, "perms");
            const std::string en = owner == "owner-root" ? "root" : owner == "owner-you" ? "this account" : "another account";
            const std::string fr = owner == "owner-root" ? "root" : owner == "owner-you" ? "ce compte" : "un autre compte";
            addAdvice(p.list, "folder-closed", true,
                      "Ce compte ne peut pas écrire dans son dossier " + format + " (propriétaire : " + fr + ", droits " +
                          perms + ") : Nexory ne peut rien y installer.",
                      "This account cannot write in its " + format + " folder (owner: " + en + ", rights " + perms +
                          "): Nexory cannot install anything there.");
        }
    }
}

void harbellePlaces(Pass& p) {
    std::vector<Edition> computer, account, chosen;
    for (const auto& entry : itemsOf(fieldOf(p.plugins, "harbellePlaces"))) {
        // The values follow the order of the members of Edition: label, format, takenBy,
        // computerFolder. All but the first are strings of the same kind, so a swapped pair would
        // still compile.
        Edition edition{textAt(entry, "name") + " " + upper(textAt(entry, "format")), textAt(entry, "format"),
                        textAt(entry, "takenBy"), textAt(entry, "computerFolder")};
        // The conditional below yields a reference to one of the three lists, so the push changes
        // the list itself. Anything that is neither "computer" nor "account" is put with the
        // chosen folders.
        const std::string where = textAt(entry, "where");
        (where == "computer" ? computer : where == "account" ? account : chosen).push_back(std::move(edition));
    }
    // With no edition at all there is nothing to say, and the sentence below would end on an empty
    // list.
    if (computer.empty() && account.empty() && chosen.empty()) return;
    std::string fr, en;
    addPlaceList(fr, en, computer, "dans le dossier de l'ordinateur", "in the folder of the computer");
    addPlaceList(fr, en, account, "dans le dossier perso", "in the account's own folder");
    addPlaceList(fr, en, chosen, "dans un dossier choisi", "in a chosen folder");
    addAdvice(p.list, "harbelle-places", false, "Éditions du Harbelle sur ce Mac, " + fr + ".",
              "The Harbelle's editions on this Mac, " + en + ".");
    // What follows explains why editions stayed in the account's folder, so it needs at least one
    // there.
    if (account.empty()) return;

    // Each match overwrites the one before, so the last match in the list wins; the gestures have
    // to come oldest first for the note to speak of the latest refusal.
    std::string lastAt, lastDetail;
    for (const auto& g : itemsOf(fieldOf(p.nexory, "gestures"))) {
        const std::string kind = textAt(g, "kind");
        const std::string result = textAt(g, "result");
        const bool toComputer = kind == "to-computer" || (kind == "install" && textAt(g, "step") == "to-computer");
        // A gesture that was not started counts as a refusal only if it gives a cause. Gestures
        // whose detail mentions a DAW are passed over below and leave the earlier match in place.
        const bool failed = result == "left" || result == "failed" || (result == "not-started" && !textAt(g, "cause").empty());
        if (!toComputer || !failed || contains(textAt(g, "detail"), "DAW")) continue;
        lastAt = textAt(g, "at");
        lastDetail = textAt(g, "detail");
    }

    Causes causes;
    const juce::var service = fieldOf(p.nexory, "service");
    // The last three branches of this chain require this phrase in the detail, then look for what
    // follows it. The state of the service is tested first, so what the report says of it now
    // outranks an old refusal. At most one cause comes from the chain.
    const bool olderRequest = contains(lastDetail, "older than this request");
    if (textAt(service, "state") == "not-installed") {
        addCause(causes,
                 "le service d'installation de Harbelle Nexory n'est pas sur ce Mac (Nexory posé sans son installeur "
                 "complet) : réinstaller Nexory depuis le site",
                 "Harbelle Nexory's installation service is not on this Mac (Nexory put in place without its complete "
                 "installer): install Nexory again from the website");
    } else if (textAt(service, "background") == "requires-approval") {
        addCause(causes,
                 "Harbelle Nexory est coupé dans Réglages, Général, Ouverture (« Autoriser en arrière-plan ») : le client "
                 "le réactive, Aide le lui dit",
                 "Harbelle Nexory is switched off in System Settings, General, Login Items (\"Allow in the Background\"): "
                 "the client turns it on again, Aide tells them so");
    } else if (olderRequest && contains(lastDetail, "level ")) {
        // The branch has checked that "level " is there, so find succeeds. The 6 is the length of
        // that text, and the loop then takes the digits: "level 12, older" gives "level 12".
        const auto start = lastDetail.find("level ");
        auto end = start + 6;
        while (end < lastDetail.size() && lastDetail[end] >= '0' && lastDetail[end] <= '9') ++end;
        const std::string level = lastDetail.substr(start, end - start);
        addCause(causes,
                 "le service d'installation est trop ancien pour poser dans le dossier de l'ordinateur (" + level +
                     ") : il se met à jour avec Nexory",
                 "the installation service is too old to put plug-ins in the folder of the computer (" + level +
                     "): it is updated with Nexory");
    } else if (olderRequest && contains(lastDetail, "not reached")) {
        addCause(causes,
                 "le service d'installation ne répond pas alors que ses fichiers sont là (arrêté, ou coupé dans "
                 "Réglages, Général, Ouverture)",
                 "the installation service does not answer though its files are there (stopped, or switched off in "
                 "System Settings, General, Login Items)");
    } else if (olderRequest && contains(lastDetail, "denied")) {
        addCause(causes,
                 "le service d'installation a refusé Harbelle Nexory (signature de l'application) : réinstaller Nexory "
                 "depuis le site",
                 "the installation service refused Harbelle Nexory (the application's signature): install Nexory again "
                 "from the website");
    }
    // The three takenBy tests use separate values, so an edition falls under one of them at most.
    // The replaced folder test reads another field and can add a second cause for the same
    // edition.
    const Keep takenByFormer = [](const Edition& e) { return e.takenBy == "former" || e.takenBy == "former-beta"; };
    const Keep takenByHarbelle = [](const Edition& e) { return e.takenBy == "harbelle"; };
    const Keep takenByOther = [](const Edition& e) { return e.takenBy == "other" || e.takenBy == "torva"; };
    const Keep computerFolderReplaced = [](const Edition& e) { return !e.computerFolder.empty(); };
    const Keep isVst3 = [](const Edition& e) { return e.format == "vst3"; };
    if (const auto l = joinLabels(account, takenByFormer); !l.empty())
        addCause(causes,
                 "place prise dans le dossier de l'ordinateur par l'ancienne édition vendue (" + l +
                     ") : la migration (« Passer au Harbelle ») la range, puis le Harbelle prend sa place",
                 "the place in the folder of the computer is taken by the former edition sold (" + l +
                     "): the migration (\"Switch to the Harbelle\") sets it aside, then the Harbelle takes its place");
    // The same edition in both folders is not a conflict with a foreign file, so it has its own
    // sentence: the account's copy is the one that goes.
    if (const auto l = joinLabels(account, takenByHarbelle); !l.empty())
        addCause(causes,
                 "la même édition est aussi dans le dossier de l'ordinateur (" + l +
                     ") : la copie du dossier perso part dès qu'aucun DAW n'est ouvert",
                 "the same edition is in the folder of the computer too (" + l +
                     "): the copy of the account's folder leaves as soon as no DAW is open");
    if (const auto l = joinLabels(account, takenByOther); !l.empty())
        addCause(causes,
                 "place prise dans le dossier de l'ordinateur par un autre fichier du même nom, qui n'est pas une édition "
                 "du Harbelle (" + l + ") : Nexory ne le touche pas, le support regarde avec le client",
                 "the place in the folder of the computer is taken by another file of the same name that is no edition "
                 "of the Harbelle (" + l + "): Nexory never touches it, support looks with the client");
    if (const auto l = joinLabels(account, computerFolderReplaced); !l.empty())
        addCause(causes,
                 "le dossier de plugins de l'ordinateur de ce format est remplacé par un lien ou un fichier (" + l +
                     ") : Nexory n'y pose rien",
                 "the plug-in folder of the computer of that format is replaced by a link or a file (" + l +
                     "): Nexory puts nothing there");
    // Each of these three flags adds its own cause, since they can hold together, for example a
    // home folder that is outside /Users and also on another disk.
    const juce::var accountFolder = fieldOf(service, "accountFolder");
    if (isFlag(accountFolder, "inUsers", false))
        addCause(causes, "le dossier perso n'est pas directement dans /Users", "the home folder is not directly in /Users");
    if (isFlag(accountFolder, "sameDisk", false))
        addCause(causes, "le dossier perso est sur un autre disque que /Users", "the home folder is on another disk than /Users");
    if (isFlag(accountFolder, "clones", false))
        addCause(causes, "le disque du dossier perso ne sait pas faire de clones (il n'est pas en APFS)",
                 "the disk of the home folder cannot clone (it is not APFS)");

    std::string frCauses, enCauses;
    // The names fr and en here hide the outer texts, which were already used for the list of
    // places.
    for (const auto& [fr, en] : causes) {
        frCauses += (frCauses.empty() ? "" : " ; ") + fr;
        enCauses += (enCauses.empty() ? "" : "; ") + en;
    }
    // The sentence below has a fixed "Cause:" part, so it needs words even when nothing was
    // recognised; they send the reader to the log lines.
    if (causes.empty()) {
        frCauses = "aucune cause reconnue, voir les lignes « to-computer » de la boîte noire";
        enCauses = "no cause recognised, see the \"to-computer\" lines of the black box";
    }
    std::string frNote, enNote;
    // Needs the time of a refusal. Without a detail the note keeps the time and drops the
    // brackets.
    if (!lastAt.empty()) {
        const std::string detail = lastDetail.empty() ? std::string() : " (" + lastDetail + ")";
        frNote = " Dernier refus noté le " + lastAt + detail + ".";
        enNote = " Last refusal noted on " + lastAt + detail + ".";
    }
    const std::string all = joinLabels(account, {});
    addAdvice(p.list, "harbelle-in-account", true,
              "Restées dans le dossier perso au lieu du dossier de plugins de l'ordinateur : " + all + ". Cause : " + frCauses +
                  "." + frNote,
              "Left in the account's own folder instead of the plug-in folder of the computer: " + all + ". Cause: " +
                  enCauses + "." + enNote);

    bool luna = false;
    for (const auto& e : itemsOf(fieldOf(p.daws, "installed")))
        if (textAt(e, "id") == "luna") luna = true;
    // LUNA matters only for VST3 editions in the account's folder. This advice comes in addition
    // to the one above, because it names a consequence and not a cause.
    const std::string vst3 = joinLabels(account, isVst3);
    if (luna && !vst3.empty())
        addAdvice(p.list, "luna-vst3", true,
                  "LUNA est installé et ne lit les VST3 que dans le dossier de l'ordinateur : il ne voit pas " + vst3 +
                      ", restés dans le dossier perso.",
                  "LUNA is installed and reads the VST3 in the folder of the computer only: it does not see " + vst3 +
                      ", left in the account's own folder.");
}

}  // namespace torva::nexory::diagnostic::advice
