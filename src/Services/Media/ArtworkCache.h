#pragma once

#include "Models/ArtworkThumbnail.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMutex>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QObject;
class QThreadPool;

// The views' artwork thumbnails: decodes bytes into a ArtworkThumbnail and keeps the eight
// most recently used results, keyed by the SHA-256 of the bytes, so equal bytes from any source
// decode once. Its work runs one call at a time: requests queue on a thread of its own, and a
// decode in progress holds up the next lookup.
class ArtworkCache final
{
    Q_DISABLE_COPY_MOVE(ArtworkCache)
public:
    using Completion = std::function<void(const std::optional<ArtworkThumbnail> &)>;

    ArtworkCache();
    // Waits for the request in progress; queued requests are dropped.
    ~ArtworkCache();

    // The thumbnail of the bytes, from the cache or decoded now on the calling thread. None for
    // empty, oversized or undecodable bytes, which leave the cache untouched.
    std::optional<ArtworkThumbnail> thumbnail(const QByteArray &bytes);
    // The same on the cache's own thread; `done` runs on the main thread, and not at all once
    // the context is gone.
    void request(const QByteArray &bytes, QObject *context, Completion done);

    // Forgets all but the `keep` most recently used thumbnails, once a run of changes has
    // settled: a full cache holds a few megabytes of images no view shows any more.
    void trim(qsizetype keep);

    // The cached digests, least recently used first.
    QList<QByteArray> keys() const;
    // How many images were decoded (cache misses that reached the decoder).
    quint64 decodeCount() const;

    static constexpr qsizetype Capacity = 8;

private:
    mutable QMutex m_mutex;
    QList<std::pair<QByteArray, ArtworkThumbnail>> m_entries;
    quint64 m_decodes = 0;
    std::unique_ptr<QThreadPool> m_pool;
};
