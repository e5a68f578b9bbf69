/*
 * Creates a FIFO in a temporary folder and runs a caller's function beside a thread that tries,
 * every 5 ms, to open the pipe for writing. Such an open succeeds only while a reader is there, so
 * success both reveals the reader and releases one blocked in its own open. One check tries from
 * the start; the other first gives the call 30 seconds to finish.
 */
#include "TestSupport/NamedPipe.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

NamedPipe::NamedPipe() : m_path(m_directory.filePath(QStringLiteral("pipe")))
{
    m_valid = m_directory.isValid() && ::mkfifo(QFile::encodeName(m_path).constData(), 0600) == 0;
}

QString NamedPipe::pathFrom(const QString &directory) const { return QDir(directory).relativeFilePath(m_path); }

bool NamedPipe::openedDuring(const std::function<void()> &call) const
{
    std::atomic<bool> done = false;
    std::atomic<bool> opened = false;
    const QByteArray path = QFile::encodeName(m_path);
    std::thread writer([&] {
        while (!done) {
            // Without a reader waiting, a non-blocking open for writing fails (ENXIO).
            const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                opened = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    call();
    done = true;
    // Joining first means an open still under way is counted in the result.
    writer.join();
    return opened;
}

bool NamedPipe::waitedOnDuring(const std::function<void()> &call) const
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::atomic<bool> released = false;
    const QByteArray path = QFile::encodeName(m_path);
    std::thread writer([&] {
        std::unique_lock lock(mutex);
        // Only a reader that waits can still be there after this grace; a loaded machine's slowest
        // call that never waits ends far sooner.
        if (ended.wait_for(lock, std::chrono::seconds(30), [&] { return done; }))
            return;
        while (!done) {
            // Unlocked while opening and sleeping, so that the calling thread can set `done`.
            lock.unlock();
            const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                released = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            lock.lock();
        }
    });
    call();
    {
        // Setting `done` under the mutex keeps the change from falling between the writer's test
        // and its sleep, where the notification would be missed.
        std::lock_guard lock(mutex);
        done = true;
    }
    ended.notify_all();
    writer.join();
    return released;
}
