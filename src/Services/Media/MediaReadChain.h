#pragma once

#include "Base/Scheduler.h"
#include "Platform/Platform.h"
#include "Services/Media/MediaArtworkRoads.h"
#include "Services/Media/MediaNowPlaying.h"
#include "Services/Media/MediaReadTriggers.h"
#include "Services/Media/MediaSnapshot.h"
#include "Services/Media/RemoteResult.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include <memory>
#include <optional>

class Clock;
class MediaAdapterWatch;
class MediaScriptReader;
class MediaRemote;
class MediaScripts;
class RemoteRead;
class NowPlayingSource;
struct MediaGeneration;
struct MediaPrograms;
struct RunningApplication;

// How the now-playing record is read: the start and stop, what triggers passes (MediaReadTriggers),
// and one pass at a time through the readers in order (the host's own now-playing source where
// it has one, else the private framework and the packaged adapter; then the player scripts) with
// their back-offs and error texts. Every asynchronous step carries the generation it started in.
// Main thread only.
class MediaReadChain final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaReadChain)
public:
    using Backend = MediaNowPlaying::Backend;

    // Seconds an adapter frame stays usable (the adapter watch's frame lifetime).
    static constexpr double AdapterFrameLifetime = 35;
    // Seconds between polls while something is available, and while nothing is.
    static constexpr std::chrono::seconds PlayingPoll = MediaReadTriggers::PlayingPoll;
    static constexpr std::chrono::seconds IdlePoll = MediaReadTriggers::IdlePoll;

    // Every reference must outlive the chain, as must the services in `platform`.
    MediaReadChain(const Clock &clock, Scheduler &scheduler, const Platform &platform, const MediaPrograms &programs,
                   MediaScripts &scripts, MediaGeneration &generation, MediaNowPlaying &nowPlaying,
                   MediaArtworkRoads &artwork, QObject *parent = nullptr);
    ~MediaReadChain() override;

    // "system", "music" or "spotify". A different value starts over with an empty state.
    QString preferredSource() const { return m_preferredSource; }
    void setPreferredSource(const QString &source);

    // (Re)starts reading: private interfaces allowed, player scripts allowed. A host's own
    // now-playing source is read either way, in place of the private framework and the adapter.
    void start(bool privateAPIs, bool appleScript);
    // Stops every timer, read and helper, and clears the state and the error.
    void stop();
    // One refresh pass, or one follow-up pass when a pass is in flight; only while running.
    void refresh();
    // A refresh the user asked for; only while running.
    void refreshFromUser();
    // One delayed refresh at a time: a re-read due sooner is never put off by a later request.
    // `wakeAdapter` first asks the adapter for a fresh frame.
    void scheduleRefresh(double seconds, bool wakeAdapter);
    // Ends the pass in flight and cancels the polls and any delayed re-read, keeping the record;
    // the next refresh, announced change or start reads again.
    void hold();

    // A reader's candidate state becomes the published one; the poll cadence follows it.
    void apply(const MediaState &next, const std::optional<QString> &bundleID, std::optional<qint32> pid,
               Backend backend, double rate, const QString &identity, const std::optional<QString> &itemID);

    bool scriptEnabled() const { return m_scriptEnabled; }
    // The private framework binding; only between a start with private interfaces and a stop,
    // on a host without a now-playing source of its own.
    MediaRemote *remote() const { return m_remote.get(); }
    // The host's own now-playing source; only between a start and a stop.
    NowPlayingSource *source() const { return m_source; }
    // The packaged adapter file to run: the JavaScript one when readable, else the Swift one, and
    // only when it lies in the resource directory itself (a link to elsewhere is refused).
    std::optional<QString> adapterPath() const;
    // The running players to read, in order: the preferred player's instances, else the source,
    // the frontmost application, Music and Spotify (at most two).
    QList<RunningApplication> scriptApplications(const std::optional<QString> &preferred) const;

    // The pass and back-off in progress.
    bool isRefreshing() const { return m_refreshing; }
    bool localReaderEmpty() const { return m_localReaderEmpty; }
    double localRetryAt() const { return m_localRetryAt; }
    bool adapterRefreshRequested() const { return m_triggers->adapterRefreshRequested(); }

private:
    void clearState();
    // Why the host's source shows nothing: no player, or the players seen without an item.
    QString idleText() const;
    // One read of the host's source: its record becomes the state, or the reason it shows none.
    void readSource(const QUuid &epoch);
    std::optional<MediaSnapshot::Result> snapshot(const RemoteResult &result) const;
    // Keeps the poll timer at the cadence that fits the state: 4 s while media is available, else
    // 15 s; none while only a source that announces its changes is read.
    void reconcileTimers();
    void observedNotification();
    void adapterFrame(const QUuid &epoch, const QVariantMap &frame);
    void adapterExited(const QUuid &epoch, const std::optional<QString> &message);

    // The chain after the private read.
    void remoteReadFinished(const QUuid &epoch, const RemoteResult &result);
    void readAdapterFallback(const QUuid &epoch, const std::optional<RemoteResult> &result,
                             const std::optional<QString> &reason);
    void readScriptFallback(const QUuid &epoch, const std::optional<RemoteResult> &result,
                            const std::optional<QString> &reason);
    void enrichRemoteWithScript();
    void endPass();

    // Drops everything in flight for the current generation and starts a new one.
    void abandonGeneration();
    // Any announced change or new source: the next pass reads the private framework again.
    void endLocalBackOff();
    double uptime() const;

    const Clock &m_clock;
    Scheduler &m_scheduler;
    Platform m_platform;
    const MediaPrograms &m_programs;
    MediaScripts &m_scripts;
    MediaGeneration &m_generation;
    MediaNowPlaying &m_nowPlaying;
    MediaArtworkRoads &m_artwork;
    QString m_preferredSource = QStringLiteral("system");
    std::shared_ptr<MediaRemote> m_remote;
    bool m_localReaderEmpty = false;
    double m_localRetryAt = 0;
    // The back-off was ended while the private read in flight ran (see endLocalBackOff).
    bool m_changedDuringRead = false;
    bool m_scriptEnabled = false;
    // The host's own source, read without the private switch; and whether the packaged adapter
    // may run.
    NowPlayingSource *m_source = nullptr;
    bool m_adapterAllowed = false;
    std::optional<QString> m_adapterError;
    std::unique_ptr<MediaScriptReader> m_scriptReader;
    std::unique_ptr<MediaAdapterWatch> m_adapterWatch;
    std::optional<RemoteResult> m_adapterSnapshot;
    double m_adapterReceivedAt = 0;
    double m_adapterRetryAfter = 0;
    // Whether the adapter's current run delivered a frame, and how many clean runs in a row
    // ended without one (each doubles the wait before the next start).
    bool m_adapterRunDelivered = false;
    int m_adapterEmptyRuns = 0;
    // The language of the adapter last started, which wrote the frames read since. Kept rather
    // than chosen again for every frame: choosing resolves two paths component by component.
    bool m_adapterIsJavaScript = false;
    bool m_refreshing = false;
    bool m_refreshAgain = false;
    std::shared_ptr<RemoteRead> m_remoteRead;
    std::unique_ptr<MediaReadTriggers> m_triggers;
};
