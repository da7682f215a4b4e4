/*
 * Turns the "key=value" lines of a Windows Error Reporting text into one crash item. werLine
 * gathers the event type, the numbered signature values and the plug-ins among the loaded modules
 * in a WerReport; only when all lines are read does werItem interpret them, since what a signature
 * number means depends on the event type.
 */
#include <map>
#include <set>

#include "app/diagnostic/readers/crash_reports.h"
#include "app/diagnostic/readers/daw_files.h"
#include "app/diagnostic/readers/recognisers.h"
#include "app/diagnostic/base/report_values.h"
#include "app/diagnostic/base/text_helpers.h"

namespace torva::nexory::diagnostic {
namespace {

constexpr std::size_t pluginNameLimit = 60;

struct WerReport {
    std::string eventType;
    std::map<std::string, std::string> signature;  // "Sig[n].Value" by n
    std::set<std::string> plugins;                 // bundles of the loaded modules
};

void werLine(WerReport& report, std::string_view line) {
    // Splits at the first "=", so a value may contain more of them.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return;
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    if (key == "EventType") {
        report.eventType = value;
    } else if (key.starts_with("Sig[")) {
        // "Sig[3].Value=Sonwick.vst3" stores "Sonwick.vst3" under "3"; the matching ".Name" line
        // is passed over.
        const std::size_t close = key.find(']');
        const std::string index(key.substr(4, close == std::string_view::npos ? std::string_view::npos : close - 4));
        if (key.find("].Value") != std::string_view::npos) report.signature[index] = value;
    } else if (key.starts_with("LoadedModule[")) {
        // Modules outside a plug-in give an empty name and are dropped. The set keeps one entry
        // for a bundle that several modules lie in.
        if (std::string plugin = pluginPathOf(value); !plugin.empty()) report.plugins.insert(std::move(plugin));
    }
}

}  // namespace

std::optional<juce::var> werItem(std::string_view text) {
    WerReport report;
    for (const auto line : textLines(text)) werLine(report, line);
    // Both parts are required, so a text of another format gives no item.
    if (report.eventType.empty() || report.signature.empty()) return std::nullopt;
    // A missing number reads as an empty text, so the callers need only test for empty.
    const auto sig = [&](const char* index) {
        const auto it = report.signature.find(index);
        return it == report.signature.end() ? std::string() : it->second;
    };

    juce::var item = newObject();
    setField(item, "kind", containsNoCase(report.eventType, "hang") ? "hang" : "crash");
    setField(item, "process", textValue(sig("0")));
    const std::string& type = report.eventType;
    const bool bex = type == "BEX" || type == "BEX64";
    // The numbers 1, 3 and 6 or 7 are read only for these types; for others the item has just the
    // kind, the process and the plug-ins.
    if (type == "APPCRASH" || bex) {
        if (const auto version = sig("1"); !version.empty()) setField(item, "version", textValue(version));
        const std::string module = sig("3");
        if (!module.empty()) setField(item, "module", textValue(module));
        // Buffer overruns keep their exception code one place further.
        if (!sig("6").empty()) setField(item, "exception", textValue("0x" + sig(bex ? "7" : "6")));
        // Judged by the faulting module alone, as no stack is read here.
        setField(item, "oursInStack", productKeys(module, {}));
    }
    juce::var loaded = emptyList();
    bool oursLoaded = false;
    for (const auto& plugin : report.plugins) {
        // The limit cuts only the list: the loop goes on, so a plug-in of the maker past the 60th
        // still sets oursLoaded.
        if (static_cast<std::size_t>(loaded.size()) < pluginNameLimit) append(loaded, textValue(plugin));
        if (productKeys(plugin, {})) oursLoaded = true;
    }
    setField(item, "pluginsLoaded", loaded);
    setField(item, "oursLoaded", oursLoaded);
    return item;
}

}  // namespace torva::nexory::diagnostic
