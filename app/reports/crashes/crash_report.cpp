#include "app/reports/crashes/crash_report.h"

#include <algorithm>
#include <array>

#include "app/diagnostic/readers/recognisers.h"
#include "app/reports/incidents/incident_checks.h"
#include "app/reports/incidents/incident_texts.h"

namespace torva::nexory::incidents {
namespace {

std::string textOf(const juce::var& fields, const char* key) {
    const juce::var& value = fields[key];
    return value.isString() ? value.toString().toStdString() : std::string();
}

bool ours(const std::string& name) { return diagnostic::productKeys(name, {}); }

std::string moduleOfFrame(const std::string& frame) { return frame.substr(0, frame.find("  ")); }

bool only(std::string_view text, std::string_view allowed) {
    return std::all_of(text.begin(), text.end(), [&](char c) { return allowed.find(c) != std::string_view::npos; });
}

// 1 to 4 groups of 1 to 6 digits; four groups are written "1.2.3+4".
std::string moduleVersionFact(const std::string& version) {
    std::vector<std::string> groups;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = version.find('.', start);
        groups.push_back(version.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (groups.size() > 4) return {};
    for (const auto& g : groups)
        if (g.empty() || g.size() > 6 || !only(g, "0123456789")) return {};
    if (groups.size() < 4) return version;
    return groups[0] + "." + groups[1] + "." + groups[2] + "+" + groups[3];
}

std::string withoutPluginExtension(std::string name) {
    for (const std::string_view extension : {".dll", ".vst3", ".component", ".aaxplugin", ".clap", ".vst"}) {
        if (name.size() <= extension.size()) continue;
        std::string tail = name.substr(name.size() - extension.size());
        std::transform(tail.begin(), tail.end(), tail.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
        if (tail == extension) name.resize(name.size() - extension.size());
    }
    return name;
}

}  // namespace

bool isOwnProgram(const std::string& process) {
    const auto kind = diagnostic::hostProcessKind(process, true);
    return kind && kind->kind == "nexory";
}

std::string frameText(const std::string& frame, const std::string& process) {
    const std::string module = moduleOfFrame(frame);
    if ((plainName(module) && ours(module)) || module == process || systemFrameFilter(module)) return frame;
    return "[other]";
}

void appendModuleFacts(Incident& incident, const juce::var& fields) {
    const std::string module = textOf(fields, "module");
    auto* object = fields.getDynamicObject();
    const bool stack = object != nullptr && object->hasProperty("stack");
    if (!stack && !module.empty()) {
        const bool mine = plainName(module) && ours(module);
        incident.detail += "; module " + (mine || systemFrameFilter(module) ? module : std::string("[other]"));
        if (mine) {
            const std::string offset = hexCode(textOf(fields, "offset"));
            if (!offset.empty()) incident.detail += "; offset " + offset;
            const std::string stamp = hexCode(textOf(fields, "moduleTimeStamp"));
            if (!stamp.empty() && stamp != "0x0") incident.detail += "; pe=" + stamp;
            const std::string version = moduleVersionFact(textOf(fields, "moduleVersion"));
            if (!version.empty()) incident.detail += "; version " + version;
        }
    }
    incident.detail = cleanCut(std::move(incident.detail), 260);
}

std::optional<Incident> crashReport(const juce::var& fields, const KnownLookup& lookup) {
    if (!fields.isObject()) return std::nullopt;
    const std::string process = textOf(fields, "process");
    if (process.empty() || diagnostic::ownTestProgram(process)) return std::nullopt;
    const std::string kind = textOf(fields, "kind");
    if (!kind.empty() && kind != "crash") return std::nullopt;
    Incident incident;
    std::string exception = textOf(fields, "exception");
    if (exception.size() >= 2 && exception.starts_with("0x"))
        exception = hexCode(exception);
    else if (!(exception.size() >= 4 && exception.size() <= 40 && exception.starts_with("EXC_") &&
               only(exception, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_")))
        exception.clear();
    std::string signal = textOf(fields, "signal");
    if (!(signal.size() >= 3 && signal.size() <= 20 && signal.starts_with("SIG") &&
          only(signal, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")))
        signal.clear();
    incident.cause = normalisedName(!exception.empty() ? exception : !signal.empty() ? signal : std::string("crash"));
    std::vector<std::string> frames;
    if (const auto* stack = fields["stack"].getArray())
        for (const auto& element : *stack) {
            if (frames.size() >= 8) break;
            frames.push_back(frameText(element.isString() ? element.toString().toStdString() : std::string(), process));
        }
    const std::string version = textOf(fields, "version");
    const bool versionOk = versionText(version);
    const std::string signalPart = !signal.empty() && !exception.empty() ? "; " + signal : std::string();
    if (isOwnProgram(process)) {
        incident.kind = "nexoryCrash";
        if (versionOk) incident.productVersion = version;
        incident.frames = std::move(frames);
        incident.detail = process.find("Agent") != std::string::npos || process.find("agent") != std::string::npos
                              ? "agent"
                              : "app";
        incident.detail += signalPart;
        appendModuleFacts(incident, fields);
        return incident;
    }
    const juce::var& inStack = fields["oursInStack"];
    if (!(inStack.isBool() && static_cast<bool>(inStack))) return std::nullopt;
    std::string module;
    for (const auto& frame : frames) {
        const std::string name = moduleOfFrame(frame);
        if (ours(name) && !isOwnProgram(name)) {
            module = name;
            break;
        }
    }
    if (module.empty()) module = textOf(fields, "module");
    if (!ours(module)) {
        const std::string plugin = textOf(fields, "plugin");
        if (ours(plugin)) module = plugin;
    }
    if (!(plainName(module) && ours(module))) module.clear();
    module = withoutPluginExtension(module);
    incident.kind = "pluginCrash";
    Known known;
    if (!module.empty() && lookup) known = lookup(module);
    incident.product = known.product;
    incident.productVersion = known.version;
    incident.format = known.format;
    if (plainName(process)) incident.host = process + (versionOk && !version.empty() ? " " + version : std::string());
    incident.frames = std::move(frames);
    incident.detail = "plugin " + (module.empty() ? std::string("[unknown]") : module);
    if (known.product.empty()) incident.detail += "; not in the inventory";
    incident.detail += signalPart;
    appendModuleFacts(incident, fields);
    return incident;
}

}  // namespace torva::nexory::incidents
