#include "Platform/Linux/MprisPlayers.h"

#include "Platform/Linux/LinuxBus.h"
#include "Platform/Linux/MprisPlayer.h"

#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusReply>

#include <algorithm>

namespace {

// No desktop runs more; a bus flooded with names costs no more than this.
constexpr size_t MaximumPlayers = 32;

QString busService() { return QStringLiteral("org.freedesktop.DBus"); }
QString busPath() { return QStringLiteral("/org/freedesktop/DBus"); }
// The connection's own announcement that the bus is gone.
QString localPath() { return QStringLiteral("/org/freedesktop/DBus/Local"); }
QString localInterface() { return QStringLiteral("org.freedesktop.DBus.Local"); }

} // namespace

MprisPlayers::MprisPlayers(const QDBusConnection &bus, const Clock &clock, QObject *parent)
    : QObject(parent),
      m_bus(bus),
      m_clock(clock)
{
    if (!m_bus.isConnected())
        return;
    // Qt's service watcher does not follow a name space here, so the bus's own announcement of
    // every name changing hands is followed and filtered; still no polling.
    m_bus.connect(busService(), busPath(), busService(), QStringLiteral("NameOwnerChanged"), this,
                  SLOT(onNameOwnerChanged(QString, QString, QString)));
    // A bus that goes away takes every player with it without a word from any of them.
    m_bus.connect(QString(), localPath(), localInterface(), QStringLiteral("Disconnected"), this,
                  SLOT(onDisconnected()));
    QDBusMessage list = QDBusMessage::createMethodCall(busService(), busPath(), busService(),
                                                       QStringLiteral("ListNames"));
    LinuxBus::callAsync(m_bus, std::move(list), 5000, this, [this](const QDBusMessage &answer) {
        const QDBusReply<QStringList> reply(answer);
        if (!reply.isValid())
            return;
        for (const QString &name : reply.value()) {
            if (name.startsWith(namePrefix()))
                add(name);
        }
    });
}

MprisPlayers::~MprisPlayers()
{
    m_bus.disconnect(busService(), busPath(), busService(), QStringLiteral("NameOwnerChanged"), this,
                     SLOT(onNameOwnerChanged(QString, QString, QString)));
    m_bus.disconnect(QString(), localPath(), localInterface(), QStringLiteral("Disconnected"), this,
                     SLOT(onDisconnected()));
}

void MprisPlayers::onDisconnected()
{
    // Every player went with it (current() is null from now on): the readers learn it at once.
    Q_EMIT currentChanged();
}

void MprisPlayers::onNameOwnerChanged(const QString &name, const QString &, const QString &newOwner)
{
    if (!name.startsWith(namePrefix()))
        return;
    // A name that changes hands is a new player.
    remove(name);
    if (!newOwner.isEmpty())
        add(name);
}

void MprisPlayers::add(const QString &name)
{
    const bool known = std::any_of(m_players.begin(), m_players.end(),
                                   [&name](const MprisPlayer *player) { return player->busName() == name; });
    if (known || m_players.size() >= MaximumPlayers || name.size() > 255)
        return;
    auto *player = new MprisPlayer(m_bus, name, m_clock, this);
    m_players.push_back(player);
    connect(player, &MprisPlayer::ready, this, [this, player] {
        // A name that was gone before it answered (listed just before it left) is dropped.
        if (!player->answered()) {
            remove(player->busName());
            return;
        }
        choose();
        Q_EMIT playersChanged();
    });
    connect(player, &MprisPlayer::changed, this, [this, player] {
        if (player == m_current)
            Q_EMIT currentUpdated();
        choose();
    });
}

void MprisPlayers::remove(const QString &name)
{
    const auto found = std::find_if(m_players.begin(), m_players.end(),
                                    [&name](const MprisPlayer *player) { return player->busName() == name; });
    if (found == m_players.end())
        return;
    MprisPlayer *player = *found;
    m_players.erase(found);
    const bool wasListed = player->isReady() && player->answered();
    const bool wasCurrent = player == m_current;
    // Possibly from inside one of its own signals: it goes once that has returned.
    disconnect(player, nullptr, this, nullptr);
    player->deleteLater();
    if (wasCurrent)
        m_current = nullptr;
    choose();
    // The chosen player went: its readers hear of it even when no other one takes over.
    if (wasCurrent && !m_current)
        Q_EMIT currentChanged();
    if (wasListed)
        Q_EMIT playersChanged();
}

QList<const MprisPlayer *> MprisPlayers::players() const
{
    QList<const MprisPlayer *> answered;
    if (!isLive())
        return answered;
    for (const MprisPlayer *player : m_players) {
        if (player->isReady() && player->answered())
            answered.append(player);
    }
    return answered;
}

void MprisPlayers::setChoice(Choice accepts)
{
    m_accepts = std::move(accepts);
    choose();
}

void MprisPlayers::choose()
{
    MprisPlayer *best = nullptr;
    for (MprisPlayer *player : m_players) {
        if (!player->isReady() || (m_accepts && !m_accepts(*player)))
            continue;
        if (!best) {
            best = player;
            continue;
        }
        if (player->isPlaying() != best->isPlaying()) {
            if (player->isPlaying())
                best = player;
            continue;
        }
        if (player->lastActive() > best->lastActive())
            best = player;
    }
    // On a tie the chosen player stays: no flicker between two equal players.
    if (m_current && m_current->isReady() && (!m_accepts || m_accepts(*m_current)) && best
        && m_current->isPlaying() == best->isPlaying() && m_current->lastActive() == best->lastActive())
        best = m_current;
    if (best == m_current)
        return;
    m_current = best;
    Q_EMIT currentChanged();
}
