#include "Base/MivoMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void MivoMemory::releaseFreePages()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
