#include "Services/Media/MediaController.h"

#include "Services/Media/MediaScriptTrack.h"
#include "Services/Media/MivoArtworkCache.h"
#include "Services/Media/MivoArtworkThumbnail.h"
#include "Services/Media/MivoMediaAdapterWatch.h"
#include "Services/Media/MivoMediaDefinition.h"
#include "Services/Media/MivoMediaRemote.h"
#include "Services/Media/MivoMediaScripts.h"
#include "Services/Media/MivoRemoteRead.h"
#include "Services/Network/MivoIsolatedNetwork.h"
#include "Models/MivoPlaybackClock.h"
#include "Platform/Applications.h"
#include "Platform/MediaPrograms.h"
#include "Platform/NowPlayingFramework.h"
#include "Platform/Pasteboard.h"
#include "Platform/Workspace.h"
#include "Base/BundleInfo.h"
#include "Base/Clock.h"
#include "Base/MivoText.h"
#include "Base/Published.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QStringDecoder>
#include <QtCore/QThreadPool>
#include <QtGui/QImageWriter>

#include <cmath>
#include <utility>

using namespace std::chrono_literals;

namespace {

constexpr double SpeedMatch = 1e-6;
constexpr double MaximumSpeed = 16;

using MediaPlayerScripts::musicBundleID;
using MediaPlayerScripts::spotifyBundleID;

// The system's own interpreters, for a platform that names none.
const MediaPrograms &systemPrograms()
{
    static const MediaPrograms programs;
    return programs;
}

QString noSourceText() { return QStringLiteral("No media source is available."); }
QString commandNotEnabledText() { return QStringLiteral("This source does not enable that media command."); }
QString speedChangedText()
{
    return QStringLiteral("The source, item, or supported playback speeds changed. Refresh before trying again.");
}

struct CommandRoute
{
    const char *frameworkName;
    qint32 frameworkNumber;
    const char *adapterArgument;
    const char *script;
};

CommandRoute route(MediaController::Command command)
{
    switch (command) {
    case MediaController::Command::playPause:
        return {"TogglePlayPause", 2, "--toggle", "app.playpause()"};
    case MediaController::Command::next:
        return {"NextTrack", 4, "--next", "app.nextTrack()"};
    case MediaController::Command::previous:
        return {"PreviousTrack", 5, "--previous", "app.previousTrack()"};
    }
    Q_UNREACHABLE();
}

} // namespace

