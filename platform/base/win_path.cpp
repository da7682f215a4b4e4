#include "platform/base/win_path.h"

#include <algorithm>
#include <array>

namespace platform {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::vector<std::string> splitNames(std::string_view text) {
    std::vector<std::string> out;
    std::string current;
    for (char c : text) {
        if (isSeparator(c)) {
            if (!current.empty()) out.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

constexpr std::size_t maxPathLength = 32767;

}  // namespace

char asciiLower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiLower(c);
    return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) noexcept {
    return text.size() >= prefix.size() && equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

bool isReservedDeviceName(std::string_view name) {
    const auto dot = name.find('.');
    std::string stem = asciiLower(name.substr(0, dot));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    static constexpr std::array<std::string_view, 4> plain{"con", "prn", "aux", "nul"};
    if (std::find(plain.begin(), plain.end(), stem) != plain.end()) return true;
    if (stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '1' && stem[3] <= '9')
        return true;
    return false;
}

bool isValidFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name) {
        if (c < 0x20) return false;
        switch (c) {
            case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
                return false;
            default: break;
        }
    }
    if (name.back() == '.' || name.back() == ' ') return false;
    return !isReservedDeviceName(name);
}

std::string WinPath::text() const {
    std::string out{drive, ':'};
    if (names.empty()) return out + "\\";
    for (const auto& n : names) {
        out.push_back('\\');
        out += n;
    }
    return out;
}

ParsedPath parseWinPath(std::string_view text) {
    ParsedPath result;
    if (text.empty()) {
        result.problem = PathProblem::empty;
        return result;
    }
    if (text.size() > maxPathLength) {
        result.problem = PathProblem::tooLong;
        return result;
    }
    if (text.size() < 2 || text[1] != ':') {
        result.problem = PathProblem::notAbsolute;
        return result;
    }
    const char letter = text[0];
    if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) {
        result.problem = PathProblem::badDrive;
        return result;
    }
    if (text.size() > 2 && !isSeparator(text[2])) {
        result.problem = PathProblem::notAbsolute;
        return result;
    }
    WinPath path;
    path.drive = static_cast<char>(letter >= 'a' ? letter - 'a' + 'A' : letter);
    for (auto& name : splitNames(text.substr(2))) {
        if (name == ".") continue;
        if (name == "..") {
            result.problem = PathProblem::emptyName;
            return result;
        }
        if (name.back() == '.' || name.back() == ' ') {
            result.problem = PathProblem::trailingDotOrSpace;
            return result;
        }
        if (isReservedDeviceName(name)) {
            result.problem = PathProblem::reservedName;
            return result;
        }
        if (!isValidFileName(name)) {
            result.problem = PathProblem::forbiddenCharacter;
            return result;
        }
        path.names.push_back(std::move(name));
    }
    result.path = std::move(path);
    return result;
}

std::string joinPath(std::string_view base, std::string_view name) {
    std::string out(base);
    while (!name.empty() && isSeparator(name.front())) name.remove_prefix(1);
    if (out.empty()) return std::string(name);
    if (!isSeparator(out.back())) out.push_back('\\');
    out += name;
    return out;
}

std::vector<std::string> splitPath(std::string_view path) { return splitNames(path); }

std::string parentPath(std::string_view path) {
    auto names = splitNames(path);
    if (names.size() <= 1) return {};
    names.pop_back();
    std::string out = names.front();
    if (names.size() == 1 && out.size() == 2 && out[1] == ':') return out + "\\";
    for (std::size_t i = 1; i < names.size(); ++i) out += "\\" + names[i];
    return out;
}

std::string lastPart(std::string_view path) {
    auto names = splitNames(path);
    if (names.empty()) return {};
    if (names.size() == 1 && names.front().size() == 2 && names.front()[1] == ':') return {};
    return names.back();
}

bool pathsEqual(std::string_view a, std::string_view b) {
    const auto x = splitNames(a);
    const auto y = splitNames(b);
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (!equalsIgnoreCase(x[i], y[i])) return false;
    return true;
}

bool isWithin(std::string_view inner, std::string_view outer) {
    const auto x = splitNames(inner);
    const auto y = splitNames(outer);
    if (y.empty() || x.size() < y.size()) return false;
    for (std::size_t i = 0; i < y.size(); ++i)
        if (!equalsIgnoreCase(x[i], y[i])) return false;
    return true;
}

bool wildcardMatch(std::string_view pattern, std::string_view name) {
    // Iterative glob with one backtrack point: linear in practice.
    std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || asciiLower(pattern[p]) == asciiLower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace platform
