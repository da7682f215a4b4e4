/*
 * Pulls one maker's plug-ins out of the text files that hosts keep, with a separate reader for
 * each of three formats. Each reader walks the views from textLines, applies its own line test,
 * raises the count for a line that passes whoever made the plug-in, and then lets productKeys
 * decide whether the name is kept. The two readers that work on paths collect into a set and
 * finish through fromSet, while the key=value reader appends in file order.
 */
#include "app/diagnostic/readers/daw_files.h"

#include <set>

#include "app/diagnostic/readers/recognisers.h"

namespace torva::nexory::diagnostic {
namespace {

// The count comes in separately because the set merges repeats: the same path on three lines gives
// one name and a count of 3.
NamedPlugins fromSet(const std::set<std::string>& found, int count) {
    return {std::vector<std::string>(found.begin(), found.end()), count};
}

// The comma-separated field `index` of a text; empty when it has fewer.
std::string_view fieldOf(std::string_view text, int index) {
    std::size_t at = 0;
    for (int i = 0; i < index; ++i) {
        const std::size_t comma = text.find(',', at);
        if (comma == std::string_view::npos) return {};
        at = comma + 1;
    }
    const std::size_t end = text.find(',', at);
    return text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
}

}  // namespace

// The views point into `text`, so its buffer must outlive them.
std::vector<std::string_view> textLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    // A final "\n" adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives "a",
    // "" and "b".
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!last && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

NamedPlugins ownPluginsInText(std::string_view text, const std::vector<std::string>& names) {
    std::set<std::string> found;
    int count = 0;
    for (const auto line : textLines(text)) {
        const std::string plugin = pluginPathOf(line);
        if (plugin.empty()) continue;
        ++count;
        if (productKeys(plugin, names)) found.insert(plugin);
    }
    return fromSet(found, count);
}

NamedPlugins ownPluginsInScanList(std::string_view text, const std::vector<std::string>& names) {
    std::set<std::string> found;
    int count = 0;
    for (const auto line : textLines(text)) {
        if (line.empty() || line[0] < '0' || line[0] > '9') continue;
        const std::size_t open = line.find(",\"", 1);
        if (open == std::string_view::npos) continue;
        const std::size_t close = line.find("\",", open + 2);
        if (close == std::string_view::npos) continue;
        const std::string plugin = pluginPathOf(line.substr(open + 2, close - open - 2));
        if (plugin.empty()) continue;
        // The text after the closing quote and comma starts at field 0, so in
        // `7,"path",x,y,failed` index 2 yields "failed".
        const std::string_view status = fieldOf(line.substr(close + 2), 2);
        if (status.empty() || status == "ok") continue;
        ++count;
        if (productKeys(plugin, names)) found.insert(plugin + " (" + std::string(status) + ")");
    }
    return fromSet(found, count);
}

NamedPlugins ownPluginsInPluginList(std::string_view text, const std::vector<std::string>& names) {
    NamedPlugins result;
    for (const auto line : textLines(text)) {
        if (line.starts_with('[')) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        const bool failed = value == "<!>" || value == "<failed>" ||
                            (value.size() > 8 && value.find("<CRASHED>") != std::string_view::npos);
        if (!failed) continue;
        ++result.count;
        // For a key such as "VST3: Name" only "Name" is tested, though the whole key is stored.
        const std::size_t colon = key.find(": ");
        const std::string_view name = colon == std::string_view::npos ? key : key.substr(colon + 2);
        if (productKeys(name, names)) result.names.emplace_back(key);
    }
    return result;
}

}  // namespace torva::nexory::diagnostic
