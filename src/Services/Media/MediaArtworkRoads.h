#pragma once

#include "Base/Scheduler.h"
#include "Services/Media/MediaArtworkDownload.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <atomic>
#include <memory>
#include <optional>

class Clock;
class MediaNowPlaying;
class ArtworkCache;
class LatestDecode;
class MediaScripts;
class QNetworkAccessManager;
class QThreadPool;
struct MediaGeneration;

// The artwork of the now-playing item, by three roads: bytes that came with a private or adapter
// reading, Music's raw artwork by script, or a download of a player's artwork URL from the image
// host. Every road normalises off the main thread and publishes into the now-playing record only
// while the item and the generation it started for are still current. Only the newest decode of
// each road runs: a newer one cancels it, and so do a new item, no item (a player that left) and
// going away, none of which waits for it. Main thread only.
class MediaArtworkRoads final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaArtworkRoads)
public:
    // What a script reading offers the artwork roads.
    struct ScriptSource
    {
        QString bundleID;
        qint32 pid = 0;
        std::optional<QString> artworkURL;
        std::optional<QString> trackID;
        QString identity;
    };

    // Every argument must outlive the roads. A new item in `nowPlaying` resets them.
    MediaArtworkRoads(const Clock &clock, Scheduler &scheduler, MediaScripts &scripts,
                      const MediaGeneration &generation, MediaNowPlaying &nowPlaying, QObject *parent = nullptr);
    ~MediaArtworkRoads() override;

    // Artwork bytes normalised to a PNG of at most 256 pixels a side, upright; none for no,
    // empty, oversized (over 12 MiB) or undecodable bytes, or once `cancelled` turns true. Pure;
    // callable from any thread.
    static std::optional<QByteArray> artwork(const std::optional<QByteArray> &bytes,
                                             const std::atomic_bool *cancelled = nullptr);
    // The bytes of a script's printed raw data ("«data TYPEhex…»"); none when malformed.
    static std::optional<QByteArray> appleScriptData(const QByteArray &printed);
    // The AppleScript that returns the raw artwork of Music's current track when it is the
    // track with this persistent id.
    static QString musicArtworkScript(const std::optional<QString> &trackID);

    // Road 1: bytes that came with a private or adapter reading of the item `identity`.
    // Undecodable bytes clear the artwork.
    void decodeRemote(const std::optional<QByteArray> &bytes, const QString &identity);
    // Roads 2 and 3, for a script reading (or a private reading that only names its image); a
    // track is tried at most once every 30 seconds, and never while artwork is showing.
    void fetchForScript(const ScriptSource &source);
    // Forgets the roads' progress and cancels their decodes: a new track or no track.
    void reset();
    // Whether a download is in flight.
    bool downloading() const { return m_download != nullptr; }
    // The decodes of reader bytes (road 1), for tests of bursts.
    const LatestDecode &remoteDecodes() const { return *m_remoteDecodes; }

    // Where artwork downloads may come from; the streaming player's image host unless a test
    // points it at a loopback stub.
    const MediaArtworkDownload::Host &host() const { return m_host; }
    void setHost(const MediaArtworkDownload::Host &host) { m_host = host; }
    // The views' thumbnail cache, shared by every view that shows this artwork.
    ArtworkCache &cache() const { return *m_cache; }

    // How long published artwork must stay before the memory its decoding left behind is let go,
    // and the thumbnails the cache keeps then: the one on show.
    static constexpr Scheduler::Duration ReleaseMemoryDelay{5000};
    static constexpr qsizetype KeptThumbnails = 1;

private:
    // Publishes normalised artwork into the now-playing record.
    void publishArtwork(const std::optional<QByteArray> &png);
    // Whether a result started in `epoch` for `identity` may still be applied.
    bool stillWanted(const QUuid &epoch, const QString &identity) const;
    void dropDownload();

    const Clock &m_clock;
    Scheduler &m_scheduler;
    MediaScripts &m_scripts;
    const MediaGeneration &m_generation;
    MediaNowPlaying &m_nowPlaying;
    std::unique_ptr<ArtworkCache> m_cache;
    // Decoding and normalising: reader bytes, and what scripts and downloads fetch.
    std::unique_ptr<LatestDecode> m_remoteDecodes;
    std::unique_ptr<LatestDecode> m_fetchDecodes;
    // Where a finished download hands over its bytes; its jobs only pass them on to a decode.
    std::unique_ptr<QThreadPool> m_work;
    MediaArtworkDownload::Host m_host;
    // Every artwork download goes through this one manager (see IsolatedNetwork).
    QNetworkAccessManager *m_network = nullptr;
    MediaArtworkDownload *m_download = nullptr;
    QUuid m_downloadID = QUuid::createUuid();
    ScheduledTask m_releaseMemory;
    std::optional<QByteArray> m_remoteData;
    std::optional<QString> m_identity;
    double m_nextAttempt = 0;
};