MediaController::MediaController(const Clock &clock, Scheduler &scheduler, const Platform &platform, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_scheduler(scheduler),
      m_platform(platform),
      m_playback(new MivoPlaybackClock(clock, this)),
      m_scripts(std::make_unique<MivoMediaScripts>(platform.mediaPrograms ? *platform.mediaPrograms : systemPrograms(),
                                                   platform.automation, BundleInfo::fromBuild())),
      m_adapterWatch(
          std::make_unique<MivoMediaAdapterWatch>(platform.mediaPrograms ? *platform.mediaPrograms : systemPrograms())),
      m_artworkCache(std::make_unique<MivoArtworkCache>()),
      m_artworkWork(std::make_unique<QThreadPool>())
{
    m_artworkWork->setMaxThreadCount(2);
    m_artworkNetwork = MivoIsolatedNetwork::makeManager(this);
}

MediaController::~MediaController()
{
    m_pollTimer.cancel();
    m_delayedRefresh.cancel();
    for (const auto &connection : std::as_const(m_observers))
        disconnect(connection);
    if (m_remoteRead)
        m_remoteRead->cancel();
    if (m_remote)
        m_remote->unregisterForNotifications();
    m_scripts->cancelAll();
    m_adapterWatch->stop();
    delete m_artworkDownload;
    m_artworkWork->clear();
    m_artworkWork->waitForDone();
}

double MediaController::uptime() const { return m_clock.uptimeSeconds(); }

void MediaController::setLastError(const std::optional<QString> &message)
{
    publishIfChanged(this, m_errorMessage, message, &MediaController::errorMessageChanged);
}

void MediaController::abandonGeneration()
{
    m_generation = QUuid::createUuid();
    m_delayedRefresh.cancel();
    m_adapterRefreshRequested = false;
    if (m_remoteRead) {
        m_remoteRead->cancel();
        m_remoteRead.reset();
    }
    m_localReaderEmpty = false;
    m_localRetryAt = 0;
    m_changedDuringRead = false;
    m_refreshing = false;
    m_refreshAgain = false;
    m_scripts->cancelAll();
    m_adapterWatch->stop();
    m_adapterSnapshot.reset();
    m_adapterReceivedAt = 0;
}

void MediaController::setPreferredSource(const QString &source)
{
    if (source == m_preferredSource)
        return;
    m_preferredSource = source;
    // Whatever was read for the previous player no longer counts.
    abandonGeneration();
    m_adapterRetryAfter = 0;
    m_adapterEmptyRuns = 0;
    clearState();
    refresh();
}

void MediaController::start(bool privateAPIs, bool appleScript)
{
    stop();
    m_running = true;
    m_scriptEnabled = appleScript;
    m_adapterRetryAfter = 0;
    m_adapterEmptyRuns = 0;
    m_adapterError.reset();
    m_localReaderEmpty = false;
    m_localRetryAt = 0;
    setLastError(std::nullopt);

    QPointer<MediaController> self(this);
    const auto observe = [this, self](auto *sender, auto signal) {
        m_observers.append(connect(sender, signal, this, [self] {
            if (self)
                self->observedNotification();
        }));
    };
    if (privateAPIs) {
        m_remote = std::make_shared<MivoMediaRemote>(m_platform.nowPlaying, m_platform.applications, m_scheduler);
        m_remote->registerForNotifications();
        // Observed even when the framework could not register: another way may still post them.
        if (NowPlayingFramework *framework = m_platform.nowPlaying) {
            const QStringList names = m_remote->notificationNames();
            m_observers.append(
                connect(framework, &NowPlayingFramework::notificationPosted, this, [self, names](const QString &name) {
                    if (self && names.contains(name))
                        self->observedNotification();
                }));
        }
    }
    if (Applications *applications = m_platform.applications) {
        observe(applications, &Applications::applicationLaunched);
        observe(applications, &Applications::applicationTerminated);
    }
    if (Workspace *workspace = m_platform.workspace)
        observe(workspace, &Workspace::didWake);

    reconcileTimers();
    refresh();
}

void MediaController::observedNotification()
{
    // A change the system announced always deserves a fresh private read, whatever back-off.
    endLocalBackOff();
    refresh();
}

void MediaController::endLocalBackOff()
{
    m_localReaderEmpty = false;
    m_localRetryAt = 0;
    // A read in flight began before the change; its empty answer must not bring the back-off back.
    if (m_remoteRead)
        m_changedDuringRead = true;
}

void MediaController::stop()
{
    m_running = false;
    m_pollTimer.cancel();
    m_pollInterval = Scheduler::Duration{0};
    abandonGeneration();
    for (const auto &connection : std::as_const(m_observers))
        disconnect(connection);
    m_observers.clear();
    if (m_remote) {
        m_remote->unregisterForNotifications();
        m_remote.reset();
    }
    clearState();
    setLastError(std::nullopt);
}

void MediaController::refreshFromUser()
{
    if (!m_running)
        return;
    m_adapterWatch->requestRefresh();
    refresh();
}

void MediaController::refresh()
{
    if (!m_running)
        return;
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    const QUuid epoch = m_generation;

    if (m_localReaderEmpty && uptime() < m_localRetryAt && m_remote) {
        readAdapterFallback(epoch, std::nullopt, m_adapterError);
        return;
    }
    if (m_remote && !m_remote->loadError()) {
        QPointer<MediaController> self(this);
        m_changedDuringRead = false;
        m_remoteRead = m_remote->read([self, epoch](const MivoRemoteResult &result) {
            if (self)
                self->remoteReadFinished(epoch, result);
        });
        return;
    }
    std::optional<QString> reason;
    if (m_remote)
        reason = m_remote->loadError();
    else if (!m_scriptEnabled)
        reason = QStringLiteral("Media access is disabled. Enable private APIs or AppleScript in Settings.");
    readAdapterFallback(epoch, std::nullopt, reason);
}

void MediaController::remoteReadFinished(const QUuid &epoch, const MivoRemoteResult &result)
{
    // Whatever changed the generation has already ended the pass.
    if (!m_running || m_generation != epoch)
        return;
    m_remoteRead.reset();

    const std::optional<MivoMediaSnapshot::Result> built = snapshot(result);
    if (!built) {
        if (!std::exchange(m_changedDuringRead, false)) {
            m_localReaderEmpty = true;
            m_localRetryAt = uptime() + (result.denied ? 60 : result.timedOut ? 5 : 15);
        }
        std::optional<QString> reason = result.error;
        if (!reason && result.timedOut)
            reason = QStringLiteral("MediaRemote did not answer before the timeout.");
        else if (!reason && ((result.pid && *result.pid > 0) || result.bundleID))
            reason = QStringLiteral("macOS did not provide metadata for the active media source.");
        readAdapterFallback(epoch, result, reason);
        return;
    }
    m_localReaderEmpty = false;
    m_localRetryAt = 0;
    apply(built->state, built->bundleID, result.pid, Backend::remote, built->rate, built->identity, built->itemID);
    decodeRemoteArtwork(built->artwork, built->identity);
    // A source that only names its image gets it through the artwork download and its host rule.
    if (!built->artwork && built->artworkURL)
        fetchScriptArtwork({built->state, built->bundleID.value_or(QString()), result.pid.value_or(0),
                            built->artworkURL, built->itemID, built->identity});
    enrichRemoteWithScript(epoch);
}

std::optional<QString> MediaController::adapterPath() const
{
    const MediaPrograms &programs = m_platform.mediaPrograms ? *m_platform.mediaPrograms : systemPrograms();
    if (programs.resourceDirectory.isEmpty())
        return std::nullopt;
    const QDir resources(programs.resourceDirectory);
    const auto readable = [](const QString &path) {
        const QFileInfo info(path);
        return info.isFile() && info.isReadable();
    };
    QString candidate = resources.filePath(QStringLiteral("TessarynMediaAdapter.js"));
    if (!readable(candidate))
        candidate = resources.filePath(QStringLiteral("TessarynMediaAdapter.swift"));
    if (!readable(candidate))
        return std::nullopt;
    const QString resolvedDirectory = QFileInfo(programs.resourceDirectory).canonicalFilePath();
    const QString resolvedParent = QFileInfo(QFileInfo(candidate).canonicalFilePath()).absolutePath();
    if (resolvedDirectory.isEmpty() || resolvedParent != resolvedDirectory)
        return std::nullopt;
    return candidate;
}

void MediaController::readAdapterFallback(const QUuid &epoch, const std::optional<MivoRemoteResult> &result,
                                          const std::optional<QString> &reason)
{
    // The adapter is used only while private interfaces are allowed.
    if (!m_remote) {
        readScriptFallback(epoch, result, reason);
        return;
    }
    const double now = uptime();
    if (!m_adapterWatch->isActive() && m_adapterRetryAfter <= now) {
        if (const std::optional<QString> path = adapterPath()) {
            QPointer<MediaController> self(this);
            m_adapterRunDelivered = false;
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
            m_adapterRetryAfter = now + 60;
            m_adapterError = QStringLiteral("The packaged system media adapter is missing.");
        }
    }

    if (m_adapterSnapshot && now - m_adapterReceivedAt <= AdapterFrameLifetime) {
        if (const std::optional<MivoMediaSnapshot::Result> built = snapshot(*m_adapterSnapshot)) {
            apply(built->state, built->bundleID, std::nullopt, Backend::adapter, built->rate, built->identity,
                  built->itemID);
            decodeRemoteArtwork(built->artwork, built->identity);
            enrichRemoteWithScript(epoch);
            return;
        }
    }

    std::optional<QString> message;
    const std::optional<QString> preferred = MivoMediaSnapshot::preferredBundleID(m_preferredSource);
    if (preferred && (!m_adapterSnapshot || m_adapterSnapshot->bundleID != preferred))
        message = QStringLiteral("The preferred player is not the active system media source. Enable already "
                                 "authorized AppleScript to read that player directly.");
    else if (m_adapterError)
        message = m_adapterError;
    else if (reason)
        message = reason;
    else
        message = QStringLiteral("Waiting for the system media adapter.");
    readScriptFallback(epoch, result ? result : m_adapterSnapshot, message);
}

void MediaController::adapterFrame(const QUuid &epoch, const QVariantMap &frame)
{
    if (!m_running || m_generation != epoch || !m_remote)
        return;
    MivoRemoteResult result = MivoRemoteResult::fromPayload(frame);
    const std::optional<QString> previous = m_adapterSnapshot ? m_adapterSnapshot->bundleID : std::nullopt;
    const bool newSource = m_adapterSnapshot ? previous != result.bundleID : result.bundleID.has_value();
    if (newSource)
        endLocalBackOff();
    m_adapterError = result.error;
    m_adapterSnapshot = std::move(result);
    m_adapterReceivedAt = uptime();
    m_adapterRunDelivered = true;
    m_adapterEmptyRuns = 0;
    refresh();
}

void MediaController::adapterExited(const QUuid &epoch, const std::optional<QString> &message)
{
    if (!m_running || m_generation != epoch)
        return;
    const double now = uptime();
    m_adapterError = message;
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
        wait = std::min(60.0, std::ldexp(1.0, std::min(m_adapterEmptyRuns, 6)));
        ++m_adapterEmptyRuns;
    }
    m_adapterRetryAfter = now + wait;
    refresh();
    scheduleRefresh(wait + 0.1, false);
}

