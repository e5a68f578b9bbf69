#include "Base/MivoMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void MivoMemory::keepLargeBlocksApart()
{
#if defined(__GLIBC__)
    // Setting the bound also stops the allocator from moving it.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
#endif
}

void MivoMemory::releaseFreePages()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
