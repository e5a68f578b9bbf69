#pragma once

#include "Base/Scheduler.h"
#include "Platform/Linux/DesktopApplication.h"

#include <QtCore/QFileSystemWatcher>
#include <QtCore/QObject>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class DetachedQueue;
class WorkerHandback;

// Reads the application folders again whenever something in them changes, so that an application
// installed or removed while the program runs is known. The folders are heard through inotify
// (no polling); a burst of changes (a package's files written one after another) is read once,
// a moment after it ends, on a thread of its own, and the answer of a read that a newer one
// overtook is dropped.
class ApplicationFolderWatch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ApplicationFolderWatch)
public:
    // Reads the folders; called on the reading thread, so it must own what it touches. An entry
    // that answers only after the read has ended goes to the function it is given (on any thread),
    // by its index among the read's entries.
    using LateAnswer = std::function<void(qsizetype index, const std::optional<DesktopApplication> &application)>;
    using Scan = std::function<DesktopApplicationScan(LateAnswer answeredLate)>;
    // How long the folders stay quiet before they are read.
    static constexpr Scheduler::Duration QuietTime{500};

    // `scheduler` must outlive the watch. The first read starts at once.
    ApplicationFolderWatch(Scan scan, Scheduler &scheduler, QObject *parent = nullptr);
    ~ApplicationFolderWatch() override;

Q_SIGNALS:
    // A read finished; `scan` is what the folders hold now.
    void read(const DesktopApplicationScan &scan);
    // An entry of the latest read that had not answered in time has answered: the one at `index`
    // among its entries.
    void answeredLate(qsizetype index, const std::optional<DesktopApplication> &application);

private:
    void changedOnDisk();
    void startRead();
    void lateAnswer(quint64 generation, qsizetype index, const std::optional<DesktopApplication> &application);
    void finished(quint64 generation, DesktopApplicationScan scan);

    Scan m_scan;
    Scheduler &m_scheduler;
    QFileSystemWatcher m_watcher;
    ScheduledTask m_quiet;
    std::unique_ptr<DetachedQueue> m_queue;
    std::shared_ptr<WorkerHandback> m_handback;
    quint64 m_generation = 0;
    // The generation whose read has answered, and late answers of the latest that came first.
    quint64 m_finished = 0;
    QList<std::pair<qsizetype, std::optional<DesktopApplication>>> m_early;
};
