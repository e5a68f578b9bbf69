/*
 * Keeps four flags of simulated machine state and turns each real change into the matching signal.
 * Direct setter calls, Qt's own application state and committed scenario members all end in the
 * same setters, so each path gets the same rule: compare, store, then emit. The scenario path
 * reads its object into local copies first and touches the flags only in the commit it returns.
 */
#include "Platform/Simulated/SimulatedWorkspace.h"

#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>

SimulatedWorkspace::SimulatedWorkspace(QObject *parent) : Workspace(parent) { }

void SimulatedWorkspace::setReduceMotion(bool on)
{
    if (m_reduceMotion == on)
        return;
    // Stored before the signal goes out, so a slot that reads the state back sees the new value,
    // and one that sets the same value again returns early.
    m_reduceMotion = on;
    Q_EMIT accessibilityDisplayOptionsDidChange();
}

void SimulatedWorkspace::setSystemAsleep(bool asleep)
{
    if (m_systemAsleep == asleep)
        return;
    m_systemAsleep = asleep;
    if (asleep)
        Q_EMIT willSleep();
    else
        Q_EMIT didWake();
}

void SimulatedWorkspace::setScreensAsleep(bool asleep)
{
    if (m_screensAsleep == asleep)
        return;
    m_screensAsleep = asleep;
    if (asleep)
        Q_EMIT screensDidSleep();
    else
        Q_EMIT screensDidWake();
}

void SimulatedWorkspace::setApplicationActive(bool active)
{
    if (m_applicationActive == active)
        return;
    m_applicationActive = active;
    // Going inactive emits nothing, but it is stored so that the next activation counts as a
    // change again.
    if (active)
        Q_EMIT applicationDidBecomeActive();
}

void SimulatedWorkspace::followApplicationState()
{
    if (!qGuiApp)
        return;
    // The signal tells only of later changes, so the present state is taken over first.
    setApplicationActive(QGuiApplication::applicationState() == Qt::ApplicationActive);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { setApplicationActive(state == Qt::ApplicationActive); });
}

void SimulatedWorkspace::registerScenarioMember(SimulationScenario &scenario)
{
    QPointer<SimulatedWorkspace> self(this);
    scenario.addObjectMember(
        QStringLiteral("workspace"), this,
        {QStringLiteral("systemAsleep"), QStringLiteral("screensAsleep"), QStringLiteral("reduceMotion"),
         QStringLiteral("applicationActive")},
        [self](const QJsonObject &object, QStringList *) {
            using Parsed = SimulationScenario::Parsed;
            // Preloaded because readBool leaves its output alone for a missing key:
            // {"systemAsleep": true} alone commits the other three flags as they are now.
            bool systemAsleep = self->m_systemAsleep;
            bool screensAsleep = self->m_screensAsleep;
            bool reduceMotion = self->m_reduceMotion;
            bool applicationActive = self->m_applicationActive;
            QString error;
            if (!SimulationScenario::readBool(object, QStringLiteral("systemAsleep"), &systemAsleep, &error)
                || !SimulationScenario::readBool(object, QStringLiteral("screensAsleep"), &screensAsleep, &error)
                || !SimulationScenario::readBool(object, QStringLiteral("reduceMotion"), &reduceMotion, &error)
                || !SimulationScenario::readBool(object, QStringLiteral("applicationActive"), &applicationActive,
                                                 &error))
                return Parsed::failure(error);
            return Parsed::ok([self, systemAsleep, screensAsleep, reduceMotion, applicationActive] {
                // An earlier commit of the same document may have destroyed the workspace since
                // the parse.
                if (!self)
                    return;
                // The machine announces its sleep before the screens go dark, and its wake
                // before they light up again.
                self->setSystemAsleep(systemAsleep);
                self->setScreensAsleep(screensAsleep);
                self->setReduceMotion(reduceMotion);
                self->setApplicationActive(applicationActive);
            });
        });
}
