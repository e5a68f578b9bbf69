#pragma once

#include "Base/Scheduler.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <chrono>

class QFileSystemWatcher;
class SimulationScenario;

// Seeds the simulated host from a scenario file and applies the file again whenever it
// changes, as if the system had reported the change. Editors that save by writing a new file
// and renaming it over the old one are followed through the directory, and a burst of change
// events is applied once, after a short settling delay.
class ScenarioFileWatcher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScenarioFileWatcher)
public:
    // How long the file must stay quiet before it is read again.
    static constexpr std::chrono::milliseconds SettleDelay{100};

    ScenarioFileWatcher(QString path, SimulationScenario &scenario, Scheduler &scheduler, QObject *parent = nullptr);
    ~ScenarioFileWatcher() override;

    // Reads and applies the file now and starts watching it. A missing or unreadable file is
    // reported; the watcher then waits for the file to appear.
    void start();

    QString path() const { return m_path; }
    // Documents read and applied without error since start.
    int appliedCount() const { return m_appliedCount; }

Q_SIGNALS:
    // A changed file was read: applied (true) or rejected (false).
    void reloaded(bool applied);

private:
    void scheduleReload();
    void reload(bool reportMissing);
    void rewatch();

    QString m_path;
    SimulationScenario &m_scenario;
    Scheduler &m_scheduler;
    QFileSystemWatcher *m_watcher = nullptr;
    ScheduledTask m_pending;
    QByteArray m_lastRead;
    bool m_hasRead = false;
    int m_appliedCount = 0;
};
