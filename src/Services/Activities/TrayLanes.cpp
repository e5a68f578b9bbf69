#include "Services/Activities/TrayLanes.h"

#include "Base/DetachedQueue.h"
#include "Base/Published.h"
#include "Base/Text.h"
#include "Base/WorkerHandback.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <algorithm>

// The lanes by mount point, touched by the router's thread alone.
struct TrayLanes::Workers
{
    std::map<QString, std::unique_ptr<DetachedQueue>> lanes;

    DetachedQueue &lane(const QString &mount)
    {
        std::unique_ptr<DetachedQueue> &found = lanes[mount];
        if (!found)
            found = std::make_unique<DetachedQueue>("tray-checks");
        return *found;
    }
};

namespace {

// A field of the mount table with the kernel's octal escapes (\040 for a space, \134 for a
// backslash) decoded.
QByteArray unescaped(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            if (std::all_of(digits.cbegin(), digits.cend(), [](char d) { return d >= '0' && d <= '7'; })) {
                out.append(char(digits.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

// The mount table, read up to its limit; empty when it cannot be read whole.
QByteArray readMountInfo()
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes;
    while (bytes.size() <= TrayLanes::MountInfoLimit) {
        const QByteArray chunk = file.read(64 * 1024);
        if (chunk.isEmpty())
            return bytes;
        bytes += chunk;
    }
    return {};
}

} // namespace

QStringList TrayLanes::mountPoints(const QByteArray &mountInfo)
{
    QStringList points;
    for (const QByteArray &line : mountInfo.split('\n')) {
        // "id parent major:minor root mount-point options ... - type source options"
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5 || !fields.contains("-"))
            continue;
        const QString point = QFile::decodeName(unescaped(fields.at(4)));
        if (point.startsWith(u'/'))
            points.append(QDir::cleanPath(point));
    }
    return points;
}

QString TrayLanes::mountOf(const QStringList &mountPoints, const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    QString best = QStringLiteral("/");
    for (const QString &point : mountPoints) {
        if (point.size() <= best.size())
            continue;
        if (clean == point || (clean.startsWith(point) && clean.at(point.size()) == u'/'))
            best = point;
    }
    return best;
}

QString TrayLanes::displayName(const QString &mountPoint)
{
    const qsizetype slash = mountPoint.lastIndexOf(u'/');
    // A folder's name may hold anything but a slash and a zero byte.
    QString name = Text::fromOutside(mountPoint.mid(slash + 1));
    for (QChar &c : name) {
        if (c == u'\n' || c == u'\r' || c == u'\t')
            c = u' ';
    }
    return name.isEmpty() ? QStringLiteral("/") : name;
}

TrayLanes::TrayLanes(Scheduler &scheduler, QObject *parent)
    : QObject(parent),
      m_scheduler(scheduler),
      m_router(std::make_unique<DetachedQueue>("tray-router")),
      m_workers(std::make_shared<Workers>()),
      m_handback(std::make_shared<WorkerHandback>(this))
{
}

TrayLanes::~TrayLanes() { m_handback->close(); }

quint64 TrayLanes::run(QList<Job> jobs, std::function<void()> done, std::function<void()> left)
{
    const quint64 number = ++m_nextRun;
    Run &run = m_runs[number];
    run.done = std::move(done);
    run.left = std::move(left);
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
        const QStringList points = mountPoints(readMountInfo());
        for (qsizetype index = 0; index < jobs.size(); ++index) {
            const Job &job = jobs.at(index);
            // Work that touches no file has a lane of its own, never named as waiting.
            const QString mount = job.path.isEmpty() ? QString() : mountOf(points, job.path);
            handback->post([owner, number, index, mount] { owner->placed(number, index, mount); });
            workers->lane(mount).post([owner, number, index, work = job.work, lane = Lane{mount, points}, handback] {
                work(lane);
                handback->post([owner, number, index] { owner->finished(number, index); });
            });
        }
    });
    return number;
}

void TrayLanes::placed(quint64 number, qsizetype job, const QString &mount)
{
    const auto found = m_runs.find(number);
    if (found == m_runs.end())
        return;
    Run &run = found->second;
    run.mounts[size_t(job)] = mount;
    // The wait is timed from the first job that touches a file: a run of none never waits on one.
    if (!mount.isEmpty() && !run.noticed && !run.notice.isActive())
        run.notice = m_scheduler.after(WaitNotice, [this, number] { notice(number); });
    if (run.noticed && !run.finished[size_t(job)]) {
        count(mount, 1);
        publishWaiting();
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
    if (--run.remaining > 0)
        return;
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
        const QString name = displayName(it.key());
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
    for (const quint64 number : std::as_const(waiting)) {
        const auto found = m_runs.find(number);
        if (found != m_runs.end())
            takeRun(found).left();
    }
}

void TrayLanes::leaveAll()
{
    while (!m_runs.empty())
        takeRun(m_runs.begin()).left();
}
