/*
 * Keeps one search function per view kind in an array indexed by the enum value, and flattens what
 * a kind's search finds into one array.
 */
#include "Control/DevelopmentMotion.h"

void DevelopmentMotion::setSearch(Kind kind, Search search)
{
    m_searches[static_cast<std::size_t>(kind)] = std::move(search);
}

bool DevelopmentMotion::hasSearch(Kind kind) const
{
    return static_cast<bool>(m_searches[static_cast<std::size_t>(kind)]);
}

QJsonArray DevelopmentMotion::collect(Kind kind, const QList<QObject *> &contentViews) const
{
    const Search &search = m_searches[static_cast<std::size_t>(kind)];
    QJsonArray result;
    // Calling an empty std::function would throw, so an unset kind ends here.
    if (!search)
        return result;
    for (QObject *view : contentViews) {
        if (!view)
            continue;
        const QJsonArray found = search(view);
        for (const QJsonValue &entry : found)
            result.append(entry);
    }
    return result;
}
