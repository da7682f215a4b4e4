// Passes 5 to 7 of the scrubber: the account's home folders, the private
// parts of paths, and the names of project, audio and document files.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/diagnostic/scrub/internal/scrub_passes.h"
#include "app/diagnostic/base/text_helpers.h"

namespace torva::nexory::diagnostic::scrub {
namespace {

// Masks paths and file names in three passes, each of which copies its input from left to right
// into a new string and writes labels where something matches. homeFolders turns the known home
// folders into "~", and privatePaths depends on that form to treat what lies below them.
// privatePaths tries a fixed list of rules at each plausible path start, and the first that
// applies consumes the path. fileNames then looks for known extensions and walks back over what it
// has already written to find the name. Counts and project numbers gather in the shared Scrubber.
template <std::size_t N>
bool listed(const std::string_view (&list)[N], std::string_view lowerWord) {
    return std::find(std::begin(list), std::end(list), lowerWord) != std::end(list);
}

// A last component with one of these extensions may survive when the folders above it are masked.
// Entries are lower case and have no dot, because listed compares them exactly with lowered text.
constexpr std::string_view keepExtensions[] = {"vst3", "component", "vst", "clap", "aaxplugin", "dll", "exe", "app",
                                               "dylib", "framework", "bundle", "ips", "log", "txt", "ini", "xml"};
constexpr std::string_view projectExtensions[] = {"als", "alp", "logicx", "band", "cpr", "npr", "bak",
                                                  "ptx", "ptf", "rpp", "rpp-bak", "flp", "song", "bwproject",
                                                  "rns", "dpdoc", "cwp", "aup3", "aaf", "omf"};
// For these fileNames drops the name and keeps the extension, without the numbering that project
// files get.
constexpr std::string_view audioExtensions[] = {"wav", "wave", "aif", "aiff", "aifc", "mp3", "m4a", "flac",
                                                "ogg", "opus", "caf", "rex", "rx2", "w64", "mid", "midi",
                                                "mov", "mp4", "pdf", "doc", "docx", "jpg", "jpeg", "heic",
                                                "aup", "xls", "xlsx", "asd", "alc"};
// Narrower than keepExtensions: below a masked home folder a .log or .txt name is dropped, while a
// .vst3 name stays.
constexpr std::string_view homeProgramExtensions[] = {"app", "vst3", "component", "vst", "clap", "aaxplugin", "dll", "exe"};
constexpr std::string_view wellKnownHomeFolders[] = {"desktop", "bureau", "downloads", "documents",
                                                     "music", "movies", "pictures", "onedrive"};
// Paths under these home folders are left as they are, except those in the parts of "library"
// listed in privateLibraryFolders.
constexpr std::string_view homeProgramFolders[] = {"library", "appdata", "applications", ".vst3", ".vst", ".clap"};
constexpr std::string_view privateLibraryFolders[] = {"mobile documents", "cloudstorage", "containers",
                                                      "group containers", "mail", "messages", "calendars",
                                                      "safari", "cookies", "keychains", "onedrive"};

// Expects a lowered name. The prefixes also accept "program files (x86)" and short forms such as
// "progra~1".
bool isSystemFolderOfDrive(std::string_view lowerFirst) {
    return lowerFirst.starts_with("program files") || lowerFirst.starts_with("progra~") || lowerFirst == "windows" ||
           lowerFirst == "programdata";
}

// Runs of slashes, and slashes at either end, give no empty parts. The parts are views into
// `path`, so its storage must outlive them.
std::vector<std::string_view> splitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && isSlash(at(path, i))) ++i;
        const std::size_t start = i;
        while (i < path.size() && !isSlash(at(path, i))) ++i;
        if (i > start) parts.push_back(path.substr(start, i - start));
    }
    return parts;
}

// Spaces stay inside a component, so "Mobile Documents" is read as one folder.
std::size_t componentEnd(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        const unsigned char c = at(text, pos);
        if (isSlash(c) || c == '"' || c == '\n' || c == '<' || c == '>' || c == '|') return pos;
        ++pos;
    }
    return text.size();
}

