#pragma once
// The display adapters and monitors of the machine, as EnumDisplayDevices,
// EnumDisplayMonitors, GetMonitorInfo and EnumDisplaySettings report them.
// The stand-in machine's screens are facts of machine/facts.txt, not the
// host's X displays (a test machine has the screens its test gives it):
// "displayDevice.<n>" = "<state flags> <adapter description>" and
// "monitor.<n>" = "<desktop width>x<height> <mode width>x<height>", the mode
// "-" when its current settings cannot be read. A machine without such
// facts has no adapters and no monitors.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

inline constexpr std::uint32_t displayDeviceAttachedToDesktop = 0x1;

struct DisplayDevice {
    std::uint32_t stateFlags = 0;
    std::string deviceString;  // the adapter's description, UTF-8
};

// EnumDisplayDevices with no device name, index by index.
std::vector<DisplayDevice> displayDevices();

struct Monitor {
    int left = 0, top = 0, right = 0, bottom = 0;  // rcMonitor on the virtual screen
    std::optional<int> modeWidth;                 // ENUM_CURRENT_SETTINGS; none when unreadable
    std::optional<int> modeHeight;
};

// The monitors in enumeration order, laid side by side from the left.
std::vector<Monitor> displayMonitors();

}  // namespace platform
