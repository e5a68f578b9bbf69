#include "Platform/Simulated/ScenarioFileWatcher.h"

#include "Base/PrivateFile.h"
#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>

#include <cerrno>
#include <cstring>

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
    // Opened as the private files are: a named pipe or a device at the path is refused instead of
    // stalling the main thread, and the size is checked on what was opened. A link to the file is
    // followed first, as the path names it on purpose.
    const QString target = QFileInfo(m_path).canonicalFilePath();
    const PrivateFile::ReadResult read = PrivateFile::read(
        target.isEmpty() ? m_path : target, PrivateFile::ReadLimits{SimulationScenario::MaxDocumentSize});
    const auto cannotRead = [this](int error) {
        m_scenario.report(QStringLiteral("Simulation scenario %1 cannot be read (%2). The simulated host keeps its "
                                         "current state and applies the file once it can be read.")
                              .arg(m_path, QString::fromLocal8Bit(std::strerror(error))));
    };
    using Status = PrivateFile::ReadStatus;
    switch (read.status) {
    case Status::Read:
        break;
    case Status::Missing:
        // While an editor replaces the file it may be missing for a moment: wait for it quietly.
        if (reportMissing)
            cannotRead(ENOENT);
        return;
    case Status::NotRegular:
        m_scenario.report(
            QStringLiteral("Simulation scenario %1 is not a regular file. Nothing was changed.").arg(m_path));
        Q_EMIT reloaded(false);
        return;
    case Status::TooLarge:
        m_scenario.reportTooLarge(m_path);
        Q_EMIT reloaded(false);
        return;
    default:
        cannotRead(read.error);
        return;
    }
    // The same document again (several events for one save) changes nothing and is not reported twice.
    if (m_hasRead && read.bytes == m_lastRead)
        return;
    m_hasRead = true;
    m_lastRead = read.bytes;
    const bool applied = m_scenario.apply(read.bytes, m_path);
    if (applied)
        ++m_appliedCount;
    Q_EMIT reloaded(applied);
}
