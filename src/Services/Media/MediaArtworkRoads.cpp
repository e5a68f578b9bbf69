/*
 * Turns artwork from readings, scripts and downloads into PNG bytes and stores them in the
 * now-playing record. Each path notes the generation and track identity it began with, decodes
 * through one of two LatestDecode objects, and posts its result to the main thread, where both are
 * checked again before anything is published. A reset of the now-playing item drops the download
 * and the decodes and clears the marks that hold back repeated work, so the next item starts
 * afresh.
 */
#include "Services/Media/MediaArtworkRoads.h"

#include "Base/Clock.h"
#include "Base/Memory.h"
#include "Network/IsolatedNetwork.h"
#include "Services/Media/ArtworkCache.h"
#include "Services/Media/ArtworkDecoder.h"
#include "Services/Media/LatestDecode.h"
#include "Services/Media/MediaGeneration.h"
#include "Services/Media/MediaNowPlaying.h"
#include "Services/Media/MediaScriptTrack.h"
#include "Services/Media/MediaScripts.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QStringDecoder>
#include <QtCore/QThreadPool>
#include <QtGui/QImageWriter>

MediaArtworkRoads::MediaArtworkRoads(const Clock &clock, Scheduler &scheduler, MediaScripts &scripts,
                                     const MediaGeneration &generation, MediaNowPlaying &nowPlaying, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_scheduler(scheduler),
      m_scripts(scripts),
      m_generation(generation),
      m_nowPlaying(nowPlaying),
      m_cache(std::make_unique<ArtworkCache>()),
      m_remoteDecodes(std::make_unique<LatestDecode>()),
      m_fetchDecodes(std::make_unique<LatestDecode>()),
      m_work(std::make_unique<QThreadPool>())
{
    m_work->setMaxThreadCount(1);
    m_network = IsolatedNetwork::makeManager(this);
    connect(&m_nowPlaying, &MediaNowPlaying::itemReset, this, &MediaArtworkRoads::reset);
}

MediaArtworkRoads::~MediaArtworkRoads()
{
    // As a child object it would otherwise live until the QObject base is destroyed, after the
    // members it refers to, such as the pool. Its destructor ends it without notifying, so it adds
    // no job to m_work.
    delete m_download;
    // Decodes in flight are abandoned, not waited for: they stop at their next read.
    m_remoteDecodes->cancel();
    m_fetchDecodes->cancel();
    m_work->clear();
    // A completion that is already running uses m_fetchDecodes through a raw pointer, so it has to
    // finish before the members go.
    m_work->waitForDone();
}

std::optional<QByteArray> MediaArtworkRoads::artwork(const std::optional<QByteArray> &bytes,
                                                     const std::atomic_bool *cancelled)
{
    if (!bytes || bytes->isEmpty() || bytes->size() > ArtworkDecoder::MaximumBytes)
        return std::nullopt;
    const QImage image = ArtworkDecoder::read(*bytes, ArtworkDecoder::MaximumPixels, cancelled);
    // The flag is looked at again after the read, so an abandoned decode does not go on to encode
    // a PNG.
    if (image.isNull() || (cancelled && cancelled->load()))
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // For PNG the quality only trades time for size, never pixels: 80 is zlib's fastest level,
    // which normalises in under half the default's time for about a tenth more bytes.
    writer.setQuality(80);
    if (!writer.write(image))
        return std::nullopt;
    return png;
}

std::optional<QByteArray> MediaArtworkRoads::appleScriptData(const QByteArray &printed)
{
    // Two hex digits stand for one byte, so the digit limit is twice the byte limit.
    constexpr qsizetype MaximumDigits = 2 * ArtworkDecoder::MaximumBytes;
    // Stateless makes output that stops inside a multi-byte character an error instead of state
    // kept for a next call. The decoding happens on conversion to QString, so hasError is
    // meaningful only after that.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(printed);
    if (decoder.hasError())
        return std::nullopt;
    const QString marker = QString::fromUtf8("\u00abdata ");
    const qsizetype start = text.indexOf(marker);
    if (start < 0)
        return std::nullopt;
    const qsizetype from = start + marker.size();
    const qsizetype end = text.indexOf(QChar(0x00BB), from);
    if (end < 0)
        return std::nullopt;
    // The first four characters are the type code ("PNGf", "JPEG").
    const QStringView body = QStringView(text).sliced(from, end - from);
    // For "«data JPEGFFD8»" the body is JPEGFFD8 and the digits are FFD8, which give two bytes. A
    // body shorter than four characters leaves no digits and gives an empty array, which artwork
    // turns down.
    const QStringView hex = body.sliced(std::min<qsizetype>(4, body.size()));
    QByteArray digits;
    digits.reserve(hex.size());
    for (const QChar c : hex) {
        if (c.isSpace())
            continue;
        if (digits.size() >= MaximumDigits)
            return std::nullopt;
        const char16_t u = c.unicode();
        const bool isHex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        // QByteArray::fromHex skips characters that are not hex digits, so malformed text has to
        // be refused here or it would yield shifted bytes.
        if (!isHex)
            return std::nullopt;
        digits.append(char(u));
    }
    if (digits.size() % 2 != 0)
        return std::nullopt;
    return QByteArray::fromHex(digits);
}

QString MediaArtworkRoads::musicArtworkScript(const std::optional<QString> &trackID)
{
    QString quoted = trackID.value_or(QString());
    // Backslashes are doubled first; done later, this would also double the ones added for quotes
    // and line breaks. The id a"b becomes a\"b inside the literal. An absent id becomes an empty
    // literal.
    quoted.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'"', QStringLiteral("\\\""))
        .replace(u'\r', QStringLiteral("\\r"))
        .replace(u'\n', QStringLiteral("\\n"));
    quoted = u'"' + quoted + u'"';
    // The running test comes before any question about the track, because asking an application
    // that is not running would launch it. The other outcomes without artwork return an empty
    // string, in which appleScriptData finds no marker.
    const QStringList lines{
        QStringLiteral("with timeout of 2 seconds"),
        QStringLiteral("    tell application id \"com.apple.Music\""),
        QStringLiteral("        if not running then return \"\""),
        QStringLiteral("        try"),
        QStringLiteral("            if persistent ID of current track is not ") + quoted
            + QStringLiteral(" then return \"\""),
        QStringLiteral("            return raw data of artwork 1 of current track"),
        QStringLiteral("        on error"),
        QStringLiteral("            return \"\""),
        QStringLiteral("        end try"),
        QStringLiteral("    end tell"),
        QStringLiteral("end timeout"),
    };
    return lines.join(u'\n');
}

