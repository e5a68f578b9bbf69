#pragma once

#include "Models/ArtworkThumbnail.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>

#include <optional>

class ArtworkCache;

// Decodes the artwork bytes a view shows into a thumbnail through the shared cache, away from
// the main thread. The thumbnail it hands out always belongs to the current bytes: none while
// new bytes decode, and none for no or undecodable bytes. A late result for older bytes is
// dropped.
class ArtworkReader final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ArtworkReader)
public:
    // The cache must outlive the reader.
    explicit ArtworkReader(ArtworkCache &cache, QObject *parent = nullptr);

    // Starts decoding when the bytes differ from the current ones.
    void setData(const std::optional<QByteArray> &data);
    const std::optional<QByteArray> &data() const { return m_data; }
    std::optional<ArtworkThumbnail> thumbnail() const;
    // Whether a decode of the current bytes is still under way.
    bool isDecoding() const { return m_decoding; }

Q_SIGNALS:
    // The thumbnail for the current bytes arrived (or turned out to be none).
    void thumbnailChanged();

private:
    struct Resolved
    {
        QByteArray data;
        std::optional<ArtworkThumbnail> thumbnail;
    };

    ArtworkCache &m_cache;
    std::optional<QByteArray> m_data;
    std::optional<Resolved> m_resolved;
    quint64 m_request = 0;
    bool m_decoding = false;
};
