#include "app/reports/incidents/incident_texts.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/base/utc_time.h"

namespace torva::nexory::incidents {
namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }
bool lowerAlnum(char c) { return (c >= 'a' && c <= 'z') || digit(c); }
bool hexDigit(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

int number(const std::string& text, std::size_t at, std::size_t length) {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

bool digitsAt(const std::string& text, std::size_t at, std::size_t length) {
    if (at + length > text.size()) return false;
    for (std::size_t i = at; i < at + length; ++i)
        if (!digit(text[i])) return false;
    return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

constexpr std::array<std::string_view, 36> systemLibraries{
    "libsystem_kernel.dylib", "libsystem_pthread.dylib", "libsystem_c.dylib", "libsystem_malloc.dylib",
    "libdispatch.dylib",      "libc++.1.dylib",          "libc++abi.dylib",   "libobjc.A.dylib",
    "dyld",                   "HIToolbox",               "CoreFoundation",    "CoreAudio",
    "CoreGraphics",           "AudioToolbox",            "AudioToolboxCore",  "AudioUnit",
    "AppKit",                 "Foundation",              "Metal",             "QuartzCore",
    "SkyLight",               "IOKit",                   "Security",          "CFNetwork",
    "JavaScriptCore",         "Accelerate",              "vDSP",              "ntdll.dll",
    "KERNELBASE.dll",         "kernel32.dll",            "ucrtbase.dll",      "user32.dll",
    "win32u.dll",             "combase.dll",             "msvcp140.dll",      "vcruntime140.dll"};

}  // namespace

std::int64_t parseEventTime(const std::string& text) {
    if (text.size() < 16 || !digitsAt(text, 0, 4) || text[4] != '-' || !digitsAt(text, 5, 2) || text[7] != '-' ||
        !digitsAt(text, 8, 2) || (text[10] != ' ' && text[10] != 'T') || !digitsAt(text, 11, 2) || text[13] != ':' ||
        !digitsAt(text, 14, 2))
        return 0;
    const int year = number(text, 0, 4), month = number(text, 5, 2), dayOfMonth = number(text, 8, 2),
              hour = number(text, 11, 2), minute = number(text, 14, 2);
    if (year < 2020 || month < 1 || month > 12 || dayOfMonth < 1 || dayOfMonth > 31 || hour > 23 || minute > 59) return 0;
    const std::int64_t minuteStart =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(dayOfMonth)) * 86400 + hour * 3600 +
        minute * 60;
    // A day that does not exist rolls over into the next month.
    if (isoUtcTime(minuteStart).compare(0, 10, text, 0, 10) != 0) return 0;
    if (text.size() == 16) return minuteStart;
    if (text.size() < 20 || text[16] != ':' || !digitsAt(text, 17, 2)) return 0;
    const int second = number(text, 17, 2);
    if (second > 59) return 0;
    std::size_t at = 19;
    if (at < text.size() && text[at] == '.') {
        std::size_t digits = at + 1;
        while (digits < text.size() && digit(text[digits])) ++digits;
        if (digits == at + 1) return 0;
        at = digits;
    }
    if (at < text.size() && text[at] == ' ') ++at;
    const std::string zone = text.substr(at);
    std::int64_t offset = 0;
    if (zone == "Z") {
        offset = 0;
    } else if (zone.size() >= 5 && (zone[0] == '+' || zone[0] == '-')) {
        std::string rest = zone.substr(1);
        if (rest.size() == 5 && rest[2] == ':') rest.erase(2, 1);
        if (rest.size() != 4 || !digitsAt(rest, 0, 4)) return 0;
        const int hours = number(rest, 0, 2), minutes = number(rest, 2, 2);
        if (hours > 14 || minutes > 59) return 0;
        offset = (hours * 3600 + minutes * 60) * (zone[0] == '-' ? -1 : 1);
    } else {
        return 0;
    }
    return minuteStart + second - offset;
}

std::string normalisedName(std::string_view text) {
    std::string out;
    bool separatorLast = false;
    char before = 0;
    for (const char c : text) {
        const bool upper = c >= 'A' && c <= 'Z';
        if (upper) {
            if ((before >= 'a' && before <= 'z') || digit(before)) out.push_back('-');
            out.push_back(lowerAscii(c));
            separatorLast = false;
        } else if (lowerAlnum(c)) {
            out.push_back(c);
            separatorLast = false;
        } else if (!out.empty() && !separatorLast) {
            out.push_back(c == '.' ? '.' : '-');
            separatorLast = true;
        }
        before = c;
        if (!upper && out.size() >= 64) break;
    }
    const auto trim = [&out] {
        while (!out.empty() && (out.back() == '-' || out.back() == '.')) out.pop_back();
    };
    trim();
    if (out.size() > 64) out.resize(64);
    trim();
    if (out.empty() || out.size() > 64 || !lowerAlnum(out.front()) || !lowerAlnum(out.back())) return "unknown";
    for (std::size_t i = 0; i + 1 < out.size(); ++i)
        if ((out[i] == '-' || out[i] == '.') && !lowerAlnum(out[i + 1])) return "unknown";
    return out;
}

bool plainName(std::string_view text) {
    if (text.empty() || text.size() > 64 || text.find("  ") != std::string_view::npos) return false;
    constexpr std::string_view allowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ._()-+";
    return std::all_of(text.begin(), text.end(), [&](char c) { return allowed.find(c) != std::string_view::npos; });
}

std::string cleanCut(std::string text, std::size_t maxBytes) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    if (text.size() <= maxBytes) return text;
    std::size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    return text;
}

