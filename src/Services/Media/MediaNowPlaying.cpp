#include "Services/Media/MediaNowPlaying.h"

#include "Base/Published.h"
#include "Models/PlaybackClock.h"
#include "Services/Media/MediaScripts.h"

#include <QtCore/QUuid>

MediaNowPlaying::MediaNowPlaying(const Clock &clock, MediaScripts &scripts, QObject *parent)
    : QObject(parent),
      m_scripts(scripts),
      m_playback(new PlaybackClock(clock, this))
{
}

MediaNowPlaying::~MediaNowPlaying() = default;

void MediaNowPlaying::setLastError(const std::optional<QString> &message, bool openPlayer)
{
    // Whose reason it is comes first, so a view that redraws on the new text reads both new.
    publishIfChanged(this, m_openPlayerFailed, openPlayer && message.has_value(),
                     &MediaNowPlaying::openPlayerFailedChanged);
    publishIfChanged(this, m_errorMessage, message, &MediaNowPlaying::errorMessageChanged);
}

void MediaNowPlaying::apply(MediaState next, const std::optional<QString> &bundleID, std::optional<qint32> pid,
                            Backend backend, double rate, const QString &identity, const std::optional<QString> &itemID)
{
    const bool sameItem = identity == m_trackIdentity;
    if (!sameItem) {
        m_scriptTrackID.reset();
        Q_EMIT itemReset();
    }
    next.sourceBundleIdentifier = bundleID.value_or(QString());
    switch (backend) {
    case Backend::script:
        next.contentItemIdentifier.reset();
        next.metadataBackend = QStringLiteral("applescript");
        break;
    case Backend::adapter:
        next.contentItemIdentifier = itemID;
        next.metadataBackend = QStringLiteral("system-adapter");
        next.sourceDiagnostic = QStringLiteral("Reading system media with the isolated system adapter.");
        break;
    case Backend::remote:
        next.contentItemIdentifier = itemID;
        next.metadataBackend = QStringLiteral("mediaremote");
        break;
    }
    // The same item keeps artwork a later reading omits; a new item never inherits the old one.
    if (sameItem && !next.artworkData)
        next.artworkData = m_state.artworkData;

    // A seek names the token of the item it was aimed at; any change of item, source or reader
    // issues a new one, so a seek aimed at what played before is refused.
    const bool keepToken = sameItem && m_sourceBundleID == bundleID && m_backend == backend && m_selectedSeekTarget;
    if (!keepToken)
        m_selectedSeekTarget = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    next.seekTarget = m_selectedSeekTarget;

    m_trackIdentity = identity;
    m_scripts.selectItem(identity);
    m_adapterItemID = backend == Backend::adapter ? itemID : std::nullopt;
    m_remoteItemID = backend == Backend::remote ? itemID : std::nullopt;
    m_sourceBundleID = bundleID;
    m_sourcePID = pid;
    m_backend = backend;
    m_remoteSeekSupported = backend != Backend::script && next.supportsSeek;

    // Every reading resynchronises the clock, changed or not.
    m_playback->update(next.elapsed, next.duration, next.isPlaying ? rate : 0);

    // The clock carries the position: a snapshot that differs only in elapsed time is not news.
    MediaState published = m_state;
    published.elapsed = next.elapsed;
    if (published != next)
        publishAlways(this, m_state, std::move(next), &MediaNowPlaying::stateChanged);
}

void MediaNowPlaying::clear()
{
    publishIfChanged(this, m_state, MediaState(), &MediaNowPlaying::stateChanged);
    m_backend.reset();
    m_remoteSeekSupported = false;
    m_sourceBundleID.reset();
    m_sourcePID.reset();
    m_adapterItemID.reset();
    m_remoteItemID.reset();
    m_selectedSeekTarget.reset();
    m_scriptTrackID.reset();
    m_trackIdentity.clear();
    Q_EMIT itemReset();
    m_scripts.selectItem(QString());
    m_playback->update(0, 0, 0);
}

void MediaNowPlaying::update(MediaState next)
{
    publishAlways(this, m_state, std::move(next), &MediaNowPlaying::stateChanged);
}

void MediaNowPlaying::setArtworkData(const std::optional<QByteArray> &png)
{
    if (m_state.artworkData == png)
        return;
    MediaState next = m_state;
    next.artworkData = png;
    update(std::move(next));
}

void MediaNowPlaying::withdrawSeek()
{
    m_remoteSeekSupported = false;
    if (m_state.supportsSeek) {
        MediaState next = m_state;
        next.supportsSeek = false;
        update(std::move(next));
    }
}
