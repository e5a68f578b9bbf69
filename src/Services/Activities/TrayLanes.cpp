#include "Services/Activities/TrayLanes.h"

#include "Base/DetachedQueue.h"
#include "Base/MountTable.h"
#include "Base/Published.h"
#include "Base/WorkerHandback.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <algorithm>
#include <climits>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

// The workers by mount point. A job's resolving moves from one worker to the next, so any of them
// may post; once the lanes are gone, nothing is posted any more.
struct TrayLanes::Workers
{
    std::mutex lock;
    bool closed = false;
    std::map<QString, std::unique_ptr<DetachedQueue>> lanes;

    void post(const QString &mount, std::function<void()> job)
    {
        const std::lock_guard guard(lock);
        if (closed)
            return;
        std::unique_ptr<DetachedQueue> &found = lanes[mount];
        if (!found)
            found = std::make_unique<DetachedQueue>("tray-checks");
        found->post(std::move(job));
    }

    // The jobs not yet started are dropped; those running finish on their own.
    void close()
    {
        std::map<QString, std::unique_ptr<DetachedQueue>> left;
        {
            const std::lock_guard guard(lock);
            closed = true;
            left.swap(lanes);
        }
    }
};

// One job on its way to the worker of the mount that holds its file: the path resolved so far
// (free of links) and what is left of it to look at.
struct TrayLanes::Walk
{
    TrayLanes *owner = nullptr;
    quint64 run = 0;
    qsizetype index = 0;
    std::function<void(const Lane &lane)> work;
    QStringList points;
    std::shared_ptr<Workers> workers;
    std::shared_ptr<WorkerHandback> handback;
    // The worker this step runs on, unless it runs on the router.
    QString on;
    bool onWorker = false;
    QString resolved = QStringLiteral("/");
    QStringList rest;
    int links = 0;
};

TrayLanes::TrayLanes(Scheduler &scheduler, QObject *parent)
    : QObject(parent),
      m_scheduler(scheduler),
      m_router(std::make_unique<DetachedQueue>("tray-router")),
      m_workers(std::make_shared<Workers>()),
      m_handback(std::make_shared<WorkerHandback>(this))
{
}

TrayLanes::~TrayLanes()
{
    m_handback->close();
    m_workers->close();
}

quint64 TrayLanes::run(QList<Job> jobs, std::function<void()> done, Left left, Waiting waiting)
{
    const quint64 number = ++m_nextRun;
    Run &run = m_runs[number];
    run.done = std::move(done);
    run.left = std::move(left);
    run.waiting = std::move(waiting);
    run.remaining = jobs.size();
    run.mounts.resize(size_t(jobs.size()));
    run.finished.resize(size_t(jobs.size()), false);
    if (jobs.isEmpty()) {
        // Nothing to wait for: it ends after the current work, as a run with jobs would.
        QMetaObject::invokeMethod(
            this,
            [this, number] {
                const auto found = m_runs.find(number);
                if (found != m_runs.end())
                    takeRun(found).done();
            },
            Qt::QueuedConnection);
        return number;
    }

    TrayLanes *owner = this;
    m_router->post([owner, number, jobs = std::move(jobs), workers = m_workers, handback = m_handback] {
        // Read once for the run: a mount made or taken away meanwhile counts from the next one.
        const QStringList points = MountTable::mountPoints(MountTable::read());
        for (qsizetype index = 0; index < jobs.size(); ++index) {
            const Job &job = jobs.at(index);
            auto walk = std::make_shared<Walk>();
            walk->owner = owner;
            walk->run = number;
            walk->index = index;
            walk->work = job.work;
            walk->points = points;
            walk->workers = workers;
            walk->handback = handback;
            if (job.path.startsWith(u'/'))
                walk->rest = job.path.split(u'/', Qt::SkipEmptyParts);
            else if (!job.path.isEmpty())
                // Not a path to look at: placed by its spelling.
                walk->resolved = QDir::cleanPath(job.path);
            else
                // Work that touches no file has a lane of its own, never named as waiting.
                walk->resolved.clear();
            step(walk);
        }
    });
    return number;
}

void TrayLanes::step(const std::shared_ptr<Walk> &walk)
{
    const auto moveTo = [&walk](const QString &mount) {
        walk->on = mount;
        walk->onWorker = true;
        walk->handback->post([owner = walk->owner, number = walk->run, index = walk->index, mount] {
            owner->placed(number, index, mount);
        });
        walk->workers->post(mount, [walk] { step(walk); });
    };
    while (!walk->rest.isEmpty()) {
        const QString name = walk->rest.takeFirst();
        if (name == u".")
            continue;
        if (name == u"..") {
            // The resolved part holds no link, so its parent is what the spelling says; the root
            // is its own parent.
            if (walk->resolved != u"/")
                walk->resolved = QDir::cleanPath(walk->resolved + QStringLiteral("/.."));
            continue;
        }
        const QString next = walk->resolved == u"/" ? QString(u'/' + name) : QString(walk->resolved + u'/' + name);
        const QString mount = MountTable::mountOf(walk->points, next);
        if (!walk->onWorker || mount != walk->on) {
            // The entry is looked at on the worker of the mount that answers for it.
            walk->rest.prepend(name);
            return moveTo(mount);
        }
        const QByteArray encoded = QFile::encodeName(next);
        struct stat st = {};
        if (::lstat(encoded.constData(), &st) != 0) {
            // What cannot be looked at (gone, no access) is taken as it is spelled.
            walk->resolved = QDir::cleanPath(next + u'/' + walk->rest.join(u'/'));
            walk->rest.clear();
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            walk->resolved = next;
            continue;
        }
        char target[PATH_MAX];
        const ssize_t length = ::readlink(encoded.constData(), target, sizeof target);
        if (length <= 0 || size_t(length) >= sizeof target || ++walk->links > MaximumLinks) {
            walk->resolved = QDir::cleanPath(next + u'/' + walk->rest.join(u'/'));
            walk->rest.clear();
            break;
        }
        const QString linked = QFile::decodeName(QByteArray(target, qsizetype(length)));
        walk->rest = linked.split(u'/', Qt::SkipEmptyParts) + walk->rest;
        if (linked.startsWith(u'/'))
            walk->resolved = QStringLiteral("/");
    }
    const QString mount = walk->resolved.isEmpty() ? QString() : MountTable::mountOf(walk->points, walk->resolved);
    if (!walk->onWorker || mount != walk->on)
        return moveTo(mount);
    // On the worker of the file's mount: the job runs here.
    walk->work(Lane{mount, walk->points});
    walk->handback->post(
        [owner = walk->owner, number = walk->run, index = walk->index] { owner->finished(number, index); });
}

