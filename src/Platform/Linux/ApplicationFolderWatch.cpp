#include "Platform/Linux/ApplicationFolderWatch.h"

#include "Base/DetachedQueue.h"
#include "Base/WorkerHandback.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <utility>

ApplicationFolderWatch::ApplicationFolderWatch(Scan scan, Scheduler &scheduler, QObject *parent)
    : QObject(parent),
      m_scan(std::move(scan)),
      m_scheduler(scheduler),
      m_queue(std::make_unique<DetachedQueue>("applications")),
      m_handback(std::make_shared<WorkerHandback>(this))
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &ApplicationFolderWatch::changedOnDisk);
    startRead();
}

ApplicationFolderWatch::~ApplicationFolderWatch() { m_handback->close(); }

void ApplicationFolderWatch::changedOnDisk()
{
    // Each change starts the quiet time again, so a burst is read once.
    m_quiet = m_scheduler.after(QuietTime, [self = QPointer(this)] {
        if (self)
            self->startRead();
    });
}

void ApplicationFolderWatch::startRead()
{
    const quint64 generation = ++m_generation;
    m_early.clear();
    m_queue->post([scan = m_scan, handback = m_handback, owner = this, generation] {
        DesktopApplicationScan found = scan(
            [handback, owner, generation](qsizetype index, const std::optional<DesktopApplication> &application) {
                handback->post(
                    [owner, generation, index, application] { owner->lateAnswer(generation, index, application); });
            });
        handback->post([owner, generation, found = std::move(found)] { owner->finished(generation, found); });
    });
}

void ApplicationFolderWatch::lateAnswer(quint64 generation, qsizetype index,
                                        const std::optional<DesktopApplication> &application)
{
    if (generation != m_generation)
        return;
    // It may overtake the read's own answer: kept for it.
    if (m_finished != generation) {
        m_early.append({index, application});
        return;
    }
    Q_EMIT answeredLate(index, application);
}

void ApplicationFolderWatch::finished(quint64 generation, DesktopApplicationScan scan)
{
    if (generation != m_generation)
        return;
    m_finished = generation;
    for (const auto &[index, application] : std::exchange(m_early, {})) {
        if (index >= 0 && index < scan.entries.size())
            scan.entries[index].answer = {true, application};
    }
    // The folders watched follow what the read found: new subfolders are heard from now on, and
    // a folder made since is watched itself instead of the one above it.
    const QStringList current = m_watcher.directories();
    const QSet<QString> wanted(scan.watched.cbegin(), scan.watched.cend());
    QStringList gone;
    for (const QString &folder : current) {
        if (!wanted.contains(folder))
            gone.append(folder);
    }
    if (!gone.isEmpty())
        m_watcher.removePaths(gone);
    QStringList added;
    const QSet<QString> had(current.cbegin(), current.cend());
    for (const QString &folder : scan.watched) {
        if (!had.contains(folder))
            added.append(folder);
    }
    Q_EMIT read(scan);
    // What was written into a new folder before it was heard is found by one more read.
    if (!added.isEmpty()) {
        m_watcher.addPaths(added);
        startRead();
    }
}