// Spaces do not end a path; quotes around it do.
std::size_t pathEnd(std::string_view text, std::size_t pos) {
    // A path that opens right after a quote runs to the closing quote on the same line, so a ';'
    // or ": " inside it does not cut it short.
    if (pos != 0 && at(text, pos - 1) == '"') {
        const std::size_t close = text.find('"', pos);
        if (close != std::string_view::npos && text.substr(pos, close - pos).find('\n') == std::string_view::npos)
            return close;
    }
    for (std::size_t i = pos; i < text.size(); ++i) {
        const unsigned char c = at(text, i);
        if (c == '"' || c == '\t' || c == '\n' || c == '\r' || c == ';' || c == '<' || c == '>' || c == '|') return i;
        // An apostrophe followed by a word byte belongs to the name, as in "Paul's Mix"; otherwise
        // it is taken as a closing quote.
        if (c == '\'' && (i + 1 >= text.size() || !isWordByte(at(text, i + 1)))) return i;
        // Separates a path from the message after it: "/tmp/a.log: not found" ends before the
        // colon, while the colon of "C:\" is passed over.
        if (c == ':' && at(text, i + 1) == ' ' && i + 1 < text.size()) return i;
    }
    return text.size();
}

// Gives an empty view when the path ends in a slash, which hasKeepExtension then rejects.
std::string_view lastComponent(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Returns the lowered extension without its dot. A missing dot, a final dot or more than 11 bytes
// after the dot gives an empty string, which callers read as no extension.
std::string extensionOf(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || fileName.size() - dot - 1 > 11) return {};
    return lowerAscii(fileName.substr(dot + 1));
}

bool hasKeepExtension(std::string_view fileName) {
    const std::string extension = extensionOf(fileName);
    return !extension.empty() && listed(keepExtensions, extension);
}

// The length of the components matched at `pos`, each after 1 to 4 slashes
// (the first too when `leading`); 0 when they do not match there.
template <typename Components>
std::size_t matchComponents(std::string_view text, std::size_t pos, const Components& components, bool leading) {
    // With "Users" and `leading`, "/Users/x" gives 6, the slash included and the following one
    // left out. Without `leading`, "C:" and "Users" match "C:\Users" and give 8.
    std::size_t i = pos;
    bool first = true;
    for (const auto& component : components) {
        if (!first || leading) {
            std::size_t slashes = 0;
            // Accepting up to four slashes lets paths with doubled or twice-doubled backslashes
            // match; a fifth makes the component comparison fail.
            while (slashes < 4 && isSlash(at(text, i)) && i < text.size()) {
                ++slashes;
                ++i;
            }
            if (slashes == 0) return 0;
        }
        first = false;
        if (!startsWithNoCase(text, i, component)) return 0;
        i += component.size();
    }
    // The last component must end here, so "/Users2" is not taken for "/Users".
    if (i < text.size() && isWordByte(at(text, i))) return 0;
    return i - pos;
}

std::size_t skipSlashes(std::string_view text, std::size_t i) {
    while (i < text.size() && isSlash(at(text, i))) ++i;
    return i;
}

// Keeps the rules from starting in the middle of a path or word. A ']' or '~' before the position
// means that an earlier label or home mark covers the start of this path. A '~' itself is held to
// a looser test, as it may follow a slash or a bracket.
bool isCandidate(std::string_view text, std::size_t pos) {
    if (pos == 0) return true;
    const unsigned char previous = at(text, pos - 1);
    if (at(text, pos) == '~') return !isWordByte(previous);
    return !(isAlnum(previous) || previous >= 0x80 || isSlash(previous) || previous == '.' || previous == '~' ||
             previous == ']');
}

