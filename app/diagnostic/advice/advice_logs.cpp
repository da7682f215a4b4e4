// Advice about installs that keep meeting one obstacle, what the DAWs' logs
// say of the maker's plug-ins, and crashes, hangs and resource reports of
// the maker's plug-ins and of the application.
#include <set>

#include "app/diagnostic/advice/advice.h"
#include "app/diagnostic/advice/internal/advice_rules.h"
#include "app/diagnostic/base/report_values.h"
#include "app/diagnostic/base/text_helpers.h"

namespace torva::nexory::diagnostic::advice {
namespace {

// Turns parts of the report into advice in French and English: installs that stay blocked, what
// DAW logs say of the maker's plug-ins, then crashes, hangs and resource reports. Each pass reads
// its sections from the Pass it is given and appends to the list there through addAdvice; no pass
// needs another to have run. Log and crash entries are first narrowed to the maker's names or the
// application's process, then restore failures are deduplicated and crash counts summed, an entry
// without a count weighing as one.
long long countOf(const juce::var& entry) { return static_cast<long long>(numberOf(entry, "count", 1)); }

bool resourceKind(const std::string& kind) { return kind == "resource" || kind == "cpu" || kind == "disk"; }

}  // namespace

// The format is optional, so the closing full stop travels with it: a format "VST3" ends the
// sentence with " (VST3)." and an empty one with "." alone.
void blockedInstalls(Pass& p) {
    for (const auto& b : itemsOf(fieldOf(p.nexory, "blockedInstalls"))) {
        const std::string product = textAt(b, "product");
        const std::string cause = textAt(b, "cause");
        const std::string format = textAt(b, "format");
        const std::string tail = format.empty() ? "." : " (" + format + ").";
        addAdvice(p.list, "install-blocked", true, "L'installation de " + product + " bute sur une cause durable : " + cause + tail,
                  "The installation of " + product + " meets a lasting cause: " + cause + tail);
    }
}

void dawLogLines(Pass& p) {
    for (const auto& b : itemsOf(fieldOf(p.dawLogs, "blocked"))) {
        const std::string daw = textAt(b, "daw");
        for (const auto& element : itemsOf(fieldOf(b, "ours"))) {
            const std::string s = textOf(element);
            // The key is what stands before the first dot, in lower case: "Abc.vst3" becomes
            // "abc". Without a dot, find gives npos and substr keeps the whole text. The names in
            // ownEditionNames must therefore be in lower case too.
            std::string key = lowerAscii(s);
            key = key.substr(0, key.find('.'));
            if (p.ownEditionNames.count(key) == 0) continue;
            addAdvice(p.list, "blocked", true,
                      daw + " a mis " + s + " de côté : relancer une recherche complète des plugins dans ce DAW.",
                      daw + " set " + s + " aside: run a full plug-in scan in that DAW.");
        }
    }
    // Lives across the loop over DAWs, so the DAW's name has to be part of the key: one plug-in
    // can be reported once for each DAW, and later lines for the same pair are dropped.
    std::set<std::string> restoresSeen;
    for (const auto& d : itemsOf(fieldOf(p.dawLogs, "listed"))) {
        const std::string daw = textAt(d, "daw");
        for (const auto& element : itemsOf(fieldOf(d, "lines"))) {
            const std::string line = textOf(element);
            const auto failed = line.find(" failed: ");
            if (failed == std::string::npos || line.find("Restore") == std::string::npos) continue;
            // The searched text " failed: " is nine characters long with its two spaces, so start
            // falls on the name. A repeat mark is cut off: " failed: Abc (x3)" gives "Abc";
            // without one the name runs to the end of the line.
            const auto start = failed + 9;
            const auto repeat = line.find(" (x", failed);
            const std::string name = line.substr(start, repeat == std::string::npos ? std::string::npos : repeat - start);
            if (p.ownEditionNames.count(lowerAscii(name)) == 0 || !restoresSeen.insert(daw + name).second) continue;
            // The first ten characters are shown as the date, so a log line has to begin with it.
            const std::string date = line.substr(0, 10);
            addAdvice(p.list, "restore-failed", false,
                      daw + " note que " + name + " n'a pas accepté ses réglages enregistrés (" + date + ").",
                      daw + " notes that " + name + " did not accept its saved settings (" + date + ").");
        }
    }
}

void crashes(Pass& p) {
    long long sumStack = 0, sumLoaded = 0;
    std::string lastStack, lastLoaded;
    const auto& listed = itemsOf(fieldOf(p.crashes, "listed"));
    for (const auto& c : listed) {
        const std::string kind = textAt(c, "kind");
        if (kind != "crash" && kind != "hang") continue;
        const long long n = countOf(c);
        // An entry enters one sum at most: a plug-in in the stack outranks one that was merely
        // loaded, so an entry with both flags is not counted twice.
        if (isFlag(c, "oursInStack", true)) {
            // The sum is still zero at the first match, so that entry gives the process and date
            // while later ones add their count: entries of 2 and 3 give 5 with the first one's
            // details. The sentence calls it the last, so the list has to come newest first.
            if (sumStack == 0) lastStack = textAt(c, "process") + ", " + textAt(c, "date");
            sumStack += n;
        } else if (isFlag(c, "oursLoaded", true)) {
            if (sumLoaded == 0) lastLoaded = textAt(c, "process") + ", " + textAt(c, "date");
            sumLoaded += n;
        }
    }
    if (sumStack > 0)
        addAdvice(p.list, "crash-ours", true,
                  decimal(sumStack) + " plantage(s) où un de nos plugins apparaît (dernier : " + lastStack +
                      "), à regarder en premier.",
                  decimal(sumStack) + " crash(es) where one of our plug-ins shows (last: " + lastStack +
                      "), to look at first.");
    if (sumLoaded > 0)
        addAdvice(p.list, "crash-loaded", false,
                  decimal(sumLoaded) + " plantage(s) où un de nos plugins était chargé sans apparaître en cause (dernier : " +
                      lastLoaded + ").",
                  decimal(sumLoaded) + " crash(es) where one of our plug-ins was loaded but does not show as the cause (last: " +
                      lastLoaded + ").");

    const auto& counted = itemsOf(fieldOf(p.crashes, "counted"));
    for (const auto& c : counted) {
        if (!isNexoryProcess(textAt(c, "process"))) continue;
        const std::string count = fieldOf(c, "count").toString().toStdString();
        const std::string kind = textAt(c, "kind");
        if (kind == "crash")
            addAdvice(p.list, "crash-nexory", true, "Harbelle Nexory s'est arrêté brutalement " + count + " fois, à regarder en premier.",
                      "Harbelle Nexory crashed " + count + " time(s), to look at first.");
        else if (kind == "hang")
            addAdvice(p.list, "nexory-hang", true,
                      "Harbelle Nexory a été signalé " + count + " fois comme ne répondant plus, à regarder.",
                      "Harbelle Nexory was reported " + count + " time(s) as not responding, to look at.");
    }

    long long total = 0;
    std::string last;
    for (const auto& c : listed) {
        if (!resourceKind(textAt(c, "kind")) || !isNexoryProcess(textAt(c, "process"))) continue;
        // The first match fills the details and later ones only add to the total. Empty fields are
        // left out together with their separators.
        if (last.empty()) {
            last = textAt(c, "date");
            if (const auto version = textAt(c, "version"); !version.empty()) last += ", Nexory " + version;
            if (const auto signal = textAt(c, "signal"); !signal.empty()) last += ", " + signal;
            if (const auto duration = textAt(c, "duration"); !duration.empty()) last += " : " + duration;
            std::string stack;
            for (const auto& frame : itemsOf(fieldOf(c, "stack"))) {
                // The length is tested before a frame is added, so the text can pass 300 by one
                // frame: at 290 characters a frame of 50 still goes in, giving 343 with its
                // separator, and the next one stops the loop.
                if (!stack.empty() && stack.size() >= 300) break;
                stack += (stack.empty() ? "" : " > ") + textOf(frame);
            }
            if (!stack.empty()) last += " [" + stack + "]";
        }
        total += countOf(c);
    }
    // The counted rows serve as a fallback when the listed entries add up to nothing; adding both
    // could count the same report twice.
    if (total == 0)
        for (const auto& c : counted)
            if (resourceKind(textAt(c, "kind")) && isNexoryProcess(textAt(c, "process"))) total += countOf(c);
    if (total > 0) {
        const std::string word = p.isWindows ? "Windows" : "macOS";
        const std::string frLast = last.empty() ? std::string() : ", dernier : " + last;
        const std::string enLast = last.empty() ? std::string() : ", last: " + last;
        addAdvice(p.list, "nexory-resources", true,
                  word + " a signalé Harbelle Nexory pour ce qu'il consomme (" + decimal(total) + " signalement(s))" + frLast +
                      ". À regarder : Nexory ne doit pas en arriver là.",
                  word + " reported Harbelle Nexory for what it uses (" + decimal(total) + " report(s))" + enLast +
                      ". To look at: Nexory must never get there.");
    }
}

}  // namespace torva::nexory::diagnostic::advice