QList<RunningApplication> MediaController::scriptApplications(const std::optional<QString> &preferred) const
{
    Applications *applications = m_platform.applications;
    if (!applications)
        return {};
    if (const std::optional<QString> player = MivoMediaSnapshot::preferredBundleID(m_preferredSource))
        return player->isEmpty() ? QList<RunningApplication>() : applications->runningApplications(*player);
    QStringList order;
    if (preferred)
        order.append(*preferred);
    if (const std::optional<RunningApplication> front = applications->frontmostApplication();
        front && front->bundleIdentifier)
        order.append(*front->bundleIdentifier);
    order << musicBundleID() << spotifyBundleID();
    order.removeDuplicates();
    QList<RunningApplication> candidates;
    for (const QString &bundleID : std::as_const(order)) {
        if (!MediaPlayerScripts::isScriptablePlayer(bundleID))
            continue;
        const QList<RunningApplication> running = applications->runningApplications(bundleID);
        if (!running.isEmpty())
            candidates.append(running.first());
    }
    return candidates;
}

std::shared_ptr<const MivoMediaDefinition> MediaController::definition(const RunningApplication &application)
{
    if (!application.bundleIdentifier)
        return std::make_shared<MivoMediaDefinition>();
    const auto found = m_scriptDefinitions.constFind(*application.bundleIdentifier);
    if (found != m_scriptDefinitions.constEnd())
        return *found;
    const std::optional<QString> path = m_platform.applications
        ? m_platform.applications->scriptingDefinitionPath(application.pid)
        : std::nullopt;
    auto read = std::make_shared<const MivoMediaDefinition>(MivoMediaDefinition::fromFile(path));
    m_scriptDefinitions.insert(*application.bundleIdentifier, read);
    return read;
}

void MediaController::readScriptFallback(const QUuid &epoch, const std::optional<MivoRemoteResult> &result,
                                         const std::optional<QString> &reason)
{
    if (!m_scriptEnabled) {
        // The views never show a stale item beside the reason.
        clearState();
        setLastError(reason);
        endPass();
        return;
    }
    const std::optional<QString> preferred = result && result->bundleID ? result->bundleID : m_sourceBundleID;
    readScriptCandidate(scriptApplications(preferred), 0, nullptr, {}, epoch, reason);
}

