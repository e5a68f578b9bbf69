/*
 * Runs bindfs as a child process and freezes or thaws it with signals while a watchdog thread
 * counts down. mount() must come first, as it starts the child; stop() then freezes it and starts
 * the thread, and resume(), a further stop() or the destructor cuts the countdown short. The
 * test's thread and the watchdog share m_stopped and m_woken under m_lock, and m_resumed tells the
 * watchdog that m_stopped has changed.
 */
#include "StoppableShare.h"

#include "Base/MountTable.h"
#include "Services/Activities/TrayLanes.h"
#include "TestSupport/App/AppProcess.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>

#include <csignal>

StoppableShare::~StoppableShare()
{
    // A stopped process acts on SIGTERM only once it continues, so the server is woken before it
    // is asked to end.
    resume();
    endWatchdog();
    if (m_server.state() != QProcess::NotRunning) {
        const auto pid = pid_t(m_server.processId());
        ::kill(pid, SIGTERM);
        if (!m_server.waitForFinished(5000)) {
            ::kill(pid, SIGKILL);
            m_server.waitForFinished(5000);
        }
    }
    // A killed server can leave its mount behind; the lazy unmount detaches it even while
    // something still has it in use.
    if (!m_mount.isEmpty() && mounted())
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_mount});
}

bool StoppableShare::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("bindfs")).isEmpty()
        && QFile::exists(QStringLiteral("/dev/fuse"));
}

::testing::AssertionResult StoppableShare::mount(const QString &share, const QString &mount)
{
    m_mount = mount;
    // As the mount table spells it, read while nothing is mounted there.
    m_mountPoint = QDir(mount).canonicalPath();
    // In the foreground, so that its process id is the server's; nothing cached, so that every
    // call reaches the server.
    m_server.setProcessChannelMode(QProcess::ForwardedChannels);
    m_server.start(QStandardPaths::findExecutable(QStringLiteral("bindfs")),
                   {QStringLiteral("-f"), QStringLiteral("-o"),
                    QStringLiteral("attr_timeout=0,entry_timeout=0,negative_timeout=0"), share, mount});
    if (!m_server.waitForStarted(5000))
        return ::testing::AssertionFailure() << "bindfs did not start";
    // A started process has not mounted anything yet, so the mount table decides when the share is
    // ready.
    if (!AppProcess::waitUntil([&] { return mounted(); }, 10000))
        return ::testing::AssertionFailure() << "bindfs did not mount the share";
    return ::testing::AssertionSuccess();
}

void StoppableShare::endHeldProgram(AppProcess &program)
{
    if (!program.isRunning())
        return;
    program.sendSignal(SIGKILL);
    program.waitForFinished(5000);
}

bool StoppableShare::mounted() const
{
    // The kernel answers this read itself, without a call into the mount, so it does not hang
    // while the server is stopped.
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    return mounts.open(QIODevice::ReadOnly)
        && MountTable::mountPoints(mounts.readAll()).contains(QDir::cleanPath(m_mountPoint));
}

::testing::AssertionResult StoppableShare::stop(std::chrono::seconds wakeAfter)
{
    const auto pid = pid_t(m_server.processId());
    if (pid <= 0 || ::kill(pid, SIGSTOP) != 0)
        return ::testing::AssertionFailure() << "bindfs could not be stopped";
    // Assigning to a thread that is still joinable would end the program, so an earlier watchdog
    // is joined first. This clears m_stopped, which is why the flag is set only afterwards.
    endWatchdog();
    {
        const std::lock_guard lock(m_lock);
        m_stopped = true;
        m_woken = false;
    }
    m_watchdog = std::thread([this, pid, wakeAfter] {
        std::unique_lock lock(m_lock);
        // False only if the time ran out with m_stopped still set; a resume() in time leaves
        // m_woken false.
        if (!m_resumed.wait_for(lock, wakeAfter, [this] { return !m_stopped; })) {
            m_woken = true;
            m_stopped = false;
            ::kill(pid, SIGCONT);
        }
    });
    const bool stopped = AppProcess::waitUntil(
        [&] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                return false;
            const QByteArray line = stat.readAll();
            // The state follows the program's name, which may itself hold spaces or brackets,
            // hence the last bracket: "12 (bindfs) T 1" gives "T".
            return line.mid(line.lastIndexOf(')') + 2, 1) == "T";
        },
        5000);
    return stopped ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "bindfs never stopped";
}

bool StoppableShare::resume()
{
    {
        const std::lock_guard lock(m_lock);
        m_stopped = false;
    }
    m_resumed.notify_all();
    // Also when the watchdog woke it already: a running server takes the signal as nothing.
    return m_server.state() != QProcess::NotRunning && ::kill(pid_t(m_server.processId()), SIGCONT) == 0;
}

bool StoppableShare::wokenByWatchdog() const
{
    const std::lock_guard lock(m_lock);
    return m_woken;
}

void StoppableShare::endWatchdog()
{
    if (!m_watchdog.joinable())
        return;
    {
        const std::lock_guard lock(m_lock);
        m_stopped = false;
    }
    m_resumed.notify_all();
    // The lock is released by now: the watchdog must take it again to leave its wait, so joining
    // while holding it would deadlock.
    m_watchdog.join();
}
