/*
 * Looks up a tray entry by its file's path, then by device and inode. One hash holds each entry's
 * full identity; the other two lead from path and node back to an entry, and put() and remove()
 * keep all three in step.
 */
#include "Services/Activities/TrayFileIndex.h"

std::optional<QUuid> TrayFileIndex::find(const TrayFileIdentity &identity) const
{
    if (const auto byPath = m_byPath.constFind(identity.path); byPath != m_byPath.cend())
        return byPath.value();
    if (identity.node) {
        if (const auto byNode = m_byNode.constFind(*identity.node); byNode != m_byNode.cend())
            return byNode.value();
    }
    return std::nullopt;
}

void TrayFileIndex::put(const QUuid &id, const TrayFileIdentity &identity)
{
    // Drops the old keys first; otherwise an entry whose file went from /a to /b would still be
    // found under /a.
    remove(id);
    m_byEntry.insert(id, identity);
    // Two entries may come to name one file (both restored onto it): the first keeps the key.
    if (!m_byPath.contains(identity.path))
        m_byPath.insert(identity.path, id);
    if (identity.node && !m_byNode.contains(*identity.node))
        m_byNode.insert(*identity.node, id);
}

void TrayFileIndex::remove(const QUuid &id)
{
    const auto entry = m_byEntry.find(id);
    if (entry == m_byEntry.end())
        return;
    // The key may belong to another entry that claimed it first, so it goes only with its owner.
    if (m_byPath.value(entry->path) == id)
        m_byPath.remove(entry->path);
    if (entry->node && m_byNode.value(*entry->node) == id)
        m_byNode.remove(*entry->node);
    m_byEntry.erase(entry);
}

void TrayFileIndex::clear()
{
    m_byEntry.clear();
    m_byPath.clear();
    m_byNode.clear();
}

std::optional<TrayFileIdentity> TrayFileIndex::identityOf(const QUuid &id) const
{
    const auto entry = m_byEntry.constFind(id);
    return entry == m_byEntry.cend() ? std::nullopt : std::optional(entry.value());
}