void MediaController::readScriptCandidate(const QList<RunningApplication> &candidates, int index,
                                          std::shared_ptr<ScriptSnapshot> best, QStringList errors, const QUuid &epoch,
                                          const std::optional<QString> &reason)
{
    if (!m_running || m_generation != epoch)
        return;
    if (index >= candidates.size()) {
        if (!best) {
            clearState();
            setLastError(errors.isEmpty() ? reason : std::optional(errors.join(u' ')));
        } else {
            apply(best->state, best->bundleID, best->pid, Backend::script, best->state.isPlaying ? 1 : 0,
                  best->identity, std::nullopt);
            m_scriptTrackID = best->trackID;
            setLastError(std::nullopt);
            fetchScriptArtwork(*best);
        }
        endPass();
        return;
    }
    const RunningApplication application = candidates.at(index);
    if (!MediaPlayerScripts::isScriptablePlayer(application.bundleIdentifier)) {
        readScriptCandidate(candidates, index + 1, std::move(best), std::move(errors), epoch, reason);
        return;
    }
    const QString bundleID = *application.bundleIdentifier;
    const std::shared_ptr<const MivoMediaDefinition> playerDefinition = definition(application);
    QPointer<MediaController> self(this);
    m_scripts->run(
        application.pid, MediaPlayerScripts::readSource(bundleID, *playerDefinition), QStringLiteral("JavaScript"),
        std::nullopt,
        [self, candidates, index, best, errors, epoch, reason, application, bundleID,
         playerDefinition](const MivoMediaScripts::Result &result) mutable {
            if (!self || !self->m_running || self->m_generation != epoch)
                return;
            const QString name = application.localizedName.value_or(bundleID);
            if (const auto *failure = std::get_if<MivoMediaScripts::Failure>(&result)) {
                errors.append(failure->message);
            } else if (const std::optional<ScriptTrack> track = ScriptTrack::decode(std::get<QByteArray>(result));
                       !track) {
                errors.append(name + QStringLiteral(" returned unreadable media metadata."));
            } else if (track->available) {
                const auto finite = [](const std::optional<double> &value) {
                    return value && std::isfinite(*value) && *value >= 0 ? *value : 0.0;
                };
                MediaState state;
                state.duration = finite(track->duration);
                state.elapsed = finite(track->elapsed);
                if (state.duration > 0 && state.elapsed > state.duration)
                    state.elapsed = state.duration;
                state.title = MivoText::fromOutside(track->title.value_or(QString()));
                state.artist = MivoText::fromOutside(track->artist.value_or(QString()));
                state.album = MivoText::fromOutside(track->album.value_or(QString()));
                state.isPlaying = track->isPlaying.value_or(false);
                state.source = name;
                state.available = true;
                MediaPlayerScripts::populateCapabilities(state, *track, *playerDefinition, bundleID, true);
                const bool empty = state.title.isEmpty() && state.artist.isEmpty() && state.duration == 0;
                // Earlier candidates win ties; a playing reading beats one that is not.
                if (!empty && (!best || (!best->state.isPlaying && state.isPlaying))) {
                    const QString identity = MivoMediaSnapshot::identity(bundleID, track->trackID.value_or(QString()),
                                                                         state.title, state.artist, state.album,
                                                                         state.duration);
                    best = std::make_shared<ScriptSnapshot>(ScriptSnapshot{
                        std::move(state), bundleID, application.pid, track->artworkURL, track->trackID, identity});
                }
            }
            self->readScriptCandidate(candidates, index + 1, std::move(best), std::move(errors), epoch, reason);
        });
}

void MediaController::enrichRemoteWithScript(const QUuid &epoch)
{
    setLastError(std::nullopt);
    const QList<RunningApplication> running = m_scriptEnabled
            && MediaPlayerScripts::isScriptablePlayer(m_sourceBundleID) && m_platform.applications
        ? m_platform.applications->runningApplications(*m_sourceBundleID)
        : QList<RunningApplication>();
    if (running.isEmpty()) {
        endPass();
        return;
    }
    const RunningApplication application = running.first();
    const QString bundleID = *m_sourceBundleID;
    const QString identity = m_trackIdentity;
    const std::shared_ptr<const MivoMediaDefinition> playerDefinition = definition(application);
    QPointer<MediaController> self(this);
    m_scripts->run(
        application.pid, MediaPlayerScripts::readSource(bundleID, *playerDefinition), QStringLiteral("JavaScript"),
        std::nullopt, [self, epoch, identity, bundleID, playerDefinition](const MivoMediaScripts::Result &result) {
            if (!self || !self->m_running || self->m_generation != epoch)
                return;
            const QByteArray *bytes = std::get_if<QByteArray>(&result);
            const std::optional<ScriptTrack> track = bytes ? ScriptTrack::decode(*bytes) : std::nullopt;
            // Only a reading of the very track the other reader published adds to it.
            if (self->m_trackIdentity == identity && track && track->available && track->title == self->m_state.title
                && track->artist == self->m_state.artist) {
                MediaState copy = self->m_state;
                MediaPlayerScripts::populateCapabilities(copy, *track, *playerDefinition, bundleID, false);
                self->m_scriptTrackID = track->trackID;
                if (copy != self->m_state)
                    publishAlways(self.data(), self->m_state, std::move(copy), &MediaController::stateChanged);
            }
            self->endPass();
        });
}

void MediaController::endPass()
{
    m_refreshing = false;
    if (m_refreshAgain) {
        m_refreshAgain = false;
        scheduleRefresh(0.1, false);
    }
}

