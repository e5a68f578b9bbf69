#include "Base/Memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void Memory::keepLargeBlocksApart()
{
#if defined(__GLIBC__)
    // Setting the bound also stops the allocator from moving it.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
#endif
}

void Memory::releaseFreePages()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
