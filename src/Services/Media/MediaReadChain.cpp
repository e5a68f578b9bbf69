/*
 * Keeps the now-playing record current by running one pass at a time through the media readers. A
 * pass begins in refresh(), which picks the host's own source, the private framework or the
 * adapter's last frame; a reader that yields nothing hands a reason on, and the player scripts
 * come last. A reading that succeeds goes through apply(), then its artwork, then script
 * enrichment. Both routes finish in endPass(), which frees m_refreshing; while that flag is set,
 * further requests are only noted. Asynchronous answers are matched against the generation id
 * their pass captured, so replacing the id or clearing the running flag drops them.
 */
#include "Services/Media/MediaReadChain.h"

#include "Base/Clock.h"
#include "Platform/Applications.h"
#include "Platform/MediaPrograms.h"
#include "Platform/NowPlayingSource.h"
#include "Services/Media/MediaAdapterWatch.h"
#include "Services/Media/MediaGeneration.h"
#include "Services/Media/MediaRemote.h"
#include "Services/Media/MediaRemoteRecord.h"
#include "Services/Media/MediaScriptReader.h"
#include "Services/Media/MediaScripts.h"
#include "Services/Media/RemoteRead.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>

#include <cmath>
#include <utility>

// The hooks capture this, and the third dereferences m_adapterWatch. That member is declared
// before m_triggers, so it is built earlier and destroyed later than the object holding the hooks;
// keep that order.
MediaReadChain::MediaReadChain(const Clock &clock, Scheduler &scheduler, const Platform &platform,
                               const MediaPrograms &programs, MediaScripts &scripts, MediaGeneration &generation,
                               MediaNowPlaying &nowPlaying, MediaArtworkRoads &artwork, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_scheduler(scheduler),
      m_platform(platform),
      m_programs(programs),
      m_scripts(scripts),
      m_generation(generation),
      m_nowPlaying(nowPlaying),
      m_artwork(artwork),
      m_scriptReader(std::make_unique<MediaScriptReader>(platform, scripts, generation, nowPlaying)),
      m_adapterWatch(std::make_unique<MediaAdapterWatch>(programs)),
      m_triggers(std::make_unique<MediaReadTriggers>(
          clock, scheduler, platform, generation,
          MediaReadTriggers::Hooks{[this] { refresh(); }, [this] { observedNotification(); },
                                   [this] { m_adapterWatch->requestRefresh(); }}))
{
}

MediaReadChain::~MediaReadChain()
{
    // The triggers go first, so that no timer or notice begins a new pass while the readers are
    // being shut down. Unlike stop(), nothing here clears the record or changes the generation.
    m_triggers->stopPolling();
    m_triggers->abandonDelayedRefresh();
    m_triggers->stopObserving();
    if (m_remoteRead)
        m_remoteRead->cancel();
    if (m_remote)
        m_remote->unregisterForNotifications();
    m_scripts.cancelAll();
    m_adapterWatch->stop();
}

// The retry times and the adapter's receive time are all values of this clock and can be compared
// directly. A retry time of 0 means no wait.
double MediaReadChain::uptime() const { return m_clock.uptimeSeconds(); }

void MediaReadChain::abandonGeneration()
{
    // The new id comes before the cancellations, so an answer they might still let through already
    // fails isCurrent(). The adapter's retry time and empty-run count are left alone here; start()
    // and setPreferredSource() reset them.
    m_generation.id = QUuid::createUuid();
    m_triggers->abandonDelayedRefresh();
    if (m_remoteRead) {
        m_remoteRead->cancel();
        m_remoteRead.reset();
    }
    m_localReaderEmpty = false;
    m_localRetryAt = 0;
    m_changedDuringRead = false;
    // The abandoned pass will not reach endPass(), because its callbacks return early. Left set,
    // this flag would make the next refresh() queue behind a pass that no longer exists.
    m_refreshing = false;
    m_refreshAgain = false;
    m_scripts.cancelAll();
    m_adapterWatch->stop();
    // Without this, a frame about the previous player could still be applied until its 35 seconds
    // ran out.
    m_adapterSnapshot.reset();
    m_adapterReceivedAt = 0;
}

void MediaReadChain::setPreferredSource(const QString &source)
{
    // The same value returns before anything is touched, so setting it again does not interrupt a
    // pass or blank the record. While stopped, a new value is still stored and the closing
    // refresh() does nothing.
    if (source == m_preferredSource)
        return;
    m_preferredSource = source;
    // The host's source follows the chosen player itself, paused or not, rather than the one
    // that plays.
    if (m_platform.nowPlayingSource)
        m_platform.nowPlayingSource->setPreferredPlayer(MediaSnapshot::preferredBundleID(source));
    // Whatever was read for the previous player no longer counts.
    abandonGeneration();
    // A wait earned under the previous player, up to a minute, must not delay the adapter for the
    // new one.
    m_adapterRetryAfter = 0;
    m_adapterEmptyRuns = 0;
    clearState();
    refresh();
}

void MediaReadChain::start(bool privateAPIs, bool appleScript)
{
    // Stopping first makes a start while running a full restart under a new generation id. The
    // running flag has to be set before the refresh() at the end, which returns at once without
    // it.
    stop();
    m_generation.running = true;
    m_scriptEnabled = appleScript && m_programs.runsPlayerScripts();
    m_adapterRetryAfter = 0;
    m_adapterEmptyRuns = 0;
    m_adapterError.reset();
    m_localReaderEmpty = false;
    m_localRetryAt = 0;
    m_nowPlaying.setLastError(std::nullopt);

    // A host's own now-playing source is no undocumented interface: the switch does not guard
    // it, and it is read in place of the private framework and its adapter.
    m_source = m_platform.nowPlayingSource;
    m_adapterAllowed = privateAPIs && !m_source;
    // Without m_remote, refresh() passes over both private branches, and readAdapterFallback()
    // goes straight on to the scripts.
    if (privateAPIs && !m_source) {
        m_remote = std::make_shared<MediaRemote>(m_platform.nowPlaying, m_platform.applications, m_scheduler);
        m_remote->registerForNotifications();
    }
    m_triggers->observe(m_remote ? std::optional(m_remote->notificationNames()) : std::nullopt, m_source);

    // stop() settled the timers while no source was set; they are settled again now that the
    // source and the script switch are known.
    reconcileTimers();
    refresh();
}

// Only the private read's back-off ends here. The adapter keeps its own retry time, so a burst of
// notices cannot relaunch a failing adapter each time.
void MediaReadChain::observedNotification()
{
    // A change the system announced always deserves a fresh private read, whatever back-off.
    endLocalBackOff();
    refresh();
}

void MediaReadChain::endLocalBackOff()
{
    m_localReaderEmpty = false;
    m_localRetryAt = 0;
    // A read in flight began before the change; its empty answer must not bring the back-off back.
    if (m_remoteRead)
        m_changedDuringRead = true;
}

void MediaReadChain::stop()
{
    // Cleared first, so that a refresh() or a guarded callback arriving during the teardown
    // returns at once.
    m_generation.running = false;
    m_triggers->stopPolling();
    abandonGeneration();
    m_triggers->stopObserving();
    if (m_remote) {
        m_remote->unregisterForNotifications();
        m_remote.reset();
    }
    // Dropped before clearState(), whose timer step looks at m_source.
    m_source = nullptr;
    clearState();
    m_nowPlaying.setLastError(std::nullopt);
}

void MediaReadChain::hold()
{
    // The generation id and the running flag stay as they are, so an adapter frame that arrives
    // later is still accepted and begins a pass. That pass brings the polls back, since apply()
    // and clearState() both reconcile the timers.
    if (m_remoteRead) {
        m_remoteRead->cancel();
        m_remoteRead.reset();
    }
    m_refreshing = false;
    m_refreshAgain = false;
    m_triggers->cancelDelayedRefresh();
    m_triggers->stopPolling();
}

void MediaReadChain::refreshFromUser()
{
    if (!m_generation.running)
        return;
    // The pass below does not wait for the adapter's answer: a new frame comes in through
    // adapterFrame(), which asks for a pass of its own.
    m_adapterWatch->requestRefresh();
    refresh();
}

void MediaReadChain::refresh()
{
    if (!m_generation.running)
        return;
    // However many requests arrive during a pass, they collapse into one follow-up, which
    // endPass() schedules.
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    const QUuid epoch = m_generation.id;

    if (m_source) {
        readSource(epoch);
        return;
    }
    // During the back-off the private read is skipped, and the adapter's last error is passed on
    // as the reason.
    if (m_localReaderEmpty && uptime() < m_localRetryAt && m_remote) {
        readAdapterFallback(epoch, std::nullopt, m_adapterError);
        return;
    }
    if (m_remote && !m_remote->loadError()) {
        QPointer<MediaReadChain> self(this);
        // Cleared just before the read starts, so only a change announced from here on counts as
        // one its answer may have missed.
        m_changedDuringRead = false;
        // The handle serves two ends: it lets the read be cancelled, and endLocalBackOff() takes
        // it as the sign that a read is in flight.
        m_remoteRead = m_remote->read([self, epoch](const RemoteResult &result) {
            if (self)
                self->remoteReadFinished(epoch, result);
        });
        return;
    }
    // With no framework but scripts allowed, the reason stays empty, so a script read that finds
    // nothing and reports no error publishes no error text.
    std::optional<QString> reason;
    if (m_remote)
        reason = m_remote->loadError();
    else if (!m_scriptEnabled)
        reason = QStringLiteral("Media access is disabled. Enable private APIs or AppleScript in Settings.");
    readAdapterFallback(epoch, std::nullopt, reason);
}

void MediaReadChain::remoteReadFinished(const QUuid &epoch, const RemoteResult &result)
{
    // Whatever changed the generation has already ended the pass.
    if (!m_generation.isCurrent(epoch))
        return;
    m_remoteRead.reset();

    const std::optional<MediaSnapshot::Result> built = snapshot(result);
    if (!built) {
        if (!std::exchange(m_changedDuringRead, false)) {
            m_localReaderEmpty = true;
            // At uptime 100, a denied read is tried again from 160, a timed-out one from 105 and a
            // plain empty one from 115. Denial is tested first, so it wins when both flags are
            // set. Until then passes go directly to the adapter.
            m_localRetryAt = uptime() + (result.denied ? 60 : result.timedOut ? 5 : 15);
        }
        // The reader's own error wins, then the timeout, then a source that was named without
        // metadata; a pid of 0 or less names none. If nothing applies the reason stays empty and
        // the adapter step supplies a waiting text.
        std::optional<QString> reason = result.error;
        if (!reason && result.timedOut)
            reason = QStringLiteral("The Now Playing reader did not answer before the timeout.");
        else if (!reason && ((result.pid && *result.pid > 0) || result.bundleID))
            reason = QStringLiteral("The system did not provide metadata for the active media source.");
        readAdapterFallback(epoch, result, reason);
        return;
    }
    m_localReaderEmpty = false;
    m_localRetryAt = 0;
    // apply() has to precede the artwork calls: for a new item it emits itemReset, which ends
    // whatever was fetched for the item before.
    apply(built->state, built->bundleID, result.pid, Backend::remote, built->rate, built->identity, built->itemID);
    m_artwork.decodeRemote(built->artwork, built->identity);
    // A source that only names its image gets it through the artwork download and its host rule.
    if (!built->artwork && built->artworkURL)
        m_artwork.fetchForScript({built->bundleID.value_or(QString()), result.pid.value_or(0), built->artworkURL,
                                  built->itemID, built->identity});
    enrichRemoteWithScript();
}

// The record is taken synchronously, so the epoch matters only to the script fallback.
void MediaReadChain::readSource(const QUuid &epoch)
{
    if (!m_source->isAvailable()) {
        readScriptFallback(epoch, std::nullopt,
                           QStringLiteral("Media players cannot be reached: the session bus is not connected."));
        return;
    }
    const std::optional<NowPlayingRecord> record = m_source->record();
    const MediaSnapshot::RecordContext context{MediaSnapshot::preferredBundleID(m_preferredSource),
                                               m_platform.applications, m_clock.uptime()};
    const std::optional<MediaSnapshot::Result> built = record ? MediaSnapshot::fromRecord(*record, context)
                                                              : std::nullopt;
    if (!built) {
        // The player the source reads is the one the player scripts are asked about first.
        std::optional<RemoteResult> seen;
        if (record && !record->player.identifier.isEmpty())
            seen.emplace().bundleID = record->player.identifier;
        readScriptFallback(epoch, seen, idleText());
        return;
    }
    // A pid below 1 counts as unknown and is published as no value, while the artwork request
    // below carries 0 for it.
    const std::optional<qint32> pid = record->player.pid >= 1 ? std::optional(record->player.pid) : std::nullopt;
    // The host's source is published under the remote backend, so code that tests for that backend
    // also meets readings that never touched the private framework.
    apply(built->state, built->bundleID, pid, Backend::remote, built->rate, built->identity, built->itemID);
    m_artwork.decodeRemote(built->artwork, built->identity);
    // A source that only names its image gets it through the artwork download and its host rule.
    if (!built->artwork && built->artworkURL)
        m_artwork.fetchForScript(
            {built->bundleID.value_or(QString()), pid.value_or(0), built->artworkURL, built->itemID, built->identity});
    enrichRemoteWithScript();
}

QString MediaReadChain::idleText() const
{
    // Needs a source; readSource() is the only caller and runs only with one.
    const QStringList players = m_source->playerNames();
    // With a preferred player the source reads that one alone, so what the others do is no reason.
    const QString preferred = MediaSnapshot::preferredPlayerName(m_preferredSource);
    if (!preferred.isEmpty()) {
        if (!players.contains(preferred, Qt::CaseInsensitive))
            return QStringLiteral("%1 is not running. Open %1, or choose Any player as the preferred player in "
                                  "Tessaryn Settings > Media.")
                .arg(preferred);
        return QStringLiteral("%1 has no track loaded. Play something in %1.").arg(preferred);
    }
    if (players.isEmpty())
        return QStringLiteral("No media player is running.");
    // A name list that stays one short line however many players there are.
    constexpr qsizetype Shown = 3;
    // Five players A to E give "A, B, C and 2 more"; three or fewer are listed without the ending.
    QString seen = players.mid(0, Shown).join(QStringLiteral(", "));
    if (players.size() > Shown)
        seen += QStringLiteral(" and %1 more").arg(players.size() - Shown);
    return QStringLiteral("No media player is playing. Players seen: %1.").arg(seen);
}

std::optional<QString> MediaReadChain::adapterPath() const
{
    if (m_programs.resourceDirectory.isEmpty())
        return std::nullopt;
    const QDir resources(m_programs.resourceDirectory);
    const auto readable = [](const QString &path) {
        const QFileInfo info(path);
        return info.isFile() && info.isReadable();
    };
    QString candidate = resources.filePath(QStringLiteral("TessarynMediaAdapter.js"));
    if (!readable(candidate))
        candidate = resources.filePath(QStringLiteral("TessarynMediaAdapter.swift"));
    if (!readable(candidate))
        return std::nullopt;
    // Both sides are resolved before the comparison, so a resource directory that is itself
    // reached through a link still matches. An empty result means the directory does not exist. A
    // readable JavaScript file that resolves elsewhere is refused outright, without trying the
    // Swift one.
    const QString resolvedDirectory = QFileInfo(m_programs.resourceDirectory).canonicalFilePath();
    const QString resolvedParent = QFileInfo(QFileInfo(candidate).canonicalFilePath()).absolutePath();
    if (resolvedDirectory.isEmpty() || resolvedParent != resolvedDirectory)
        return std::nullopt;
    return candidate;
}

void MediaReadChain::readAdapterFallback(const QUuid &epoch, const std::optional<RemoteResult> &result,
                                         const std::optional<QString> &reason)
{
    // The adapter is used only while private interfaces are allowed, and only in place of the
    // private framework it stands beside.
    if (!m_remote || !m_adapterAllowed) {
        readScriptFallback(epoch, result, reason);
        return;
    }
    const double now = uptime();
    // Starting the adapter and using its data are separate steps. This pass works with the frame
    // already held, if any, and a frame from the new run begins another pass. The path is resolved
    // only when a start is due.
    if (!m_adapterWatch->isActive() && m_adapterRetryAfter <= now) {
        if (const std::optional<QString> path = adapterPath()) {
            QPointer<MediaReadChain> self(this);
            // Reset before each start, because adapterExited() uses it to tell a run that gave
            // frames from an empty one.
            m_adapterRunDelivered = false;
            m_adapterIsJavaScript = path->endsWith(QLatin1StringView(".js"));
            m_adapterWatch->start(
                *path,
                [self, epoch](const QVariantMap &frame) {
                    if (self)
                        self->adapterFrame(epoch, frame);
                },
                [self, epoch](const std::optional<QString> &message) {
                    if (self)
                        self->adapterExited(epoch, message);
                });
        } else {
            // A missing file is looked for again after a minute rather than on each pass; the
            // stored error explains the passes in between.
            m_adapterRetryAfter = now + 60;
            m_adapterError = QStringLiteral("The packaged system media adapter is missing.");
        }
    }

    // A frame the adapter sent again unchanged counts as received when it was sent again.
    double receivedAt = m_adapterReceivedAt;
    // A frame received at 100 and repeated 5 seconds before a pass at 140 counts as received at
    // 135, so it is still usable; without the repeat its age of 40 would exceed 35. Taking the
    // larger value means a repeat can only make the frame younger.
    if (const std::optional<double> repeated = m_adapterWatch->repeatAge())
        receivedAt = std::max(receivedAt, now - *repeated);
    if (m_adapterSnapshot && now - receivedAt <= AdapterFrameLifetime) {
        if (const std::optional<MediaSnapshot::Result> built = snapshot(*m_adapterSnapshot)) {
            apply(built->state, built->bundleID, std::nullopt, Backend::adapter, built->rate, built->identity,
                  built->itemID);
            m_artwork.decodeRemote(built->artwork, built->identity);
            enrichRemoteWithScript();
            return;
        }
    }

    std::optional<QString> message;
    const std::optional<QString> preferred = MediaSnapshot::preferredBundleID(m_preferredSource);
    // A mismatch with the preferred player comes before the adapter's error and the earlier
    // reader's reason, and having no frame at all counts as a mismatch.
    if (preferred && (!m_adapterSnapshot || m_adapterSnapshot->bundleID != preferred))
        message = QStringLiteral("The preferred player is not the active system media source. Enable already "
                                 "authorized AppleScript to read that player directly.");
    else if (m_adapterError)
        message = m_adapterError;
    else if (reason)
        message = reason;
    else
        message = QStringLiteral("Waiting for the system media adapter.");
    // This pass's own result goes ahead of the older adapter frame. The script step takes only the
    // bundle identifier from it.
    readScriptFallback(epoch, result ? result : m_adapterSnapshot, message);
}

void MediaReadChain::adapterFrame(const QUuid &epoch, const QVariantMap &frame)
{
    if (!m_generation.isCurrent(epoch) || !m_remote)
        return;
    RemoteResult result = RemoteResult::fromPayload(frame);
    const std::optional<QString> previous = m_adapterSnapshot ? m_adapterSnapshot->bundleID : std::nullopt;
    // With no earlier frame, only one that names a source is new, so an empty first frame leaves
    // the back-off alone. After that any difference counts, including a source that disappears.
    const bool newSource = m_adapterSnapshot ? previous != result.bundleID : result.bundleID.has_value();
    if (newSource)
        endLocalBackOff();
    m_adapterError = result.error;
    m_adapterSnapshot = std::move(result);
    m_adapterReceivedAt = uptime();
    m_adapterRunDelivered = true;
    m_adapterEmptyRuns = 0;
    // The frame is stored rather than applied here, so the pass keeps the reader order and can try
    // the private framework again when the source is new.
    refresh();
}

void MediaReadChain::adapterExited(const QUuid &epoch, const std::optional<QString> &message)
{
    if (!m_generation.isCurrent(epoch))
        return;
    const double now = uptime();
    m_adapterError = message;
    // A failure drops the held frame and waits a minute. A clean end keeps the frame, which stays
    // usable for its lifetime while the next run is awaited.
    if (message) {
        m_adapterRetryAfter = now + 60;
        m_adapterSnapshot.reset();
        refresh();
        return;
    }
    // A clean end after frames is retried after a second. One that gave no frame at all would be
    // relaunched every second for ever: those back off, doubling up to a minute.
    double wait = 1;
    if (!m_adapterRunDelivered) {
        // Empty runs in a row wait 1, 2, 4, 8, 16 and 32 seconds, then 60, since 64 is capped. The
        // inner limit keeps the exponent from growing with the count.
        wait = std::min(60.0, std::ldexp(1.0, std::min(m_adapterEmptyRuns, 6)));
        ++m_adapterEmptyRuns;
    }
    m_adapterRetryAfter = now + wait;
    refresh();
    // The extra tenth of a second puts this pass after the retry time; one that ran a moment too
    // early would not start the adapter.
    scheduleRefresh(wait + 0.1, false);
}

QList<RunningApplication> MediaReadChain::scriptApplications(const std::optional<QString> &preferred) const
{
    return m_scriptReader->applications(m_preferredSource, preferred);
}

void MediaReadChain::readScriptFallback(const QUuid &epoch, const std::optional<RemoteResult> &result,
                                        const std::optional<QString> &reason)
{
    if (!m_scriptEnabled) {
        // The views never show a stale item beside the reason.
        clearState();
        m_nowPlaying.setLastError(reason);
        endPass();
        return;
    }
    // When the pass named no player, the one in the published record is preferred. It has to be
    // read here, before clearState() below can erase it.
    const std::optional<QString> preferred = result && result->bundleID ? result->bundleID
                                                                        : m_nowPlaying.sourceBundleID();
    m_scriptReader->read(
        scriptApplications(preferred), epoch,
        [this, reason](std::shared_ptr<const MediaScriptReader::Snapshot> best, const QStringList &errors) {
            if (!best) {
                clearState();
                // The scripts' own errors replace the reason handed down by the earlier readers,
                // which is shown only when there are none.
                m_nowPlaying.setLastError(errors.isEmpty() ? reason : std::optional(errors.join(u' ')));
            } else {
                // No rate is taken from the script reading, so a playing item advances the clock
                // at normal speed and a paused one holds it.
                apply(best->state, best->source.bundleID, best->source.pid, Backend::script,
                      best->state.isPlaying ? 1 : 0, best->source.identity, std::nullopt);
                // Set after apply(), which resets the script track id when the item is new.
                m_nowPlaying.setScriptTrackID(best->source.trackID);
                m_nowPlaying.setLastError(std::nullopt);
                m_artwork.fetchForScript(best->source);
            }
            endPass();
        });
}

void MediaReadChain::enrichRemoteWithScript()
{
    // Reached only after a reading was applied, so an earlier error no longer holds. The pass
    // stays open until the enrichment calls back, and requests made meanwhile are queued.
    m_nowPlaying.setLastError(std::nullopt);
    if (!m_scriptEnabled) {
        endPass();
        return;
    }
    m_scriptReader->enrich([this] { endPass(); });
}

void MediaReadChain::endPass()
{
    m_refreshing = false;
    if (m_refreshAgain) {
        m_refreshAgain = false;
        // The follow-up goes through the delayed refresh instead of a direct call, so a pass that
        // ends synchronously does not nest another inside itself.
        scheduleRefresh(0.1, false);
    }
}

void MediaReadChain::scheduleRefresh(double seconds, bool wakeAdapter)
{
    m_triggers->scheduleRefresh(seconds, wakeAdapter);
}

// Private reads and adapter frames share this conversion. The uptime is taken once and used in
// both steps, so they reckon from the same moment.
std::optional<MediaSnapshot::Result> MediaReadChain::snapshot(const RemoteResult &result) const
{
    MediaRemoteRecord::Context reading;
    if (m_remote) {
        reading.framework = m_remote->framework();
        reading.entries = m_remote->entries();
    }
    reading.adapterIsJavaScript = m_adapterIsJavaScript;
    reading.now = m_clock.now();
    reading.uptime = m_clock.uptime();
    const std::optional<NowPlayingRecord> record = MediaRemoteRecord::fromReading(result, reading);
    if (!record)
        return std::nullopt;
    return MediaSnapshot::fromRecord(
        *record, {MediaSnapshot::preferredBundleID(m_preferredSource), m_platform.applications, reading.uptime});
}

void MediaReadChain::apply(const MediaState &next, const std::optional<QString> &bundleID, std::optional<qint32> pid,
                           Backend backend, double rate, const QString &identity, const std::optional<QString> &itemID)
{
    m_nowPlaying.apply(next, bundleID, pid, backend, rate, identity, itemID);
    // Comes after the record is updated, because the poll interval depends on whether the new
    // state is available.
    reconcileTimers();
}

void MediaReadChain::clearState()
{
    m_nowPlaying.clear();
    reconcileTimers();
}

void MediaReadChain::reconcileTimers()
{
    // A source that announces every change (its players, its bus) is read when it does; the poll
    // is for readers that announce nothing, or not everything.
    if (m_source && m_source->announcesChanges() && !m_scriptEnabled) {
        m_triggers->stopPolling();
        return;
    }
    m_triggers->poll(m_nowPlaying.state().available);
}
