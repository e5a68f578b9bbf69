#pragma once

// What the process keeps of memory it no longer uses.
namespace MivoMemory {

// Hands the free pages the allocator still holds, in every thread's arena, back to the system.
// Worth a call after a burst of large short-lived buffers (decoding images on worker threads
// leaves their arenas holding freed pages that no later allocation may reuse). Takes well under
// a millisecond for this program's heaps.
void releaseFreePages();

} // namespace MivoMemory
