/*
 * Turns the machine's text facts into lists of display adapters and monitors. Both readers split a
 * fact at its first space, parse the front part strictly and skip the fact if that fails, so one
 * malformed entry does not lose the rest.
 */
#include "platform/windowing/displays.h"

#include <charconv>

#include "platform/base/machine.h"

namespace platform {
namespace {

// The whole text must be one number that fits an int: "12a", "" and an overflowing value all give
// nothing.
std::optional<int> numberOf(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// "<width>x<height>"
std::optional<std::pair<int, int>> sizeOf(std::string_view text) {
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const auto width = numberOf(text.substr(0, x));
    const auto height = numberOf(text.substr(x + 1));
    if (!width || !height) return std::nullopt;
    return std::pair{*width, *height};
}

}  // namespace

std::vector<DisplayDevice> displayDevices() {
    std::vector<DisplayDevice> devices;
    for (const auto& fact : machineFactList("displayDevice")) {
        const std::size_t space = fact.find(' ');
        // Without a space the position is npos and substr takes the whole fact, so flags alone are
        // accepted with an empty description.
        const auto flags = numberOf(std::string_view(fact).substr(0, space));
        if (!flags) continue;
        devices.push_back({static_cast<std::uint32_t>(*flags), space == std::string::npos ? "" : fact.substr(space + 1)});
    }
    return devices;
}

std::vector<Monitor> displayMonitors() {
    std::vector<Monitor> monitors;
    int left = 0;
    for (const auto& fact : machineFactList("monitor")) {
        const std::size_t space = fact.find(' ');
        const auto desktop = sizeOf(std::string_view(fact).substr(0, space));
        // A skipped monitor leaves the running left edge alone, so no gap appears.
        if (!desktop) continue;
        Monitor monitor;
        monitor.left = left;
        monitor.right = left + desktop->first;
        monitor.bottom = desktop->second;
        // Widths of 1920 and 1280 give monitors at 0 to 1920 and 1920 to 3200; top stays 0 for
        // both.
        left = monitor.right;
        if (space != std::string::npos) {
            // A mode of "-" has no 'x', so sizeOf fails and both mode fields stay empty while the
            // monitor is still listed.
            if (const auto mode = sizeOf(std::string_view(fact).substr(space + 1))) {
                monitor.modeWidth = mode->first;
                monitor.modeHeight = mode->second;
            }
        }
        monitors.push_back(monitor);
    }
    return monitors;
}

}  // namespace platform
