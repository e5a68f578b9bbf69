#pragma once

#include "Platform/Automation.h"

#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

class SimulatedApplications;
class SimulationScenario;

// The scriptable players (Music, Spotify) as their scripts and the privacy settings see them:
// whether this program may automate each one, and what the consent dialog answers. Keyed by
// bundle identifier; a player is reached by the process id the simulated applications give it.
// Without an entry a player's consent is not determined and the dialog grants it.
class SimulatedPlayers final : public QObject, public Automation
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedPlayers)
public:
    enum class Consent { granted, denied, notDetermined };

    struct Player
    {
        Consent consent = Consent::notDetermined;
        // What the dialog answers when it is asked while consent is not determined.
        Consent dialogAnswer = Consent::granted;
        // What the player's read script answers while it plays: the track record ("title",
        // "isPlaying", "trackID", ...); none while it is stopped.
        std::optional<QJsonObject> track;
        // The player has just quit: its scripts find it gone while the system still lists it.
        bool quit = false;
        bool operator==(const Player &) const = default;
    };

    SimulatedPlayers(const SimulatedApplications &applications, QObject *parent = nullptr);

    // Like the desktop it stands in for, no player scripts are offered until a test turns them on.
    bool canScriptPlayers() const override { return m_scriptable; }
    void setScriptable(bool scriptable) { m_scriptable = scriptable; }
    // Thread-safe.
    int determinePermission(qint32 pid, bool prompt) override;

    Player player(const QString &bundleIdentifier) const;
    void setPlayer(const QString &bundleIdentifier, Player player);
    // How often the dialog was shown.
    int dialogs() const;

    // A command a player script carried out ("playpause", "next", "previous", "seek" with the
    // position, "shuffle", "repeat", "favorite"): the player acts on it and it is recorded.
    void scriptCommand(const QString &bundleIdentifier, const QString &command, const QString &value);
    const QList<QStringList> &scriptCommands() const { return m_scriptCommands; }
    // The players as their scripts see them: {bundle: {"running", "track"}}.
    QJsonObject exported() const;

Q_SIGNALS:
    // A player's consent, record or running state changed.
    void changed();

public:
    // Registers the "players" member (see docs/simulation.md).
    void registerScenarioMember(SimulationScenario &scenario);

private:
    // Which player runs under which process id, copied on the main thread for other threads.
    void followApplications();

    const SimulatedApplications &m_applications;
    mutable QMutex m_lock;
    QHash<QString, Player> m_players;
    QHash<qint32, QString> m_running;
    int m_dialogs = 0;
    QList<QStringList> m_scriptCommands;
    bool m_scriptable = false;
};
