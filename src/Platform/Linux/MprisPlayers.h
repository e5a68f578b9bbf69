#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtDBus/QDBusConnection>

#include <functional>
#include <vector>

class Clock;
class MprisPlayer;

// Every MPRIS player on the session bus, found at start (ListNames) and then as names come and
// go (the bus's NameOwnerChanged announcements, no polling), and the one a reader should show:
// a playing player first (the one that started most recently), else the most recently active,
// among the players the user's choice allows. When the chosen one stops or leaves, another takes
// over at once.
class MprisPlayers final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MprisPlayers)
public:
    static QString namePrefix() { return QStringLiteral("org.mpris.MediaPlayer2."); }

    // `clock` must outlive the registry. A bus that is not connected holds no players.
    MprisPlayers(const QDBusConnection &bus, const Clock &clock, QObject *parent = nullptr);
    ~MprisPlayers() override;

    bool isLive() const { return m_bus.isConnected(); }
    // The chosen player; null when none is on the bus, or the bus itself went away.
    MprisPlayer *current() const { return isLive() ? m_current.data() : nullptr; }
    int count() const { return int(m_players.size()); }
    // Every player that answered, in the order they appeared; none while the bus is away.
    QList<const MprisPlayer *> players() const;
    // Only players it accepts may be chosen, paused ones among them; none: any player.
    using Choice = std::function<bool(const MprisPlayer &player)>;
    void setChoice(Choice accepts);

Q_SIGNALS:
    // The chosen player changed to another one (or to none), or the bus went away with them all.
    void currentChanged();
    // The chosen player's state changed.
    void currentUpdated();
    // A player answered or left, chosen or not: what players() holds changed.
    void playersChanged();

private Q_SLOTS:
    void onNameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);
    void onDisconnected();

private:
    void add(const QString &name);
    void remove(const QString &name);
    void choose();

    QDBusConnection m_bus;
    const Clock &m_clock;
    // In the order they appeared, which breaks ties.
    std::vector<MprisPlayer *> m_players;
    QPointer<MprisPlayer> m_current;
    Choice m_accepts;
};
