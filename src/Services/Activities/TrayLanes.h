#pragma once

#include "Base/Scheduler.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class DetachedQueue;
class WorkerHandback;

// Where the tray's file checks run: one worker per mount, so that a share that stops answering
// holds up the checks of its own files only, and the drops, opens and hand-offs of other files go
// ahead. A run is a set of jobs, each touching one file; it ends on this thread once all of them
// have run. A job runs on the mount that holds its file once links are resolved: each step of that
// resolving looks at one folder entry on the worker of the mount that holds it, so that a link in
// a local folder into a share that stopped answering waits on the share's worker, never on the
// local one. A mount that keeps a run waiting longer than WaitNotice is named until its jobs are
// done or the wait is left.
class TrayLanes final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayLanes)
public:
    // `scheduler` must outlive the lanes.
    explicit TrayLanes(Scheduler &scheduler, QObject *parent = nullptr);
    // The workers are left behind: a job held by a mount finishes on its own, its result dropped.
    ~TrayLanes() override;

    // Where a job runs: its mount, and the mount table it was placed by.
    struct Lane
    {
        QString mount;
        QStringList mountPoints;
    };
    struct Job
    {
        // The file the job touches, as given; empty for work that touches no file.
        QString path;
        // Runs on a worker; it must own or share what it touches.
        std::function<void(const Lane &lane)> work;
    };
    // How a run was left: the user stopped waiting for the mounts named, or every run was left
    // (the accesses are released), or the owner left this one run (leave()).
    enum class Leaving { stoppedWaiting, all, one };
    // `finished`: by job, whether it had run; what a finished job wrote may be read.
    using Left = std::function<void(Leaving how, const std::vector<bool> &finished)>;
    // Hears the names of the mounts the run waits on once it has waited longer than WaitNotice,
    // and again each time they change; empty once it waits on none.
    using Waiting = std::function<void(const QStringList &mounts)>;
    // `done` runs on this thread once every job has run; `left` instead when the run is left
    // first. None of them runs after the lanes are gone, nor after the other ended the run.
    quint64 run(QList<Job> jobs, std::function<void()> done, Left left, Waiting waiting = {});
    // Leaves every run that waits on a mount named in waitingFor(); their jobs still run, unseen.
    void stopWaiting();
    // Leaves every run.
    void leaveAll();
    // Leaves the run of that number, if it is still under way.
    void leave(quint64 number);
    bool isRunning() const { return !m_runs.empty(); }

    // The folder names of the mounts that keep a run waiting, in order.
    const QStringList &waitingFor() const { return m_waitingFor; }
    static constexpr std::chrono::milliseconds WaitNotice{1000};

    // Links followed while a job's path is resolved; past that, the rest of the path is taken as
    // it is spelled, as the kernel gives up on a loop.
    static constexpr int MaximumLinks = 40;

Q_SIGNALS:
    void objectWillChange();
    void waitingForChanged(const QStringList &mounts);

private:
    struct Run
    {
        std::function<void()> done;
        Left left;
        Waiting waiting;
        QStringList waitingNames;
        qsizetype remaining = 0;
        // Each job's mount, empty until it is placed, and whether it has run.
        std::vector<QString> mounts;
        std::vector<bool> finished;
        bool noticed = false;
        ScheduledTask notice;
    };
    struct Workers;
    struct Walk;
    // Resolves the walk's path a step at a time, each on the worker of the mount it looks into;
    // runs the job once the path is resolved. Any thread.
    static void step(const std::shared_ptr<Walk> &walk);

    // The job now waits on `mount`'s worker: a step of its resolving, or the job itself.
    void placed(quint64 number, qsizetype job, const QString &mount);
    void finished(quint64 number, qsizetype job);
    void notice(quint64 number);
    // Takes the run out, with its unfinished jobs no longer counted as waiting.
    Run takeRun(std::map<quint64, Run>::iterator found);
    void count(const QString &mount, int change);
    void publishWaiting();
    // Tells a noticed run's listener of the mounts its unfinished jobs wait on, when they changed.
    void tellWaiting(Run &run);
    void leaveRuns(const QList<quint64> &numbers, Leaving how);

    Scheduler &m_scheduler;
    std::map<quint64, Run> m_runs;
    quint64 m_nextRun = 0;
    // Unfinished jobs of noticed runs, by mount.
    QMap<QString, int> m_waiting;
    QStringList m_waitingFor;
    // The router reads the mount table and starts each job's resolving; both it and the mounts'
    // workers are left behind when the lanes go.
    std::unique_ptr<DetachedQueue> m_router;
    std::shared_ptr<Workers> m_workers;
    std::shared_ptr<WorkerHandback> m_handback;
};
