// The scrubber's labels in the report's language.
#include "app/diagnostic/scrub/scrubber.h"

namespace torva::nexory::diagnostic {
namespace {

// Swaps each bracketed key found in a text for its French or English word, one table row at a
// time. The juce::String overload passes its UTF-8 bytes to the std::string_view overload, which
// does the search; a text without '[' goes back unchanged, since every key starts with that
// character.
struct LabelWords {
    std::string_view key;
    std::string_view french;
    std::string_view english;
};

// The "[Projet " key stops before the number, so in English "[Projet 3].als" becomes "[Project
// 3].als" and keeps its number.
constexpr LabelWords labelWords[] = {
    {"[email]", "[e-mail]", "[e-mail]"},
    {"[token]", "[jeton]", "[token]"},
    {"[secret]", "[secret]", "[secret]"},
    {"[id]", "[identifiant]", "[identifier]"},
    {"[ip]", "[adresse réseau]", "[network address]"},
    {"[mac]", "[adresse réseau]", "[network address]"},
    {"[url]", "[adresse web]", "[web address]"},
    {"[user]", "[autre compte]", "[another account]"},
    {"[name]", "[nom]", "[name]"},
    {"[disk]", "[autre disque]", "[another disk]"},
    {"[folder]", "[dossier]", "[folder]"},
    {"[temp]", "[dossier temporaire]", "[temporary folder]"},
    {"[audio file]", "[fichier]", "[file]"},
    {"[Projet ", "[Projet ", "[Project "},
    {"[computer]", "[ordinateur]", "[computer]"},
};

}  // namespace

std::string scrubLabels(std::string_view text, int language) {
    std::string out(text);
    for (const auto& row : labelWords) {
        const std::string_view word = language == 0 ? row.french : row.english;
        if (word == row.key) continue;
        std::size_t at = out.find(row.key);
        while (at != std::string::npos) {
            out.replace(at, row.key.size(), word);
            // Resumes after the inserted word, so text just written is not searched again for the
            // same key.
            at = out.find(row.key, at + word.size());
        }
    }
    return out;
}

juce::String scrubLabels(const juce::String& text, int language) {
    if (!text.containsChar('[')) return text;
    const std::string in = text.toStdString();
    const std::string out = scrubLabels(std::string_view(in), language);
    return juce::String::fromUTF8(out.data(), static_cast<int>(out.size()));
}

}  // namespace torva::nexory::diagnostic
