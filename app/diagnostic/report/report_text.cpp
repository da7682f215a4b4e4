/*
 * Turns a prepared report tree into plain text, French for language 0 and English for any other
 * value. reportText writes the blocks in a fixed order and hands each section to sectionText.
 * sectionText and listItemText call each other to walk down the tree, with depth setting the
 * indent, while valueText writes what fits on one line. The writers append to the stream they are
 * given, so the order of calls is the order of the text. Nothing is kept between calls.
 */
#include "app/diagnostic/report/report_text.h"

#include <algorithm>
#include <string_view>

#include "app/diagnostic/report/report_tables.h"
#include "app/diagnostic/scrub/scrubber.h"

namespace torva::nexory::diagnostic {
namespace {

// The literals passed here hold accents and « », so they are read as UTF-8; juce::String built
// straight from a char pointer expects plain ASCII.
juce::String pick(int language, const char* french, const char* english) {
    return juce::String::fromUTF8(language == 0 ? french : english);
}

// French puts a space before the colon, English does not. The separators and noneText are pure
// ASCII, so they can skip pick.
juce::String labelSeparator(int language) { return language == 0 ? " : " : ": "; }

juce::String blockSeparator(int language) { return language == 0 ? " :\n" : ":\n"; }

juce::String noneText(int language) { return language == 0 ? "aucun" : "none"; }

// Two spaces per level: depth 2 gives four. A negative depth counts as 0.
juce::String indentOf(int depth) { return juce::String::repeatedString("  ", std::max(0, depth)); }

// A failure is any object with an "unreadable" property, whose value is the reason. Other
// properties beside it are not shown, because callers test for a failure before they treat the
// value as an ordinary object.
bool isFailure(const juce::var& value) {
    const auto* object = value.getDynamicObject();
    return object != nullptr && object->hasProperty("unreadable");
}

bool isObject(const juce::var& value) { return value.getDynamicObject() != nullptr; }

// A value written on one line: anything but a list or an object, or a failure.
bool isScalarOrFailure(const juce::var& value) { return !value.isArray() && (!isObject(value) || isFailure(value)); }

// The argument must be an array: the pointer is used without a null check, so callers test isArray
// first. An empty list passes.
bool allScalarsOrFailures(const juce::var& list) {
    const auto* items = list.getArray();
    return std::all_of(items->begin(), items->end(), [](const juce::var& item) { return isScalarOrFailure(item); });
}

// Takes the array by reference so that its size is deduced; a new entry in a key table needs no
// count to be updated. The match is exact, case included.
template <std::size_t N>
bool oneOf(const juce::String& key, const char* const (&keys)[N]) {
    return std::any_of(std::begin(keys), std::end(keys), [&](const char* k) { return key == k; });
}

// Keys whose text is a word to look up in the word table. Text under another key, such as "name",
// is shown as it stands, even when it happens to equal a word of the table.
constexpr const char* wordKeys[] = {"what",   "owner",       "unreadable", "choice",   "place",   "family",
                                    "mode",   "signature",   "edition",    "kind",     "state",   "startType",
                                    "error",  "arch",        "transport",  "role",     "environment", "notarized",
                                    "architecture", "outcome", "failure",  "holds",    "foundBy", "copy",
                                    "reserve", "comesBack"};
// The order here is the order at the start of an item's line, whatever order the object has. An
// item with version "2.1", name "X" and format "VST3" starts "X | VST3 | 2.1".
constexpr const char* leadKeys[] = {"process", "name",  "product", "plugin", "brand", "daw",   "type",   "format",
                                    "version", "kind",  "date",    "file",   "count", "folder", "width", "height"};
// Lists under these keys get one row per entry even when they are short enough to be joined on one
// line.
constexpr const char* linesInSection[] = {"lines",     "nexoryLines", "stack",     "agentLog",
                                          "updateLog", "serviceLog",  "lastResult"};
constexpr const char* linesInItem[] = {"stack", "lines", "nexoryLines"};


// Writes the text as UTF-8 bytes, which textOfStream reads back as UTF-8; the two must agree or
// accents break.
void write(juce::MemoryOutputStream& out, const juce::String& text) { out << text; }

juce::String textOfStream(juce::MemoryOutputStream& out) { return out.toUTF8(); }

}  // namespace

// The order of the tests matters: a failure is an object, so it is caught first, and lists come
// before the single values. Items of a list are written with the key of the list, so a list of
// words under a key of wordKeys is translated item by item.
juce::String valueText(const juce::var& value, const juce::String& key, int language) {
    if (isFailure(value)) {
        const juce::String why = value.getDynamicObject()->getProperty("unreadable").toString();
        return pick(language, "non lisible : ", "not readable: ") + wordText(why, language);
    }
    if (const auto* items = value.getArray()) {
        // An empty list reads "none", while a void value further down reads "not known": looked at
        // and found empty is not the same as having no value.
        if (items->isEmpty()) return noneText(language);
        juce::StringArray parts;
        for (const auto& item : *items) parts.add(valueText(item, key, language));
        return parts.joinIntoString(", ");
    }
    if (value.isBool()) return static_cast<bool>(value) ? pick(language, "oui", "yes") : pick(language, "non", "no");
    if (value.isVoid() || value.isUndefined()) return pick(language, "pas connu", "not known");
    // One decimal only: 3.14159 becomes "3.1". Whole numbers stored as integers miss this test and
    // reach the last line, without a decimal.
    if (value.isDouble()) return juce::String(static_cast<double>(value), 1);
    if (value.isString()) {
        // The word is translated first and scrubLabels then works on the text that will be shown.
        const juce::String text = oneOf(key, wordKeys) ? wordText(value.toString(), language) : value.toString();
        return scrubLabels(text, language);
    }
    return value.toString();
}

void sectionText(juce::MemoryOutputStream& out, const juce::var& value, int depth, int language) {
    const juce::String indent = indentOf(depth);
    // No key is known for a bare value, so an empty one is passed: it matches nothing in wordKeys
    // and the text is not translated. The reason of a failure still is.
    if (!value.isArray() && (!isObject(value) || isFailure(value))) {
        write(out, indent + valueText(value, {}, language) + "\n");
        return;
    }
    if (const auto* items = value.getArray()) {
        if (items->isEmpty()) {
            write(out, indent + noneText(language) + "\n");
            return;
        }
        for (const auto& item : *items) listItemText(out, item, depth, language);
        return;
    }
    // The two returns above leave only an object that is not a failure, so the pointer cannot be
    // null. Properties come in the order they were set.
    for (const auto& property : value.getDynamicObject()->getProperties()) {
        const juce::String key = property.name.toString();
        const juce::var& v = property.value;
        // Twelve numbers under an ordinary key are joined on one line; thirteen become a block
        // with one row each. Three texts under "stack" also become a block, but an empty "stack"
        // stays on one line as "none".
        const bool oneLine =
            isScalarOrFailure(v) ||
            (v.isArray() && (v.getArray()->isEmpty() || (v.getArray()->size() <= 12 && allScalarsOrFailures(v) &&
                                                         !oneOf(key, linesInSection))));
        // A listAll too long or too complex for one line is left out altogether, label included;
        // otherBrandsTable writes the one of the other brands. An empty listAll still gets its
        // line.
        if (oneLine) {
            write(out, indent + labelOf(key, language) + labelSeparator(language) + valueText(v, key, language) + "\n");
        } else if (key != "listAll") {
            write(out, indent + labelOf(key, language) + blockSeparator(language));
            sectionText(out, v, depth + 1, language);
        }
    }
}

void listItemText(juce::MemoryOutputStream& out, const juce::var& item, int depth, int language) {
    const juce::String indent = indentOf(depth);
    if (!item.isArray() && (!isObject(item) || isFailure(item))) {
        write(out, indent + "- " + valueText(item, {}, language) + "\n");
        return;
    }
    // Builds the item's line in two passes: the lead keys as bare values, then what remains with
    // labels. Values that do not fit on the line go below it.
    auto* object = item.getDynamicObject();
    juce::StringArray head;
    juce::StringArray used;
    if (object != nullptr) {
        for (const char* lead : leadKeys) {
            if (!object->hasProperty(lead)) continue;
            const juce::var& v = object->getProperty(lead);
            // A lead key holding a list or an object is not marked as used, so the second pass
            // picks it up.
            if (!isScalarOrFailure(v)) continue;
            // Marked before the product test below, so that a product left out as a repeat of the
            // name does not come back among the labelled values.
            used.add(lead);
            const juce::String key(lead);
            if (key == "product" && object->hasProperty("name") &&
                object->getProperty("name").equalsWithSameType(v))
                continue;
            // A bare number would say nothing in the head, so these three keep their label.
            if (key == "count" || key == "width" || key == "height")
                head.add(labelOf(key, language) + " " + valueText(v, key, language));
            else
                head.add(valueText(v, key, language));
        }
    }
    juce::StringArray rest;
    juce::var aside;
    if (object != nullptr) {
        for (const auto& property : object->getProperties()) {
            const juce::String key = property.name.toString();
            if (used.contains(key)) continue;
            const juce::var& v = property.value;
            // The limit is 8 entries here, against 12 in sectionText, since the list shares its
            // line with other values. An empty "stack" fails the test because of its key, goes
            // aside, and sectionText then writes it as "none" under the item.
            const bool inline_ = isScalarOrFailure(v) || (v.isArray() && v.getArray()->size() <= 8 &&
                                                          allScalarsOrFailures(v) && !oneOf(key, linesInItem));
            if (inline_) {
                rest.add(labelOf(key, language) + labelSeparator(language) + valueText(v, key, language));
            } else {
                // Created at the first value that needs it, so an item without such values gets
                // nothing below its line. The new object refers to the same values as the report,
                // which is fine as long as they are only read.
                if (!isObject(aside)) aside = new juce::DynamicObject();
                aside.getDynamicObject()->setProperty(property.name, v);
            }
        }
    }
    juce::String line = indent + "- " + head.joinIntoString(" | ");
    if (!rest.isEmpty()) {
        if (!head.isEmpty()) line += " | ";
        line += rest.joinIntoString(" | ");
    }
    write(out, line + "\n");
    // Two levels deeper than the dash: for an item at depth 0 these lines start after four spaces.
    if (isObject(aside)) sectionText(out, aside, depth + 2, language);
}

juce::String adviceText(const juce::var& report, int language) {
    const juce::var advice = report.getProperty("advice", {});
    const auto* items = advice.getArray();
    // A missing "advice", one that is not a list and an empty one all give the same sentence, so
    // the block is never blank.
    if (items == nullptr || items->isEmpty())
        return pick(language,
                    "Aucune cause n'a été reconnue automatiquement : à regarder par le support avec ce rapport.\n",
                    "No cause was recognised automatically: to be looked at by support with this report.\n");
    juce::MemoryOutputStream out(256);
    int number = 1;
    for (const auto& item : *items) {
        // Numbers follow the order of the list, starting at 1; nothing is sorted here, not even
        // the important entries.
        juce::String line = juce::String(number++) + ". ";
        if (item.getProperty("level", {}).toString() == "important") line += "[important] ";
        line += scrubLabels(item.getProperty(language == 0 ? "fr" : "en", {}).toString(), language);
        write(out, line + "\n");
    }
    return textOfStream(out);
}

juce::String otherBrandsTable(const juce::var& report, int language) {
    const juce::var list = report.getProperty("sections", {})
                               .getProperty("plugins", {})
                               .getProperty("others", {})
                               .getProperty("listAll", {});
    juce::MemoryOutputStream out(256);
    write(out, pick(language, "Plugins d'autres marques\n", "Plug-ins of other brands\n"));
    write(out, pick(language, "marque | nom | format | version | endroit\n", "brand | name | format | version | place\n"));
    if (const auto* items = list.getArray()) {
        for (const auto& item : *items) {
            // A missing property gives an empty cell while the separators stay, so each row keeps
            // its five columns.
            const auto text = [&](const char* key) { return item.getProperty(key, {}).toString(); };
            write(out, text("brand") + " | " + text("name") + " | " + text("format") + " | " + text("version") + " | " +
                           wordText(text("place"), language) + "\n");
        }
    }
    // Scrubbed once as a whole table, after the place words have been translated.
    return scrubLabels(textOfStream(out), language);
}

namespace {

// The nexory section as the text shows it: gestures about the account's
// rights on a folder read "disk" in the tree.
juce::var nexoryForText(const juce::var& nexory, int language) {
    // clone copies the nested objects too. A plain juce::var copy would share them, and
    // setProperty below would then write display text in one language into the report itself.
    juce::var copy = nexory.clone();
    const juce::var gestures = copy.getProperty("gestures", {});
    if (const auto* items = gestures.getArray()) {
        for (const auto& gesture : *items) {
            if (auto* object = gesture.getDynamicObject(); object != nullptr && object->getProperty("kind") == "disk")
                object->setProperty("kind", pick(language, "droits du compte", "account's rights"));
        }
    }
    return copy;
}

}  // namespace

juce::String reportText(const juce::var& report, int language) {
    juce::MemoryOutputStream out(256);
    write(out, pick(language, "Diagnostic Harbelle Nexory", "Harbelle Nexory diagnostic") + ", " +
                   report.getProperty("createdAt", {}).toString() + "\n");
    // The report goes with a support request: it says what the diagnostic
    // did on the computer, not what happened to the file.
    write(out, pick(language, "Rapport en lecture seule : le diagnostic n'a rien modifié sur cet ordinateur.\n",
                    "Read-only report: the diagnostic changed nothing on this computer.\n"));
    write(out, pick(language,
                    "Aucun nom, e-mail, mot de passe, jeton, licence, clé ni adresse réseau. Les noms de projets sont "
                    "remplacés par « Projet 1 », « Projet 2 »...\n",
                    "No name, e-mail, password, token, licence, key or network address. The names of projects are "
                    "replaced with \"Project 1\", \"Project 2\"...\n"));
    // Present only when cutToSize had to go beyond its passes, so an ordinary report has no such
    // line.
    if (const juce::var cuts = report.getProperty("cutToFit", {}); cuts.isInt() || cuts.isInt64())
        write(out, pick(language, "Rapport trop long : ", "Report too long: ") + cuts.toString() +
                       pick(language, " listes ou textes raccourcis en plus pour tenir dans 1000000 octets.\n",
                            " more lists or texts shortened to fit in 1000000 bytes.\n"));
    write(out, "\n=== " + pick(language, "Conseils", "Advice") + " ===\n");
    write(out, adviceText(report, language));

    const juce::var sections = report.getProperty("sections", {});
    if (auto* object = sections.getDynamicObject()) {
        for (const auto& property : object->getProperties()) {
            const juce::String key = property.name.toString();
            write(out, "\n=== " + labelOf(key, language) + " ===\n");
            sectionText(out, key == "nexory" ? nexoryForText(property.value, language) : property.value, 0, language);
        }
    }

    const juce::var projects = report.getProperty("projects", {});
    if (const auto* items = projects.getArray(); items != nullptr && !items->isEmpty()) {
        write(out, "\n=== " + pick(language, "Noms de projets masqués", "Masked project names") + " ===\n");
        for (const auto& project : *items) {
            // Only a true boolean counts: a missing value, a number or a text reads as "no".
            const auto flag = [&](const char* key) {
                const juce::var v = project.getProperty(key, false);
                return v.isBool() && static_cast<bool>(v);
            };
            // Missing counts as sure. Only an explicit false drops the length from the line; a
            // project with length 12 and no "sure" gets ", 12 characters".
            const juce::var sure = project.getProperty("sure", true);
            juce::String line = "- " + scrubLabels(project.getProperty("name", {}).toString(), language);
            if (!sure.isBool() || static_cast<bool>(sure))
                line += ", " + project.getProperty("length", {}).toString() +
                        pick(language, " caractères", " characters");
            line += pick(language, ", accents : ", ", accents: ") +
                    (flag("accents") ? pick(language, "oui", "yes") : pick(language, "non", "no"));
            line += pick(language, ", caractères spéciaux : ", ", special characters: ") +
                    (flag("special") ? pick(language, "oui", "yes") : pick(language, "non", "no"));
            write(out, line + "\n");
        }
    }

    write(out, "\n=== " + pick(language, "Durées", "How long it took") + " ===\n");
    const juce::var timings = report.getProperty("timings", {});
    if (auto* object = timings.getDynamicObject()) {
        for (const auto& property : object->getProperties())
            write(out, labelOf(property.name.toString(), language) + labelSeparator(language) +
                           property.value.toString() + " ms\n");
    }

    const juce::var masked = report.getProperty("masked", {});
    if (auto* object = masked.getDynamicObject()) {
        juce::int64 total = 0;
        // Adds the counts of all kinds into one figure: 3 and 4 give 7. The kinds themselves are
        // not named in the text.
        for (const auto& property : object->getProperties()) total += static_cast<juce::int64>(property.value);
        write(out, pick(language, "Éléments masqués : ", "Items masked: ") + juce::String(total) + "\n");
    }

    write(out, pick(language, "\nFin du rapport.\n", "\nEnd of the report.\n"));
    return textOfStream(out);
}

}  // namespace torva::nexory::diagnostic