void MediaArtworkRoads::dropDownload()
{
    if (m_download) {
        // Ends the transfer at once and without a completion; only the deletion waits for the
        // event loop.
        m_download->finish(false, false);
        m_download->deleteLater();
        m_download = nullptr;
    }
}

void MediaArtworkRoads::reset()
{
    dropDownload();
    // A decode for an item that is gone (a player that left, a track that changed) would only be
    // dropped once done: it stops now instead of decoding on.
    m_remoteDecodes->cancel();
    m_fetchDecodes->cancel();
    // Without clearing these, the same bytes arriving for the new item would be taken as already
    // decoded, and a track that comes back within 30 seconds would not be fetched.
    m_remoteData.reset();
    m_identity.reset();
    m_nextAttempt = 0;
}

void MediaArtworkRoads::publishArtwork(const std::optional<QByteArray> &png)
{
    m_nowPlaying.setArtworkData(png);
    // Once the artwork has settled (the views decode their thumbnails meanwhile), the thumbnails
    // of earlier artwork and the pages the decoders freed go back to the system instead of
    // staying with the cache and their threads.
    ArtworkCache *cache = m_cache.get();
    // Each publication replaces the pending task: with artwork published at 0 and at 3 seconds,
    // the release runs at 8 seconds.
    m_releaseMemory = m_scheduler.after(ReleaseMemoryDelay, [cache] {
        cache->trim(KeptThumbnails);
        Memory::releaseFreePages();
    });
}

bool MediaArtworkRoads::stillWanted(const QUuid &epoch, const QString &identity) const
{
    // Both tests are needed: a new generation rejects the result even if the same track is current
    // again, and a track can change within one generation.
    return m_generation.isCurrent(epoch) && m_nowPlaying.trackIdentity() == identity;
}

