/*
 * Keeps a record per player, keyed by bundle identifier, and a map from process id to bundle that
 * is rebuilt whenever a simulated application launches or terminates. A permission query goes from
 * process id through that map to the record, while script commands edit the record's track and the
 * scenario member replaces whole records. One mutex guards the records, the map and the dialog
 * count. The signal changed() goes out after the mutex is released, because it is not recursive
 * and a directly connected slot that reads a player back would otherwise deadlock.
 */
#include "Platform/Simulated/SimulatedPlayers.h"

#include "Platform/Simulated/SimulatedApplications.h"
#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QJsonObject>
#include <QtCore/QPointer>

namespace {

// Matches exact, case-sensitive text. Other text returns false and leaves *out as it was.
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

// Keeps a reference to the applications, which must therefore outlive this object.
SimulatedPlayers::SimulatedPlayers(const SimulatedApplications &applications, QObject *parent)
    : QObject(parent),
      m_applications(applications)
{
    connect(&applications, &Applications::applicationLaunched, this, &SimulatedPlayers::followApplications);
    connect(&applications, &Applications::applicationTerminated, this, &SimulatedPlayers::followApplications);
    // Applications already running sent no launch signal to this object, so the map is filled once
    // here.
    followApplications();
}

void SimulatedPlayers::followApplications()
{
    // Built before locking, so that other threads wait only for the move below.
    QHash<qint32, QString> running;
    for (const SimulatedApplications::Application &application : m_applications.applications()) {
        // An application without a process id stays out of the map, so a permission query cannot
        // reach it.
        if (application.pid)
            running.insert(*application.pid, application.bundleIdentifier);
    }
    {
        QMutexLocker locker(&m_lock);
        m_running = std::move(running);
    }
    Q_EMIT changed();
}

QJsonObject SimulatedPlayers::exported() const
{
    QMutexLocker locker(&m_lock);
    QJsonObject players;
    for (auto it = m_players.begin(); it != m_players.end(); ++it) {
        // A player with the quit flag reports "running" false even while its process id is still
        // in the map. Only bundles with a record are listed, and a stopped player's track is
        // written as null.
        players.insert(
            it.key(),
            QJsonObject{{QStringLiteral("running"), !it->quit && m_running.values().contains(it.key())},
                        {QStringLiteral("track"), it->track ? QJsonValue(*it->track) : QJsonValue(QJsonValue::Null)}});
    }
    return players;
}

void SimulatedPlayers::scriptCommand(const QString &bundleIdentifier, const QString &command, const QString &value)
{
    // Recorded before any check, so commands to a stopped player and commands without effect are
    // kept too.
    m_scriptCommands.append({bundleIdentifier, command, value});
    {
        QMutexLocker locker(&m_lock);
        // Creates a default record for an unknown bundle. The reference stays valid because
        // nothing else is inserted while the lock is held.
        std::optional<QJsonObject> &track = m_players[bundleIdentifier].track;
        if (!track)
            return;
        // A missing key reads as false, so its first flip stores true.
        const auto flip = [&track](const char *key) {
            track->insert(QLatin1StringView(key), !track->value(QLatin1StringView(key)).toBool());
        };
        if (command == QLatin1StringView("playpause")) {
            flip("isPlaying");
        } else if (command == QLatin1StringView("seek")) {
            // Text that is not a number converts to 0 and so seeks to the start.
            track->insert(QStringLiteral("elapsed"), value.toDouble());
        } else if (command == QLatin1StringView("shuffle")) {
            flip("isShuffling");
        } else if (command == QLatin1StringView("favorite")) {
            flip("isFavorited");
        } else if (command == QLatin1StringView("repeat")) {
            const QString mode = track->value(QStringLiteral("repeatMode")).toString();
            const bool spotify = bundleIdentifier == QLatin1StringView("com.spotify.client");
            // Spotify alternates between "off" and "all"; other players go "off", "all", "one",
            // "off". A missing or unknown mode becomes "off" for both.
            const QString next = spotify
                ? (mode == QLatin1StringView("off") ? QStringLiteral("all") : QStringLiteral("off"))
                : mode == QLatin1StringView("off") ? QStringLiteral("all")
                : mode == QLatin1StringView("all") ? QStringLiteral("one")
                                                   : QStringLiteral("off");
            track->insert(QStringLiteral("repeatMode"), next);
        } else {
            // Commands such as "next" leave the track alone, so no change is announced.
            return;
        }
    }
    Q_EMIT changed();
}

// Answers from the copied map and the records only, never from the applications object, which is
// what lets other threads call it. An unlisted process id gives ProcessNotFound before any dialog
// is counted.
int SimulatedPlayers::determinePermission(qint32 pid, bool prompt)
{
    QMutexLocker locker(&m_lock);
    const auto found = m_running.constFind(pid);
    if (found == m_running.constEnd())
        return ProcessNotFound;
    Player &player = m_players[*found];
    // The answer is stored as the consent, so a granted or denied dialog is not shown again. If
    // the answer is itself notDetermined, each further prompting call counts another dialog.
    if (player.consent == Consent::notDetermined && prompt) {
        ++m_dialogs;
        player.consent = player.dialogAnswer;
    }
    switch (player.consent) {
    case Consent::granted:
        return Granted;
    case Consent::denied:
        return NotPermitted;
    // Reached when prompting was not allowed or the dialog left the question open.
    case Consent::notDetermined:
        break;
    }
    return WouldRequireConsent;
}

// Returns a copy, or a default record for an unknown bundle without inserting one.
SimulatedPlayers::Player SimulatedPlayers::player(const QString &bundleIdentifier) const
{
    QMutexLocker locker(&m_lock);
    return m_players.value(bundleIdentifier);
}

// Replaces the whole record and announces it even if nothing differs. To change one field, start
// from player().
void SimulatedPlayers::setPlayer(const QString &bundleIdentifier, Player player)
{
    {
        QMutexLocker locker(&m_lock);
        m_players.insert(bundleIdentifier, player);
    }
    Q_EMIT changed();
}

int SimulatedPlayers::dialogs() const
{
    QMutexLocker locker(&m_lock);
    return m_dialogs;
}

// Works in two steps: parsing builds complete records without touching the stored ones, and the
// returned function stores them. An error in the second player therefore leaves the first
// unchanged as well.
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
            SimulationScenario::collectUnknownKeys(object,
                                                   {QStringLiteral("automation"), QStringLiteral("dialog"),
                                                    QStringLiteral("track"), QStringLiteral("quit")},
                                                   it.key() + u'.', unknownKeys);
            // Starting from the current record keeps whatever the scenario leaves out: {"quit":
            // true} alone preserves consent, dialog answer and track.
            Player player = self->player(it.key());
            // Each pointer leads into the local copy, so a valid text is written straight to its
            // field.
            for (const auto &[key, out] : {std::pair{QStringLiteral("automation"), &player.consent},
                                           std::pair{QStringLiteral("dialog"), &player.dialogAnswer}}) {
                const QJsonValue field = object.value(key);
                if (!field.isUndefined() && (!field.isString() || !consentFromText(field.toString(), out)))
                    return Parsed::failure(
                        QStringLiteral("\"%1\" must be \"granted\", \"denied\" or \"notDetermined\"").arg(key));
            }
            QString error;
            if (!SimulationScenario::readBool(object, QStringLiteral("quit"), &player.quit, &error))
                return Parsed::failure(error);
            // Null stops the player, a missing key keeps its track, and an object replaces the
            // track entirely rather than merging into it.
            const QJsonValue track = object.value(QStringLiteral("track"));
            if (track.isNull())
                player.track.reset();
            else if (track.isObject())
                player.track = track.toObject();
            else if (!track.isUndefined())
                return Parsed::failure(QStringLiteral("\"track\" must be an object or null"));
            parsed.insert(it.key(), player);
        }
        // Checks the pointer again, since the object may be destroyed between parsing and
        // applying.
        return Parsed::ok([self, parsed] {
            if (!self)
                return;
            for (auto it = parsed.begin(); it != parsed.end(); ++it)
                self->setPlayer(it.key(), it.value());
            self->followApplications();
        });
    });
}
