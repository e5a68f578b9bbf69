#pragma once

#include <QtCore/QProcess>
#include <QtCore/QString>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class AppProcess;

// A folder mounted through FUSE (bindfs, without attribute caching) whose server can be stopped
// (SIGSTOP), as an NFS, SMB or sshfs share is when its server goes away: every file-system call
// that reaches the mount then waits until the server comes back. The server is woken and ended
// by its process id, and the mount let go of, when the share goes.
class StoppableShare final
{
public:
    StoppableShare() = default;
    ~StoppableShare();
    StoppableShare(const StoppableShare &) = delete;
    StoppableShare &operator=(const StoppableShare &) = delete;

    // Whether bindfs and FUSE are there.
    static bool available();
    // Mounts `share` at `mount` (both existing folders).
    ::testing::AssertionResult mount(const QString &share, const QString &mount);
    // The server is stopped: every call into the mount waits from now on. It is woken after
    // `wakeAfter` all the same, so that a program held by the mount ends its test with a failure
    // instead of hanging it.
    ::testing::AssertionResult stop(std::chrono::seconds wakeAfter = std::chrono::seconds(40));
    // The server answers again; false when it is gone.
    bool resume();
    // Ends a program the mount may hold (killed: it may not be able to answer), before the share
    // itself goes.
    static void endHeldProgram(AppProcess &program);
    // Whether the server was woken because the test had not resumed it in time.
    bool wokenByWatchdog() const;
    // The mount as the mount table and the program spell it (symbolic links resolved).
    const QString &mountPoint() const { return m_mountPoint; }

private:
    bool mounted() const;
    void endWatchdog();

    QString m_mount;
    QString m_mountPoint;
    QProcess m_server;
    mutable std::mutex m_lock;
    std::condition_variable m_resumed;
    bool m_stopped = false;
    bool m_woken = false;
    std::thread m_watchdog;
};
