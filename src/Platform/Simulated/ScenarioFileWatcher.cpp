#include "Platform/Simulated/ScenarioFileWatcher.h"

#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>

ScenarioFileWatcher::ScenarioFileWatcher(QString path, SimulationScenario &scenario, Scheduler &scheduler,
                                         QObject *parent)
    : QObject(parent),
      m_path(std::move(path)),
      m_scenario(scenario),
      m_scheduler(scheduler),
      m_watcher(new QFileSystemWatcher(this))
{
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &ScenarioFileWatcher::scheduleReload);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &ScenarioFileWatcher::scheduleReload);
}

ScenarioFileWatcher::~ScenarioFileWatcher() = default;

void ScenarioFileWatcher::start()
{
    const auto directory = QFileInfo(m_path).absolutePath();
    if (!m_watcher->directories().contains(directory) && !m_watcher->addPath(directory))
        m_scenario.report(QStringLiteral("Simulation scenario %1: its folder cannot be watched; later changes "
                                         "of the file will not be applied.")
                              .arg(m_path));
    rewatch();
    reload(true);
}

void ScenarioFileWatcher::scheduleReload()
{
    // A replaced file drops out of the watch list; pick up the new one as soon as it exists.
    rewatch();
    m_pending = m_scheduler.after(SettleDelay, [this] { reload(false); });
}

void ScenarioFileWatcher::rewatch()
{
    if (!m_watcher->files().contains(m_path) && QFileInfo::exists(m_path))
        m_watcher->addPath(m_path);
}

void ScenarioFileWatcher::reload(bool reportMissing)
{
    rewatch();
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        // While an editor replaces the file it may be missing for a moment: wait for it quietly.
        if (reportMissing || QFileInfo::exists(m_path))
            m_scenario.report(QStringLiteral("Simulation scenario %1 cannot be read (%2). The simulated host keeps "
                                             "its current state and applies the file once it can be read.")
                                  .arg(m_path, file.errorString()));
        return;
    }
    // Read one byte past the cap so an oversized file is rejected, not cut.
    const auto bytes = file.read(SimulationScenario::MaxDocumentSize + 1);
    // The same document again (several events for one save) changes nothing and is not reported twice.
    if (m_hasRead && bytes == m_lastRead)
        return;
    m_hasRead = true;
    m_lastRead = bytes;
    const bool applied = m_scenario.apply(bytes, m_path);
    if (applied)
        ++m_appliedCount;
    Q_EMIT reloaded(applied);
}
