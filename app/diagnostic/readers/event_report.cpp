/*
 * Builds a report object from the XML of one Windows event by searching its text. eventItem
 * chooses by provider: a resource event is judged by the program name found in its text, while
 * crash and hang events have their data elements gathered by dataPairs and looked up through
 * eventData. That lookup goes by name first and then by position, so events with unnamed elements
 * work too. Most fields pass through setText, which leaves out empty ones, and other providers
 * give no item.
 */
#include "app/diagnostic/readers/crash_reports.h"
#include "app/diagnostic/readers/recognisers.h"
#include "app/diagnostic/base/report_values.h"
#include "app/diagnostic/base/text_helpers.h"

namespace torva::nexory::diagnostic {
namespace {

// Bounds the work on an event with very many elements; both name lists fit well within it.
constexpr std::size_t dataPairLimit = 24;

// The order matters: a name's index here is the index of its unnamed element. "ModuleName" has
// index 3, so it is read from the fourth element.
const std::vector<std::string_view>& applicationErrorNames() {
    static const std::vector<std::string_view> names = {
        "AppName",       "AppVersion",     "AppTimeStamp", "ModuleName",          "ModuleVersion", "ModuleTimeStamp",
        "ExceptionCode", "FaultingOffset", "ProcessId",    "ProcessCreationTime", "AppPath",       "ModulePath",
    };
    return names;
}

// Works like the crash list, so a name inserted in the middle would shift the ones behind it.
const std::vector<std::string_view>& applicationHangNames() {
    static const std::vector<std::string_view> names = {"AppName",   "AppVersion",      "ProcessId",
                                                        "StartTime", "TerminationTime", "ExeFileName"};
    return names;
}

// An attribute value quoted either way.
std::string quoted(std::string_view text, std::string_view name) {
    // A missing attribute and an empty one both end as an empty string.
    std::string value = textBetween(text, std::string(name) + "='", "'");
    if (value.empty()) value = textBetween(text, std::string(name) + "=\"", "\"");
    return value;
}

std::string eventDate(std::string_view xml, bool crashOnly) {
    std::string time = quoted(xml, "SystemTime");
    // Sixteen bytes reach through the minutes, as in "YYYY-MM-DDTHH:MM". The check also makes the
    // write to byte 10, the "T", valid.
    if (time.size() < 16) return {};
    time.resize(crashOnly ? std::min<std::size_t>(time.size(), 40) : 16);
    time[10] = ' ';
    return time;
}

EventData dataPairs(std::string_view xml) {
    EventData pairs;
    std::size_t at = 0;
    while (pairs.size() < dataPairLimit) {
        // This search text does not match the enclosing "<EventData>", whose "Data" has no "<"
        // directly before it.
        const std::size_t open = xml.find("<Data", at);
        if (open == std::string_view::npos) break;
        const std::size_t close = xml.find('>', open);
        if (close == std::string_view::npos) break;
        const std::string_view tag = xml.substr(open, close - open);
        std::string name = quoted(tag, "Name");
        // A self-closing element still adds a pair with an empty value; skipping it would shift
        // the positions of the elements after it.
        if (tag.ends_with('/')) {
            pairs.emplace_back(std::move(name), std::string());
            at = close + 1;
            continue;
        }
        const std::size_t end = xml.find("</Data>", close);
        // An element without an end tag stops the search, but the pairs found so far are kept.
        if (end == std::string_view::npos) break;
        pairs.emplace_back(std::move(name), unescapeXml(xml.substr(close + 1, end - close - 1)));
        at = end + 7;
    }
    return pairs;
}

void setText(juce::var& item, const char* key, const std::string& value) {
    if (!value.empty()) setField(item, key, textValue(value));
}

// "c0000005" becomes "0xc0000005". An empty value stays empty so that setText can leave the field
// out.
std::string hexCode(const std::string& value) {
    if (value.empty() || value.starts_with("0x")) return value;
    return "0x" + value;
}

}  // namespace

std::string providerName(std::string_view xml) { return quoted(xml, "Provider Name"); }

std::string eventData(const EventData& pairs, const std::vector<std::string_view>& positional, std::string_view name) {
    for (const auto& [pairName, value] : pairs)
        if (pairName == name) return value;
    for (std::size_t i = 0; i < positional.size(); ++i) {
        if (positional[i] != name) continue;
        // The position counts only if the element there has no name, so a value that carries
        // another name is not returned by mistake.
        if (i < pairs.size() && pairs[i].first.empty()) return pairs[i].second;
        break;
    }
    return {};
}

std::string unescapeXml(std::string_view text) {
    static constexpr std::pair<std::string_view, std::string_view> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    std::string out(text);
    // Each entity gets its own pass over the result of the one before. With "&amp;" last,
    // "&amp;lt;" ends as "&lt;"; done first, it would be unescaped twice and end as "<".
    for (const auto& [entity, plain] : entities) {
        std::string next;
        next.reserve(out.size());
        std::size_t at = 0;
        while (true) {
            const std::size_t found = out.find(entity, at);
            if (found == std::string::npos) break;
            next.append(out, at, found - at);
            next += plain;
            at = found + entity.size();
        }
        next.append(out, at, std::string::npos);
        out = std::move(next);
    }
    return out;
}

std::optional<juce::var> eventItem(std::string_view xml, bool crashOnly) {
    const std::string provider = providerName(xml);
    if (crashOnly && provider != "Application Error") return std::nullopt;

    if (provider == "Microsoft-Windows-Resource-Exhaustion-Detector") {
        const std::string lower = lowerAscii(xml);
        const std::size_t at = lower.find("torvanexory");
        if (at == std::string::npos) return std::nullopt;
        juce::var item = newObject();
        // 16 is the length of the compared text. The first occurrence decides which of the two
        // programs is named.
        const bool agent = lower.compare(at, 16, "torvanexoryagent") == 0;
        setField(item, "process", agent ? "TorvaNexoryAgent.exe" : "TorvaNexory.exe");
        setField(item, "kind", "resource");
        setField(item, "signal", "memory running out (Resource-Exhaustion-Detector)");
        setText(item, "date", eventDate(xml, false));
        return item;
    }

    const bool hang = provider == "Application Hang";
    if (!hang && provider != "Application Error") return std::nullopt;
    const EventData pairs = dataPairs(xml);
    const auto& names = hang ? applicationHangNames() : applicationErrorNames();
    const auto value = [&](std::string_view name) { return eventData(pairs, names, name); };

    juce::var item = newObject();
    // Set without the test for empty text, so the "process" key is there even when the event has
    // no name.
    setField(item, "process", textValue(value("AppName")));
    setField(item, "kind", hang ? "hang" : "crash");
    setText(item, "version", value("AppVersion"));
    setText(item, "date", eventDate(xml, crashOnly));
    // The remaining values are not in the hang list, so a hang report ends here.
    if (hang) return item;

    const std::string module = value("ModuleName");
    setText(item, "module", module);
    setText(item, "moduleVersion", value("ModuleVersion"));
    if (crashOnly) setText(item, "moduleTimeStamp", value("ModuleTimeStamp"));
    setText(item, "exception", hexCode(value("ExceptionCode")));
    setText(item, "offset", hexCode(value("FaultingOffset")));
    const std::string plugin = pluginPathOf(value("ModulePath"));
    setText(item, "plugin", plugin);
    // The event holds no call stack, so this rests on the faulting module and the plug-in path
    // taken from it.
    setField(item, "oursInStack", productKeys(module, {}) || productKeys(plugin, {}));
    return item;
}

}  // namespace torva::nexory::diagnostic
