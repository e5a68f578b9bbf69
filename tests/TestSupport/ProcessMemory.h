#pragma once

#include <QtCore/QByteArrayView>
#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QString>

// A process's resident memory as the kernel reports it. `pid` 0 is this process.
// Header only: for test programs that link Qt Core.
namespace ProcessMemory {

inline QString procPath(qint64 pid, const char *entry)
{
    return pid == 0 ? QStringLiteral("/proc/self/%1").arg(QLatin1StringView(entry))
                    : QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1StringView(entry));
}

// A line of the status in megabytes: "VmRSS:" what is resident now, "VmHWM:" its peak since
// the start or the last reset. -1 when unread.
inline qint64 megabytes(qint64 pid, QByteArrayView field)
{
    QFile status(procPath(pid, "status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong() / 1024;
    }
    return -1;
}

// Sets the peak to what is resident now, so the peak measures what comes after.
inline bool resetPeak(qint64 pid)
{
    QFile clear(procPath(pid, "clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace ProcessMemory
