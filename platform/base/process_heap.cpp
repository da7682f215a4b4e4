#include "platform/base/process_heap.h"

#include <malloc.h>

namespace platform {

void useWindowsHeapRules() {
    // A fixed threshold also stops the allocator from moving it.
    (void)mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
}

}  // namespace platform
