#include "platform/processes/process_heap.h"

#include <malloc.h>

namespace platform {

void shareProcessHeap(int arenas) {
    if (arenas > 0) (void)::mallopt(M_ARENA_MAX, arenas);
}

void compactProcessHeap() { (void)::malloc_trim(0); }

}  // namespace platform
