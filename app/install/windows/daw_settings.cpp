/*
 * Pulls plug-in folders out of four hosts' settings. Each reader cuts its input to
 * settingsFileLimit, finds the entries of its own format and hands every candidate text to
 * addFolderText. There isNetworkPath cleans or refuses the text, placeKey recognises a folder
 * already listed and mergeFormats joins the formats. The readers share no state, and malformed
 * entries are skipped, so a damaged file gives fewer places rather than an error.
 */
#include "app/install/windows/daw_settings.h"

#include <array>
#include <cstdint>

#include "platform/base/utf16.h"

namespace torva::nexory {
namespace {

// Also the whitelist of mergeFormats: a format missing here vanishes as soon as two entries for
// one folder are merged.
constexpr std::array<std::string_view, 5> formatOrder = {"vst2", "vst3", "clap", "aax", "au"};
constexpr std::array<std::string_view, 10> remoteSchemes = {"smb:",  "afp:",  "nfs:",   "cifs:",    "ftp:",
                                                            "sftp:", "http:", "https:", "webdav:", "file:"};

// Counted in UTF-16 units, so a text takes up to 1600 bytes in the file.
constexpr std::size_t abletonTextUnits = 800;
// The length of the attribute x:id="userPaths" itself: anything shorter cannot contain it.
constexpr std::size_t studioOneShortest = 16;

bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && isTrimmed(text.front())) text.remove_prefix(1);
    while (!text.empty() && isTrimmed(text.back())) text.remove_suffix(1);
    return text;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

bool startsWithAscii(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsAscii(text.substr(0, prefix.size()), prefix);
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isSlash(char c) { return c == '/' || c == '\\'; }

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é", stored as C3 A9,
// counts once.
std::size_t codePoints(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

// Compares whole words between spaces, so "vst" is not found in "vst2 vst3". The last word has no
// space after it; its end is clamped to the text's size, and the next start then lies past it and
// ends the loop.
bool hasWord(std::string_view text, std::string_view word) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        if (text.substr(start, end - start) == word) return true;
        start = end + 1;
    }
    return false;
}

// Lines of a settings text: the UTF-8 byte order mark skipped, split at line
// feeds, a carriage return at a line's end dropped.
std::vector<std::string_view> linesOf(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<std::string_view> lines;
    // The lines are views into the caller's text, which must outlive them. A final line without a
    // line feed is kept, while a text ending in one adds no empty line after it.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Reads four bytes without a bounds check; the caller makes sure that at + 3 lies inside. The cast
// to unsigned char keeps bytes from 0x80 up from being sign-extended into the higher ones.
std::uint32_t littleEndian32(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

// UTF-16LE units to UTF-8; none when a surrogate is unpaired.
std::optional<std::string> utf8OfUnits(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              static_cast<unsigned char>(bytes[i + 1]) << 8));
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        // A high surrogate must be followed at once by a low one, and both are then stepped over:
        // D83D DE00 passes, D83D 0041 does not. A low one met on its own is refused below.
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return std::nullopt;
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        }
    }
    return platform::utf8Of(units);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undoes the two layers in the reverse order of writing: XML entities first, then percent escapes.
