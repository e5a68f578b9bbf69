/*
 * Holds opened items back until start-up is done, then routes them through the callbacks in
 * Target. receive fills the queue, becomeReady stores the callbacks and empties it, and from then
 * on receive goes straight to handle. stop is final: receive and becomeReady both return early
 * after it.
 */
#include "App/IncomingURLs.h"

#include <utility>

QString IncomingURLs::fileTrayOffText()
{
    return QStringLiteral("The file tray is off. Enable File tray in Activities settings, then add the files again.");
}

QString IncomingURLs::unsupportedLinkText()
{
    return QStringLiteral("This link is not a supported Tessaryn notification URL.");
}

QString IncomingURLs::overflowText()
{
    return QStringLiteral(
        "Tessaryn accepts up to 20 files or links at once. Add the remaining items in a separate action.");
}

void IncomingURLs::receive(const QList<QUrl> &urls)
{
    if (m_stopped)
        return;
    if (m_ready) {
        handle(urls, false);
        return;
    }
    // The queue never grows past Limit, so room cannot be negative. With 15 items waiting and 8
    // arriving, room is 5: five are kept, three are lost and the flag remembers it.
    const qsizetype room = Limit - m_pending.size();
    m_pending.append(urls.mid(0, room));
    if (room < urls.size())
        m_pendingOverflow = true;
}

void IncomingURLs::becomeReady(Target target)
{
    if (m_stopped)
        return;
    m_target = std::move(target);
    m_ready = true;
    // m_ready must already be set here, since handle returns without it.
    const QList<QUrl> queued = std::exchange(m_pending, {});
    const bool overflow = std::exchange(m_pendingOverflow, false);
    handle(queued, overflow);
}

void IncomingURLs::stop()
{
    m_stopped = true;
    m_ready = false;
    m_pending.clear();
    m_pendingOverflow = false;
    m_target = {};
}

void IncomingURLs::handle(const QList<QUrl> &urls, bool overflow)
{
    if (!m_ready)
        return;
    const QList<QUrl> batch = urls.mid(0, Limit);

    QList<QUrl> files;
    for (const QUrl &url : batch) {
        if (url.scheme() == QLatin1StringView("file"))
            files.append(url);
    }
    if (!files.isEmpty()) {
        if (m_target.addFiles && m_target.fileTrayEnabled()) {
            m_target.addFiles(files);
            m_target.showFiles();
        } else {
            m_target.setError(fileTrayOffText());
            m_target.openSettings();
        }
    }

    bool linkFailed = false;
    for (const QUrl &url : batch) {
        if (url.scheme() == QLatin1StringView("file"))
            continue;
        // The counter, not the error text, tells whether this call reported its own failure:
        // an earlier error still showing must not swallow a refused link.
        const quint64 before = m_target.failureRevision();
        if (!m_target.handleLink(url)) {
            if (m_target.failureRevision() == before)
                m_target.setError(unsupportedLinkText());
            linkFailed = true;
        }
    }

    // Comes last so that the overflow text replaces an error set above. A batch of 25 has its
    // first 20 routed before this reports the rest.
    if (overflow || batch.size() < urls.size()) {
        m_target.setError(overflowText());
        m_target.openSettings();
    } else if (linkFailed) {
        m_target.openSettings();
    }
}
