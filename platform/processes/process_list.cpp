// The process list, read from /proc. Every read may race with a process
// ending; such a process is simply left out.
#include <dirent.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/processes/process.h"
#include "platform/processes/proc_file.h"
#include "platform/processes/process_image.h"
#include "platform/services/process_records.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

template <typename T>
bool parseNumber(std::string_view text, T& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// The boot time in whole seconds since 1970, read once: the kernel derives
// "btime" from the wall clock, which clock adjustments may shift by a second
// later on, and creation times must stay equal from one snapshot to the next.
std::uint64_t bootTimeSeconds() {
    static std::once_flag once;
    static std::uint64_t seconds = 0;
    std::call_once(once, [] {
        const std::string stat = readProcFile("/proc/stat");
        const std::size_t at = stat.find("\nbtime ");
        if (at == std::string::npos) return;
        const std::size_t begin = at + 7;
        const std::size_t end = stat.find('\n', begin);
        parseNumber(std::string_view(stat).substr(begin, end - begin), seconds);
    });
    return seconds;
}

std::uint64_t clockTicksPerSecond() {
    static const long ticks = ::sysconf(_SC_CLK_TCK);
    return ticks > 0 ? static_cast<std::uint64_t>(ticks) : 100u;
}

struct StatFields {
    std::string comm;
    char state = '?';
    ProcessId parent = 0;
    unsigned long flags = 0;
    std::uint64_t startTicks = 0;
};

// Parses /proc/<pid>/stat: "pid (comm) state ppid ... starttime(22nd) ...".
// The name may hold spaces and parentheses, so it ends at the last ')'.
bool parseStat(const std::string& text, StatFields& out) {
    const std::size_t open = text.find('(');
    const std::size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    out.comm = text.substr(open + 1, close - open - 1);
    std::string_view rest = std::string_view(text).substr(close + 1);
    // Fields after the name, numbered from 3 (state).
    int field = 3;
    while (!rest.empty()) {
        const std::size_t begin = rest.find_first_not_of(' ');
        if (begin == std::string_view::npos) break;
        rest.remove_prefix(begin);
        std::size_t end = rest.find(' ');
        if (end == std::string_view::npos) end = rest.size();
        const std::string_view token = rest.substr(0, end);
        if (field == 3) {
            out.state = token.empty() ? '?' : token[0];
        } else if (field == 4) {
            if (!parseNumber(token, out.parent)) return false;
        } else if (field == 9) {
            if (!parseNumber(token, out.flags)) return false;
        } else if (field == 22) {
            if (!parseNumber(token, out.startTicks)) return false;
            return true;
        }
        rest.remove_prefix(end);
        ++field;
    }
    return false;
}

FileTime creationTimeFromTicks(std::uint64_t startTicks) {
    const std::uint64_t perSecond = clockTicksPerSecond();
    const std::uint64_t wholeSeconds = startTicks / perSecond;
    const std::uint64_t fraction = startTicks % perSecond;
    return fileTimeFromUnix(static_cast<std::int64_t>(bootTimeSeconds() + wholeSeconds),
                            static_cast<std::int64_t>(fraction * 1000000000ull / perSecond));
}

// Whether /proc/<pid> is a process's main thread: /proc also answers for
// the ids of its other threads.
bool isMainThread(const std::string& folder, ProcessId pid) {
    const std::string status = readProcFile(folder + "/status");
    const std::size_t at = status.find("\nTgid:");
    if (at == std::string::npos) return false;
    const std::size_t begin = status.find_first_not_of(" \t", at + 6);
    if (begin == std::string::npos) return false;
    const std::size_t end = status.find('\n', begin);
    ProcessId group = 0;
    return parseNumber(std::string_view(status).substr(begin, end - begin), group) && group == pid;
}

// The kernel's PF_EXITING: the process has begun to end. Its image, command
// line and environment are let go before it becomes a zombie, so it can no
// longer be named; like a zombie it is no longer listed.
constexpr unsigned long exitingFlag = 0x4;
// The kernel's PF_KTHREAD: a kernel thread, which has no image, command
// line or environment, and runs with the kernel's own credentials.
constexpr unsigned long kernelThreadFlag = 0x00200000;

bool deniedByHost(const std::error_code& error) {
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
}

std::string fileNameOf(const std::string& path) {
    const auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The image name of a process whose image link the host hides from us. On
// Windows every process's image name is in a snapshot, whatever account runs
// it, though not its path; the kernel's short name is cut at 15 bytes
// ("TorvaNexoryAgen"). The program name the process was started under
// (argv[0], readable by everyone) gives the whole name when the kernel's
// name begins it as the kernel would have cut it; otherwise the kernel's
// name stands.
std::string hiddenImageName(const std::string& folder, const std::string& comm) {
    constexpr std::size_t kernelNameBytes = 15;
    const std::string commandLine = readProcFile(folder + "/cmdline");
    const std::string started = fileNameOf(commandLine.substr(0, commandLine.find('\0')));
    if (started.empty()) return comm;
    if (started == comm) return started;
    if (comm.size() == kernelNameBytes && started.size() > kernelNameBytes && started.compare(0, comm.size(), comm) == 0)
        return started;
    return comm;
}

// What one snapshot learns once and applies to many of its processes.
struct Snapshot {
    AccountUids accounts;
    // Whether kernel threads are another machine's: the same answer for
    // every one of them, as they share the kernel's credentials and have no
    // environment. Learnt from the first one that stays alive while asked.
    std::optional<bool> kernelThreadsElsewhere;
};

bool sameProcess(const std::string& folder, std::uint64_t startTicks) {
    StatFields again;
    return parseStat(readProcFile(folder + "/stat"), again) && again.startTicks == startTicks;
}

// One process from its /proc folder; empty when it is gone, a zombie, or
// (with checkThreadGroup) a thread other than its process's main thread.
// With askManager, an image link the host denies us is asked of the service
// manager. Within a snapshot, a kernel thread is known from its stat alone.
std::optional<ProcessEntry> readProcess(ProcessId pid, bool checkThreadGroup, bool askManager,
                                        Snapshot* snapshot = nullptr) {
    const std::string folder = "/proc/" + std::to_string(pid);
    StatFields stat;
    if (!parseStat(readProcFile(folder + "/stat"), stat)) return std::nullopt;
    if (stat.state == 'Z' || stat.state == 'X' || stat.state == 'x') return std::nullopt;
    if ((stat.flags & exitingFlag) != 0) return std::nullopt;
    if (checkThreadGroup && !isMainThread(folder, pid)) return std::nullopt;
    ProcessEntry entry;
    entry.pid = pid;
    entry.parent = stat.parent;
    entry.creationTime = creationTimeFromTicks(stat.startTicks);
    if (snapshot != nullptr && (stat.flags & kernelThreadFlag) != 0) {
        if (!snapshot->kernelThreadsElsewhere) {
            const bool elsewhere = startedInAnotherMachine(pid, &snapshot->accounts);
            // One that ended meanwhile may have answered as a gone process does.
            if (!sameProcess(folder, stat.startTicks)) return std::nullopt;
            snapshot->kernelThreadsElsewhere = elsewhere;
        }
        if (*snapshot->kernelThreadsElsewhere) return std::nullopt;
        entry.exeName = stat.comm;
        return entry;
    }
    if (startedInAnotherMachine(pid, snapshot != nullptr ? &snapshot->accounts : nullptr)) return std::nullopt;
    std::error_code linkError;
    const fs::path image = readImageLink(folder + "/exe", &linkError);
    entry.imagePath = machinePathText(image);
    if (image.empty() && askManager && deniedByHost(linkError))
        entry.imagePath = imageFromServiceManager(pid, entry.creationTime, stat.comm);
    // Kernel threads and processes nobody lets us look into have no image:
    // they show their name alone.
    entry.exeName = entry.imagePath.empty() ? hiddenImageName(folder, stat.comm) : fileNameOf(entry.imagePath);
    return entry;
}

}  // namespace

std::vector<ProcessEntry> processList() {
    std::vector<ProcessEntry> list;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return list;
    Snapshot snapshot;
    while (const dirent* item = ::readdir(proc)) {
        ProcessId pid = 0;
        if (!parseNumber(std::string_view(item->d_name), pid) || pid == 0) continue;
        // readdir of /proc lists only main threads, so no thread-group check.
        // A snapshot of every process asks nobody about images it may not read.
        if (auto entry = readProcess(pid, false, false, &snapshot)) list.push_back(std::move(*entry));
    }
    ::closedir(proc);
    return list;
}

std::map<ProcessId, FileTime> processCreationTimes() {
    std::map<ProcessId, FileTime> times;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return times;
    while (const dirent* item = ::readdir(proc)) {
        ProcessId pid = 0;
        if (!parseNumber(std::string_view(item->d_name), pid) || pid == 0) continue;
        StatFields stat;
        if (!parseStat(readProcFile("/proc/" + std::string(item->d_name) + "/stat"), stat)) continue;
        if (stat.state == 'Z' || stat.state == 'X' || stat.state == 'x') continue;
        times[pid] = creationTimeFromTicks(stat.startTicks);
    }
    ::closedir(proc);
    return times;
}

std::optional<ProcessEntry> processById(ProcessId pid) {
    if (pid == 0) return std::nullopt;
    return readProcess(pid, true, true);
}

FileTime creationTimeOf(ProcessId pid) {
    if (pid == 0) return 0;
    const std::string folder = "/proc/" + std::to_string(pid);
    StatFields stat;
    if (!parseStat(readProcFile(folder + "/stat"), stat) || !isMainThread(folder, pid)) return 0;
    if (stat.state == 'Z' || stat.state == 'X' || stat.state == 'x') return 0;
    return creationTimeFromTicks(stat.startTicks);
}

bool processAlive(ProcessId pid) { return creationTimeOf(pid) != 0; }

std::string listedImageName(ProcessId pid) {
    if (pid == 0) return {};
    const auto entry = readProcess(pid, true, false);
    return entry ? entry->exeName : std::string();
}

}  // namespace platform
