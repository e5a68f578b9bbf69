#pragma once

#include "Models/ArtworkThumbnail.h"
#include "Store/CompactPresence.h"

#include <QtCore/QObject>

#include <optional>

class ArtworkCache;
class ArtworkReader;

// The artwork of the compact media rows and the peek, decoded once for every view from the
// bytes the compact presence carries, away from the main thread. Its thumbnail (with its tint)
// always belongs to the bytes followed last: none while they decode or when they do not decode.
class CompactArtwork final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CompactArtwork)
public:
    // `cache` must outlive the artwork.
    explicit CompactArtwork(ArtworkCache &cache, QObject *parent = nullptr);

    // Decodes the artwork of `media` while media is enabled and shows artwork. Bytes that go
    // away keep the last thumbnail, so the same artwork coming back shows at once.
    void follow(const CompactPresence::Media &media, bool mediaEnabled);

    // Published.
    const std::optional<ArtworkThumbnail> &thumbnail() const { return m_thumbnail; }
    // Whether the bytes followed last are still being decoded.
    bool isDecoding() const;

Q_SIGNALS:
    void objectWillChange();
    // Also when a decode ends without a change, so views waiting for it redraw.
    void thumbnailChanged(const std::optional<ArtworkThumbnail> &thumbnail);

private:
    ArtworkReader *m_reader = nullptr;
    std::optional<ArtworkThumbnail> m_thumbnail;
};
