#pragma once

// What the process keeps of memory it no longer uses.
namespace Memory {

// Hands the free pages the allocator still holds, in every thread's arena, back to the system.
// Worth a call after a burst of large short-lived buffers (decoding images on worker threads
// leaves their arenas holding freed pages that no later allocation may reuse). Takes well under
// a millisecond for this program's heaps.
void releaseFreePages();

// Gives every large block (64 KiB and up: images, stills, decode buffers) pages of its own that
// go back to the system when it is freed. By default the allocator raises that bound to the
// largest block freed so far, after which such blocks are carved from the heap and leave holes
// between long-lived small ones that no trim can return: the heap grows with every burst of
// images. Call once, before the first thread starts.
void keepLargeBlocksApart();

} // namespace Memory
