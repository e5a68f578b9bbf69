#pragma once

#include "Platform/FileAccess.h"

#include <QtCore/QHash>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

#include <optional>

// Accesses an operation opened and has not handed to the tray yet, by entry; whatever is left
// when the operation ends, by any path, is closed. Without the host's file access there is
// nothing to close.
class TrayOpenedAccesses final
{
public:
    explicit TrayOpenedAccesses(FileAccess *access) : m_access(access) { }
    ~TrayOpenedAccesses()
    {
        for (const QUrl &url : std::as_const(m_urls))
            stop(url);
    }
    Q_DISABLE_COPY_MOVE(TrayOpenedAccesses)

    // An entry holds one access: a second one for it replaces (and closes) the first.
    void put(const QUuid &id, const QUrl &url)
    {
        close(id);
        m_urls.insert(id, url);
    }
    void close(const QUuid &id)
    {
        const auto it = m_urls.find(id);
        if (it == m_urls.end())
            return;
        stop(it.value());
        m_urls.erase(it);
    }
    std::optional<QUrl> take(const QUuid &id)
    {
        const auto it = m_urls.find(id);
        if (it == m_urls.end())
            return std::nullopt;
        const QUrl url = it.value();
        m_urls.erase(it);
        return url;
    }

private:
    void stop(const QUrl &url) const
    {
        if (m_access)
            m_access->stopAccessing(url);
    }

    FileAccess *m_access;
    QHash<QUuid, QUrl> m_urls;
};
