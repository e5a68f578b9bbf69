#pragma once

#include "Base/Scheduler.h"
#include "Platform/NowPlayingSource.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <chrono>

class Clock;
class MprisPlayer;
class MprisPlayers;

// The now-playing source served from MPRIS: the chosen player's track, position and
// capabilities as one record, filled straight from the player's cached properties (so a read
// costs no bus traffic), announced whenever the players announce a change, and commands sent
// back to that player. A player that changes many times a second is announced at most
// AnnouncementBurst times per AnnouncementWindow, the rest of the window's changes as one at its
// end; a position that merely runs on is no change.
class MprisNowPlaying final : public NowPlayingSource
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MprisNowPlaying)
public:
    static constexpr int AnnouncementBurst = 8;
    static constexpr std::chrono::milliseconds AnnouncementWindow{1000};

    // `players`, `clock` and `scheduler` must outlive this.
    MprisNowPlaying(MprisPlayers &players, const Clock &clock, Scheduler &scheduler, QObject *parent = nullptr);
    ~MprisNowPlaying() override;

    // The identifier readers match the preferred player against: the player's desktop entry, else
    // its bus name without the MPRIS prefix and instance suffix.
    static QString playerIdentifier(const MprisPlayer &player);
    // The player's name for users, its Identity on one line; empty when it gives none.
    static QString playerName(const MprisPlayer &player);
    // The rates offered for a player whose rate may range from `minimum` to `maximum`.
    static QList<double> offeredRates(double minimum, double maximum);

    bool isAvailable() const override;
    bool announcesChanges() const override { return true; }
    QStringList playerNames() const override;
    std::optional<NowPlayingRecord> record() const override;
    bool send(const NowPlayingCommand &command) override;
    void setPreferredPlayer(const std::optional<QString> &identifier) override;

    // Announcements made so far (for tests of the flood bound).
    int announcements() const { return m_announced; }

private:
    void playersChanged();
    void announce();
    // Reads the chosen player's cover when its link or its track changed since the last read.
    void refreshArtwork() const;

    MprisPlayers &m_players;
    const Clock &m_clock;
    Scheduler &m_scheduler;
    std::chrono::nanoseconds m_windowStart{0};
    int m_inWindow = 0;
    ScheduledTask m_deferred;
    int m_announced = 0;
    // The cover is read once per track and link, not at every read; a player may rewrite one
    // file for each track, so the track is part of what the bytes were read for.
    mutable QUrl m_artworkUrl;
    mutable QStringList m_artworkFor;
    mutable std::optional<QByteArray> m_artwork;
};
