/*
 * Byte-level helpers that cut file names, delimited parts and plug-in names out of longer texts.
 * They return copies, and an empty string stands for nothing found.
 */
#include <array>

#include "app/diagnostic/readers/recognisers.h"
#include "app/diagnostic/base/text_helpers.h"

namespace torva::nexory::diagnostic {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // Only the text is folded, so a prefix holding an upper-case letter never matches.
        if (c != prefix[i]) return false;
    }
    return true;
}

std::string fileNameOf(std::string_view path) {
    // A path that ends in a separator gives an empty name.
    const std::size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string textBetween(std::string_view text, std::string_view open, std::string_view close, std::size_t from) {
    if (from > text.size()) return {};
    const std::size_t start = text.find(open, from);
    if (start == std::string_view::npos) return {};
    const std::size_t begin = start + open.size();
    const std::size_t end = text.find(close, begin);
    if (end == std::string_view::npos) return {};
    return std::string(text.substr(begin, end - begin));
}

std::string pluginPathOf(std::string_view modulePath) {
    static constexpr std::array<std::string_view, 5> markers = {".vst3", ".component", ".vst/", ".clap", ".aaxplugin"};
    // Positions found in this copy are used on modulePath, so folding must keep the length.
    const std::string lower = lowerAscii(modulePath);
    for (const auto marker : markers) {
        // The first occurrence is the outer bundle: "C:\VST3\Sonwick.vst3\Contents\Sonwick.vst3"
        // gives "Sonwick.vst3" from the folder, not from the library inside.
        const std::size_t at = lower.find(marker);
        if (at == std::string::npos) continue;
        // With the marker at 0, at - 1 would wrap round and search the whole path.
        const std::size_t slash = at == 0 ? std::string_view::npos : modulePath.find_last_of("/\\", at - 1);
        const std::size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
        std::size_t end = at + marker.size();
        // The "/" of ".vst/" only proves that it is a folder; it is not part of the name.
        if (marker.ends_with('/')) --end;
        return std::string(modulePath.substr(begin, end - begin));
    }
    // A VST2 plug-in is a plain library; its folder names it as one.
    if (lower.find("vstplugins") != std::string::npos || lower.find("\\vst\\") != std::string::npos)
        return fileNameOf(modulePath);
    return {};
}

}  // namespace torva::nexory::diagnostic
