// Texts of the registry: UTF-8 outside, UTF-16LE inside, and the expansion
// of environment strings.
#include <cstdlib>
#include <optional>

#include "platform/base/machine.h"
#include "platform/registry/registry.h"
#include "platform/registry/internal/registry_hive.h"

namespace platform::reg {

namespace {

std::u16string toUtf16(std::string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (b < 0x80) {
            cp = b;
        } else if ((b >> 5) == 6 && i + 1 < text.size()) {
            cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            len = 2;
        } else if ((b >> 4) == 14 && i + 2 < text.size()) {
            cp = ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            len = 3;
        } else if ((b >> 3) == 30 && i + 3 < text.size()) {
            cp = ((b & 0x07u) << 18) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 12) |
                 ((static_cast<unsigned char>(text[i + 2]) & 0x3Fu) << 6) | (static_cast<unsigned char>(text[i + 3]) & 0x3Fu);
            len = 4;
        }
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::optional<std::string> machineVariable(std::string_view name) {
    using detail::sameName;
    if (sameName(name, "SystemDrive")) return std::string("C:");
    if (sameName(name, "SystemRoot") || sameName(name, "windir")) return windowsFolder();
    if (sameName(name, "ProgramFiles") || sameName(name, "ProgramW6432")) return programFilesFolder();
    if (sameName(name, "ProgramFiles(x86)")) return std::string("C:\\Program Files (x86)");
    if (sameName(name, "CommonProgramFiles")) return commonFilesFolder();
    if (sameName(name, "ProgramData") || sameName(name, "ALLUSERSPROFILE")) return programDataFolder();
    if (sameName(name, "USERPROFILE")) return currentProfileFolder();
    if (sameName(name, "APPDATA")) return currentRoamingAppData();
    if (sameName(name, "LOCALAPPDATA")) return currentLocalAppData();
    if (sameName(name, "COMPUTERNAME")) return computerName();
    if (sameName(name, "USERNAME")) {
        const std::string account = currentAccountName();
        const auto slash = account.rfind('\\');
        return slash == std::string::npos ? account : account.substr(slash + 1);
    }
    return std::nullopt;
}

}  // namespace

std::size_t utf16Length(std::string_view utf8) { return toUtf16(utf8).size(); }

std::vector<std::uint8_t> dataFromText(std::string_view text) {
    const std::u16string wide = toUtf16(text);
    std::vector<std::uint8_t> out;
    out.reserve(wide.size() * 2 + 2);
    for (const char16_t c : wide) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

std::string textFromData(std::span<const std::uint8_t> data) {
    std::string out;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        char32_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (c == 0) break;
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < data.size()) {
            const char32_t low = static_cast<char16_t>(data[i + 2] | (data[i + 3] << 8));
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        appendUtf8(out, c);
    }
    return out;
}

std::string expandEnvironmentStrings(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('%', i);
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find('%', open + 1);
        if (close == std::string_view::npos) break;
        out.append(text.substr(i, open - i));
        const std::string name(text.substr(open + 1, close - open - 1));
        std::optional<std::string> value;
        if (!name.empty()) {
            value = machineVariable(name);
            if (!value)
                if (const char* env = std::getenv(name.c_str()); env != nullptr) value = env;
        }
        if (value) {
            out += *value;
            i = close + 1;
        } else {
            // Unknown: the first percent sign stays, the second may open the next name.
            out += '%';
            out.append(name);
            i = close;
        }
    }
    out.append(text.substr(i));
    return out;
}

}  // namespace platform::reg