void TrayLanes::placed(quint64 number, qsizetype job, const QString &mount)
{
    const auto found = m_runs.find(number);
    if (found == m_runs.end())
        return;
    Run &run = found->second;
    // A job moves from worker to worker while its path is resolved: it waits where it is now.
    const QString before = std::exchange(run.mounts[size_t(job)], mount);
    // The wait is timed from the first job that touches a file: a run of none never waits on one.
    if (!mount.isEmpty() && !run.noticed && !run.notice.isActive())
        run.notice = m_scheduler.after(WaitNotice, [this, number] { notice(number); });
    if (run.noticed && !run.finished[size_t(job)] && before != mount) {
        count(before, -1);
        count(mount, 1);
        publishWaiting();
        tellWaiting(run);
    }
}

void TrayLanes::finished(quint64 number, qsizetype job)
{
    const auto found = m_runs.find(number);
    if (found == m_runs.end())
        return;
    Run &run = found->second;
    run.finished[size_t(job)] = true;
    if (run.noticed) {
        count(run.mounts[size_t(job)], -1);
        publishWaiting();
    }
    if (--run.remaining > 0) {
        if (run.noticed)
            tellWaiting(run);
        return;
    }
    takeRun(found).done();
}

void TrayLanes::notice(quint64 number)
{
    const auto found = m_runs.find(number);
    if (found == m_runs.end())
        return;
    Run &run = found->second;
    run.noticed = true;
    for (size_t job = 0; job < run.mounts.size(); ++job) {
        if (!run.finished[job])
            count(run.mounts[job], 1);
    }
    publishWaiting();
    tellWaiting(run);
}

void TrayLanes::tellWaiting(Run &run)
{
    QStringList names;
    for (size_t job = 0; job < run.mounts.size(); ++job) {
        const QString &mount = run.mounts[job];
        if (run.finished[job] || mount.isEmpty())
            continue;
        if (const QString name = MountTable::displayName(mount); !names.contains(name))
            names.append(name);
    }
    if (names == run.waitingNames)
        return;
    run.waitingNames = names;
    // The listener may leave the run: it hears last, and is kept until it returns.
    if (const Waiting waiting = run.waiting)
        waiting(names);
}

TrayLanes::Run TrayLanes::takeRun(std::map<quint64, Run>::iterator found)
{
    Run run = std::move(found->second);
    m_runs.erase(found);
    run.notice.cancel();
    if (run.noticed) {
        for (size_t job = 0; job < run.mounts.size(); ++job) {
            if (!run.finished[job])
                count(run.mounts[job], -1);
        }
        publishWaiting();
    }
    return run;
}

void TrayLanes::count(const QString &mount, int change)
{
    // A job not yet placed has no mount to name.
    if (mount.isEmpty())
        return;
    const int now = m_waiting.value(mount) + change;
    if (now > 0)
        m_waiting.insert(mount, now);
    else
        m_waiting.remove(mount);
}

void TrayLanes::publishWaiting()
{
    QStringList names;
    for (auto it = m_waiting.cbegin(); it != m_waiting.cend(); ++it) {
        const QString name = MountTable::displayName(it.key());
        if (!names.contains(name))
            names.append(name);
    }
    publishIfChanged(this, m_waitingFor, std::move(names), &TrayLanes::waitingForChanged);
}

void TrayLanes::stopWaiting()
{
    QList<quint64> waiting;
    for (const auto &[number, run] : m_runs) {
        for (size_t job = 0; job < run.mounts.size(); ++job) {
            if (run.noticed && !run.finished[job] && m_waiting.contains(run.mounts[job])) {
                waiting.append(number);
                break;
            }
        }
    }
    leaveRuns(waiting, Leaving::stoppedWaiting);
}

void TrayLanes::leaveAll()
{
    QList<quint64> all;
    for (const auto &entry : m_runs)
        all.append(entry.first);
    leaveRuns(all, Leaving::all);
}

void TrayLanes::leave(quint64 number) { leaveRuns({number}, Leaving::one); }

void TrayLanes::leaveRuns(const QList<quint64> &numbers, Leaving how)
{
    for (const quint64 number : numbers) {
        // A run's listener may have left others meanwhile.
        const auto found = m_runs.find(number);
        if (found == m_runs.end())
            continue;
        Run run = takeRun(found);
        run.left(how, run.finished);
    }
}
