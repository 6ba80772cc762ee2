// Allocation hooks of the allocation-failure build (cmake -DKX_ALLOCATION_FAILURES=ON).
// In that build every library unit is compiled with this header forced in first and
// KX_ALLOCATION_HOOKS defined, so its malloc, realloc and free calls go through the hooks
// below. They count the library's allocations and live blocks and can fail one chosen
// allocation, so that a test can walk an operation through the failure of each of its
// allocations in turn and see that nothing leaks. Unarmed, the hooks only count.
#ifndef KX_ALLOCATION_H
#define KX_ALLOCATION_H

#include <stdlib.h>

void *kx_hookedMalloc(size_t size);
void *kx_hookedRealloc(void *block, size_t size);
void kx_hookedFree(void *block);

// Counts allocations (malloc, and realloc that must find memory) from now on; the k-th
// one fails as if memory had run out. k 0 fails none.
void kx_failAllocation(long k);
// Allocations made since the last kx_failAllocation, the failed one included.
long kx_allocationsMade();
// Whether the allocation chosen by the last kx_failAllocation has been made (and failed).
int kx_allocationFailed();
// The largest size asked for (malloc or realloc) since the last kx_failAllocation.
size_t kx_largestAllocation();
// Blocks the library has allocated and not yet freed (a block the caller frees, such as a
// flash image, counts until it is handed to kx_hookedFree).
long kx_liveBlocks();

#ifdef KX_ALLOCATION_HOOKS
#define malloc(size) kx_hookedMalloc(size)
#define realloc(block, size) kx_hookedRealloc(block, size)
#define free(block) kx_hookedFree(block)
#endif

#endif
