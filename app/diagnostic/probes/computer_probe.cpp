/*
 * Fills the computer section field by field from the registry, the processor, the system disk, the
 * clock and the display devices, with small helpers that turn raw values into report text. The
 * adapters and screens come last because a run whose machine is not the real one returns just
 * before them and keeps the fields already set.
 */
#include <cmath>
#include <cstdio>
#include <set>

#include "app/diagnostic/probes/computer_probes.h"
#include "app/diagnostic/base/report_values.h"
#include "app/diagnostic/base/windows_helpers.h"
#include "platform/base/system_info.h"
#include "platform/files/files.h"
#include "platform/processes/process_machines.h"
#include "platform/windowing/displays.h"

namespace torva::nexory::diagnostic::platform {
namespace {

constexpr std::uint32_t view64 = ::platform::reg::wow64Key64;
const WideString currentVersion = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

std::string hklm(const WideString& key, const WideString& value) {
    return readRegistryText(RegistryRoot::localMachine, key, value, view64);
}

// The leading digits as a number, 0 when there are none.
long leadingNumber(const std::string& text) {
    // The limit is tested before each multiplication, so the result stays at or below 1000000009
    // and fits the 32-bit long of Windows. "19045x" gives 19045.
    long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || value > 100000000) break;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string trimmed(const std::string& text) { return juce::String(text).trim().toStdString(); }

std::string systemName() {
    // Build 22631 with the product "Windows 10 Pro" and the display version "23H2" gives "Windows
    // 11 Pro 23H2"; an empty display version adds no trailing space.
    std::string product = hklm(currentVersion, u"ProductName");
    const std::string build = hklm(currentVersion, u"CurrentBuildNumber");
    const std::string display = hklm(currentVersion, u"DisplayVersion");
    // Windows 11 still calls itself Windows 10 in this value.
    if (leadingNumber(build) >= 22000) {
        // Both names are ten characters long, so the step of ten lands just behind the
        // replacement.
        for (std::size_t at = 0; (at = product.find("Windows 10", at)) != std::string::npos; at += 10)
            product.replace(at, 10, "Windows 11");
    }
    if (!display.empty()) product += " " + display;
    return product;
}

// 19800 seconds give "+05:30" and -12600 give "-03:30": the sign comes from the hours, and the
// minutes take the absolute remainder so that no second sign appears.
std::string offsetText(int seconds) {
    if (seconds == 0) return "Z";
    char text[16];
    std::snprintf(text, sizeof text, "%+03d:%02d", seconds / 3600, std::abs(seconds % 3600) / 60);
    return text;
}

}  // namespace

bool addScreen(const ::platform::Monitor& monitor, juce::var& screens) {
    if (!monitor.modeWidth || !monitor.modeHeight) return true;
    juce::var screen = newObject();
    setField(screen, "width", *monitor.modeWidth);
    setField(screen, "height", *monitor.modeHeight);
    const int width = monitor.right - monitor.left;
    // Compares the mode's width with that of the desktop rectangle, to two decimals: 2560 over
    // 2048 gives 1.25. An empty rectangle leaves the scale out, which also avoids dividing by
    // zero.
    if (width > 0) setField(screen, "scale", std::round(100.0 * *monitor.modeWidth / width) / 100.0);
    append(screens, screen);
    return true;
}

void computer(Env& env, Section& section) {
    section.set("system", textValue(systemName()));
    section.set("systemBuild", textValue(hklm(currentVersion, u"CurrentBuildNumber") + "." + hklm(currentVersion, u"UBR")));
    const WideString bios = u"HARDWARE\\DESCRIPTION\\System\\BIOS";
    section.set("model", textValue(hklm(bios, u"SystemManufacturer") + " " + hklm(bios, u"SystemProductName")));
    section.set("cpu", textValue(trimmed(
                           hklm(u"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", u"ProcessorNameString"))));

    const auto machines = ::platform::processMachines(::platform::ownProcessId());
    // The family and the emulated flag both rest on the native machine alone; when it cannot be
    // read they become "x64" and false.
    const bool arm = machines && machines->native == ::platform::imageFileMachineArm64;
    section.set("family", arm ? "arm64" : "x64");
    section.set("emulated", arm);

    // AVX needs the processor and an operating system that saves its state.
    const auto cpu = ::platform::processorFeatures();
    // Bits 1 and 2 of XCR0 say that the system saves the XMM and YMM registers; without both, AVX
    // instructions fault even on a processor that has them.
    const bool avx = cpu.osxsave && (cpu.xcr0 & 0x6) == 0x6 && cpu.avx;
    section.set("avx", avx);
    section.set("avx2", avx && cpu.avx2);
    section.set("cores", ::platform::physicalCoreCount());
    // Adding half a GiB before the shift rounds to the nearest: 15.8 GiB becomes 16. A failed read
    // leaves the field out.
    if (const auto memory = ::platform::totalPhysicalMemory())
        section.set("memoryGb", static_cast<juce::int64>((*memory + (1ull << 29)) >> 30));

    std::string root = "C:\\";
    // The first three characters of the Windows folder are its drive, so "D:\Windows" gives "D:\"
    // as the root; drive C is used when the folder is unknown.
    if (const std::string windows = knownFolder(KnownFolderId::windows); windows.size() >= 3) root = windows.substr(0, 3);
    if (const auto disk = ::platform::diskSpace(root)) {
        // Disk sizes are decimal gigabytes rounded down, unlike the memory above: 255.9 becomes
        // 255.
        section.set("diskFreeGb", static_cast<juce::int64>(disk->freeToCaller / 1000000000ull));
        section.set("diskTotalGb", static_cast<juce::int64>(disk->total / 1000000000ull));
    } else {
        section.set("diskFreeGb", unreadableValue("error-" + std::to_string(disk.error())));
    }
    section.set("language", textValue(::platform::userDefaultLocaleName()));
    const juce::Time now = juce::Time::getCurrentTime();
    section.set("localTime", now.formatted("%Y-%m-%d %H:%M:%S ") + juce::String(offsetText(now.getUTCOffsetSeconds())));
    section.set("uptimeHours", static_cast<juce::int64>(::platform::tickCount64() / 3600000ull));
    // The screens and adapters are the live desktop's, which a case sent by
    // support does not have.
    if (!realMachine(env.options)) return;

    std::set<std::string> adapters;
    const auto devices = ::platform::displayDevices();
    // Looks at sixteen devices at most; the set gives an adapter that appears for several outputs
    // one line and sorts the names.
    for (std::size_t i = 0; i < devices.size() && i < 16; ++i)
        if ((devices[i].stateFlags & ::platform::displayDeviceAttachedToDesktop) != 0)
            adapters.insert(devices[i].deviceString);
    section.set("gpu", linesValue(std::vector<std::string>(adapters.begin(), adapters.end())));

    juce::var screens = emptyList();
    for (const auto& monitor : ::platform::displayMonitors())
        if (!addScreen(monitor, screens)) break;
    section.set("screens", screens);
}

}  // namespace torva::nexory::diagnostic::platform
