#include "TestSupport/NamedPipe.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <atomic>
#include <chrono>
#include <fcntl.h>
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
    writer.join();
    return opened;
}
