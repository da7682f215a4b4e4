/*
 * Wraps the platform layer's registry, process, version and text calls for the rest of the
 * diagnostic. Names go in and out through the UTF-8 and UTF-16 converters here, which strip
 * trailing NULs, and a failed call ends in an empty or partly filled result that callers need not
 * tell apart from an absent value.
 */
#include "app/diagnostic/base/windows_helpers.h"

#include <cstdio>

#include "app/diagnostic/base/section.h"
#include "platform/base/drive_types.h"
#include "platform/base/utf16.h"
#include "platform/files/version_resource.h"
#include "platform/processes/process.h"

namespace torva::nexory::diagnostic::platform {
namespace {

std::string withoutTrailingNuls(std::string text) {
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

WideString withoutTrailingNuls(WideString text) {
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    return text;
}

}  // namespace

bool isLocalPath(const Env&, const File& file) {
    const std::string& path = file.path();
    // This also covers paths with the "\\?\" prefix, even when they name a local drive.
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') return false;
    if (path.size() >= 3 && path[1] == ':')
        return ::platform::driveType(path[0]) != ::platform::DriveType::remote;
    return true;
}

std::string knownFolder(KnownFolderId id) { return withoutTrailingNuls(::platform::knownFolderPath(id)); }

// Keeps an empty path as a default File, so a folder that could not be had is still recognisable
// as empty.
File toFile(const std::string& path) { return path.empty() ? File() : File(path); }

std::string readRegistryText(RegistryRoot root, const WideString& subKey, const WideString& valueName,
                             std::uint32_t access) {
    const auto key = ::platform::reg::openKey(root, wideToUtf8(subKey), access | ::platform::reg::keyQueryValue);
    if (!key) return {};
    // 2048 bytes of which 2046 are offered, so a text always ends in NUL.
    const auto read = ::platform::reg::queryValue(*key, wideToUtf8(valueName), 2046);
    // A missing value and one too large for the buffer both end here.
    if (read.error != 0) return {};
    if (read.type == ::platform::reg::typeSz || read.type == ::platform::reg::typeExpandSz)
        return withoutTrailingNuls(::platform::reg::textFromData(read.data));
    if (read.type == ::platform::reg::typeDword && read.data.size() >= 4) {
        // The bytes are little-endian: 01 02 00 00 gives 1 + 2 * 256 = 513. The top byte is
        // widened to unsigned first, as shifting it as an int could reach the sign bit.
        const std::uint32_t value = read.data[0] | (read.data[1] << 8) | (read.data[2] << 16) |
                                    (static_cast<std::uint32_t>(read.data[3]) << 24);
        return std::to_string(value);
    }
    return {};
}

std::vector<WideString> registrySubkeys(RegistryRoot root, const WideString& subKey, std::uint32_t access) {
    std::vector<WideString> names;
    const auto key = ::platform::reg::openKey(root, wideToUtf8(subKey), access | ::platform::reg::keyEnumerateSubKeys);
    if (!key) return names;
    // The index rises with each name stored, so the cap also bounds the number of calls. The end
    // of the enumeration shows up as a missing name.
    for (std::uint32_t index = 0; names.size() < 2000; ++index) {
        const auto name = ::platform::reg::enumKey(*key, index, 256);
        if (!name) break;
        names.push_back(wideFromUtf8(*name));
    }
    return names;
}

std::string wideToUtf8(const char16_t* text, int length) {
    if (text == nullptr || length == 0) return {};
    // A negative length means the text ends at its first NUL; otherwise exactly that many UTF-16
    // units are read and no terminator is needed.
    const std::u16string_view view = length < 0 ? std::u16string_view(text) : std::u16string_view(text, length);
    return withoutTrailingNuls(::platform::utf8Of(view));
}

std::string wideToUtf8(const WideString& text) { return wideToUtf8(text.data(), static_cast<int>(text.size())); }

WideString wideFromUtf8(const std::string& text) {
    // A C string ends at its first NUL.
    return withoutTrailingNuls(::platform::utf16Of(std::string_view(text.c_str())));
}

std::vector<Process> processes() {
    std::vector<Process> list;
    // The image path stays empty because finding it takes a separate lookup for each process,
    // which processPath does on demand.
    for (const auto& entry : ::platform::processList()) list.push_back({entry.pid, entry.exeName, {}});
    return list;
}

std::optional<std::string> processPath(std::uint32_t processId) {
    const auto process = ::platform::processById(processId);
    if (!process) return std::nullopt;
    return process->imagePath;
}

// The version and the names come from separate parts of the resource, so either can be filled
// while the other stays empty.
VersionInfo versionInfo(const std::string& path) {
    VersionInfo info;
    const auto block = ::platform::fileVersionInfo(path);
    if (!block || block->empty() || block->size() > 1048576) return info;
    const std::span<const std::uint8_t> bytes(*block);
    // Reads four bytes without a bounds check. The size test of 16 below covers both uses, the
    // last of which ends at byte 15.
    const auto dword = [](std::span<const std::uint8_t> data, std::size_t at) {
        return data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) | (static_cast<std::uint32_t>(data[at + 3]) << 24);
    };
    if (const auto fixed = ::platform::verQueryValue(bytes, u"\\"); fixed && fixed->size() >= 16) {
        // Each half packs two numbers: 0x00010002 gives "1.2". The upper half of the version is at
        // offset 8, the lower at 12.
        const std::uint32_t ms = dword(*fixed, 8);
        const std::uint32_t ls = dword(*fixed, 12);
        if (ms != 0 || ls != 0)
            info.version = std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." +
                           std::to_string(ls >> 16) + "." + std::to_string(ls & 0xFFFF);
    }
    const auto translation = ::platform::verQueryValue(bytes, u"\\VarFileInfo\\Translation");
    if (!translation || translation->size() < 4) return info;
    // Only the first language and code page pair is used. The bytes 09 04 B0 04 give 0x0409 and
    // 0x04B0, so the company is looked up under "\StringFileInfo\040904b0\CompanyName".
    const unsigned language = (*translation)[0] | ((*translation)[1] << 8);
    const unsigned codePage = (*translation)[2] | ((*translation)[3] << 8);
    const auto text = [&](const char* name) {
        char query[96];
        std::snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\%s", language, codePage, name);
        const auto value = ::platform::verQueryValue(bytes, wideFromUtf8(query));
        if (!value) return std::string();
        // The stored value may include its terminating NUL, which must not reach the report.
        return withoutTrailingNuls(::platform::utf8Of(::platform::utf16FromLeBytes(*value)));
    };
    info.company = text("CompanyName");
    info.product = text("ProductName");
    return info;
}

}  // namespace torva::nexory::diagnostic::platform
