#pragma once

#include "Platform/Applications.h"

#include <QtCore/QList>

class Scheduler;
class SimulationScenario;

// An in-memory list of applications, installed and running. Starts empty. Activation succeeds
// for a running application unless told otherwise; launching an installed application gives it
// a process identifier and posts the launch, after the call returns.
class SimulatedApplications final : public Applications
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedApplications)
public:
    struct Application
    {
        QString bundleIdentifier;
        QString name;
        // Set while it runs.
        std::optional<qint32> pid;
        // Where it is installed; none when it is not.
        std::optional<QString> path;
        // When set, launching fails with this description.
        std::optional<QString> launchError;
        bool activates = true;
        // The application in front (the first one so marked).
        bool frontmost = false;
        // The scripting definition file it names.
        std::optional<QString> scriptingDefinition = std::nullopt;
        bool operator==(const Application &) const = default;
    };

    explicit SimulatedApplications(Scheduler &scheduler, QObject *parent = nullptr);

    std::optional<RunningApplication> runningApplication(qint32 pid) const override;
    QList<RunningApplication> runningApplications(const QString &bundleIdentifier) const override;
    bool activate(qint32 pid) override;
    std::optional<QString> applicationPath(const QString &bundleIdentifier) const override;
    std::optional<QString> bundleIdentifierOfApplication(const QString &path) const override;
    void openApplication(const QString &path, OpenCallback done) override;
    std::optional<RunningApplication> frontmostApplication() const override;
    std::optional<QString> scriptingDefinitionPath(qint32 pid) const override;

    const QList<Application> &applications() const { return m_applications; }
    // Replaces the list; an application that starts or stops running posts its launch or exit.
    void setApplications(QList<Application> applications);

    const QList<qint32> &activated() const { return m_activated; }
    const QList<QString> &opened() const { return m_opened; }

    // Registers the "applications" member (see docs/simulation.md).
    void registerScenarioMember(SimulationScenario &scenario);

private:
    Scheduler &m_scheduler;
    QList<Application> m_applications;
    QList<qint32> m_activated;
    QList<QString> m_opened;
    qint32 m_nextPid = 4000;
};
