/*
 * Reports memory, uptime, locale, cores and processor features, letting a machine fact override
 * what the host says. Each query reads its fact through machineFact at every call, so a changed
 * fact takes effect without a restart. A malformed fact is not treated alike everywhere: for
 * memory it is a failure, while boot time and core count then come from the host.
 */
#include "platform/base/system_info.h"

#include <time.h>
#include <unistd.h>

#include <charconv>
#include <ctime>
#include <set>
#include <sstream>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "platform/base/machine.h"

namespace platform {
namespace {

// Accepts the text only if all of it is one number in range. Empty text, "12 MB", an overflow, a
// minus sign for an unsigned type and a "0x" prefix in base 16 all give no value.
template <typename T>
std::optional<T> numberOf(std::string_view text, int base = 10) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

ProcessorFeatures hostProcessorFeatures() {
    ProcessorFeatures features;
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        features.osxsave = (ecx & (1u << 27)) != 0;
        features.avx = (ecx & (1u << 28)) != 0;
    }
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) features.avx2 = (ebx & (1u << 5)) != 0;
    // XGETBV raises an invalid-instruction fault unless the system has enabled it, so the osxsave
    // bit has to be checked first.
    if (features.osxsave) {
        unsigned low = 0, high = 0;
        __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        features.xcr0 = (std::uint64_t{high} << 32) | low;
    }
#endif
    return features;
}

}  // namespace

std::optional<std::uint64_t> totalPhysicalMemory() {
    const std::string fact = machineFact("memoryBytes");
    if (!fact.empty()) return numberOf<std::uint64_t>(fact);
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return std::nullopt;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::uint64_t tickCount64() {
    if (const auto boot = numberOf<std::int64_t>(machineFact("bootTime"))) {
        const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
        // A boot time in the future gives 0 instead of wrapping to a huge unsigned number. Boot at
        // 1000 and now at 1005 give 5000.
        return now > *boot ? static_cast<std::uint64_t>(now - *boot) * 1000 : 0;
    }
    // CLOCK_BOOTTIME also counts time spent suspended, which CLOCK_MONOTONIC leaves out on Linux.
    timespec up{};
    ::clock_gettime(CLOCK_BOOTTIME, &up);
    return static_cast<std::uint64_t>(up.tv_sec) * 1000 + static_cast<std::uint64_t>(up.tv_nsec / 1000000);
}

std::string userDefaultLocaleName() {
    const std::string locale = machineFact("locale");
    return locale.empty() ? "en-US" : locale;
}

int physicalCoreCount() {
    if (const auto cores = numberOf<int>(machineFact("physicalCores")); cores && *cores > 0) return *cores;
    const unsigned logical = std::thread::hardware_concurrency();
    return logical == 0 ? 1 : static_cast<int>(logical);
}

ProcessorFeatures processorFeatures() {
    const std::string words = machineFact("cpuFeatures");
    // Once the fact has any text the host is not consulted: a feature that is not listed is off.
    if (words.empty()) return hostProcessorFeatures();
    std::set<std::string> listed;
    std::istringstream in(words);
    for (std::string word; in >> word;) listed.insert(word);
    ProcessorFeatures features;
    features.osxsave = listed.count("osxsave") != 0;
    features.avx = listed.count("avx") != 0;
    features.avx2 = listed.count("avx2") != 0;
    if (features.osxsave) features.xcr0 = numberOf<std::uint64_t>(machineFact("cpuXcr0"), 16).value_or(0);
    return features;
}

}  // namespace platform
