/*
 * Answers questions about installed and running applications by scanning one in-memory list in its
 * order, so the earlier of two matching entries answers. An application counts as running while
 * its entry holds a process identifier. Launches requested through openApplication and lists read
 * from a scenario both end in setApplications, which compares the identifiers before and after the
 * change and emits the launch and exit signals. Launches finish on the scheduler, after the
 * request has returned, while queries and activation answer at once.
 */
#include "Platform/Simulated/SimulatedApplications.h"

#include "Base/Scheduler.h"
#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <cmath>

namespace {

// Empty texts stay unset in the result, so a reader can tell a missing name from a present one.
// The fallback identifier 0 is not reached from the callers here, which check pid first.
RunningApplication running(const SimulatedApplications::Application &application)
{
    RunningApplication out;
    out.pid = application.pid.value_or(0);
    if (!application.bundleIdentifier.isEmpty())
        out.bundleIdentifier = application.bundleIdentifier;
    if (!application.name.isEmpty())
        out.localizedName = application.name;
    return out;
}

// Entries without an identifier are left out, and a repeated identifier counts once.
QSet<qint32> runningPids(const QList<SimulatedApplications::Application> &applications)
{
    QSet<qint32> pids;
    for (const auto &application : applications) {
        if (application.pid)
            pids.insert(*application.pid);
    }
    return pids;
}

} // namespace

SimulatedApplications::SimulatedApplications(Scheduler &scheduler, QObject *parent)
    : Applications(parent),
      m_scheduler(scheduler)
{
}

std::optional<RunningApplication> SimulatedApplications::runningApplication(qint32 pid) const
{
    for (const auto &application : m_applications) {
        if (application.pid && *application.pid == pid)
            return running(application);
    }
    return std::nullopt;
}

QList<RunningApplication> SimulatedApplications::runningApplications(const QString &bundleIdentifier) const
{
    QList<RunningApplication> found;
    for (const auto &application : m_applications) {
        // The same bundle identifier may run several times, so the scan goes on after a match;
        // installed entries that are not running are skipped.
        if (application.pid && application.bundleIdentifier == bundleIdentifier)
            found.append(running(application));
    }
    return found;
}

bool SimulatedApplications::activate(qint32 pid)
{
    for (const auto &application : std::as_const(m_applications)) {
        if (application.pid && *application.pid == pid) {
            // The attempt is recorded before the outcome is known, so a refused activation also
            // appears in activated(). An identifier that is not running is not recorded.
            m_activated.append(pid);
            return application.activates;
        }
    }
    return false;
}

std::optional<QString> SimulatedApplications::applicationPath(const QString &bundleIdentifier) const
{
    for (const auto &application : m_applications) {
        // An entry without a path does not end the search: a later entry with the same bundle
        // identifier can still supply one.
        if (application.bundleIdentifier == bundleIdentifier && application.path)
            return application.path;
    }
    return std::nullopt;
}

std::optional<RunningApplication> SimulatedApplications::frontmostApplication() const
{
    for (const auto &application : m_applications) {
        // A marked entry that is not running is passed over, and the next marked one is tried.
        if (application.frontmost && application.pid)
            return runningApplication(*application.pid);
    }
    return std::nullopt;
}

std::optional<QString> SimulatedApplications::scriptingDefinitionPath(qint32 pid) const
{
    for (const auto &application : m_applications) {
        // An unset pid never equals a number, so entries that are not running cannot match. The
        // first match ends the search even when it names no definition.
        if (application.pid == pid)
            return application.scriptingDefinition;
    }
    return std::nullopt;
}

std::optional<QString> SimulatedApplications::bundleIdentifierOfApplication(const QString &path) const
{
    for (const auto &application : m_applications) {
        // The application need not be running; an entry without a path matches no path at all.
        if (application.path == path)
            return application.bundleIdentifier;
    }
    return std::nullopt;
}

void SimulatedApplications::openApplication(const QString &path, OpenCallback done)
{
    // Recorded at the time of the request, so paths whose launch later fails are listed too.
    m_opened.append(path);
    // The posted work may run after this object is destroyed. It then ends without calling done.
    QPointer<SimulatedApplications> self(this);
    m_scheduler.post([self, path, done = std::move(done)] {
        if (!self)
            return;
        // The change is made on a copy, because setApplications needs the old list intact to see
        // which identifiers are new.
        QList<Application> next = self->m_applications;
        for (auto &application : next) {
            if (application.path != path)
                continue;
            // Checked before the identifier, so an entry with a launch error fails even if it is
            // already running, and the list stays as it was.
            if (application.launchError) {
                done(application.launchError);
                return;
            }
            // The first launch gets 4000, the next 4001. An application that already runs keeps
            // its identifier, so no launch is signalled for it.
            if (!application.pid)
                application.pid = self->m_nextPid++;
            // The new list is in place before done is called, so the callback can already look up
            // the running application.
            self->setApplications(next);
            done(std::nullopt);
            return;
        }
        done(QStringLiteral("The application could not be found."));
    });
}

