#pragma once

#include <utility>

// Owns one raw file descriptor and closes it exactly once. A second close of a number that
// another thread may already have reused would close someone else's file, so every descriptor
// we open lives in one of these and is closed only through it.
class UniqueFd final
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) { }
    ~UniqueFd() { reset(); }

    UniqueFd(UniqueFd &&other) noexcept : m_fd(other.release()) { }
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    explicit operator bool() const { return isValid(); }

    // Gives up ownership without closing.
    int release() { return std::exchange(m_fd, -1); }
    // Closes the held descriptor (its error ignored) and takes the new one.
    void reset(int fd = -1);
    // Closes now and reports the result: 0, or the errno of close. The descriptor is gone either
    // way (Linux releases the number even when close fails), so it is never closed again.
    int close();

private:
    int m_fd = -1;
};