void MediaController::scheduleRefresh(double seconds, bool wakeAdapter)
{
    if (wakeAdapter)
        m_adapterRefreshRequested = true;
    const double deadline = uptime() + seconds;
    // One delayed refresh at a time. A newer request replaces the pending one unless that would
    // put it off: a re-read due sooner is never pushed out by a later request.
    if (m_delayedRefresh.isActive() && m_delayedRefreshDeadline <= deadline)
        return;
    m_delayedRefreshDeadline = deadline;
    QPointer<MediaController> self(this);
    const QUuid generation = m_generation;
    m_delayedRefresh = m_scheduler.after(std::chrono::milliseconds(std::llround(std::max(0.0, seconds) * 1000)),
                                         [self, generation] {
                                             if (!self || !self->m_running || self->m_generation != generation)
                                                 return;
                                             self->m_delayedRefresh = ScheduledTask();
                                             if (std::exchange(self->m_adapterRefreshRequested, false))
                                                 self->m_adapterWatch->requestRefresh();
                                             self->refresh();
                                         });
}

std::optional<MivoMediaSnapshot::Result> MediaController::snapshot(const MivoRemoteResult &result) const
{
    MivoMediaSnapshot::Context context;
    context.remote = m_remote.get();
    context.preferredBundleID = MivoMediaSnapshot::preferredBundleID(m_preferredSource);
    context.applications = m_platform.applications;
    context.now = m_clock.now();
    context.adapterIsJavaScript = adapterPath().value_or(QString()).endsWith(QLatin1StringView(".js"));
    return MivoMediaSnapshot::build(result, context);
}

