/*
 * Checks through glibc's own statistics that a 200 KiB block still gets a mapping to itself after
 * a 4 MiB one was freed, and that freeing it unmaps it.
 */
#include "Base/Memory.h"

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

TEST(MemoryTest, LargeBlocksKeepPagesOfTheirOwnAfterALargerOneWasFreed)
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only glibc's own allocator keeps blocks apart";
#else
    Memory::keepLargeBlocksApart();
    // Freeing a large block is what would raise the allocator's bound for the next ones.
    void *larger = std::malloc(std::size_t(4) << 20);
    ASSERT_NE(larger, nullptr);
    std::free(larger);
    // hblkhd counts the bytes held in mmapped blocks; read after the first free, it is a baseline
    // without the larger block.
    const std::size_t mapped = mallinfo2().hblkhd;
    constexpr std::size_t Still = 200 * 1024;
    void *still = std::malloc(Still);
    ASSERT_NE(still, nullptr);
    EXPECT_GE(mallinfo2().hblkhd, mapped + Still) << "a still-sized block has pages of its own";
    std::free(still);
    EXPECT_EQ(mallinfo2().hblkhd, mapped) << "and they go back when it is freed";
#endif
}
