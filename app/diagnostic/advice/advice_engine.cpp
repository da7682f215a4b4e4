// The advice engine: the shared reads, the families about the application,
// its updates and account, the migration, the network and the computer, the
// closing rule, and the final order (important first, each group as found).
#include <cmath>
#include <cstdlib>

#include "app/diagnostic/advice/advice.h"
#include "app/diagnostic/advice/internal/advice_rules.h"
#include "app/diagnostic/base/report_values.h"
#include "app/diagnostic/base/text_helpers.h"
#include "common/base/version_text.h"

namespace torva::nexory::diagnostic {

// A void result can itself be passed back in as `object`, so nested reads such as
// fieldOf(fieldOf(x, "logs"), "updateLog") need no check at each level: the first missing level
// makes the rest void.
juce::var fieldOf(const juce::var& object, const char* name) {
    if (auto* found = object.getDynamicObject()) return found->getProperty(name);
    return {};
}

// The type is tested before the value because a void var converts to false. Without isBool a
// missing "present" would read as "not present" and raise advice; with it, neither a missing field
// nor the number 0 matches either expected value.
bool isFlag(const juce::var& object, const char* name, bool expected) {
    const juce::var value = fieldOf(object, name);
    return value.isBool() && static_cast<bool>(value) == expected;
}

// Returns a reference into the array the var holds, not a copy. Callers may pass the temporary
// that fieldOf returns because copying a juce::var shares its array by reference count, and the
// report goes on holding that array. The reference must not outlive the report.
const juce::Array<juce::var>& itemsOf(const juce::var& list) {
    static const juce::Array<juce::var> none;
    if (const auto* items = list.getArray()) return *items;
    return none;
}

double numberOf(const juce::var& object, const char* name, double fallback) {
    const juce::var value = fieldOf(object, name);
    // A boolean or a numeric string is not converted: "95" gives the fallback. Rules pick a
    // fallback that cannot trigger them, such as 0 for the clock offset and 100 for the free disk
    // space.
    if (value.isInt() || value.isInt64() || value.isDouble()) return static_cast<double>(value);
    return fallback;
}

std::string textAt(const juce::var& object, const char* name) {
    const juce::var value = fieldOf(object, name);
    return value.isString() ? value.toString().toStdString() : std::string();
}

void addAdvice(juce::var& list, const char* code, bool important, const std::string& fr, const std::string& en) {
    auto* items = list.getArray();
    // The limit applies in the order the rules run, before advise sorts by level: with 39 items
    // the next one is still added, with 40 it is dropped silently.
    if (items == nullptr || items->size() >= adviceLimit) return;
    juce::var item = newObject();
    setField(item, "code", juce::String(code));
    setField(item, "level", juce::String(important ? "important" : "info"));
    // The sentences contain accented letters in UTF-8, which the plain juce::String constructor
    // used for the ASCII code and level does not decode, hence fromUTF8.
    setField(item, "fr", juce::String::fromUTF8(fr.c_str()));
    setField(item, "en", juce::String::fromUTF8(en.c_str()));
    items->add(item);
}

bool isNexoryProcess(const std::string& process) {
    return containsNoCase(process, "harbelle nexory") || containsNoCase(process, "torvanexory");
}

bool agentFoundStopped(const juce::var& agent) {
    // Either sign is enough. A report with no "running" field but with state "stopped" still
    // counts as stopped, while one with neither field does not.
    return isFlag(agent, "running", false) || textAt(agent, "state") == "stopped";
}

namespace advice {

// Converted through juce::String so that the text is changed character by character as UTF-8 and
// not byte by byte.
std::string upper(const std::string& text) { return juce::String::fromUTF8(text.c_str()).toUpperCase().toStdString(); }

// Plain digits with no thousands separator, so the same text fits both languages: 1500 gives
// "1500".
std::string decimal(long long value) { return std::to_string(value); }

namespace {

// False when the two texts cannot be compared, so an unreadable version never leads to advice to
// update.
bool olderThan(const std::string& version, const std::string& latest) {
    const auto order = plugins::compareVersionTexts(version, latest);
    return order.comparable && order.order < 0;
}

void applicationAndAgent(Pass& p) {
    if (isFlag(p.app, "present", false))
        addAdvice(p.list, "nexory-absent", true,
                  "Harbelle Nexory n'est pas à sa place habituelle : à réinstaller depuis le site de Harbelle.",
                  "Harbelle Nexory is not in its usual place. Install it again from the Harbelle website.");
    // Kept in a variable because it also silences the next rule: a stale agent calls for a
    // restart, and a second item about a stopped service would give the client two competing
    // instructions.
    const bool stale = isFlag(p.agent, "stale", true);
    if (stale)
        addAdvice(p.list, "agent-stale", true,
                  "Le service d'arrière-plan en marche vient d'une ancienne copie de Harbelle Nexory : "
                  "redémarrer l'ordinateur.",
                  "The background service that is running comes from an older copy of Harbelle Nexory: "
                  "restart the computer.");
    // Also silent when the application is absent, since the advice tells the client to open
    // Harbelle Nexory and "nexory-absent" already asks for a new installation.
    if (!stale && agentFoundStopped(p.agent) && !isFlag(p.app, "present", false))
        addAdvice(p.list, "agent-stopped", true,
                  std::string("Le service d'arrière-plan de Harbelle Nexory est arrêté : ouvrir Harbelle Nexory et, "
                              "si cela ne suffit pas, ") +
                      (p.isWindows ? "redémarrer l'ordinateur." : "rouvrir la session."),
                  "The background service of Harbelle Nexory is stopped: open Harbelle Nexory and, if that is not "
                  "enough, restart the computer.");
    if (textAt(p.app, "signature") == "invalid")
        addAdvice(p.list, "nexory-signature", true,
                  "La signature de Harbelle Nexory est abîmée : à réinstaller depuis le site de Harbelle.",
                  "The signature of Harbelle Nexory is damaged: install it again from the Harbelle website.");
}

void updatesAndAccount(Pass& p) {
    std::string version = textAt(p.app, "version");
    // The version found in the report comes first; the one from the options only stands in when
    // the report has none.
    if (version.empty()) version = p.options.nexoryVersion;
    if (p.options.agentFacts && !p.options.agentFacts->latestVersion.empty()) {
        const std::string& latest = p.options.agentFacts->latestVersion;
        if (olderThan(version, latest))
            addAdvice(p.list, "nexory-old", true,
                      "Harbelle Nexory " + version + " n'est pas la dernière version (" + latest + ") : à mettre à jour.",
                      "Harbelle Nexory " + version + " is not the latest version (" + latest + "): update it.");
    }
    // Holds the last stop that no later installation has settled. The log is read from first to
    // last, so for a stop A, an installation, then a stop B, only B remains; with the installation
    // last, nothing is said.
    std::string pending;
    for (const auto& element : itemsOf(fieldOf(fieldOf(p.nexory, "logs"), "updateLog"))) {
        const std::string line = textOf(element);
        if (line.find("update: installed") != std::string::npos) {
            pending.clear();
            continue;
        }
        // The reason is what follows the marker, whose nine characters are skipped, and the first
        // ten characters of the line are put after it. A line ending in "stopped: disk full" gives
        // "disk full, " and then those ten characters.
        const auto stopped = line.find("stopped: ");
        if (stopped != std::string::npos) pending = line.substr(stopped + 9) + ", " + line.substr(0, 10);
    }
    if (!pending.empty())
        addAdvice(p.list, "nexory-update", false,
                  "La dernière vérification de mise à jour de Harbelle Nexory s'est arrêtée (" + pending + ").",
                  "The last check for an update of Harbelle Nexory stopped (" + pending + ").");
    if (isFlag(p.nexory, "connected", false))
        addAdvice(p.list, "signed-out", false, "Aucun compte n'est connecté dans Harbelle Nexory.",
                  "No account is signed in to Harbelle Nexory.");
}

struct Words {
    const char* key;
    const char* fr;
    const char* en;
};

// Keyed by the "outcome" of an attempt. An outcome without a row here still appears in the advice,
// as its raw text, so a new outcome needs a row to be readable in both languages.
constexpr Words outcomeWords[] = {
    {"migration-failed", "tout a été remis en place, rien n'a changé chez le client",
     "everything was put back, nothing has changed for the client"},
    {"migration-failed-unrestored", "tout n'a PAS été remis en place, à regarder en premier",
     "NOT everything was put back, to look at first"},
    {"migration-service", "le service d'installation n'a pas répondu ou a refusé, rien n'a bougé",
     "the installation service did not answer or refused, nothing moved"},
};

// Keyed by the "failure" of an attempt. Unlike an outcome, an unknown key is not shown: the whole
// "Step at fault" sentence is left out.
constexpr Words stepWords[] = {
    {"at-install", "l'installation de l'édition Harbelle", "the installation of the Harbelle edition"},
    {"at-aside", "la mise de côté de l'ancienne copie", "setting the former copy aside"},
    {"at-service", "le service d'installation", "the installation service"},
    {"at-service-absent", "le service d'installation, absent de cet ordinateur",
     "the installation service, absent from this computer"},
    {"at-download", "le téléchargement", "the download"},
    {"at-programs", "les entrées « Programmes » de Windows", "the \"Programs\" entries of Windows"},
    {"at-internal", "une erreur de Harbelle Nexory", "an error of Harbelle Nexory"},
    {"at-cancelled", "un arrêt en cours de route", "a stop on the way"},
};

// Taking the table as an array reference lets the compiler deduce its length, so rows can be added
// without updating a count. The comparison is by content, as `key` is a std::string. Callers must
// handle the null returned for an unknown key.
template <std::size_t N>
const Words* lookUp(const Words (&table)[N], const std::string& key) {
    for (const auto& row : table)
        if (key == row.key) return &row;
    return nullptr;
}

// Works from two separate lists: "migration" gives one item for each entry left halfway, then
// "migrationAttempts" gives at most one item on the failure and one on betas still installed. The
// second part judges by the attempt at index 0, which the texts present as the last try.
void migration(Pass& p) {
    for (const auto& entry : itemsOf(fieldOf(p.nexory, "migration"))) {
        const std::string state = textAt(entry, "state");
        // These are the two states treated as left halfway; any other state, or a missing one,
        // gives no advice.
        if (state != "started" && state != "aside") continue;
        const std::string what = textAt(entry, "name") + ", " + textAt(entry, "format");
        addAdvice(p.list, "migration-unfinished", true,
                  "Une migration n'est pas allée au bout (" + what +
                      ") : Harbelle Nexory la termine ou l'annule à son ouverture.",
                  "A migration did not finish (" + what + "): open Harbelle Nexory, it finishes or undoes it.");
    }

    const auto& attempts = itemsOf(fieldOf(p.nexory, "migrationAttempts"));
    // Needed before index 0 is taken below. With no attempts, p.migrationFailed also keeps the
    // value it had when the pass was made.
    if (attempts.isEmpty()) return;
    const juce::var& first = attempts.getReference(0);
    // Anything but "migration-done" counts as a failure, a missing outcome included. Stored in the
    // pass because the advice on the betas further down words its ending by it.
    p.migrationFailed = textAt(first, "outcome") != "migration-done";
    if (p.migrationFailed) {
        // Counts the unbroken run of failures from the start of the list. Outcomes failed, failed,
        // done, failed give 2: the older failure behind the success is not counted.
        int failures = 0;
        for (const auto& attempt : attempts) {
            if (textAt(attempt, "outcome") == "migration-done") break;
            ++failures;
        }
        const std::string outcome = textAt(first, "outcome");
        const std::string version = textAt(first, "version");
        const std::string detail = textAt(first, "detail");
        const std::string at = textAt(first, "at");
        const Words* outcomeRow = lookUp(outcomeWords, outcome);
        const Words* stepRow = lookUp(stepWords, textAt(first, "failure"));
        std::string notDone;
        for (const auto& step : itemsOf(fieldOf(first, "products"))) {
            const std::string state = textAt(step, "state");
            // A step still marked as running when the attempt ended is listed as not done, just
            // like a failed one.
            if (state != "step-failed" && state != "step-running") continue;
            if (!notDone.empty()) notDone += ", ";
            notDone += textAt(step, "name");
            if (!textAt(step, "format").empty()) notDone += " " + textAt(step, "format");
        }
        std::string en = "The migration of the former plug-ins failed";
        std::string fr = "La migration des anciens plugins a échoué";
        // A single failure is told without a number; the count appears from the second one in a
        // row.
        if (failures >= 2) {
            en += " " + decimal(failures) + " times in a row";
            fr += " " + decimal(failures) + " fois de suite";
        }
        en += " (last try on " + at;
        fr += " (dernier essai le " + at;
        if (!version.empty()) {
            en += ", Nexory " + version;
            fr += ", Nexory " + version;
        }
        en += "): " + (outcomeRow ? std::string(outcomeRow->en) : outcome) + ".";
        fr += ") : " + (outcomeRow ? std::string(outcomeRow->fr) : outcome) + ".";
        if (stepRow) {
            en += std::string(" Step at fault: ") + stepRow->en + ".";
            fr += std::string(" Étape en cause : ") + stepRow->fr + ".";
        }
        if (!notDone.empty()) {
            en += " Not done: " + notDone + ".";
            fr += " Pas fait : " + notDone + ".";
        }
        if (!detail.empty()) {
            en += " Detail: " + detail;
            fr += " Détail : " + detail;
        }
        addAdvice(p.list, "migration-failed", true, fr, en);
    }

    // Reached after a success as well as after a failure, since betas still present after a
    // removal was asked are worth telling in both cases.
    if (!isFlag(first, "betasAsked", true)) return;
    // A set, so a beta that has several entries in "ours" is named once, and the names come out
    // sorted whatever their order in the report.
    std::set<std::string> betas;
    for (const auto& own : itemsOf(fieldOf(p.plugins, "ours")))
        if (textAt(own, "edition") == "former-beta") betas.insert(textAt(own, "name"));
    if (betas.empty()) return;
    std::string names;
    for (const auto& name : betas) names += (names.empty() ? "" : ", ") + name;
    const std::string at = textAt(first, "at");
    addAdvice(p.list, "betas-left", true,
              "La suppression des versions bêta a été demandée (case cochée, migration du " + at +
                  ") et elles sont encore là : " + names + "." +
                  (p.migrationFailed ? " La migration a échoué : rien n'a été retiré." : " La migration a réussi : à regarder."),
              "The removal of the betas was asked (box ticked, migration of " + at + ") and they are still here: " + names +
                  "." +
                  (p.migrationFailed ? " The migration failed: nothing was removed." : " The migration ended well: to look at."));
}

// The first chain names one cause at most, going from the name lookup to the secure connection and
// then the server's own health, because a failure at one stage explains those after it. The clock,
// firewall and filter rules below are independent and can add to it.
void network(Pass& p) {
    const juce::var https = fieldOf(p.network, "https");
    const juce::var dns = fieldOf(p.network, "dns");
    // Having an "unreadable" property is enough to rule the result out, whatever its value. The
    // rules on the server then stay silent, as a check that could not be read says nothing about
    // the server.
    const bool readable = https.getDynamicObject() != nullptr && !https.getDynamicObject()->hasProperty("unreadable");
    const std::string error = textAt(https, "error");
    if (isFlag(dns, "localAddress", true))
        addAdvice(p.list, "dns-local", true,
                  "L'adresse du serveur Harbelle est redirigée vers cet ordinateur ou le réseau local : un filtre ou un "
                  "réglage du réseau la bloque.",
                  "The address of the Harbelle server is redirected to this computer or the local network: a filter or a "
                  "network setting blocks it.");
    else if (isFlag(dns, "resolved", false))
        addAdvice(p.list, "dns", true,
                  "Le nom du serveur Harbelle n'est pas trouvé : vérifier la connexion Internet, le VPN ou le DNS.",
                  "The name of the Harbelle server is not found: check the Internet connection, the VPN or the DNS.");
    else if (readable && error == "certificate")
        addAdvice(p.list, "certificate", true,
                  "La connexion sécurisée avec le serveur Harbelle est refusée : l'heure de l'ordinateur est fausse, ou "
                  "un antivirus ou un filtre lit les connexions.",
                  "The secure connection to the Harbelle server is refused: the computer's clock is wrong, or an "
                  "antivirus or a filter reads the connections.");
    else if (readable && !error.empty())
        addAdvice(p.list, "server-unreachable", true,
                  "Le serveur Harbelle ne répond pas (" + error + ") : essayer sans VPN ni filtre réseau.",
                  "The Harbelle server does not answer (" + error + "): try without VPN or network filter.");
    else if (readable && error.empty() && isFlag(https, "healthy", false))
        addAdvice(p.list, "server-ill", false, "Le serveur Harbelle répond mais signale un problème de son côté.",
                  "The Harbelle server answers but reports a problem on its side.");

    // The absolute value treats a clock that is ahead like one that is behind. An offset of -95.7
    // is told as 95 seconds, the fraction being cut; exactly 60 gives no advice.
    const double offset = std::fabs(numberOf(p.network, "clockOffsetSeconds", 0));
    if (offset > 60) {
        const std::string n = decimal(static_cast<long long>(offset));
        addAdvice(p.list, "clock", true, "L'heure de l'ordinateur est fausse de " + n + " secondes : à régler sur automatique.",
                  "The computer's clock is off by " + n + " seconds: set it to automatic.");
    }
    const juce::var firewall = fieldOf(p.network, "firewall");
    if (isFlag(firewall, "blocksNexory", true))
        addAdvice(p.list, "firewall", true,
                  "Le pare-feu de Windows bloque Harbelle Nexory : à autoriser dans « Autoriser une application ».",
                  "The Windows firewall blocks Harbelle Nexory: allow it in \"Allow an app\".");
    if (isFlag(firewall, "blocksOutgoing", true))
        addAdvice(p.list, "firewall-all", true,
                  "Le pare-feu de Windows bloque tout ce qui sort : Harbelle Nexory ne peut pas joindre le serveur.",
                  "The Windows firewall blocks everything outgoing: Harbelle Nexory cannot reach the server.");
    // Only said when the connection failed, since a VPN or a proxy on a working connection is no
    // cause. It can accompany the cause named by the chain above, for example "certificate"
    // together with "network-filters".
    if (readable && !error.empty() &&
        (isFlag(p.network, "vpn", true) || isFlag(p.network, "proxy", true) || isFlag(p.network, "proxyAuto", true) ||
         !itemsOf(fieldOf(p.network, "filters")).isEmpty()))
        addAdvice(p.list, "network-filters", false, "Un VPN, un proxy ou un filtre réseau est en marche : il peut expliquer l'échec.",
                  "A VPN, a proxy or a network filter is running: it may explain the failure.");
}

void computer(Pass& p) {
    if (isFlag(p.computer, "avx", false))
        addAdvice(p.list, "no-avx", true,
                  "Ce processeur n'a pas AVX : certains plugins ne s'ouvrent pas. Les plugins du Harbelle fabriqués "
                  "depuis octobre 2026 n'en ont pas besoin : installer leur dernière version.",
                  "This processor has no AVX: some plug-ins do not open. The Harbelle's plug-ins built since October "
                  "2026 do not need it: install their latest version.");
    // The fallback of 100 keeps the rule silent when the free space is not in the report.
    const double free = numberOf(p.computer, "diskFreeGb", 100);
    if (free < 10) {
        const std::string n = decimal(static_cast<long long>(free));
        // Only the level changes with the space left: 2.4 is important and told as 2 GB, while 3
        // to just under 10 is for information, so 9.9 is told as 9 GB.
        addAdvice(p.list, "disk", free < 3, "Le disque est presque plein (" + n + " Go libres).",
                  "The disk is almost full (" + n + " GB free).");
    }
    if (isFlag(p.computer, "emulated", true))
        addAdvice(p.list, "arm", false,
                  "Ordinateur ARM : les plugins du Harbelle tournent en mode émulé, pas encore prévu officiellement.",
                  "ARM computer: the Harbelle's plug-ins run emulated, not officially supported yet.");
}

// Runs only when no other rule has added anything, and adds exactly one item on each path. That is
// what keeps the advice list from ever being empty.
void closing(Pass& p) {
    const juce::var about = fieldOf(p.sections, "about");
    const std::string choice = textAt(about, "choice");
    // No choice means the report does not say what the client's problem is about, so the text must
    // not claim that the client reported one.
    if (choice.empty()) {
        addAdvice(p.list, "unrecognised", true,
                  "Aucune cause n'a été reconnue automatiquement dans ce rapport : à regarder par le support.",
                  "No cause was recognised automatically in this report: to be looked at by support.");
        return;
    }
    const std::string product = textAt(about, "product");
    std::string what, quoi;
    if (choice == "plugin") {
        // A choice of "plugin" may come without a product name; the general wording then keeps the
        // sentence whole.
        what = "about " + (product.empty() ? std::string("one plug-in") : product);
        quoi = "sur " + (product.empty() ? std::string("un plugin") : product);
    } else if (choice == "all-plugins") {
        what = "about all their plug-ins";
        quoi = "sur tous ses plugins";
    } else {
        what = "about something else than their plug-ins";
        quoi = "sur autre chose que ses plugins";
    }
    addAdvice(p.list, "unrecognised", true,
              "Le client signale un problème (" + quoi +
                  ") et aucune cause n'a été reconnue automatiquement : à regarder par le support, avec son message et "
                  "ce rapport.",
              "The client reports a problem (" + what +
                  ") and no cause was recognised automatically: to be looked at by support, with their message and "
                  "this report.");
}

}  // namespace
}  // namespace advice

// Reads the sections once into a pass, lets each family of rules append to `working` through it,
// then copies the items into the result by level. The order of the calls matters: it sets the
// order within each level, decides which items are dropped at the limit, and leaves closing for
// last, as it depends on what the others found.
juce::var advise(const juce::var& report, const Options& options) {
    juce::var working = emptyList();
    advice::Pass pass{options, working};
    // The sections must be read from the outside in: `nexory` needs `sections`, and `agent` and
    // `app` need `nexory`. A missing section leaves void values, which the reading functions
    // accept.
    pass.sections = fieldOf(report, "sections");
    pass.computer = fieldOf(pass.sections, "computer");
    pass.network = fieldOf(pass.sections, "network");
    pass.nexory = fieldOf(pass.sections, "nexory");
    pass.daws = fieldOf(pass.sections, "daws");
    pass.plugins = fieldOf(pass.sections, "plugins");
    pass.crashes = fieldOf(pass.sections, "crashes");
    pass.dawLogs = fieldOf(pass.sections, "dawLogs");
    pass.agent = fieldOf(pass.nexory, "agent");
    pass.app = fieldOf(pass.nexory, "app");
    pass.isWindows = textAt(report, "platform") == "windows";
    // Filled before the first rule runs, so that it is complete for any rule given the pass. Names
    // are stored in lower case, so a lookup must lower its key in the same way.
    for (const auto& own : itemsOf(fieldOf(pass.plugins, "ours"))) {
        const std::string edition = textAt(own, "edition");
        if (edition == "harbelle" || edition == "former") pass.ownEditionNames.insert(lowerAscii(textAt(own, "name")));
    }

    advice::applicationAndAgent(pass);
    advice::updatesAndAccount(pass);
    advice::migration(pass);
    advice::network(pass);
    advice::computer(pass);
    advice::dawPlaces(pass);
    advice::duplicates(pass);
    advice::ownPlugins(pass);
    advice::pluginFolders(pass);
    if (!pass.isWindows) advice::harbellePlaces(pass);
    advice::blockedInstalls(pass);
    advice::dawLogLines(pass);
    advice::crashes(pass);
    // One item for information, such as "signed-out", is enough to hold the closing advice back.
    if (itemsOf(working).isEmpty()) advice::closing(pass);

    juce::var result = emptyList();
    // Two passes over the same list keep the order of discovery inside each level, which needs no
    // stable sort: info A, important B, info C, important D become B, D, A, C. Whatever is not
    // "important" falls into the second pass, so no item is lost.
    for (const bool important : {true, false})
        for (const auto& item : itemsOf(working))
            if ((textAt(item, "level") == "important") == important) append(result, item);
    return result;
}

}  // namespace torva::nexory::diagnostic