void MediaController::apply(MediaState next, const std::optional<QString> &bundleID, std::optional<qint32> pid,
                            Backend backend, double rate, const QString &identity, const std::optional<QString> &itemID)
{
    const bool sameItem = identity == m_trackIdentity;
    if (!sameItem) {
        m_scriptTrackID.reset();
        resetArtwork();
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
    m_scripts->selectItem(identity);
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
        publishAlways(this, m_state, std::move(next), &MediaController::stateChanged);
    reconcileTimers();
}

void MediaController::clearState()
{
    publishIfChanged(this, m_state, MediaState(), &MediaController::stateChanged);
    reconcileTimers();
    m_backend.reset();
    m_remoteSeekSupported = false;
    m_sourceBundleID.reset();
    m_sourcePID.reset();
    m_adapterItemID.reset();
    m_remoteItemID.reset();
    m_selectedSeekTarget.reset();
    m_scriptTrackID.reset();
    m_trackIdentity.clear();
    resetArtwork();
    m_scripts->selectItem(QString());
    m_playback->update(0, 0, 0);
}

void MediaController::reconcileTimers()
{
    if (!m_running)
        return;
    const Scheduler::Duration interval = m_state.available ? Scheduler::Duration(PlayingPoll)
                                                           : Scheduler::Duration(IdlePoll);
    if (m_pollTimer.isActive() && interval == m_pollInterval)
        return;
    m_pollInterval = interval;
    QPointer<MediaController> self(this);
    m_pollTimer = m_scheduler.every(interval, interval / 5, [self] {
        if (self)
            self->refresh();
    });
}

// --- Commands

void MediaController::command(Command command)
{
    if (!m_running || !m_state.available) {
        setLastError(noSourceText());
        return;
    }
    const CommandRoute target = route(command);
    switch (m_backend.value_or(Backend::script)) {
    case Backend::remote: {
        if (!m_sourceBundleID || m_sourceBundleID->isEmpty() || !m_remote
            || m_remote->currentBundleID() != m_sourceBundleID) {
            setLastError(QStringLiteral("The active media source changed. Refresh before using this command."));
            scheduleRefresh(0.1, false);
            return;
        }
        if (!m_remote->commandEnabled(QLatin1StringView(target.frameworkName), *m_sourceBundleID)) {
            setLastError(commandNotEnabledText());
            return;
        }
        if (m_remote->sendCommand(target.frameworkNumber)) {
            setLastError(std::nullopt);
            scheduleRefresh(0.35, false);
            return;
        }
        setLastError(QStringLiteral("MediaRemote rejected the media command."));
        return;
    }
    case Backend::adapter:
        adapterCommand({QLatin1StringView(target.adapterArgument)});
        return;
    case Backend::script: {
        const bool supported = command == Command::playPause ? m_state.supportsPlayPause
            : command == Command::next                       ? m_state.supportsNext
                                                             : m_state.supportsPrevious;
        if (!supported) {
            setLastError(commandNotEnabledText());
            return;
        }
        scriptCommand(QLatin1StringView(target.script), false);
        return;
    }
    }
}

bool MediaController::seek(double position, const std::optional<QString> &target)
{
    if (!std::isfinite(position)) {
        setLastError(QStringLiteral("The seek time must be finite."));
        return false;
    }
    if (!m_running || !m_state.available) {
        setLastError(noSourceText());
        return false;
    }
    if (target && m_state.seekTarget != target) {
        setLastError(QStringLiteral("The media item changed. Choose a position on the current item."));
        return false;
    }
    if (!m_state.supportsSeek) {
        setLastError(QStringLiteral("This source does not enable seeking."));
        return false;
    }
    const double clamped = std::min(std::max(position, 0.0), m_state.duration);

    switch (m_backend.value_or(Backend::script)) {
    case Backend::remote: {
        const std::optional<QString> preferred = MivoMediaSnapshot::preferredBundleID(m_preferredSource);
        const bool preferredAllows = !preferred || (!preferred->isEmpty() && preferred == m_sourceBundleID);
        if (m_remoteSeekSupported && m_sourceBundleID && preferredAllows && m_remoteItemID && m_remote
            && m_remote->seek(clamped, *m_sourceBundleID, *m_remoteItemID)) {
            setLastError(std::nullopt);
            scheduleRefresh(0.35, false);
            return true;
        }
        // Seeking stays withdrawn for this item until a reading republishes it.
        m_remoteSeekSupported = false;
        if (m_state.supportsSeek) {
            MediaState next = m_state;
            next.supportsSeek = false;
            publishAlways(this, m_state, std::move(next), &MediaController::stateChanged);
        }
        setLastError(QStringLiteral(
            "The current item changed or cannot be safely identified for seeking. Refresh before trying again."));
        scheduleRefresh(0.1, false);
        return false;
    }
    case Backend::adapter:
        if (!m_remoteSeekSupported || !m_adapterItemID) {
            setLastError(QStringLiteral("This source cannot safely identify the item for seeking."));
            return false;
        }
        adapterCommand({QStringLiteral("--seek"), MivoMediaSnapshot::decimalText(clamped)});
        return true;
    case Backend::script:
        scriptCommand(QStringLiteral("app.playerPosition = ") + MivoMediaSnapshot::decimalText(clamped), true);
        return true;
    }
    return false;
}

bool MediaController::setPlaybackSpeed(double speed, const QString &source, const QString &itemID)
{
    if (!std::isfinite(speed) || speed <= 0 || speed > MaximumSpeed) {
        setLastError(QStringLiteral("The playback speed must be finite, positive, and at most 16×."));
        return false;
    }
    const auto &speeds = m_state.supportedPlaybackSpeeds;
    const auto matched = std::find_if(speeds.begin(), speeds.end(),
                                      [speed](double advertised) { return std::abs(advertised - speed) < SpeedMatch; });
    if (!m_running || !m_state.available || !m_state.supportsPlaybackSpeed || m_sourceBundleID != source
        || m_state.contentItemIdentifier != itemID || matched == speeds.end()) {
        setLastError(QStringLiteral("The current media item or its supported speeds changed."));
        return false;
    }
    // The advertised value is what the source understands.
    const double value = *matched;

    switch (m_backend.value_or(Backend::script)) {
    case Backend::remote:
        if (m_remoteItemID && m_remote && m_remote->setPlaybackSpeed(value, *m_sourceBundleID, *m_remoteItemID)) {
            setLastError(std::nullopt);
            scheduleRefresh(0.5, false);
            return true;
        }
        setLastError(speedChangedText());
        return false;
    case Backend::adapter:
        // Only the JavaScript adapter changes speeds.
        if (m_adapterItemID && adapterPath().value_or(QString()).endsWith(QLatin1StringView(".js"))) {
            adapterCommand({QStringLiteral("--rate"), MivoMediaSnapshot::decimalText(value)});
            return true;
        }
        setLastError(QStringLiteral("This source cannot safely identify the item for playback speed."));
        return false;
    case Backend::script:
        setLastError(speedChangedText());
        return false;
    }
    return false;
}

void MediaController::copyLink()
{
    const std::optional<QUrl> link = m_state.link ? MivoMediaSnapshot::mediaLink(*m_state.link) : std::optional<QUrl>();
    if (!m_running || !m_state.available || !m_state.supportsCopyLink || !link) {
        setLastError(QStringLiteral("This source did not provide a media link."));
        return;
    }
    if (!m_platform.pasteboard || !m_platform.pasteboard->writeURL(*link)) {
        setLastError(QStringLiteral("The media link could not be copied."));
        return;
    }
    setLastError(std::nullopt);
}

void MediaController::openPlayer()
{
    if (!m_running || !m_state.available) {
        setLastError(noSourceText());
        return;
    }
    Applications *applications = m_platform.applications;
    if (applications && m_sourcePID) {
        const std::optional<RunningApplication> running = applications->runningApplication(*m_sourcePID);
        if (running && running->bundleIdentifier == m_sourceBundleID && applications->activate(*m_sourcePID)) {
            setLastError(std::nullopt);
            return;
        }
    }
    const std::optional<QString> path = applications && m_sourceBundleID
        ? applications->applicationPath(*m_sourceBundleID)
        : std::nullopt;
    if (!path || applications->bundleIdentifierOfApplication(*path) != m_sourceBundleID) {
        setLastError(QStringLiteral("The media source did not identify an installed application."));
        return;
    }
    QPointer<MediaController> self(this);
    const QUuid generation = m_generation;
    applications->openApplication(*path, [self, generation](std::optional<QString> error) {
        if (!self || !self->m_running || self->m_generation != generation)
            return;
        self->setLastError(error ? std::optional(QStringLiteral("Could not open the media source: ") + *error)
                                 : std::nullopt);
    });
}

void MediaController::toggleShuffle()
{
    if (!m_state.supportsShuffle) {
        setLastError(QStringLiteral("Shuffle is unavailable for this source."));
        return;
    }
    if (m_sourceBundleID == musicBundleID())
        scriptCommand(QStringLiteral("app.shuffleEnabled = !app.shuffleEnabled()"), false);
    else if (m_sourceBundleID == spotifyBundleID())
        scriptCommand(QStringLiteral("if (!app.shufflingEnabled()) throw Error('Shuffle is unavailable in this "
                                     "context.'); app.shuffling = !app.shuffling()"),
                      false);
}

void MediaController::cycleRepeat()
{
    if (!m_state.supportsRepeat) {
        setLastError(QStringLiteral("Repeat is unavailable for this source."));
        return;
    }
    if (m_sourceBundleID == musicBundleID())
        scriptCommand(QStringLiteral("const mode = app.songRepeat(); app.songRepeat = mode === 'off' ? 'all' : mode "
                                     "=== 'all' ? 'one' : 'off'"),
                      false);
    else if (m_sourceBundleID == spotifyBundleID())
        scriptCommand(QStringLiteral("if (!app.repeatingEnabled()) throw Error('Repeat is unavailable in this "
                                     "context.'); app.repeating = !app.repeating()"),
                      false);
}

void MediaController::toggleFavorite()
{
    if (!m_state.supportsFavorite || m_sourceBundleID != musicBundleID()) {
        setLastError(QStringLiteral("Favorites are unavailable for this source."));
        return;
    }
    scriptCommand(QStringLiteral("const track = app.currentTrack(); track.favorited = !track.favorited()"), true);
}

void MediaController::adapterCommand(const QStringList &arguments)
{
    const std::optional<QString> path = adapterPath();
    if (!m_running || !m_remote || m_backend != Backend::adapter || !m_sourceBundleID || !path) {
        setLastError(QStringLiteral("The system media adapter is unavailable."));
        return;
    }
    const QUuid generation = m_generation;
    const QString identity = m_trackIdentity;
    QStringList full{QStringLiteral("--source"), *m_sourceBundleID};
    full += arguments;
    std::optional<QString> expectedItem;
    const QString first = arguments.value(0);
    if (first == QLatin1StringView("--seek") || first == QLatin1StringView("--rate")) {
        if (!m_adapterItemID) {
            setLastError(QStringLiteral("This source did not identify the current item."));
            return;
        }
        full << QStringLiteral("--item") << *m_adapterItemID;
        expectedItem = identity;
    }
    QPointer<MediaController> self(this);
    m_scripts->runAdapter(
        *path, full, expectedItem, [self, generation, identity](const MivoMediaScripts::Result &result) {
            if (!self || !self->m_running || self->m_generation != generation || self->m_trackIdentity != identity)
                return;
            if (const auto *failure = std::get_if<MivoMediaScripts::Failure>(&result)) {
                self->setLastError(failure->message);
                return;
            }
            const std::optional<QVariantMap> reply = MivoMediaAdapterWatch::payload(std::get<QByteArray>(result));
            if (!reply) {
                self->setLastError(QStringLiteral("The system media adapter returned an unreadable response."));
                return;
            }
            const QVariant error = reply->value(QStringLiteral("error"));
            self->setLastError(error.typeId() == QMetaType::QString ? std::optional(error.toString()) : std::nullopt);
            if (!self->m_errorMessage)
                self->scheduleRefresh(0.05, true);
        });
}

void MediaController::scriptCommand(const QString &body, bool requireTrack)
{
    if (!m_scriptEnabled) {
        setLastError(
            QStringLiteral("This media command is unavailable. The optional AppleScript fallback is disabled."));
        return;
    }
    const QList<RunningApplication> running = MediaPlayerScripts::isScriptablePlayer(m_sourceBundleID)
            && m_platform.applications
        ? m_platform.applications->runningApplications(*m_sourceBundleID)
        : QList<RunningApplication>();
    if (running.isEmpty()) {
        setLastError(QStringLiteral("The AppleScript fallback supports running Music and Spotify applications only."));
        return;
    }
    const QUuid generation = m_generation;
    const QString identity = m_trackIdentity;
    std::optional<QString> trackID;
    if (requireTrack) {
        trackID = m_scriptTrackID ? MivoMediaSnapshot::mediaItemID(*m_scriptTrackID) : std::nullopt;
        if (!trackID) {
            setLastError(QStringLiteral("This source did not identify the current track."));
            return;
        }
    }
    QPointer<MediaController> self(this);
    m_scripts->run(running.first().pid, MediaPlayerScripts::commandSource(*m_sourceBundleID, body, trackID),
                   QStringLiteral("JavaScript"), requireTrack ? std::optional(identity) : std::nullopt,
                   [self, generation, identity](const MivoMediaScripts::Result &result) {
                       if (!self || !self->m_running || self->m_generation != generation
                           || self->m_trackIdentity != identity)
                           return;
                       if (const auto *failure = std::get_if<MivoMediaScripts::Failure>(&result)) {
                           self->setLastError(failure->message);
                           return;
                       }
                       self->setLastError(std::nullopt);
                       self->scheduleRefresh(0.35, false);
                   });
}

void MediaController::requestAppleScriptAccess()
{
    if (!m_running || !m_scriptEnabled) {
        setLastError(QStringLiteral("Enable AppleScript in Settings before requesting Automation access."));
        return;
    }
    const QList<RunningApplication> candidates = scriptApplications(m_sourceBundleID);
    if (candidates.isEmpty()) {
        setLastError(QStringLiteral("Open Music or Spotify before enabling Automation access."));
        return;
    }
    const QUuid generation = m_generation;
    QPointer<MediaController> self(this);
    for (const RunningApplication &candidate : candidates) {
        m_scripts->authorize(candidate.pid, [self, generation](const std::optional<QString> &message) {
            if (!self || !self->m_running || self->m_generation != generation)
                return;
            self->setLastError(message);
            self->refresh();
        });
    }
}

// --- Artwork

std::optional<QByteArray> MediaController::artwork(const std::optional<QByteArray> &bytes)
{
    if (!bytes || bytes->isEmpty() || bytes->size() > MivoArtworkThumbnail::MaximumBytes)
        return std::nullopt;
    const QImage image = MivoArtworkThumbnail::read(*bytes);
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return std::nullopt;
    return png;
}

std::optional<QByteArray> MediaController::appleScriptData(const QByteArray &printed)
{
    constexpr qsizetype MaximumDigits = 2 * MivoArtworkThumbnail::MaximumBytes;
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
        if (!isHex)
            return std::nullopt;
        digits.append(char(u));
    }
    if (digits.size() % 2 != 0)
        return std::nullopt;
    return QByteArray::fromHex(digits);
}

