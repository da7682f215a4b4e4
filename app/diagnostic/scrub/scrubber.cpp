/*
 * Turns the known names of people, hosts and ids into one search list, then runs texts through a
 * fixed chain of replacement passes. The constructor fills the list through NameList and sorts it.
 * scrubText hands each pass the output of the one before, and the value, path and version entry
 * points all lead to it, except for an empty path or a plain version, which return early. The
 * Scrubber carries its counts and project numbers from one call to the next, so the texts of one
 * report must go through the same object.
 */
#include "app/diagnostic/scrub/scrubber.h"

#include <algorithm>
#include <array>

#include "app/diagnostic/scrub/internal/scrub_passes.h"
#include "app/diagnostic/base/text_helpers.h"

namespace torva::nexory::diagnostic {
namespace {

using namespace scrub;

// Words never taken as personal names unless forced: words of music, of
// accounts, of computers, of DAWs and vendors, articles, and our own.
constexpr std::string_view commonWords[] = {
    "studio", "audio", "music", "musique", "voix", "master", "drums",
    "user", "users", "utilisateur", "admin", "administrator", "administrateur", "owner", "default", "test", "public",
    "shared", "home",
    "mac", "macbook", "imac", "macos", "apple", "windows", "desktop", "laptop", "bureau", "pro", "air", "mini", "max",
    "one", "pc", "system", "system32", "program", "library",
    "live", "logic", "ableton", "reaper", "cubase", "nuendo", "bitwig", "reason", "tools", "protools", "avid",
    "steinberg", "plugin", "plugins",
    "the", "des", "les",
    "harbelle", "nexory", "torva", "sonwick", "calvenor", "pellimar",
};

bool isCommonWord(std::string_view lower) {
    return std::find(std::begin(commonWords), std::end(commonWords), lower) != std::end(commonWords);
}

// Writes into a vector it only refers to, so that vector must outlive it. It keeps every rule of
// Scrubber::names except the order, which the constructor sets afterwards.
class NameList {
public:
    explicit NameList(std::vector<std::string>& names) : names_(names) {}

    // forced skips only the common-word check; short and repeated names are refused either way.
    void add(std::string_view text, bool forced) {
        std::string lower = lowerAscii(text);
        if (characterCount(lower) < 3) return;
        if (!forced && isCommonWord(lower)) return;
        if (std::find(names_.begin(), names_.end(), lower) != names_.end()) return;
        names_.push_back(std::move(lower));
    }

    // A text with "@" gives itself and its part before the "@"; any other
    // gives itself and each of its words.
    void addParts(std::string_view text) {
        if (const auto atSign = text.find('@'); atSign != std::string_view::npos) {
            add(text, true);
            add(text.substr(0, atSign), false);
            return;
        }
        // "Anna Studio" gives "anna studio" and "anna"; "studio" alone is refused as a common
        // word.
        add(text, hasSpaceOrDash(text));
        std::size_t i = 0;
        while (i < text.size()) {
            if (!isWordByte(at(text, i))) {
                ++i;
                continue;
            }
            const std::size_t start = i;
            while (i < text.size() && isWordByte(at(text, i))) ++i;
            add(text.substr(start, i - start), false);
        }
    }

    void addHost(std::string_view text) {
        if (const auto atSign = text.find('@'); atSign != std::string_view::npos) {
            add(text, true);
            add(text.substr(0, atSign), false);
        } else {
            add(text, hasSpaceOrDash(text));
        }
        // "anna-mac.local" also gives "anna-mac". Without a dot, first is the whole text again and
        // the duplicate check drops it.
        const std::string_view first = text.substr(0, text.find('.'));
        add(first, hasSpaceOrDash(first));
    }

    // Ids skip the common-word check, but need at least 5 bytes.
    void addId(std::string_view text) {
        if (text.size() <= 4) return;
        std::string lower = lowerAscii(text);
        if (characterCount(lower) < 3) return;
        if (std::find(names_.begin(), names_.end(), lower) != names_.end()) return;
        names_.push_back(std::move(lower));
    }

private:
    static bool hasSpaceOrDash(std::string_view text) { return text.find_first_of(" -") != std::string_view::npos; }

    std::vector<std::string>& names_;
};

bool isPlainVersionByte(unsigned char c) {
    return isAlnum(c) || c == ' ' || c == '(' || c == ')' || c == '+' || c == '-' || c == '.' || c == '_';
}

// Any other character restarts the run, so two groups of 10 digits joined by a dot do not count as
// 20.
bool hasLongAlnumRun(std::string_view text) {
    std::size_t run = 0;
    for (const char c : text) {
        run = isAlnum(static_cast<unsigned char>(c)) ? run + 1 : 0;
        if (run >= 20) return true;
    }
    return false;
}

}  // namespace

Scrubber::Scrubber(MaskedNames masked, bool keepNames)
    : keepFileNames(keepNames), ownHost(std::move(masked.ownHost)), homes(std::move(masked.homes)) {
    NameList list(names);
    // Added whole and not forced, so an account called "admin" does not make that word a name to
    // mask.
    list.add(masked.userName, false);
    for (const auto& person : masked.people) list.addParts(person);
    for (const auto& host : masked.hosts) list.addHost(host);
    for (const auto& id : masked.ids) list.addId(id);
    // With "anna studio" ahead of "anna", a search in list order meets the full name before its
    // part. Names of equal length keep the order they were added in.
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string scrubText(Scrubber& scrubber, std::string_view text) {
    std::string out = cleanText(shortened(text, 8192));
    out = webAddresses(scrubber, out);
    out = secretValues(scrubber, out);
    out = emailAddresses(scrubber, out);
    out = identifiers(scrubber, out);
    out = homeFolders(scrubber, out);
    out = privatePaths(scrubber, out);
    if (!scrubber.keepFileNames) out = fileNames(scrubber, out);
    out = personalNames(scrubber, out);
    return deviceOwners(scrubber, out);
}

std::string scrubValue(Scrubber& scrubber, std::string_view text) { return scrubText(scrubber, text); }

std::string scrubPath(Scrubber& scrubber, std::string_view path) {
    if (path.empty()) return {};
    std::string quoted = "\"";
    quoted.append(path);
    quoted += '"';
    std::string out = scrubText(scrubber, quoted);
    // The quotes come off only if both are still there; the size check keeps a single quote from
    // counting as both ends.
    if (out.size() >= 2 && out.front() == '"' && out.back() == '"') return out.substr(1, out.size() - 2);
    return out;
}

std::string scrubVersion(Scrubber& scrubber, std::string_view version) {
    // An empty version, one over 48 bytes or one with a character such as "/" or "@" takes the
    // full pipeline.
    const bool plain = !version.empty() && version.size() <= 48 &&
                       std::all_of(version.begin(), version.end(),
                                   [](char c) { return isPlainVersionByte(static_cast<unsigned char>(c)); });
    if (plain && !hasLongAlnumRun(version) &&
        std::none_of(scrubber.names.begin(), scrubber.names.end(),
                     [&](const std::string& name) { return containsNoCase(version, name); }))
        return std::string(version);
    return scrubText(scrubber, version);
}

}  // namespace torva::nexory::diagnostic
