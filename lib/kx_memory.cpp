// Whole-block memory backing for large blocks; see kx_memory.h.
#include "kx_memory.h"

#include <stdint.h>
#include <sys/mman.h>
#include <unistd.h>

void kx_prefault(void *block, size_t size) {
    if (size < KX_PREFAULT_MINIMUM)
        return;
    uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    uintptr_t first = ((uintptr_t)block + page - 1) / page * page;
    uintptr_t end = ((uintptr_t)block + size) / page * page;
    // Failures leave the pages to fault in one by one, as without the hint.
#ifdef MADV_HUGEPAGE
    madvise((void *)first, end - first, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
    madvise((void *)first, end - first, MADV_POPULATE_WRITE);
#endif
}
