#include "platform/processes/process_heap.h"

#include <malloc.h>

namespace platform {

void useWindowsHeapRules() {
    // A fixed threshold also stops the allocator from moving it.
    (void)::mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
}

void shareProcessHeap(int arenas) {
    if (arenas > 0) (void)::mallopt(M_ARENA_MAX, arenas);
}

void compactProcessHeap() { (void)::malloc_trim(0); }

}  // namespace platform
