/*
 * Decodes artwork bytes into thumbnails and keeps them in a list ordered from least to most
 * recently used, keyed by the SHA-256 of the bytes. request() runs thumbnail() on a one-thread
 * pool and posts the result to the main thread; one mutex guards the list and the decode count.
 */
#include "Services/Media/ArtworkCache.h"

#include "Services/Media/ArtworkDecoder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QMetaObject>
#include <QtCore/QMutexLocker>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>

#include <algorithm>

ArtworkCache::ArtworkCache() : m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setMaxThreadCount(1);
    m_pool->setObjectName(QStringLiteral("Tessaryn.artwork-cache"));
}

ArtworkCache::~ArtworkCache()
{
    // Requests not yet started are dropped and their completions never run; a running one is
    // waited for, since it uses this object.
    m_pool->clear();
    m_pool->waitForDone();
}

std::optional<ArtworkThumbnail> ArtworkCache::thumbnail(const QByteArray &bytes)
{
    if (bytes.isEmpty() || bytes.size() > ArtworkDecoder::MaximumBytes)
        return std::nullopt;
    const QByteArray key = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    const QMutexLocker lock(&m_mutex);
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).first == key) {
            // A hit moves to the end, farthest from eviction: with A, B, C held, asking for A
            // leaves B, C, A.
            auto entry = m_entries.takeAt(i);
            m_entries.append(entry);
            return entry.second;
        }
    }
    // Counts failed decodes too; those are not kept, so the same bad bytes are decoded again next
    // time.
    ++m_decodes;
    std::optional<ArtworkThumbnail> decoded = ArtworkDecoder::decode(bytes);
    if (!decoded)
        return std::nullopt;
    m_entries.append({key, *decoded});
    while (m_entries.size() > Capacity)
        m_entries.removeFirst();
    return decoded;
}

void ArtworkCache::request(const QByteArray &bytes, QObject *context, Completion done)
{
    QPointer<QObject> receiver(context);
    m_pool->start([this, bytes, receiver, done = std::move(done)] {
        std::optional<ArtworkThumbnail> result = thumbnail(bytes);
        // The receiver is only looked at on the main thread, where it is destroyed.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [receiver, done, result = std::move(result)] {
                if (receiver)
                    done(result);
            },
            Qt::QueuedConnection);
    });
}

void ArtworkCache::trim(qsizetype keep)
{
    const QMutexLocker lock(&m_mutex);
    // With five entries, a keep of 2 removes the three oldest; a negative keep counts as zero and
    // empties the list.
    if (m_entries.size() > keep)
        m_entries.remove(0, m_entries.size() - std::max<qsizetype>(keep, 0));
}

QList<QByteArray> ArtworkCache::keys() const
{
    const QMutexLocker lock(&m_mutex);
    QList<QByteArray> keys;
    for (const auto &entry : m_entries)
        keys.append(entry.first);
    return keys;
}

quint64 ArtworkCache::decodeCount() const
{
    const QMutexLocker lock(&m_mutex);
    return m_decodes;
}