// Each layer is decoded once, so "&amp;lt;" becomes "&lt;" and stays so, and "%2520" becomes
// "%20".
std::string decodeAttribute(std::string_view value) {
    static constexpr std::array<std::pair<std::string_view, char>, 5> entities = {
        {{"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}}};
    std::string plain;
    for (std::size_t i = 0; i < value.size();) {
        bool replaced = false;
        if (value[i] == '&') {
            for (const auto& [entity, character] : entities) {
                if (value.substr(i).starts_with(entity)) {
                    plain += character;
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) plain += value[i++];
    }
    std::string decoded;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // "%20" gives 2 * 16 + 0 = 32, a space. A percent sign without two hex digits after it is
        // kept as it stands. The result may hold any byte, control bytes included, which
        // isNetworkPath refuses later.
        if (plain[i] == '%' && i + 2 < plain.size() && hexValue(plain[i + 1]) >= 0 && hexValue(plain[i + 2]) >= 0) {
            decoded += static_cast<char>(hexValue(plain[i + 1]) * 16 + hexValue(plain[i + 2]));
            i += 2;
        } else {
            decoded += plain[i];
        }
    }
    return decoded;
}

// The url="..." values of one userPaths list, in order.
void studioOneUrls(std::string_view list, std::vector<std::string_view>& urls) {
    for (std::size_t at = list.find("url"); at != std::string_view::npos; at = list.find("url", at + 1)) {
        // The name must follow white space, so that the tail of a longer attribute name ending in
        // "url" is not taken.
        if (at != 0 && !isTrimmed(list[at - 1])) continue;
        if (list.substr(at + 3, 2) != "=\"") continue;
        const std::size_t start = at + 5;
        const std::size_t end = list.find('"', start);
        if (end == std::string_view::npos) return;  // a value without its closing quote ends the list
        urls.push_back(list.substr(start, end - start));
        // Resuming after the closing quote keeps a "url" inside the value from being read as
        // another attribute.
        at = end;
    }
}

}  // namespace

// Returns the cleaned folder when the text is accepted, and nothing when it is refused: a value
// here means a local, absolute path. Only the text is examined; the disk is not touched, so the
// folder need not exist.
std::optional<std::string> isNetworkPath(std::string_view raw, std::string_view home) {
    std::string_view view = trim(raw);
    // Only a matching pair of quotes is removed, once, and the inside is trimmed again. The size
    // test keeps a lone quote from counting as both its opening and its closing one.
    if (view.size() > 1 && (view.front() == '"' || view.front() == '\'') && view.back() == view.front())
        view = trim(view.substr(1, view.size() - 2));
    if (view.empty() || view.size() > folderTextLimitBefore) return std::nullopt;
    std::string text(view);
    if (text.front() == '~') {
        // "~name/..." and a bare "~" are refused, as is any "~" when home is empty, which is what
        // the readers below pass.
        if (text.size() < 2 || text[1] != '/' || home.empty() || home.front() != '/') return std::nullopt;
        std::string_view base = home;
        while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
        // The slash after "~" is kept and those at the end of home are dropped: "~/VST" with home
        // "/Users/me/" gives "/Users/me/VST".
        text = std::string(base) + text.substr(1);
    }
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    // Two leading slashes of either kind are the UNC form, \\server\share.
    if (text.size() >= 2 && isSlash(text[0]) && isSlash(text[1])) return std::nullopt;
    if (text.size() > 2 && text.find("://") != std::string::npos) return std::nullopt;
    // Catches schemes written without "//" too, such as "smb:share", in any letter case.
    for (const auto scheme : remoteSchemes)
        if (startsWithAscii(text, scheme)) return std::nullopt;
    // A drive needs its slash: "C:\VST" passes, while "C:VST", relative to the drive's current
    // folder, does not.
    const bool drive = text.size() >= 3 && isAsciiLetter(text[0]) && text[1] == ':' && isSlash(text[2]);
    if (!drive && text.front() != '/') return std::nullopt;
    if (codePoints(text) > folderTextLimitAfter) return std::nullopt;
    return text;
}

std::string mergeFormats(std::string_view a, std::string_view b) {
    std::string merged;
    for (const auto format : formatOrder) {
        if (!hasWord(a, format) && !hasWord(b, format)) continue;
        if (!merged.empty()) merged += ' ';
        merged += format;
    }
    return merged;
}

// For comparing only, never as a path to open. "C:\VST\" and "c:/vst" both give "c:/vst".
// Backslashes are turned only after a drive letter, as elsewhere they can be part of a name. Only
// ASCII letters are lowered, so names that differ in the case of an accented letter stay apart.
std::string placeKey(std::string_view folder) {
    std::string key;
    key.reserve(folder.size());
    for (const char c : folder) key += lowerAscii(c);
    if (key.size() >= 2 && isAsciiLetter(key[0]) && key[1] == ':')
        for (char& c : key)
            if (c == '\\') c = '/';
    while (key.size() > 1 && isSlash(key.back())) key.pop_back();
    return key;
}

void addFolderText(std::vector<FoundPlace>& list, std::string_view text, std::string_view home,
                   std::string_view formats, std::string_view source) {
    if (list.size() >= placesLimit) return;
    const auto folder = isNetworkPath(text, home);
    if (!folder) return;
    const std::string key = placeKey(*folder);
    // The first spelling and the first source stay; a later entry for the same folder only adds
    // its formats.
    for (auto& place : list) {
        if (placeKey(place.folder) == key) {
            place.formats = mergeFormats(place.formats, formats);
            return;
        }
    }
    list.push_back({*folder, std::string(formats), std::string(source)});
}

std::vector<FoundPlace> reaperFolders(std::string_view ini) {
    std::vector<FoundPlace> list;
    bool inReaper = false;
    for (const auto raw : linesOf(ini.substr(0, settingsFileLimit))) {
        const std::string_view line = trim(raw);
        if (line.empty()) continue;
        if (line.front() == '[') {
            // Any other section header switches reading off again, so equal keys in other sections
            // are ignored.
            inReaper = equalsAscii(line, "[reaper]");
            continue;
        }
        if (!inReaper) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trim(line.substr(0, equals));
        std::string_view formats;
        if (equalsAscii(key, "vstpath") || equalsAscii(key, "vstpath64") || equalsAscii(key, "vstpath_arm64") ||
            equalsAscii(key, "vstpath_arm64ec"))
            formats = "vst2 vst3";
        else if (key.size() >= 10 && startsWithAscii(key, "clap_path_"))
            formats = "clap";
        else
            continue;
        std::string_view value = line.substr(equals + 1);
        // The value is a list split at semicolons: "C:\A;;D:\B" gives three pieces, and
        // addFolderText drops the empty one. The last piece has no semicolon after it, so it is
        // added before the loop ends.
        while (true) {
            const std::size_t semicolon = value.find(';');
            addFolderText(list, value.substr(0, semicolon), "", formats, "reaper");
            if (semicolon == std::string_view::npos) break;
            value.remove_prefix(semicolon + 1);
        }
    }
    return list;
}

std::vector<FoundPlace> abletonFolders(std::string_view preferences) {
    std::vector<FoundPlace> list;
    const std::string_view bytes = preferences.substr(0, settingsFileLimit);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> markers = {
        {{"\x0FVst2Preferences", "vst2"}, {"\x0FVst3Preferences", "vst3"}}};
    for (const auto& [marker, formats] : markers) {
        // Searches the raw bytes for the marker instead of parsing the file. The marker may also
        // occur where no such record follows, so the ten bytes after it must look plausible before
        // a text is read.
        for (std::size_t at = bytes.find(marker); at != std::string_view::npos; at = bytes.find(marker, at + 1)) {
            const std::size_t head = at + marker.size();
            // The ten bytes are a 32-bit number, two single bytes and the 32-bit length of the
            // text. The marker lies inside bytes, so the subtraction cannot wrap.
            if (bytes.size() - head < 10) continue;
            const std::uint32_t first = littleEndian32(bytes, head);
            const auto second = static_cast<unsigned char>(bytes[head + 4]);
            const auto flag = static_cast<unsigned char>(bytes[head + 5]);
            const std::uint32_t count = littleEndian32(bytes, head + 6);
            if (first > 255 || second > 1 || flag > 1 || count < 1 || count > abletonTextUnits) continue;
            const std::size_t textStart = head + 10;
            // count is in UTF-16 units, two bytes each. Its cap was tested just before, and the
            // product is made in size_t, so a hostile length can neither overflow nor read past
            // the end.
            if (bytes.size() - textStart < 2 * static_cast<std::size_t>(count)) continue;
            if (flag != 1) continue;
            if (const auto text = utf8OfUnits(bytes.substr(textStart, 2 * static_cast<std::size_t>(count))))
                addFolderText(list, *text, "", formats, "ableton");
        }
    }
    return list;
}

std::vector<FoundPlace> studioOneFolders(std::string_view settings, std::string_view formats) {
    std::vector<FoundPlace> list;
    if (settings.size() < studioOneShortest) return list;
    const std::string_view text = settings.substr(0, settingsFileLimit);
    static constexpr std::string_view attribute = "x:id=\"userPaths\"";
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(attribute, from);
        if (at == std::string_view::npos) return list;
        // Goes back to the tag that holds the attribute; the same attribute on an element other
        // than a List is passed over.
        const std::size_t open = text.rfind('<', at);
        if (open == std::string_view::npos || !text.substr(open).starts_with("<List")) {
            from = at + 1;
            continue;
        }
        const std::size_t close = text.find("</List>", at);
        // A list cut off before its closing tag is still read, up to the end of the text, and is
        // then the last one.
        const std::string_view body = text.substr(at, close == std::string_view::npos ? text.size() - at : close - at);
        std::vector<std::string_view> urls;
        studioOneUrls(body, urls);
        for (const auto url : urls) {
            const std::string value = decodeAttribute(url);
            if (!startsWithAscii(value, "file:///")) continue;
            std::string folder = value.substr(7);
            if (folder.size() > 2 && isAsciiLetter(folder[1]) && folder[2] == ':') folder.erase(0, 1);
            addFolderText(list, folder, "", formats, "studio-one");
        }
        if (close == std::string_view::npos) return list;
        from = close + 7;
    }
}

std::vector<FoundPlace> flStudioLists(std::string_view lists) {
    std::vector<FoundPlace> list;
    bool counting = false;
    std::string path;
    std::optional<int> plugClass;
    // Path and class can come in either order, so a section is judged only once it is complete.
    // Without both, or with a class other than these three, it gives no place.
    const auto endSection = [&] {
        if (counting && !path.empty() && plugClass) {
            if (*plugClass == 0) addFolderText(list, path, "", "vst2 vst3 clap", "fl-studio");
            if (*plugClass == 7) addFolderText(list, path, "", "vst3", "fl-studio");
            if (*plugClass == 11) addFolderText(list, path, "", "clap", "fl-studio");
        }
        path.clear();
        plugClass.reset();
    };
    for (const auto raw : linesOf(lists.substr(0, settingsFileLimit))) {
        const std::string_view line = trim(raw);
        if (line.empty()) continue;
        if (line.front() == '[') {
            // Must run before counting changes, because it still judges the section that just
            // ended.
            endSection();
            counting = startsWithAscii(line, "[list_");
            continue;
        }
        if (!counting) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trim(line.substr(0, equals));
        const std::string_view value = trim(line.substr(equals + 1));
        if (equalsAscii(key, "path")) {
            path = std::string(value);
        } else if (equalsAscii(key, "plugclass")) {
            // Cleared first, so an unreadable later value discards an earlier one. Four digits at
            // most keep std::stoi in range.
            plugClass.reset();
            if (!value.empty() && value.size() <= 4 &&
                value.find_first_not_of("0123456789") == std::string_view::npos)
                plugClass = std::stoi(std::string(value));
        }
    }
    // The last section has no header after it to close it.
    endSection();
    return list;
}

}  // namespace torva::nexory