void SimulatedApplications::setApplications(QList<Application> applications)
{
    // Must be taken before the list is replaced. Going from identifiers {10, 11} to {11, 12}
    // leaves 12 as launched and 10 as terminated, so both signals are emitted, once each however
    // many applications changed. Slots that query this object see the new list.
    const QSet<qint32> before = runningPids(m_applications);
    m_applications = std::move(applications);
    const QSet<qint32> after = runningPids(m_applications);
    if (!(after - before).isEmpty())
        Q_EMIT applicationLaunched();
    if (!(before - after).isEmpty())
        Q_EMIT applicationTerminated();
}

void SimulatedApplications::registerScenarioMember(SimulationScenario &scenario)
{
    QPointer<SimulatedApplications> self(this);
    // Parsing fills a separate list and touches nothing here; a bad entry anywhere in the array
    // therefore leaves the current applications unchanged.
    scenario.addMember(QStringLiteral("applications"), [self](const QJsonValue &value, QStringList *unknownKeys) {
        using Parsed = SimulationScenario::Parsed;
        if (!self)
            return Parsed::ok({});
        if (!value.isArray())
            return Parsed::failure(QStringLiteral("must be a list of applications"));
        QList<Application> next;
        const QJsonArray list = value.toArray();
        for (qsizetype index = 0; index < list.size(); ++index) {
            const QString where = QStringLiteral("[%1]").arg(index);
            if (!list.at(index).isObject())
                return Parsed::failure(where + QStringLiteral(" must be an object"));
            const QJsonObject object = list.at(index).toObject();
            SimulationScenario::collectUnknownKeys(object,
                                                   {QStringLiteral("bundleID"), QStringLiteral("name"),
                                                    QStringLiteral("pid"), QStringLiteral("path"),
                                                    QStringLiteral("launchError"), QStringLiteral("activates"),
                                                    QStringLiteral("frontmost"), QStringLiteral("scriptingDefinition")},
                                                   where + u'.', unknownKeys);
            Application application;
            QString error;
            if (!object.value(QStringLiteral("bundleID")).isString())
                return Parsed::failure(where + QStringLiteral(": \"bundleID\" must be a text"));
            application.bundleIdentifier = object.value(QStringLiteral("bundleID")).toString();
            if (!SimulationScenario::readString(object, QStringLiteral("name"), &application.name, &error)
                || !SimulationScenario::readBool(object, QStringLiteral("activates"), &application.activates, &error)
                || !SimulationScenario::readBool(object, QStringLiteral("frontmost"), &application.frontmost, &error))
                return Parsed::failure(where + QStringLiteral(": ") + error);
            const QJsonValue pid = object.value(QStringLiteral("pid"));
            if (!pid.isUndefined() && !pid.isNull()) {
                // Null or a missing key means not running. Otherwise the number must be whole and
                // fit a qint32: 12.5 differs from its floor 12 and is refused, as are 0 and
                // 2147483648.
                const double number = pid.toDouble(-1);
                if (!pid.isDouble() || number != std::floor(number) || number < 1 || number > 2147483647.0)
                    return Parsed::failure(where + QStringLiteral(": \"pid\" must be a whole number from 1 or null"));
                application.pid = qint32(number);
            }
            // These three share one rule: a missing key or null leaves the field unset, and
            // anything else that is not a text fails the whole member.
            for (const auto &[key, field] :
                 {std::pair{QStringLiteral("path"), &application.path},
                  std::pair{QStringLiteral("launchError"), &application.launchError},
                  std::pair{QStringLiteral("scriptingDefinition"), &application.scriptingDefinition}}) {
                const QJsonValue text = object.value(key);
                if (text.isUndefined() || text.isNull())
                    continue;
                if (!text.isString())
                    return Parsed::failure(where + QStringLiteral(": \"%1\" must be a text or null").arg(key));
                *field = text.toString();
            }
            next.append(application);
        }
        // Applying is a separate step that may come later, so the object's existence is checked
        // again.
        return Parsed::ok([self, next] {
            if (self)
                self->setApplications(next);
        });
    });
}