QString MediaController::musicArtworkScript(const std::optional<QString> &trackID)
{
    QString quoted = trackID.value_or(QString());
    quoted.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'"', QStringLiteral("\\\""))
        .replace(u'\r', QStringLiteral("\\r"))
        .replace(u'\n', QStringLiteral("\\n"));
    quoted = u'"' + quoted + u'"';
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

void MediaController::resetArtwork()
{
    if (m_artworkDownload) {
        m_artworkDownload->finish(false, false);
        m_artworkDownload->deleteLater();
        m_artworkDownload = nullptr;
    }
    m_remoteArtworkData.reset();
    m_artworkIdentity.reset();
    m_nextArtworkAttempt = 0;
}

bool MediaController::artworkStillWanted(const QUuid &epoch, const QString &identity) const
{
    return m_running && m_generation == epoch && m_trackIdentity == identity;
}

void MediaController::setArtworkData(const std::optional<QByteArray> &png)
{
    if (m_state.artworkData == png)
        return;
    MediaState next = m_state;
    next.artworkData = png;
    publishAlways(this, m_state, std::move(next), &MediaController::stateChanged);
}

void MediaController::decodeRemoteArtwork(const std::optional<QByteArray> &bytes, const QString &identity)
{
    if (!bytes || bytes->size() > MivoArtworkThumbnail::MaximumBytes)
        return;
    // Already decoded, or being decoded.
    if (m_remoteArtworkData && *m_remoteArtworkData == *bytes)
        return;
    m_remoteArtworkData = bytes;
    const QUuid epoch = m_generation;
    QPointer<MediaController> self(this);
    m_artworkWork->start([self, epoch, identity, raw = *bytes] {
        std::optional<QByteArray> png = artwork(raw);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, epoch, identity, raw, png = std::move(png)] {
                if (!self || !self->artworkStillWanted(epoch, identity) || self->m_remoteArtworkData != raw)
                    return;
                // Undecodable bytes clear the artwork: the views show their placeholder.
                self->setArtworkData(png);
            },
            Qt::QueuedConnection);
    });
}

