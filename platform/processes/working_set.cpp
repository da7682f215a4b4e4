#include "platform/processes/working_set.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

// Whether [from, to) lies within one mapping of a file that the process
// cannot write.
bool readOnlyFileMapping(std::uintptr_t from, std::uintptr_t to) {
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (maps == nullptr) return false;
    bool found = false;
    char line[1024];
    while (!found && std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long start = 0, end = 0, inode = 0;
        char perms[5] = {};
        if (std::sscanf(line, "%lx-%lx %4s %*s %*s %lu", &start, &end, perms, &inode) != 4) continue;
        found = from >= start && to <= end && perms[0] == 'r' && perms[1] == '-' && inode != 0;
    }
    std::fclose(maps);
    return found;
}

}  // namespace

void releaseReadOnlyPages(const void* data, std::size_t size) {
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (data == nullptr || size == 0 || pageSize <= 0) return;
    const auto page = static_cast<std::uintptr_t>(pageSize);
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t from = (begin + page - 1) / page * page;
    const std::uintptr_t to = (begin + size) / page * page;
    if (to <= from || !readOnlyFileMapping(from, to)) return;
    // Private file pages never written: the next read finds the file's bytes.
    (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

}  // namespace platform
