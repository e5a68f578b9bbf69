#pragma once

#include "Base/Scheduler.h"
#include "Platform/NowPlayingFramework.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

class Clock;
class MprisPlayer;
class MprisPlayers;

// The now-playing interface served from MPRIS: the chosen player's track, position and
// capabilities in the shape the media readers know (info entries, supported-command
// dictionaries, command numbers), and its commands sent back to that player. Everything is read
// from the players' cached properties, so a reader's poll costs no bus traffic. Change
// notifications are coalesced: a burst of changes, or a player that signals many times a second,
// yields at most one notification per NotificationSpacing; a position that merely runs on yields
// none.
class MprisNowPlaying final : public NowPlayingFramework
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MprisNowPlaying)
public:
    static constexpr std::chrono::milliseconds NotificationDelay{50};
    static constexpr std::chrono::milliseconds NotificationSpacing{1000};

    // The command numbers and option names the readers send.
    enum Command : qint32 {
        Play = 0,
        Pause = 1,
        TogglePlayPause = 2,
        Stop = 3,
        NextTrack = 4,
        PreviousTrack = 5,
        ChangePlaybackRate = 19,
        ChangeRepeatMode = 25,
        ChangeShuffleMode = 26,
    };

    // `players`, `clock` and `scheduler` must outlive this.
    MprisNowPlaying(MprisPlayers &players, const Clock &clock, Scheduler &scheduler, QObject *parent = nullptr);
    ~MprisNowPlaying() override;

    // The identifier readers match the preferred player against: the player's desktop entry, else
    // its bus name without the MPRIS prefix and instance suffix.
    static QString playerIdentifier(const MprisPlayer &player);
    // The rates offered for a player whose rate may range from `minimum` to `maximum`.
    static QList<double> offeredRates(double minimum, double maximum);

    bool isLoaded() const override;
    bool isPublicInterface() const override { return true; }
    QStringList playerNames() const override;
    Entries entries() const override;
    std::optional<QString> constant(const QString &) const override { return std::nullopt; }
    bool hasRequestClass() const override { return isLoaded(); }
    bool hasLocalItemMethod() const override { return isLoaded(); }
    bool hasRequestMethod() const override { return false; }
    std::optional<QVariantMap> localNowPlayingInfo() override;
    QVariantList localSupportedCommands() override;
    std::optional<QString> localPlayerBundleIdentifier() override;
    bool requestNowPlayingInfo(RequestCallback) override { return false; }
    void getNowPlayingInfo(InfoCallback done) override;
    void getNowPlayingApplicationPID(std::function<void(qint32 pid)> done) override;
    void getNowPlayingApplicationIsPlaying(std::function<void(bool playing)> done) override;
    bool sendCommand(qint32 command, const QVariantMap &options) override;
    void setElapsedTime(double seconds) override;
    void registerForNotifications() override { m_registered = true; }
    void unregisterForNotifications() override;

    // Notifications posted so far (for tests of the coalescing).
    int postedNotifications() const { return m_posted; }

private:
    void playerUpdated(bool applicationChanged);
    void postPending();
    void refreshArtwork();

    MprisPlayers &m_players;
    const Clock &m_clock;
    Scheduler &m_scheduler;
    bool m_registered = false;
    bool m_infoPending = false;
    bool m_applicationPending = false;
    ScheduledTask m_notification;
    std::chrono::nanoseconds m_lastPosted{-1};
    int m_posted = 0;
    QUrl m_artworkUrl;
    // What the bytes were read for: a player may rewrite one file for each track.
    QStringList m_artworkFor;
    std::optional<QByteArray> m_artwork;
};