// Each rule writes into `out` and gives the position where the scan goes
// on, or nothing when it does not apply at `pos`.
std::optional<std::size_t> otherAccount(Scrubber& scrubber, std::string_view text, std::size_t pos, std::string& out) {
    constexpr std::string_view users[] = {"Users"};
    constexpr std::string_view home[] = {"home"};
    std::size_t root = matchComponents(text, pos, users, true);
    // Tries the drive form, such as "C:\Users", where the drive letter and its colon act as the
    // first component.
    if (root == 0 && isAlnum(at(text, pos)) && at(text, pos + 1) == ':' && pos + 1 < text.size()) {
        const std::string_view driveAndUsers[] = {text.substr(pos, 2), "Users"};
        root = matchComponents(text, pos, driveAndUsers, false);
    }
    if (root == 0) root = matchComponents(text, pos, home, true);
    if (root == 0 || !isSlash(at(text, pos + root)) || pos + root >= text.size()) return std::nullopt;
    const std::size_t account = skipSlashes(text, pos + root);
    const std::string name = lowerAscii(text.substr(account, componentEnd(text, account) - account));
    // These folders name no account. "/Users/Shared" then stays as it is, but "C:\Users\Public\x"
    // goes on to driveFolder, which writes "C:\[folder]".
    if (name == "shared" || name == "public") return std::nullopt;
    // The macOS, Windows and /home forms all give this same text, and the rest of the path is
    // dropped, file name included.
    out += "/Users/[user]";
    count(scrubber, "home");
    out += "/[folder]";
    return pathEnd(text, account);
}

std::optional<std::size_t> otherDisk(Scrubber& scrubber, std::string_view text, std::size_t pos, std::string& out) {
    constexpr std::string_view volumes[] = {"Volumes"};
    const std::size_t root = matchComponents(text, pos, volumes, true);
    if (root == 0 || !isSlash(at(text, pos + root)) || pos + root >= text.size()) return std::nullopt;
    const std::size_t end = pathEnd(text, pos);
    out += "/Volumes/[disk]";
    count(scrubber, "disk");
    const std::string_view path = text.substr(pos, end - pos);
    const std::string_view rest = text.substr(skipSlashes(text, pos + root), end - std::min(end, skipSlashes(text, pos + root)));
    const std::string_view last = lastComponent(path);
    // When the last component is as long as `rest`, it is the disk's own name and must not be
    // copied. "/Volumes/Data/Synth.vst3" gives "/Volumes/[disk]/Synth.vst3", while
    // "/Volumes/Synth.app" gives just "/Volumes/[disk]".
    if (hasKeepExtension(last) && last.size() < rest.size()) {
        out += '/';
        out.append(last);
    }
    return end;
}

std::optional<std::size_t> temporaryFolder(Scrubber& scrubber, std::string_view text, std::size_t pos, std::string& out) {
    constexpr std::string_view varFolders[] = {"var", "folders"};
    constexpr std::string_view privateVarFolders[] = {"private", "var", "folders"};
    if (matchComponents(text, pos, varFolders, true) == 0 && matchComponents(text, pos, privateVarFolders, true) == 0)
        return std::nullopt;
    const std::size_t end = pathEnd(text, pos);
    const std::string_view path = text.substr(pos, end - pos);
    // AppTranslocation is the folder from which macOS runs some downloaded apps, so its presence
    // is kept although the rest of the path goes.
    out += containsNoCase(path, "AppTranslocation") ? "[temp]/AppTranslocation" : "[temp]";
    count(scrubber, "home");
    const std::string_view last = lastComponent(path);
    if (hasKeepExtension(last)) {
        out += '/';
        out.append(last);
    }
    return end;
}

// Takes "\\" followed by a word byte and drops server, share and file name alike; no extension is
// spared here.
std::optional<std::size_t> networkShare(Scrubber& scrubber, std::string_view text, std::size_t pos, std::string& out) {
    if (!(at(text, pos) == '\\' && at(text, pos + 1) == '\\' && isWordByte(at(text, pos + 2)) && pos + 2 < text.size()))
        return std::nullopt;
    out += "\\\\[disk]";
    count(scrubber, "disk");
    return pathEnd(text, pos);
}

