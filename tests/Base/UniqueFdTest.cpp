/*
 * Checks, with real descriptors on /dev/null, that UniqueFd closes what it owns once and hands
 * ownership on by move and release.
 */
#include "Base/UniqueFd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// F_GETFD fails for a number that is not open and changes nothing for one that is.
bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

} // namespace

TEST(UniqueFdTest, ClosesOnceSoAReusedNumberIsNeverClosedBehindItsNewOwner)
{
    int reused = -1;
    {
        UniqueFd first(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(first);
        const int number = first.get();
        EXPECT_EQ(first.close(), 0);
        EXPECT_FALSE(first);
        EXPECT_FALSE(isOpen(number));
        // The lowest free number comes back for the next open, as it would in another thread.
        reused = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        // first is destroyed at the end of this block, when its old number belongs to reused. A
        // second close there would make the check below fail.
        ASSERT_EQ(reused, number);
    }
    EXPECT_TRUE(isOpen(reused));
    ::close(reused);
}

TEST(UniqueFdTest, MovingHandsOverOwnershipAndAssignmentClosesTheOldDescriptor)
{
    UniqueFd a(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    UniqueFd b(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int numberA = a.get();
    const int numberB = b.get();
    b = std::move(a);
    // The source is left empty, so its destructor cannot close the number b now owns.
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), numberA);
    EXPECT_FALSE(isOpen(numberB));
    EXPECT_TRUE(isOpen(numberA));

    UniqueFd c(std::move(b));
    EXPECT_EQ(c.get(), numberA);
    const int released = c.release();
    EXPECT_FALSE(c);
    EXPECT_TRUE(isOpen(released));
    ::close(released);
}
