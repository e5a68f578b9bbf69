#pragma once

#include "Models/MediaState.h"
#include "Platform/Platform.h"
#include "Services/Media/MivoMediaArtworkDownload.h"
#include "Services/Media/MivoMediaSnapshot.h"
#include "Base/Scheduler.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class MivoArtworkCache;
class QNetworkAccessManager;
class QThreadPool;
class MivoMediaAdapterWatch;
class MivoMediaDefinition;
class MivoMediaScripts;
class MivoMediaRemote;
class MivoPlaybackClock;
class MivoRemoteRead;
struct MivoHUD;
struct RunningApplication;

// The now-playing engine: reads what the system plays through a chain of readers (the private
// framework first) and publishes it as one MediaState. The playback clock carries the position
// between snapshots, so a change of elapsed time alone publishes nothing. Commands go to the
// reader that produced the state, after checking that the state still describes what plays.
// Main thread only; every asynchronous step carries the generation it started in and is dropped
// once the controller stopped, restarted or changed its preferred player.
class MediaController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaController)
public:
    // The readers, in the order the chain tries them.
    enum class Backend { remote, adapter, script };
    // The transport commands.
    enum class Command { playPause, next, previous };

    // Seconds an adapter frame stays usable.
    static constexpr double AdapterFrameLifetime = 35;

    // `clock`, `scheduler` and the services in `platform` must outlive the controller.
    MediaController(const Clock &clock, Scheduler &scheduler, const Platform &platform, QObject *parent = nullptr);
    ~MediaController() override;

    const MediaState &state() const { return m_state; }
    MivoPlaybackClock &playback() const { return *m_playback; }
    // The time the controller runs on; its views time their own motion by it too.
    const Clock &clock() const { return m_clock; }
    Scheduler &scheduler() const { return m_scheduler; }
    // The user-facing error; a write publishes only a different value.
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    std::optional<QString> lastError() const { return m_errorMessage; }
    void setLastError(const std::optional<QString> &message);

    // "system", "music" or "spotify". A different value starts over with an empty state.
    QString preferredSource() const { return m_preferredSource; }
    void setPreferredSource(const QString &source);

    // (Re)starts reading: private interfaces allowed, player scripts allowed.
    void start(bool privateAPIs, bool appleScript);
    // Stops every timer, read and helper, and clears the state and the error.
    void stop();
    // One refresh pass, or one follow-up pass when a pass is in flight; only while running.
    void refresh();
    // A refresh the user asked for; only while running.
    void refreshFromUser();
    bool isRunning() const { return m_running; }
    std::optional<Backend> backend() const { return m_backend; }

    // --- Commands. A refusal publishes its reason in lastError.
    void playPause() { command(Command::playPause); }
    void next() { command(Command::next); }
    void previous() { command(Command::previous); }
    // `target` is the seekTarget the caller saw (none skips that check). Whether it was sent.
    bool seek(double position, const std::optional<QString> &target);
    // `source` and `itemID` are the sourceBundleIdentifier and contentItemIdentifier the caller
    // saw. Whether the change was sent.
    bool setPlaybackSpeed(double speed, const QString &source, const QString &itemID);
    void copyLink();
    void openPlayer();
    void toggleShuffle();
    void cycleRepeat();
    void toggleFavorite();
    // Asks the system for Automation access to the running players, letting it ask the user.
    void requestAppleScriptAccess();

    // A player's read-script answer (MediaScriptTrack.h).
    struct ScriptTrack;

    // --- Artwork

    // Artwork bytes normalised to a PNG of at most 256 pixels a side, upright; none for no,
    // empty, oversized (over 12 MiB) or undecodable bytes. Pure; callable from any thread.
    static std::optional<QByteArray> artwork(const std::optional<QByteArray> &bytes);
    // The bytes of a script's printed raw data ("«data TYPEhex…»"); none when malformed.
    static std::optional<QByteArray> appleScriptData(const QByteArray &printed);
    // The AppleScript that returns the raw artwork of Music's current track when it is the
    // track with this persistent id.
    static QString musicArtworkScript(const std::optional<QString> &trackID);
    // Where artwork downloads may come from; the streaming player's image host unless a test
    // points it at a loopback stub.
    const MivoMediaArtworkDownload::Host &artworkHost() const { return m_artworkHost; }
    void setArtworkHost(const MivoMediaArtworkDownload::Host &host) { m_artworkHost = host; }
    // The views' thumbnail cache, shared by every view that shows this controller's artwork.
    MivoArtworkCache &artworkCache() const { return *m_artworkCache; }

    // Set by the store; this controller never invokes it.
    std::function<void(const MivoHUD &)> onHUD;

    // Seconds between polls while something is available, and while nothing is.
    static constexpr std::chrono::seconds PlayingPoll{4};
    static constexpr std::chrono::seconds IdlePoll{15};

Q_SIGNALS:
    void objectWillChange();
    void stateChanged(const MediaState &state);
    void errorMessageChanged(const std::optional<QString> &errorMessage);