void MediaController::fetchScriptArtwork(const ScriptSnapshot &snapshot)
{
    if (m_state.artworkData)
        return;
    const double now = uptime();
    // A track is tried at most once every 30 seconds, whether the last try failed or still runs.
    if (m_artworkIdentity == snapshot.identity && now < m_nextArtworkAttempt)
        return;
    m_artworkIdentity = snapshot.identity;
    m_nextArtworkAttempt = now + 30;
    const QUuid epoch = m_generation;
    const QString identity = snapshot.identity;
    QPointer<MediaController> self(this);

    if (snapshot.bundleID == musicBundleID()) {
        m_scripts->run(snapshot.pid, musicArtworkScript(snapshot.trackID), QStringLiteral("AppleScript"), std::nullopt,
                       [self, epoch, identity](const MivoMediaScripts::Result &result) {
                           const QByteArray *printed = std::get_if<QByteArray>(&result);
                           if (!printed || !self || !self->artworkStillWanted(epoch, identity))
                               return;
                           self->m_artworkWork->start([self, epoch, identity, printed = *printed] {
                               const std::optional<QByteArray> raw = appleScriptData(printed);
                               std::optional<QByteArray> png = raw ? artwork(raw) : std::nullopt;
                               QMetaObject::invokeMethod(
                                   QCoreApplication::instance(),
                                   [self, epoch, identity, png = std::move(png)] {
                                       if (png && self && self->artworkStillWanted(epoch, identity))
                                           self->setArtworkData(png);
                                   },
                                   Qt::QueuedConnection);
                           });
                       });
        return;
    }

    if (!snapshot.artworkURL || snapshot.artworkURL->toUtf8().size() > 8192)
        return;
    const QUrl url(*snapshot.artworkURL, QUrl::StrictMode);
    if (!url.isValid() || !MivoMediaArtworkDownload::allows(url, m_artworkHost))
        return;
    if (m_artworkDownload) {
        m_artworkDownload->finish(false, false);
        m_artworkDownload->deleteLater();
        m_artworkDownload = nullptr;
    }
    const QUuid token = QUuid::createUuid();
    m_artworkDownloadID = token;
    m_artworkDownload = new MivoMediaArtworkDownload(
        url, m_artworkHost, *m_artworkNetwork, m_scheduler, *m_artworkWork,
        [self, epoch, identity, token](const std::optional<QByteArray> &bytes) {
            std::optional<QByteArray> png = bytes ? artwork(bytes) : std::nullopt;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, epoch, identity, token, png = std::move(png)] {
                    if (!self || !self->artworkStillWanted(epoch, identity) || self->m_artworkDownloadID != token)
                        return;
                    if (self->m_artworkDownload) {
                        self->m_artworkDownload->deleteLater();
                        self->m_artworkDownload = nullptr;
                    }
                    if (png)
                        self->setArtworkData(png);
                },
                Qt::QueuedConnection);
        },
        this);
}
