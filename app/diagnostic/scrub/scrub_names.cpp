// Passes 8 and 9 of the scrubber: personal names, and owners named beside a
// device ("iPhone de Jeanne", "Paul's MacBook").
#include "app/diagnostic/scrub/internal/scrub_passes.h"

namespace torva::nexory::diagnostic::scrub {
namespace {

// Masks people's names in two ways, writing "[name]" and counting each replacement in the
// scrubber. personalNames looks for the names held in scrubber.names, while deviceOwners needs no
// such list and takes the word that stands next to a known device. For each device it first
// rebuilds the text to mask an owner after the device, then edits that result in place for an
// owner before it.
constexpr std::string_view deviceWords[] = {"AirPods Max", "AirPods Pro", "AirPods",  "iPhone",
                                            "iPad",        "MacBook Pro", "MacBook Air", "MacBook",
                                            "iMac",        "Mac mini",    "Mac Studio"};
constexpr std::string_view connectorsAfter[] = {" de ", " d'", " d\xE2\x80\x99"};
constexpr std::string_view connectorsBefore[] = {"\xE2\x80\x99s ", "'s "};

// The hyphen is added so that a compound such as "Jean-Paul" is taken whole after a connector.
bool isOwnerByte(unsigned char c) { return isWordByte(c) || c == '-'; }

// "<device> de <owner>": the owner's name after the connector.
std::string ownerAfter(Scrubber& scrubber, std::string_view text, std::string_view device) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (!startsWithNoCase(text, pos, device)) {
            out.push_back(text[pos++]);
            continue;
        }
        const std::size_t after = pos + device.size();
        out.append(text.substr(pos, device.size()));
        pos = after;
        for (const std::string_view connector : connectorsAfter) {
            if (!startsWithNoCase(text, after, connector)) continue;
            const std::size_t nameStart = after + connector.size();
            // A bracket here means the owner is already a label. Nothing is lost on this break:
            // pos sits just after the device, so the main loop copies the connector and the label.
            if (at(text, nameStart) == '[') break;
            std::size_t nameEnd = nameStart;
            while (nameEnd < text.size() && isOwnerByte(at(text, nameEnd))) ++nameEnd;
            if (nameEnd == nameStart) break;
            // In "iPhone de Jeanne" the device ends at 6, the connector at 10 and the name at 16,
            // giving "iPhone de [name]".
            out.append(text.substr(after, connector.size()));
            out += "[name]";
            count(scrubber, "name");
            pos = nameEnd;
            break;
        }
    }
    return out;
}

// "<owner>'s <device>": the word before the connector.
void ownerBefore(Scrubber& scrubber, std::string& text, std::string_view device, std::string_view connector) {
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t hit = std::string::npos;
        for (std::size_t i = from; i + connector.size() + device.size() <= text.size(); ++i) {
            if (startsWithNoCase(text, i, connector) && startsWithNoCase(text, i + connector.size(), device)) {
                hit = i;
                break;
            }
        }
        if (hit == std::string::npos) return;
        // No owner can precede a connector at position 0, and a ']' before it marks an owner
        // already masked, perhaps while handling a longer device name.
        if (hit == 0 || text[hit - 1] == ']') {
            from = hit + 1;
            continue;
        }
        std::size_t start = hit;
        while (start > 0 && isWordByte(static_cast<unsigned char>(text[start - 1]))) --start;
        if (start == hit) {
            from = hit + 1;
            continue;
        }
        text.replace(start, hit - start, "[name]");
        count(scrubber, "name");
        // Six is the length of "[name]", so the search goes on at the connector that followed the
        // owner.
        from = start + 6;
    }
}

}  // namespace

std::string personalNames(Scrubber& scrubber, std::string_view input) {
    std::string text(input);
    // Names apply in list order, each to the previous result. A full name has to come before its
    // parts: once "Jean" is replaced, "Jean Dupont" no longer matches.
    for (const auto& name : scrubber.names) {
        std::string out;
        out.reserve(text.size());
        std::size_t pos = 0;
        while (pos < text.size()) {
            const bool match = startsWithNoCase(text, pos, name) && (pos == 0 || !isWordByte(at(text, pos - 1))) &&
                               !isWordByte(at(text, pos + name.size()));
            if (!match) {
                out.push_back(text[pos++]);
                continue;
            }
            out += "[name]";
            count(scrubber, "name");
            pos += name.size();
        }
        text = std::move(out);
    }
    return text;
}

std::string deviceOwners(Scrubber& scrubber, std::string_view input) {
    std::string text(input);
    for (const std::string_view device : deviceWords) {
        text = ownerAfter(scrubber, text, device);
        for (const std::string_view connector : connectorsBefore) ownerBefore(scrubber, text, device, connector);
    }
    return text;
}

}  // namespace torva::nexory::diagnostic::scrub