void MediaArtworkRoads::decodeRemote(const std::optional<QByteArray> &bytes, const QString &identity)
{
    // Missing or oversized bytes leave the shown artwork alone. An empty array goes on, decodes to
    // none and clears it.
    if (!bytes || bytes->size() > ArtworkDecoder::MaximumBytes)
        return;
    // Already decoded, or being decoded.
    if (m_remoteData && *m_remoteData == *bytes)
        return;
    // Remembered before the decode starts, so repeated readings do not restart it. The main thread
    // also compares against it, which drops a result that was already posted when newer bytes
    // came.
    m_remoteData = bytes;
    const QUuid epoch = m_generation.id;
    QPointer<MediaArtworkRoads> self(this);
    // A newer reading's bytes cancel this decode; its result is then never published.
    m_remoteDecodes->submit([self, epoch, identity, raw = *bytes](const std::atomic_bool &cancelled) {
        std::optional<QByteArray> png = artwork(raw, &cancelled);
        if (cancelled)
            return;
        // The worker only carries the QPointer; it is read on the main thread, where the roads are
        // used and destroyed.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, epoch, identity, raw, png = std::move(png)] {
                if (!self || !self->stillWanted(epoch, identity) || self->m_remoteData != raw)
                    return;
                // Undecodable bytes clear the artwork: the views show their placeholder.
                self->publishArtwork(png);
            },
            Qt::QueuedConnection);
    });
}

void MediaArtworkRoads::fetchForScript(const ScriptSource &source)
{
    if (m_nowPlaying.state().artworkData)
        return;
    const double now = m_clock.uptimeSeconds();
    // A track is tried at most once every 30 seconds, whether the last try failed or still runs.
    if (m_identity == source.identity && now < m_nextAttempt)
        return;
    m_identity = source.identity;
    // Set before the source is looked at, so a reading without a usable URL waits too. A try at
    // uptime 100 holds the same track back until 130; another track goes at once.
    m_nextAttempt = now + 30;
    const QUuid epoch = m_generation.id;
    const QString identity = source.identity;
    QPointer<MediaArtworkRoads> self(this);

    // Music is asked by script even when the reading carries an artwork URL.
    if (source.bundleID == MediaPlayerScripts::musicBundleID()) {
        m_scripts.run(source.pid, musicArtworkScript(source.trackID), QStringLiteral("AppleScript"), std::nullopt,
                      [self, epoch, identity](const MediaScripts::Result &result) {
                          const QByteArray *printed = std::get_if<QByteArray>(&result);
                          if (!printed || !self || !self->stillWanted(epoch, identity))
                              return;
                          self->m_fetchDecodes->submit(
                              [self, epoch, identity, printed = *printed](const std::atomic_bool &cancelled) {
                                  const std::optional<QByteArray> raw = appleScriptData(printed);
                                  std::optional<QByteArray> png = raw ? artwork(raw, &cancelled) : std::nullopt;
                                  if (cancelled)
                                      return;
                                  QMetaObject::invokeMethod(
                                      QCoreApplication::instance(),
                                      [self, epoch, identity, png = std::move(png)] {
                                          // Undecodable data changes nothing here, whereas
                                          // decodeRemote clears the artwork.
                                          if (png && self && self->stillWanted(epoch, identity))
                                              self->publishArtwork(png);
                                      },
                                      Qt::QueuedConnection);
                              });
                      });
        return;
    }

    if (!source.artworkURL || source.artworkURL->toUtf8().size() > 8192)
        return;
    const QUrl url(*source.artworkURL, QUrl::StrictMode);
    if (!url.isValid() || !MediaArtworkDownload::allows(url, m_host))
        return;
    dropDownload();
    // Names this download, so that a result of an earlier one, already on its way to the main
    // thread, is told apart.
    const QUuid token = QUuid::createUuid();
    m_downloadID = token;
    // The completion runs on m_work, which the roads wait for, so the decodes outlive it.
    LatestDecode *decodes = m_fetchDecodes.get();
    m_download = new MediaArtworkDownload(
        url, m_host, *m_network, m_scheduler, *m_work,
        [self, decodes, epoch, identity, token](const std::optional<QByteArray> &bytes) {
            // A failed download is submitted as well: the main-thread step below is what lets go
            // of m_download, and downloading() stays true until then.
            decodes->submit([self, epoch, identity, token, bytes](const std::atomic_bool &cancelled) {
                std::optional<QByteArray> png = bytes ? artwork(bytes, &cancelled) : std::nullopt;
                if (cancelled)
                    return;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, epoch, identity, token, png = std::move(png)] {
                        if (!self || !self->stillWanted(epoch, identity) || self->m_downloadID != token)
                            return;
                        // Reached only after the token matched; otherwise m_download could be a
                        // newer download that must keep running.
                        if (self->m_download) {
                            self->m_download->deleteLater();
                            self->m_download = nullptr;
                        }
                        if (png)
                            self->publishArtwork(png);
                    },
                    Qt::QueuedConnection);
            });
        },
        this);
}
