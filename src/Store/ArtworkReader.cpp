/*
 * Pairs the current artwork bytes with the latest decode result, using a request number to tell a
 * current answer from an outdated one.
 */
#include "Store/ArtworkReader.h"

#include "Services/Media/ArtworkCache.h"

ArtworkReader::ArtworkReader(ArtworkCache &cache, QObject *parent) : QObject(parent), m_cache(cache) { }

std::optional<ArtworkThumbnail> ArtworkReader::thumbnail() const
{
    if (m_resolved && m_data && m_resolved->data == *m_data)
        return m_resolved->thumbnail;
    return std::nullopt;
}

void ArtworkReader::setData(const std::optional<QByteArray> &data)
{
    // Bytes already resolved to no thumbnail also count as done, so undecodable artwork is not
    // requested again.
    if (data == m_data && (m_decoding || m_resolved || !data))
        return;
    m_data = data;
    const quint64 request = ++m_request;
    if (!data) {
        // The number raised above already outdates a decode still running, so its answer cannot
        // bring the old thumbnail back.
        m_decoding = false;
        const bool had = m_resolved.has_value();
        m_resolved.reset();
        if (had)
            Q_EMIT thumbnailChanged();
        return;
    }
    m_decoding = true;
    m_cache.request(*data, this, [this, request, bytes = *data](const std::optional<ArtworkThumbnail> &result) {
        // Bytes that changed meanwhile started a newer request.
        if (request != m_request)
            return;
        m_decoding = false;
        m_resolved = Resolved{bytes, result};
        Q_EMIT thumbnailChanged();
    });
}
