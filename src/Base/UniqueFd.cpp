#include "Base/UniqueFd.h"

#include <cerrno>
#include <unistd.h>

void UniqueFd::reset(int fd)
{
    const int old = std::exchange(m_fd, fd);
    if (old >= 0)
        ::close(old);
}

int UniqueFd::close()
{
    const int old = release();
    if (old < 0)
        return 0;
    // Never retry on EINTR: the number may already be released and reused.
    return ::close(old) == 0 ? 0 : errno;
}
