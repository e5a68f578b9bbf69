#pragma once

#include "Platform/Automation.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QString>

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
        bool operator==(const Player &) const = default;
    };

    SimulatedPlayers(const SimulatedApplications &applications, QObject *parent = nullptr);

    // Thread-safe.
    int determinePermission(qint32 pid, bool prompt) override;

    Player player(const QString &bundleIdentifier) const;
    void setPlayer(const QString &bundleIdentifier, Player player);
    // How often the dialog was shown.
    int dialogs() const;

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
};
