#include "Memory.h"

#include <malloc.h>

namespace kr {

void KeepFreedMemory() {
    // Blocks below this size come from the heap, and so are reused once freed; the
    // largest size the allocator takes here.
    (void)::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    // Free memory at the heap's end is handed back only beyond this much.
    (void)::mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

} // namespace kr
