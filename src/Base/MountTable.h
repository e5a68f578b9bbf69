#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

// The mounts the kernel lists for this process, to tell which file system holds a path (a share
// that stopped answering holds up only what lies on it) and to name it to the user.
class MountTable final
{
public:
    MountTable() = delete;

    // The table is read up to this size; a longer one counts as none (every path on "/").
    static constexpr qsizetype Limit = 4 * 1024 * 1024;

    // /proc/self/mountinfo, read whole up to Limit; empty when it cannot be. The kernel makes it
    // up as it is read, so the read never waits on a file system.
    static QByteArray read();
    // The mount points of a table in the form of /proc/self/mountinfo, as the kernel spells them
    // there (octal escapes decoded); lines that are not in that form are skipped.
    static QStringList mountPoints(const QByteArray &mountInfo);
    // The mount that holds `path` as it is spelled: the longest mount point that is the path or
    // one of its folders, "/" when none is.
    static QString mountOf(const QStringList &mountPoints, const QString &path);
    // How a mount is named to the user: its folder's name, one line.
    static QString displayName(const QString &mountPoint);
};
