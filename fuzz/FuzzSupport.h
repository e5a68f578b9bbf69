#pragma once

// What several fuzz targets share: a clock that stands still, a scheduler that never runs
// anything, a private scratch directory for targets that read files, and input helpers.

#include "Base/Clock.h"
#include "Base/Scheduler.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace FuzzSupport {

class FixedClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(1'767'225'600'000, Qt::UTC); }
    std::chrono::nanoseconds uptime() const override { return std::chrono::hours(1); }
};

class IdleScheduler final : public Scheduler
{
public:
    ScheduledTask after(Duration, std::function<void()>) override { return {}; }
    ScheduledTask every(Duration, Duration, std::function<void()>) override { return {}; }
    void post(std::function<void()>) override { }
};

inline QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// The input cut at NUL bytes into at least `count` parts (missing ones empty).
inline QList<QByteArray> parts(const QByteArray &bytes, qsizetype count)
{
    QList<QByteArray> split = bytes.split('\0');
    while (split.size() < count)
        split.append(QByteArray());
    return split;
}

// An empty private data directory (mode 0700), in memory where /dev/shm exists so the flushes
// of the private writes cost nothing. Emptied before each use.
inline QString scratchDirectory()
{
    static QTemporaryDir directory(QDir(QStringLiteral("/dev/shm")).exists()
                                       ? QStringLiteral("/dev/shm/tessaryn-fuzz-XXXXXX")
                                       : QDir::tempPath() + QStringLiteral("/tessaryn-fuzz-XXXXXX"));
    if (!directory.isValid())
        std::abort();
    QDir dir(directory.path());
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = dir.filePath(name);
        if (!QFile::remove(path))
            QDir(path).removeRecursively();
    }
    QFile::setPermissions(directory.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return directory.path();
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace FuzzSupport
