/*
 * Fetches one image over HTTP into memory and hands the bytes, or none, to a completion on a
 * worker pool. The constructor starts the request and the reply's signals drive the rest: the
 * response head is judged first, the body is collected only once the head was accepted, and
 * progress re-arms the inactivity timer. Success, refusal, a timer and destruction all end in
 * finish, which empties m_completion. An empty m_completion therefore marks an ended download, and
 * the signal handlers check it before they act.
 */
#include "Services/Media/MediaArtworkDownload.h"

#include "Network/IsolatedNetwork.h"

#include <QtCore/QThreadPool>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

std::optional<MediaArtworkDownload::Host> MediaArtworkDownload::Host::fromUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const QString name = url.host().toLower();
    if (!url.isValid() || name.isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    if (scheme == u"https")
        return Host{scheme, name, url.port(443)};
    if (scheme == u"http" && IsolatedNetwork::isLoopbackHost(name))
        return Host{scheme, name, url.port(80)};
    return std::nullopt;
}

bool MediaArtworkDownload::allows(const QUrl &url, const Host &host)
{
    if (!url.isValid() || url.scheme().toLower() != host.scheme)
        return false;
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        return false;
    // A URL that names no port reports -1 and passes; one that names a port must match the host's.
    if (url.port() != -1 && url.port() != host.port)
        return false;
    const QString name = url.host().toLower();
    if (name.isEmpty())
        return false;
    if (name == host.name)
        return true;
    // Hosts under the image host's parent domain pass, but never a whole top-level domain: a
    // parent of one label ("co" of "scdn.co") would trust every host in it.
    const qsizetype dot = host.name.indexOf(u'.');
    if (dot < 0)
        return false;
    const QString parent = host.name.mid(dot + 1);
    if (!parent.contains(u'.'))
        return false;
    // The added dot makes the match start at a label boundary. For i.scdn.co the parent is
    // scdn.co: a.scdn.co passes, while xscdn.co and scdn.co itself do not.
    return name.endsWith(u'.' + parent);
}

MediaArtworkDownload::MediaArtworkDownload(const QUrl &url, const Host &host, QNetworkAccessManager &network,
                                           Scheduler &scheduler, QThreadPool &pool, Completion completion,
                                           QObject *parent)
    : QObject(parent),
      m_host(host),
      m_scheduler(scheduler),
      m_pool(pool),
      m_completion(std::move(completion))
{
    m_reply = network.get(IsolatedNetwork::request(url));
    // Buffers at most one byte past the limit, so an oversized body never fills memory.
    m_reply->setReadBufferSize(MaximumBytes + 1);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &MediaArtworkDownload::inspectResponse);
    connect(m_reply, &QNetworkReply::readyRead, this, &MediaArtworkDownload::receive);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &MediaArtworkDownload::armInactivity);
    connect(m_reply, &QNetworkReply::finished, this, [this] {
        // Judges the head and drains the buffer once more before settling the outcome. If either
        // call ends the download, the finish after it finds no completion and notifies nobody.
        inspectResponse();
        receive();
        finish(m_accepted && m_reply && m_reply->error() == QNetworkReply::NoError, true);
    });
    armInactivity();
    // Unlike the inactivity timer this one is never re-armed, so a body that trickles in steadily
    // still ends after 8 seconds.
    m_total = m_scheduler.after(ResourceTimeout, [this] { finish(false, true); });
}

MediaArtworkDownload::~MediaArtworkDownload() { finish(false, false); }

void MediaArtworkDownload::armInactivity()
{
    if (!m_completion)
        return;
    m_inactivity = m_scheduler.after(RequestTimeout, [this] { finish(false, true); });
}

void MediaArtworkDownload::inspectResponse()
{
    if (!m_completion || m_accepted || !m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return; // no response head yet
    const int code = status.toInt();
    // A redirect answer falls outside 200 to 299 and so counts as a failure.
    bool allowed = code >= 200 && code <= 299 && allows(m_reply->url(), m_host);
    // A declared length is checked before any body byte is kept, and an unreadable one is refused.
    // Without the header the limit is left to receive.
    if (allowed && m_reply->hasRawHeader("Content-Length")) {
        const std::optional<quint64> length = IsolatedNetwork::contentLength(m_reply->rawHeader("Content-Length"));
        allowed = length && *length <= quint64(MaximumBytes);
    }
    if (!allowed)
        return finish(false, true);
    m_accepted = true;
}

void MediaArtworkDownload::receive()
{
    if (!m_completion || !m_accepted || !m_reply)
        return;
    const QByteArray chunk = m_reply->readAll();
    // Compares with the room left: 12,582,912 bytes in total pass, one more ends the download.
    if (chunk.size() > MaximumBytes - m_data.size())
        return finish(false, true);
    m_data.append(chunk);
}

void MediaArtworkDownload::finish(bool success, bool notify)
{
    // Taken out before the cleanup, so a second call finds nothing to notify.
    Completion completion = std::exchange(m_completion, nullptr);
    std::optional<QByteArray> result;
    if (success && !m_data.isEmpty())
        result = m_data;
    m_data.clear();
    m_inactivity.cancel();
    m_total.cancel();
    IsolatedNetwork::release(m_reply, this);
    if (notify && completion)
        m_pool.start([completion = std::move(completion), result] { completion(result); });
}
