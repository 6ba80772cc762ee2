// Backing a large block with memory in one go. A block filled page by page takes a fault
// per 4 KiB page, and faults are costly (most of all in virtual machines): the image
// reader asks for the whole block at once, in huge pages where the system allows them.
#ifndef KX_MEMORY_H
#define KX_MEMORY_H

#include <stddef.h>

// Blocks smaller than this are left to fault in as they are filled.
#define KX_PREFAULT_MINIMUM (1 << 20)

// Asks the system to back the whole pages of block (size bytes, from malloc) with memory
// now. Only a hint: where the system cannot, the pages fault in as they are written. The
// huge-page wish stays with those pages after the block is freed, so memory the allocator
// later hands out there may come in huge pages too.
void kx_prefault(void *block, size_t size);

#endif