std::optional<std::size_t> driveFolder(Scrubber& scrubber, std::string_view text, std::size_t pos, std::string& out) {
    if (!(isLetter(at(text, pos)) && at(text, pos + 1) == ':' && isSlash(at(text, pos + 2)) && pos + 2 < text.size()))
        return std::nullopt;
    const std::size_t first = skipSlashes(text, pos + 2);
    const std::string folder = lowerAscii(text.substr(first, componentEnd(text, first) - first));
    // System folders of the drive are left readable, as is a bare "D:\", which has no folder to
    // hide.
    if (folder.empty() || isSystemFolderOfDrive(folder)) return std::nullopt;
    const std::size_t end = pathEnd(text, pos);
    const std::string_view path = text.substr(pos, end - pos);
    out.append(path.substr(0, 2));
    out += "\\[folder]";
    count(scrubber, "folder");
    const std::string_view last = lastComponent(path);
    // path.substr(3) is what follows "D:\", so a file directly in the root counts as the masked
    // part. "D:\Plugins\Synth.dll" gives "D:\[folder]\Synth.dll", but "D:\Synth.dll" gives
    // "D:\[folder]".
    if (hasKeepExtension(last) && last != path.substr(3)) {
        out += '\\';
        out.append(last);
    }
    return end;
}

// Works on the "~" that homeFolders writes. `q` is the first folder below it and `p` the second,
// both lowered for the lists; `spelled` keeps the original case for output.
std::optional<std::size_t> homeSubfolder(Scrubber& scrubber, std::string_view text, std::size_t pos, std::string& out) {
    if (!(at(text, pos) == '~' && isSlash(at(text, pos + 1)) && pos + 1 < text.size())) return std::nullopt;
    const std::size_t qStart = skipSlashes(text, pos + 1);
    const std::size_t qEnd = componentEnd(text, qStart);
    const std::size_t pStart = skipSlashes(text, qEnd);
    const std::size_t pEnd = componentEnd(text, pStart);
    const std::string_view spelled = text.substr(qStart, qEnd - qStart);
    const std::string q = lowerAscii(spelled);
    const std::string p = lowerAscii(text.substr(pStart, pEnd - pStart));
    const bool masked = !listed(homeProgramFolders, q) || (q == "library" && listed(privateLibraryFolders, p));
    if (!masked) return std::nullopt;
    const std::size_t end = pathEnd(text, pos);
    out += "~/";
    if (listed(wellKnownHomeFolders, q))
        out.append(spelled);
    else
        out += "[folder]";
    count(scrubber, "folder");
    const auto parts = splitPath(text.substr(qStart, end - std::min(end, qStart)));
    // Middle folders vanish: "~/Music/Plugins/Synth.vst3" becomes "~/Music/Synth.vst3", and
    // "~/Music/notes.txt" becomes "~/Music/[folder]". With a single part the label above already
    // covers it.
    if (parts.size() > 1) {
        const std::string_view last = parts.back();
        const std::string extension = extensionOf(last);
        const bool program = !extension.empty() && listed(homeProgramExtensions, extension);
        // A project name is let through here so that fileNames can turn it into a numbered label.
        const bool project = !extension.empty() && listed(projectExtensions, extension) && scrubber.keepFileNames;
        if (program || project) {
            out += '/';
            out.append(last);
        } else {
            out += "/[folder]";
        }
    }
    return end;
}

}  // namespace

std::string homeFolders(Scrubber& scrubber, std::string_view input) {
    std::string text(input);
    for (const auto& home : scrubber.homes) {
        // Matching by component lets a home written with one kind of slash be found in text that
        // uses the other or doubles it.
        const auto components = splitPath(home);
        // A home with fewer than two components, such as "/", would match far too much text.
        if (components.size() < 2) continue;
        const bool leading = isSlash(at(home, 0)) && !home.empty();
        std::string out;
        out.reserve(text.size());
        std::size_t pos = 0;
        while (pos < text.size()) {
            const bool candidate = pos == 0 || !isWordByte(at(text, pos - 1));
            const std::size_t matched = candidate ? matchComponents(text, pos, components, leading) : 0;
            if (matched == 0) {
                out.push_back(text[pos++]);
                continue;
            }
            out += '~';
            count(scrubber, "home");
            // For home "/Users/jeanne", "/Users/jeanne/Music" becomes "~/Music"; the slash after
            // the match stays for homeSubfolder to recognise.
            pos += matched;
        }
        text = std::move(out);
    }
    return text;
}

