// "ips" crash reports: a JSON header line, then the JSON body.
#include <set>

#include "app/diagnostic/readers/mac_reports.h"
#include "app/diagnostic/readers/recognisers.h"
#include "app/diagnostic/base/report_values.h"
#include "app/diagnostic/base/text_helpers.h"
#include "common/base/json_reader.h"

namespace torva::nexory::diagnostic {
namespace {

// Bounds the "pluginsLoaded" list, not the search for the maker's own images.
constexpr std::size_t pluginNameLimit = 60;

// The reader never recurses, so a hostile report cannot exhaust a stack;
// bytes that are not UTF-8 are read as Latin-1 first.
juce::var jsonObject(std::string_view text) {
    const std::string clean = isValidUtf8(text) ? std::string(text) : cleanText(text);
    json::Limits limits;
    limits.maxDepth = 32;
    json::Parsed parsed = json::parseStrict(clean, limits);
    // Valid JSON that is not an object, such as a list, gives the same void value as a parse
    // failure, so the caller needs one test for both.
    if (!parsed.ok || parsed.value.getDynamicObject() == nullptr) return {};
    return parsed.value;
}

int intProperty(const juce::var& object, const char* name, int absent) {
    const juce::var& value = object[name];
    if (value.isInt() || value.isInt64() || value.isDouble()) {
        const double number = static_cast<double>(value);
        // Converting a double outside the int range is undefined behaviour, so such numbers count
        // as absent. Fractions are cut off: 3.9 gives 3.
        if (number < -2147483648.0 || number > 2147483647.0) return absent;
        return static_cast<int>(number);
    }
    return absent;
}

void setText(juce::var& item, const char* key, const std::string& value) {
    if (!value.empty()) setField(item, key, textValue(value));
}

}  // namespace

std::string stringProperty(const juce::var& object, const char* name) {
    const juce::var& value = object[name];
    // Numbers and other types count as missing instead of being turned into text.
    return value.isString() ? value.toString().toStdString() : std::string();
}

// The name falls back to the file name of the path and then to "?", so it is not empty for any
// index. macCrashReport relies on the "?" to recognise an unknown image.
Image imageOf(const juce::var& images, int index) {
    Image image;
    if (images.isArray() && index >= 0 && index < images.size()) {
        const juce::var& entry = images[index];
        image.path = stringProperty(entry, "path");
        image.name = stringProperty(entry, "name");
        if (image.name.empty()) image.name = fileNameOf(image.path);
        if (image.name.empty()) image.name = "?";
    } else {
        image.name = "?";
    }
    return image;
}

// Gives no item unless there is a line break with a JSON object on both sides of it. After that,
// missing parts just leave their fields out or empty, since looking up a property on a void value
// gives another void value.
std::optional<juce::var> macCrashReport(std::string_view text, const IsOurs& isOurs) {
    const std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos) return std::nullopt;
    const juce::var header = jsonObject(text.substr(0, newline));
    const juce::var body = jsonObject(text.substr(newline + 1));
    if (header.getDynamicObject() == nullptr || body.getDynamicObject() == nullptr) return std::nullopt;
    // An empty isOurs is allowed; then no image counts as the maker's.
    const auto ours = [&](const Image& image) { return isOurs && isOurs(image.name, image.path); };

    juce::var item = newObject();
    setField(item, "process", textValue(stringProperty(body, "procName")));
    setText(item, "version", stringProperty(header, "app_version"));
    setText(item, "system", stringProperty(header, "os_version"));
    if (const std::string at = stringProperty(body, "captureTime"); at.size() >= 16)
        setField(item, "date", textValue(at.substr(0, 16)));
    // "ARM-64" gives "apple-silicon" and any other text that is not empty gives "intel", as a list
    // with one entry.
    if (const std::string cpu = stringProperty(body, "cpuType"); !cpu.empty()) {
        juce::var arch = emptyList();
        append(arch, cpu.starts_with("ARM") ? "apple-silicon" : "intel");
        setField(item, "arch", arch);
    }
    // The key is set just when the report has it, so a missing value can be told apart from false.
    if (body.getDynamicObject()->hasProperty("translated"))
        setField(item, "translated", static_cast<bool>(body["translated"]));
    const juce::var& exception = body["exception"];
    setText(item, "exception", stringProperty(exception, "type"));
    setText(item, "signal", stringProperty(exception, "signal"));
    const juce::var& termination = body["termination"];
    // Namespace and indicator are joined as "namespace: indicator". A bare "SIGNAL" is left out,
    // but "SIGNAL: Segmentation fault" is kept.
    std::string reason = stringProperty(termination, "namespace");
    if (const std::string indicator = stringProperty(termination, "indicator"); !indicator.empty())
        reason += ": " + indicator;
    if (!reason.empty() && reason != "SIGNAL") setField(item, "termination", textValue(shortened(reason, 200)));

    const juce::var& images = body["usedImages"];
    bool oursInStack = false;
    // A missing index becomes -1 and fails the range test below; the item then has no "module" or
    // "stack", and oursInStack stays false.
    const int faulting = intProperty(body, "faultingThread", -1);
    const juce::var& threads = body["threads"];
    if (threads.isArray() && faulting >= 0 && faulting < threads.size()) {
        std::string module;
        juce::var stack = emptyList();
        if (const auto* frames = threads[faulting]["frames"].getArray()) {
            // Goes through all frames although the stack list stops at ten, so one of the maker's
            // images in frame 15 still sets oursInStack.
            for (const auto& frame : *frames) {
                const Image image = imageOf(images, intProperty(frame, "imageIndex", -1));
                if (ours(image)) oursInStack = true;
                // The first frame with a known image gives the module, so unknown frames at the
                // top are passed over.
                if (module.empty() && image.name != "?") module = image.name;
                if (stack.size() < 10) {
                    std::string entry = image.name;
                    if (const std::string symbol = stringProperty(frame, "symbol"); !symbol.empty())
                        entry += "  " + shortened(symbol, 120);
                    append(stack, textValue(entry));
                }
            }
        }
        setText(item, "module", module);
        setField(item, "stack", stack);
    }

    // The set merges images that lead to the same plug-in path and sorts the paths, so the limit
    // below keeps the first 60 in sorted order, not in load order.
    std::set<std::string> plugins;
    bool oursLoaded = false;
    if (const auto* list = images.getArray()) {
        for (const auto& entry : *list) {
            const std::string path = stringProperty(entry, "path");
            // Checked for each image before any limit applies, so oursLoaded can be true even if
            // the plug-in is missing from the shortened list.
            if (isOurs && isOurs(stringProperty(entry, "name"), path)) oursLoaded = true;
            if (std::string plugin = pluginPathOf(path); !plugin.empty()) plugins.insert(std::move(plugin));
        }
    }
    juce::var loaded = emptyList();
    for (const auto& plugin : plugins) {
        if (static_cast<std::size_t>(loaded.size()) >= pluginNameLimit) break;
        append(loaded, textValue(plugin));
    }
    // These three fields are set even when empty or false, so a reader of the item can count on
    // them.
    setField(item, "pluginsLoaded", loaded);
    setField(item, "oursLoaded", oursLoaded);
    setField(item, "oursInStack", oursInStack);
    return item;
}

}  // namespace torva::nexory::diagnostic