private:
    friend class MediaControllerTestAccess;

    void command(Command command);
    // A reader's candidate state becomes the published one, completed for its reader.
    void apply(MediaState next, const std::optional<QString> &bundleID, std::optional<qint32> pid, Backend backend,
               double rate, const QString &identity, const std::optional<QString> &itemID);
    std::optional<MivoMediaSnapshot::Result> snapshot(const MivoRemoteResult &result) const;
    void clearState();
    // Forgets the artwork roads' progress: a new track or no track.
    void resetArtwork();
    // Road 1: bytes that came with a private or adapter reading.
    void decodeRemoteArtwork(const std::optional<QByteArray> &bytes, const QString &identity);
    // Whether an artwork result started in `epoch` for `identity` may still be applied.
    bool artworkStillWanted(const QUuid &epoch, const QString &identity) const;
    void setArtworkData(const std::optional<QByteArray> &png);
    // Keeps the poll timer at the cadence that fits the state: 4 s while media is available, else 15 s.
    void reconcileTimers();
    void scheduleRefresh(double seconds, bool wakeAdapter);
    void observedNotification();

    // The packaged adapter file to run: the JavaScript one when readable, else the Swift one, and
    // only when it lies in the resource directory itself (a link to elsewhere is refused).
    std::optional<QString> adapterPath() const;
    void adapterFrame(const QUuid &epoch, const QVariantMap &frame);
    void adapterExited(const QUuid &epoch, const std::optional<QString> &message);

    // The chain after the private read.
    void remoteReadFinished(const QUuid &epoch, const MivoRemoteResult &result);
    void readAdapterFallback(const QUuid &epoch, const std::optional<MivoRemoteResult> &result,
                             const std::optional<QString> &reason);
    void readScriptFallback(const QUuid &epoch, const std::optional<MivoRemoteResult> &result,
                            const std::optional<QString> &reason);
    void enrichRemoteWithScript(const QUuid &epoch);
    void endPass();

    // One player's script reading, with what the artwork roads need of it.
    struct ScriptSnapshot
    {
        MediaState state;
        QString bundleID;
        qint32 pid = 0;
        std::optional<QString> artworkURL;
        std::optional<QString> trackID;
        QString identity;
    };
    // Roads 2 and 3: Music's raw artwork by script, or a download of the player's artwork URL.
    void fetchScriptArtwork(const ScriptSnapshot &snapshot);
    // The running players to read, in order: the preferred player's instances, else the source,
    // the frontmost application, Music and Spotify (at most two).
    QList<RunningApplication> scriptApplications(const std::optional<QString> &preferred) const;
    void readScriptCandidate(const QList<RunningApplication> &candidates, int index,
                             std::shared_ptr<ScriptSnapshot> best, QStringList errors, const QUuid &epoch,
                             const std::optional<QString> &reason);
    // A player's scripting definition, read once per bundle identifier.
    std::shared_ptr<const MivoMediaDefinition> definition(const RunningApplication &application);

    void adapterCommand(const QStringList &arguments);
    void scriptCommand(const QString &body, bool requireTrack);
    // Drops everything in flight for the current generation and starts a new one.
    void abandonGeneration();
    // Any announced change or new source: the next pass reads the private framework again.
    void endLocalBackOff();
    double uptime() const;

    const Clock &m_clock;
    Scheduler &m_scheduler;
    Platform m_platform;
    MediaState m_state;
    std::optional<QString> m_errorMessage;
    MivoPlaybackClock *m_playback;
    QString m_preferredSource = QStringLiteral("system");
    std::optional<Backend> m_backend;
    bool m_remoteSeekSupported = false;
    std::shared_ptr<MivoMediaRemote> m_remote;
    std::optional<QString> m_adapterItemID;
    std::optional<QString> m_remoteItemID;
    bool m_localReaderEmpty = false;
    double m_localRetryAt = 0;
    // The back-off was ended while the private read in flight ran (see endLocalBackOff).
    bool m_changedDuringRead = false;
    bool m_running = false;
    bool m_scriptEnabled = false;
    std::optional<QString> m_adapterError;
    std::unique_ptr<MivoMediaScripts> m_scripts;
    std::unique_ptr<MivoMediaAdapterWatch> m_adapterWatch;
    std::optional<MivoRemoteResult> m_adapterSnapshot;
    double m_adapterReceivedAt = 0;
    double m_adapterRetryAfter = 0;
    // Whether the adapter's current run delivered a frame, and how many clean runs in a row
    // ended without one (each doubles the wait before the next start).
    bool m_adapterRunDelivered = false;
    int m_adapterEmptyRuns = 0;
    QUuid m_generation = QUuid::createUuid();
    bool m_refreshing = false;
    bool m_refreshAgain = false;
    std::shared_ptr<MivoRemoteRead> m_remoteRead;
    ScheduledTask m_pollTimer;
    Scheduler::Duration m_pollInterval{0};
    ScheduledTask m_delayedRefresh;
    double m_delayedRefreshDeadline = 0;
    bool m_adapterRefreshRequested = false;
    QList<QMetaObject::Connection> m_observers;
    std::optional<QString> m_sourceBundleID;
    std::optional<qint32> m_sourcePID;
    QString m_trackIdentity;
    std::optional<QString> m_selectedSeekTarget;
    std::optional<QString> m_scriptTrackID;
    QHash<QString, std::shared_ptr<const MivoMediaDefinition>> m_scriptDefinitions;

    std::unique_ptr<MivoArtworkCache> m_artworkCache;
    // Decoding and normalising artwork; waited for when the controller goes, so no work outlives it.
    std::unique_ptr<QThreadPool> m_artworkWork;
    MivoMediaArtworkDownload::Host m_artworkHost;
    // Every artwork download goes through this one manager (see MivoIsolatedNetwork).
    QNetworkAccessManager *m_artworkNetwork = nullptr;
    MivoMediaArtworkDownload *m_artworkDownload = nullptr;
    QUuid m_artworkDownloadID = QUuid::createUuid();
    std::optional<QByteArray> m_remoteArtworkData;
    std::optional<QString> m_artworkIdentity;
    double m_nextArtworkAttempt = 0;
};
