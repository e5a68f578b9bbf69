#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>
#include <utility>

// What makes a file the one a tray entry holds: its canonical path and, while it exists, its
// device and inode, so that a hard link or another spelling finds the same entry.
struct TrayFileIdentity
{
    QString path;
    std::optional<std::pair<quint64, quint64>> node;

    bool matches(const TrayFileIdentity &other) const
    {
        return path == other.path || (node && other.node && *node == *other.node);
    }
};

// The identities of the tray's entries, kept as each entry is added or checked, so that finding
// the entry of a new file costs a lookup instead of file-system calls on every entry.
class TrayFileIndex final
{
public:
    // The entry holding the same file, if any.
    std::optional<QUuid> find(const TrayFileIdentity &identity) const;
    // Replaces what the entry was known by.
    void put(const QUuid &id, const TrayFileIdentity &identity);
    void remove(const QUuid &id);
    void clear();
    bool contains(const QUuid &id) const { return m_byEntry.contains(id); }
    std::optional<TrayFileIdentity> identityOf(const QUuid &id) const;

private:
    QHash<QUuid, TrayFileIdentity> m_byEntry;
    QHash<QString, QUuid> m_byPath;
    QHash<std::pair<quint64, quint64>, QUuid> m_byNode;
};
