#include "Platform/Simulated/SimulatedPlayers.h"

#include "Platform/Simulated/SimulatedApplications.h"
#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QJsonObject>
#include <QtCore/QPointer>

namespace {

bool consentFromText(const QString &text, SimulatedPlayers::Consent *out)
{
    if (text == QLatin1StringView("granted"))
        *out = SimulatedPlayers::Consent::granted;
    else if (text == QLatin1StringView("denied"))
        *out = SimulatedPlayers::Consent::denied;
    else if (text == QLatin1StringView("notDetermined"))
        *out = SimulatedPlayers::Consent::notDetermined;
    else
        return false;
    return true;
}

} // namespace

SimulatedPlayers::SimulatedPlayers(const SimulatedApplications &applications, QObject *parent)
    : QObject(parent),
      m_applications(applications)
{
    connect(&applications, &Applications::applicationLaunched, this, &SimulatedPlayers::followApplications);
    connect(&applications, &Applications::applicationTerminated, this, &SimulatedPlayers::followApplications);
    followApplications();
}

void SimulatedPlayers::followApplications()
{
    QHash<qint32, QString> running;
    for (const SimulatedApplications::Application &application : m_applications.applications()) {
        if (application.pid)
            running.insert(*application.pid, application.bundleIdentifier);
    }
    QMutexLocker locker(&m_lock);
    m_running = std::move(running);
}

int SimulatedPlayers::determinePermission(qint32 pid, bool prompt)
{
    QMutexLocker locker(&m_lock);
    const auto found = m_running.constFind(pid);
    if (found == m_running.constEnd())
        return ProcessNotFound;
    Player &player = m_players[*found];
    if (player.consent == Consent::notDetermined && prompt) {
        ++m_dialogs;
        player.consent = player.dialogAnswer;
    }
    switch (player.consent) {
    case Consent::granted:
        return Granted;
    case Consent::denied:
        return NotPermitted;
    case Consent::notDetermined:
        break;
    }
    return WouldRequireConsent;
}

SimulatedPlayers::Player SimulatedPlayers::player(const QString &bundleIdentifier) const
{
    QMutexLocker locker(&m_lock);
    return m_players.value(bundleIdentifier);
}

void SimulatedPlayers::setPlayer(const QString &bundleIdentifier, Player player)
{
    QMutexLocker locker(&m_lock);
    m_players.insert(bundleIdentifier, player);
}

int SimulatedPlayers::dialogs() const
{
    QMutexLocker locker(&m_lock);
    return m_dialogs;
}

void SimulatedPlayers::registerScenarioMember(SimulationScenario &scenario)
{
    QPointer<SimulatedPlayers> self(this);
    scenario.addMember(QStringLiteral("players"), [self](const QJsonValue &value, QStringList *unknownKeys) {
        using Parsed = SimulationScenario::Parsed;
        if (!self)
            return Parsed::ok({});
        if (!value.isObject())
            return Parsed::failure(QStringLiteral("must be an object of players by bundle identifier"));
        const QJsonObject players = value.toObject();
        QHash<QString, Player> parsed;
        for (auto it = players.begin(); it != players.end(); ++it) {
            if (!it.value().isObject())
                return Parsed::failure(QStringLiteral("\"%1\" must be an object").arg(it.key()));
            const QJsonObject object = it.value().toObject();
            SimulationScenario::collectUnknownKeys(object, {QStringLiteral("automation"), QStringLiteral("dialog")},
                                                   it.key() + u'.', unknownKeys);
            Player player = self->player(it.key());
            for (const auto &[key, out] : {std::pair{QStringLiteral("automation"), &player.consent},
                                           std::pair{QStringLiteral("dialog"), &player.dialogAnswer}}) {
                const QJsonValue field = object.value(key);
                if (!field.isUndefined() && (!field.isString() || !consentFromText(field.toString(), out)))
                    return Parsed::failure(
                        QStringLiteral("\"%1\" must be \"granted\", \"denied\" or \"notDetermined\"").arg(key));
            }
            parsed.insert(it.key(), player);
        }
        return Parsed::ok([self, parsed] {
            if (!self)
                return;
            for (auto it = parsed.begin(); it != parsed.end(); ++it)
                self->setPlayer(it.key(), it.value());
            self->followApplications();
        });
    });
}