std::string hexCode(std::string_view text) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    if (text.empty() || text.size() > 16 || !std::all_of(text.begin(), text.end(), hexDigit)) return {};
    while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
    if (text.size() > 8) return {};
    std::string out = "0x";
    for (const char c : text) out.push_back(lowerAscii(c));
    return out;
}

bool systemFrameFilter(const std::string& module) {
    return std::any_of(systemLibraries.begin(), systemLibraries.end(),
                       [&](std::string_view name) { return equalNoCase(name, module); });
}

std::string crashSignature(const Incident& incident) {
    std::string head = incident.detail.substr(0, 500);
    if (head.size() >= 7)
        if (const auto ctx = head.find(" | ctx="); ctx != std::string::npos) head.resize(ctx);
    std::string signature = head.substr(0, std::min<std::size_t>(head.find(';'), 72));
    signature += "|";
    signature += incident.productVersion.empty() && incident.kind == "nexoryCrash" ? incident.nexoryVersion
                                                                                     : incident.productVersion;
    const std::size_t frames = std::min<std::size_t>(incident.frames.size(), 8);
    for (std::size_t f = 0; f < frames; ++f) {
        const std::string frame = incident.frames[f].substr(0, 200);
        if (frame.size() < 3) continue;
        const std::size_t mark = frame.find("  #");
        if (mark == std::string::npos || mark < 1 || mark > 64) continue;
        std::size_t at = mark + 3;
        const std::size_t numberStart = at;
        while (at < frame.size() && digit(frame[at])) ++at;
        if (at == numberStart || frame.compare(at, 4, " +0x") != 0) continue;
        at += 4;
        const std::size_t hexStart = at;
        while (at < frame.size() && frame[at] != ' ') ++at;
        const std::string hex = frame.substr(hexStart, at - hexStart);
        if (hex.empty() || hex.size() > 8 || !std::all_of(hex.begin(), hex.end(), hexDigit)) continue;
        return signature + "|" + frame.substr(0, mark) + "+" + hex;
    }
    if (head.size() >= 9)
        if (const auto module = head.find("; module "); module != std::string::npos)
            signature += head.substr(module, 160);
    return signature;
}

}  // namespace torva::nexory::incidents
