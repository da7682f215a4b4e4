#pragma once
// What Windows tells a program about the computer it runs on: installed
// memory (GlobalMemoryStatusEx), the time since it started
// (GetTickCount64), the user's locale (GetUserDefaultLocaleName), the
// processor's cores (GetLogicalProcessorInformation) and the features
// CPUID and XGETBV report. The stand-in machine's hardware is its facts
// (machine/facts.txt: "memoryBytes", "bootTime", "locale",
// "physicalCores", "cpuFeatures", "cpuXcr0"); a fact that is absent is taken
// from the host the machine runs on.
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// ullTotalPhys; none when the call fails (a fact that is no number).
std::optional<std::uint64_t> totalPhysicalMemory();

// Milliseconds since the machine started: since the fact "bootTime" (Unix
// seconds) when there is one, else the host's own uptime.
std::uint64_t tickCount64();

// "fr-FR"; "en-US" when the machine names none.
std::string userDefaultLocaleName();

// Physical processor cores, at least 1.
int physicalCoreCount();

struct ProcessorFeatures {
    bool osxsave = false;  // CPUID leaf 1 ECX bit 27: XGETBV may be used
    bool avx = false;      // CPUID leaf 1 ECX bit 28
    bool avx2 = false;     // CPUID leaf 7 sub-leaf 0 EBX bit 5
    std::uint64_t xcr0 = 0;  // XGETBV with ECX 0, when osxsave
};
// The fact "cpuFeatures" lists the words "osxsave", "avx" and "avx2" that
// hold, "cpuXcr0" the register in hexadecimal; without them the host's
// processor answers.
ProcessorFeatures processorFeatures();

}  // namespace platform
