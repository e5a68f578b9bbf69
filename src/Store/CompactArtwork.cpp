/*
 * Hands artwork bytes to a reader that decodes them in the background, and republishes its
 * thumbnail both right after new bytes go in and whenever it reports a change.
 */
#include "Store/CompactArtwork.h"

#include "Base/Published.h"
#include "Store/ArtworkReader.h"

CompactArtwork::CompactArtwork(ArtworkCache &cache, QObject *parent)
    : QObject(parent),
      m_reader(new ArtworkReader(cache, this))
{
    connect(m_reader, &ArtworkReader::thumbnailChanged, this,
            [this] { publishAlways(this, m_thumbnail, m_reader->thumbnail(), &CompactArtwork::thumbnailChanged); });
}

void CompactArtwork::follow(const CompactPresence::Media &media, bool mediaEnabled)
{
    const std::optional<QByteArray> &bytes = media.artworkData;
    if (!mediaEnabled || !media.available || !bytes || bytes->isEmpty())
        return;
    m_reader->setData(bytes);
    // The reader's thumbnail is taken over at once rather than at its next signal, so the previous
    // song's picture does not stay up beside new bytes.
    publishIfChanged(this, m_thumbnail, m_reader->thumbnail(), &CompactArtwork::thumbnailChanged);
}

bool CompactArtwork::isDecoding() const { return m_reader->isDecoding(); }