std::string privatePaths(Scrubber& scrubber, std::string_view text) {
    using Rule = std::optional<std::size_t> (*)(Scrubber&, std::string_view, std::size_t, std::string&);
    // Order matters because the first rule that applies wins. "C:\Users\Jeanne\a.txt" also fits
    // driveFolder, which would keep "a.txt", so otherAccount has to come first. A rule must not
    // write to `out` before it is sure to apply, since the next one gets the same string.
    constexpr Rule rules[] = {otherAccount, otherDisk, temporaryFolder, networkShare, driveFolder, homeSubfolder};
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::optional<std::size_t> next;
        if (isCandidate(text, pos)) {
            for (const Rule rule : rules)
                if ((next = rule(scrubber, text, pos, out))) break;
        }
        if (next)
            pos = std::max(*next, pos + 1);
        else
            out.push_back(text[pos++]);
    }
    return out;
}

std::string fileNames(Scrubber& scrubber, std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] != '.' || pos == 0) {
            out.push_back(text[pos++]);
            continue;
        }
        std::size_t end = pos + 1;
        while (end - pos - 1 < 11 && end < text.size()) {
            const unsigned char c = at(text, end);
            // A hyphen is accepted just where "-bak" starts, which lets "rpp-bak" be read as one
            // extension.
            if (isAlnum(c) || (c == '-' && startsWithNoCase(text, end, "-bak")))
                ++end;
            else
                break;
        }
        const std::string extension = lowerAscii(text.substr(pos + 1, end - pos - 1));
        const bool project = listed(projectExtensions, extension);
        const bool audio = !project && listed(audioExtensions, extension);
        if ((!project && !audio) || (end < text.size() && isWordByte(at(text, end)))) {
            out.push_back(text[pos++]);
            continue;
        }
        // The name runs back to the nearest separator, at most 200 bytes.
        std::size_t start = out.size();
        // The walk reads `out`, not `text`, so it sees labels already written for earlier names on
        // the same line.
        std::size_t walked = 0;
        bool stopped = false;
        bool sure = false;
        while (start > 0 && walked < 200) {
            const unsigned char c = static_cast<unsigned char>(out[start - 1]);
            const unsigned char before = start >= 2 ? static_cast<unsigned char>(out[start - 2]) : 0;
            // An apostrophe after a letter, digit or non-ASCII byte is part of the name, as in
            // "l'intro.wav"; elsewhere it is an opening quote.
            if (isSlash(c) || c == '\t' || c == '\n' || c == '"' || c == '<' || c == '>' || c == '|' ||
                (c == '\'' && !(start >= 2 && (isAlnum(before) || before >= 0x80)))) {
                stopped = true;
                sure = true;
                break;
            }
            // Cuts off a lead-in such as "Opened: Song.als", leaving "Song". The cut is a guess,
            // so `sure` stays false.
            if (c == ' ' && start >= 2 && (before == ':' || before == ';')) {
                stopped = true;
                break;
            }
            --start;
            ++walked;
        }
        if (!stopped) {
            if (start == 0) {
                // At the start of the text, a space means that words before the name may have been
                // taken in: "Loading Song.als" yields "Loading Song", not sure.
                sure = out.find(' ') == std::string::npos;
            } else {
                // 200 bytes without a separator; never begin inside a character.
                while (start < out.size() && (static_cast<unsigned char>(out[start]) & 0xC0) == 0x80) ++start;
            }
        }
        const std::string name = out.substr(start);
        // Leaves finished labels alone. In "Song.als.bak" the first extension gives "[Projet
        // 1].als", and at ".bak" the walk finds that label and copies the dot instead of masking
        // twice.
        if (name.empty() || name.find("[Projet ") != std::string::npos || name == "[audio file]") {
            out.push_back(text[pos++]);
            continue;
        }
        // The name was already copied to `out` byte by byte, so it is cut off before the label
        // goes in; `name` is a separate copy and stays valid.
        out.resize(start);
        if (project) {
            // The same name and extension get the same number each time, so repeated mentions of
            // one project can still be linked.
            out += projectLabel(scrubber, name, extension, sure);
        } else {
            out += "[audio file].";
            out += extension;
            count(scrubber, "file");
        }
        pos = end;
    }
    return out;
}

}  // namespace torva::nexory::diagnostic::scrub
