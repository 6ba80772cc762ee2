// Counting allocation hooks that can fail a chosen allocation; see kx_allocation.h.
#include "kx_allocation.h"

static long made;        // allocations since kx_failAllocation
static long failAt;      // the allocation to fail, 0 for none
static long liveBlocks;  // allocated and not yet freed
static size_t largest;   // the largest size asked for since kx_failAllocation

void kx_failAllocation(long k) {
    made = 0;
    failAt = k;
    largest = 0;
}

long kx_allocationsMade() { return made; }
int kx_allocationFailed() { return failAt != 0 && made >= failAt; }
long kx_liveBlocks() { return liveBlocks; }
size_t kx_largestAllocation() { return largest; }

// Counts one allocation of size bytes; 1 when it is the one to fail.
static int failThisOne(size_t size) {
    if (size > largest)
        largest = size;
    return ++made == failAt;
}

void *kx_hookedMalloc(size_t size) {
    if (failThisOne(size))
        return 0;
    void *block = malloc(size);
    if (block != 0)
        liveBlocks++;
    return block;
}

void *kx_hookedRealloc(void *block, size_t size) {
    if (failThisOne(size))
        return 0;  // like a failed realloc: the old block stays as it was
    void *moved = realloc(block, size);
    if (moved != 0 && block == 0)
        liveBlocks++;
    return moved;
}

void kx_hookedFree(void *block) {
    if (block != 0)
        liveBlocks--;
    free(block);
}
