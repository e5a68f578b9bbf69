#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusConnection>

#include <chrono>
#include <optional>

class Clock;

// One MPRIS player on the session bus: its properties read once (GetAll) and then kept from its
// PropertiesChanged and Seeked signals, never polled. Every value is checked for type and range
// and every text bounded before it is kept. The position is a sample with the time it was taken,
// carried forward at the player's rate, because many players never announce a new Position.
class MprisPlayer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MprisPlayer)
public:
    struct Track
    {
        QString title;
        QString artist;
        QString album;
        // mpris:trackid; empty when the player gave none (then it cannot be sought safely).
        QString trackID;
        // Microseconds; 0 when unknown.
        qint64 length = 0;
        QString artUrl;
        bool operator==(const Track &) const = default;
    };

    struct State
    {
        Track track;
        // "Playing", "Paused" or "Stopped".
        QString status = QStringLiteral("Stopped");
        double rate = 1;
        double minimumRate = 1;
        double maximumRate = 1;
        std::optional<bool> shuffle;
        // "None", "Track" or "Playlist".
        std::optional<QString> loopStatus;
        bool canPlay = false;
        bool canPause = false;
        bool canGoNext = false;
        bool canGoPrevious = false;
        bool canSeek = false;
        bool canControl = false;
        // Of the root interface: whether Raise brings a window of the player's forward.
        bool canRaise = false;
        QString identity;
        QString desktopEntry;
        bool operator==(const State &) const = default;
    };

    static QString pathName() { return QStringLiteral("/org/mpris/MediaPlayer2"); }
    static QString rootInterface() { return QStringLiteral("org.mpris.MediaPlayer2"); }
    static QString playerInterface() { return QStringLiteral("org.mpris.MediaPlayer2.Player"); }
    // A position announced within this much of where the sample predicts is not news.
    static constexpr std::chrono::milliseconds PositionTolerance{1500};

    // `clock` must outlive the player.
    MprisPlayer(const QDBusConnection &bus, const QString &busName, const Clock &clock, QObject *parent = nullptr);
    ~MprisPlayer() override;

    const QString &busName() const { return m_busName; }
    // Both GetAll answers arrived (or failed).
    bool isReady() const { return m_pending == 0; }
    // At least one of them was an answer: the player is really there.
    bool answered() const { return m_answered; }
    const State &state() const { return m_state; }
    bool isPlaying() const { return m_state.status == QLatin1StringView("Playing"); }
    // The position now in microseconds, carried forward from the last sample while playing.
    qint64 position() const;
    // When the player last started playing or changed track (uptime); zero before either.
    std::chrono::nanoseconds lastActive() const { return m_lastActive; }

    // Commands; each is sent asynchronously and reports nothing back but the player's signals.
    void playPause();
    void play();
    void pause();
    void stop();
    void next();
    void previous();
    // SetPosition with the current track id; false (nothing sent) without one.
    bool setPosition(qint64 microseconds);
    void setRate(double rate);
    void setShuffle(bool on);
    void setLoopStatus(const QString &status);
    // Brings the player's window forward (the root interface's Raise).
    void raise();

    // Applies one property dictionary of the player interface (tests feed hostile values here).
    void applyPlayerProperties(const QVariantMap &properties);
    void applyRootProperties(const QVariantMap &properties);

Q_SIGNALS:
    // Something a reader shows changed (track, status, capabilities, a jump of the position).
    // A position that merely moved on as predicted is no change.
    void changed();
    // The first answers arrived.
    void ready();

private Q_SLOTS:
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);
    void onSeeked(qlonglong position);

private:
    void getAll(const QString &interface);
    void call(const QString &method, const QVariantList &arguments = {}, const QString &interface = playerInterface());
    void setProperty(const QString &name, const QVariant &value);
    void sample(qint64 position);
    // Asks the player where it is, after a change that makes the sample stale.
    void readPosition();
    void commit(const State &previous, bool positionJumped);
    std::chrono::nanoseconds now() const;

    QDBusConnection m_bus;
    QString m_busName;
    const Clock &m_clock;
    State m_state;
    qint64 m_position = 0;
    std::chrono::nanoseconds m_sampledAt{0};
    std::chrono::nanoseconds m_lastActive{0};
    int m_pending = 0;
    bool m_answered = false;
};
