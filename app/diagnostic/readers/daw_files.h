#pragma once
// The readers that pick the maker's plug-ins out of the files DAWs keep
// about plug-ins: block lists, plug-in lists and scan databases.
#include <string>
#include <string_view>
#include <vector>

namespace torva::nexory::diagnostic {

struct NamedPlugins {
    std::vector<std::string> names;  // the maker's plug-ins the file names
    int count = 0;                   // lines that named a plug-in of any maker and passed the reader's test
};

// A block list: every line that names a plug-in bundle or file. Names
// sorted, each once.
NamedPlugins ownPluginsInText(std::string_view text, const std::vector<std::string>& names);
// A scan database: numbered lines with a quoted path, whose third field
// after it is a status other than "ok"; each name followed by " (status)".
// Names sorted, each once.
NamedPlugins ownPluginsInScanList(std::string_view text, const std::vector<std::string>& names);
// A key=value plug-in list: lines whose value marks a failed or crashed
// plug-in; the whole keys, in file order.
NamedPlugins ownPluginsInPluginList(std::string_view text, const std::vector<std::string>& names);

// The lines of a text, split at "\n" with one "\r" before it dropped.
std::vector<std::string_view> textLines(std::string_view text);

}  // namespace torva::nexory::diagnostic
