// The text reports: "crash" files and the hang, spin and resource reports.
#include <array>

#include "app/diagnostic/readers/daw_files.h"
#include "app/diagnostic/readers/mac_reports.h"
#include "app/diagnostic/base/report_values.h"
#include "app/diagnostic/base/text_helpers.h"

namespace torva::nexory::diagnostic {
namespace {

constexpr std::size_t headerBytes = 160;

// "\r" counts as blank, so values from files with Windows line ends lose it.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Gives a view into the same bytes, valid only as long as the caller's text.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// A line with nothing after the prefix still counts as found. When a prefix comes twice, the later
// line writes the key again.
bool headerField(juce::var& item, bool& found, std::string_view line, std::string_view prefix, const char* key) {
    if (!line.starts_with(prefix)) return false;
    setField(item, key, textValue(shortened(trimmed(line.substr(prefix.size())), headerBytes)));
    found = true;
    return true;
}

// Reads header fields until the line of the crashed thread, then that thread's frames up to the
// first empty line. Header lines are tested first on every line, also among the frames.
std::optional<juce::var> macCrashItem(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, const char*>, 5> fields = {{
        {"Version:", "version"},
        {"OS Version:", "system"},
        {"Exception Type:", "exception"},
        {"Termination Reason:", "termination"},
        {"Date/Time:", "date"},
    }};
    juce::var item = newObject();
    juce::var stack = emptyList();
    bool found = false;
    bool inCrashedThread = false;
    for (const auto line : textLines(text)) {
        if (line.starts_with("Process:")) {
            std::string_view value = trimmed(line.substr(8));
            // "Process: Live [812]" gives "Live"; without a bracket, find returns npos and the
            // whole value stays.
            value = trimmed(value.substr(0, value.find('[')));  // the process id in brackets goes
            setField(item, "process", textValue(shortened(value, headerBytes)));
            found = true;
            continue;
        }
        bool matched = false;
        for (const auto& [prefix, key] : fields) {
            if (!headerField(item, found, line, prefix, key)) continue;
            // headerField has just stored the full value; this writes it again cut to the minute,
            // "2024-03-07 14:15:09.123 +0100" becoming "2024-03-07 14:15".
            if (std::string_view(key) == "date")
                setField(item, "date", textValue(std::string(trimmed(line.substr(prefix.size()))).substr(0, 16)));
            matched = true;
            break;
        }
        if (matched) continue;
        // Both tests are needed: other threads also begin with "Thread ", and the header's
        // "Crashed Thread:" line does not.
        if (line.starts_with("Thread ") && line.find("Crashed:") != std::string_view::npos) {
            inCrashedThread = true;
            continue;
        }
        if (!inCrashedThread) continue;
        if (line.empty()) break;
        // Frames begin with their number; other lines in the block are passed over, and those
        // after the tenth frame are dropped.
        if (isDigit(line[0]) && stack.size() < 10) append(stack, textValue(shortened(trimmed(line), 140)));
    }
    // A stack alone makes no item: at least one header field must have been seen.
    if (!found) return std::nullopt;
    setField(item, "stack", stack);
    return item;
}

// Works in two phases: "name: value" header lines until "Heaviest stack", then the frames below
// it. Only frames lying in the maker's program are kept, so "stack" is left out when there are
// none.
std::optional<juce::var> macHangReport(std::string_view text, std::string_view extension) {
    // Names are compared whole, up to the colon. "Duration", "CPU" and "Writes" share one key, and
    // the first of them with a value fills it.
    static constexpr std::array<std::pair<std::string_view, const char*>, 8> fields = {{
        {"Command", "process"},
        {"Version", "version"},
        {"OS Version", "system"},
        {"Event", "signal"},
        {"Duration", "duration"},
        {"CPU", "duration"},
        {"Writes", "duration"},
        {"Date/Time", "date"},
    }};
    juce::var item = newObject();
    juce::var stack = emptyList();
    bool found = false;
    bool inStack = false;
    int headerLines = 0;
    int stackLines = 0;
    for (const auto line : textLines(text)) {
        if (!inStack) {
            if (line.starts_with("Heaviest stack")) {
                inStack = true;
                continue;
            }
            // Empty lines count too. Past 80 lines the search for the stack ends, but the fields
            // already found still make an item.
            if (++headerLines > 80) break;
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            const std::string_view head = line.substr(0, colon);
            for (const auto& [name, key] : fields) {
                if (head != name) continue;
                std::string value(trimmed(line.substr(colon + 1)));
                if (std::string_view(key) == "date") value = value.substr(0, 16);
                auto* object = item.getDynamicObject();
                // The first value that isn't empty wins, so a later line of the same name cannot
                // replace it; macCrashItem lets the last one win.
                if (!value.empty() && !object->hasProperty(key)) {
                    setField(item, key, textValue(shortened(value, headerBytes)));
                    found = true;
                }
                break;
            }
            continue;
        }
        // Ends after 60 lines or 6 kept frames, whichever comes first.
        if (++stackLines > 60 || stack.size() >= 6) break;
        if (trimmed(line).empty()) break;
        const std::size_t address = line.find(" [0x");
        if (address == std::string_view::npos) continue;
        // Searching backwards from the address finds the bracket of the image, even when the
        // symbol has a " (" of its own. In "12 run + 48 (TorvaNexory + 96) [0x1a]" the image text
        // is "TorvaNexory + 96)", hence the prefix tests below.
        const std::size_t open = line.rfind(" (", address);
        if (open == std::string_view::npos) continue;
        const std::string_view image = line.substr(open + 2, address - open - 2);
        if (!image.starts_with("Harbelle Nexory") && !image.starts_with("TorvaNexory")) continue;
        std::string_view symbol = line.substr(0, open);
        // A " + " after the bracket belongs to the image's offset and must not end the symbol. The
        // example gives "12 run", and then "run" once the leading sample count is removed.
        if (const std::size_t plus = line.find(" + "); plus != std::string_view::npos && plus <= open)
            symbol = line.substr(0, plus);
        symbol = trimmed(symbol);
        while (!symbol.empty() && (isDigit(symbol.front()) || symbol.front() == ' ')) symbol.remove_prefix(1);
        if (!symbol.empty()) append(stack, textValue(shortened(symbol, 140)));
    }
    if (!found) return std::nullopt;
    setField(item, "kind", extension == "hang" || extension == "spin" ? "hang" : "resource");
    if (stack.size() > 0) setField(item, "stack", stack);
    return item;
}

}  // namespace torva::nexory::diagnostic
