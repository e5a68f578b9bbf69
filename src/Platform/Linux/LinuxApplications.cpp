/*
 * Turns folders of ".desktop" files into a list of applications, matches running processes against
 * that list and launches entries. scan() lists the files with listEntries() and reads them on the
 * lanes of DesktopEntryReads; while watching, offer() fills the gaps of a scan from remembered
 * answers and replaces m_installed, which the lookups reach through installed(). A launch runs on
 * a worker that reports through m_handback to launchWaitsOn() and launched(), and its number in
 * m_pending ties those reports to the waiting callbacks. Call watchFolders() before the first
 * lookup where the caller's thread must not wait for a scan.
 */
#include "Platform/Linux/LinuxApplications.h"

#include "Base/DetachedCalls.h"
#include "Base/MountTable.h"
#include "Base/Text.h"
#include "Base/WorkerHandback.h"
#include "Platform/Linux/ApplicationFolderWatch.h"
#include "Platform/Linux/DesktopKeyFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QProcess>

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// More than any real system installs, so a flooded folder costs a bounded scan.
constexpr int MaximumDesktopEntries = 8192;
// Bounds only the subfolders that listEntries() adds; scan() adds the top folders themselves
// whatever the count. A subfolder past the limit is still walked for entries, only not watched.
constexpr int MaximumWatchedFolders = 256;
// Counted anew for each top folder, while the limit on entries above runs across all folders of
// one scan.
constexpr int MaximumWalkedFolders = 4096;
constexpr int MaximumProcesses = 65536;

QString desktopGroupName() { return QStringLiteral("Desktop Entry"); }

// Exec= without its field codes (%f, %U, ... are for files and links we never pass); "%%" is a
// percent sign. An "env VAR=value" prefix is skipped so the program is the one that runs.
QStringList desktopCommand(const QString &exec)
{
    // Example: "env LANG=C viewer %U --zoom=50%%" splits into five arguments; "%U" is dropped,
    // "50%%" becomes "50%", then "env" and "LANG=C" go, which leaves "viewer" and "--zoom=50%".
    QStringList command;
    for (QString argument : QProcess::splitCommand(exec)) {
        if (argument.size() == 2 && argument.front() == u'%' && argument.back() != u'%')
            continue;
        argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
        command.append(argument);
    }
    // The last argument is kept whatever it is, so only an Exec that gave no arguments yields an
    // empty command, and readDesktopApplication() rejects that.
    while (command.size() > 1
           && (command.front() == QLatin1StringView("env") || command.front().contains(QLatin1Char('='))))
        command.removeFirst();
    return command;
}

// Uses nothing but its arguments, because it runs on the reading lanes and on launch workers. The
// identifier is taken as given, since it depends on the folder the entry was found under and not
// on the file's content.
std::optional<DesktopApplication> readDesktopApplication(const QString &path, const QString &identifier)
{
    const std::optional<DesktopKeyFile> file = DesktopKeyFile::read(path);
    if (!file || file->value(desktopGroupName(), QStringLiteral("Type")) != QLatin1StringView("Application")
        || file->boolean(desktopGroupName(), QStringLiteral("Hidden")))
        return std::nullopt;
    DesktopApplication application;
    application.identifier = identifier;
    application.name = Text::fromOutside(file->value(desktopGroupName(), QStringLiteral("Name")));
    application.icon = Text::fromOutside(file->value(desktopGroupName(), QStringLiteral("Icon")));
    application.path = path;
    application.command = desktopCommand(file->value(desktopGroupName(), QStringLiteral("Exec")));
    const QStringList categories =
        file->value(desktopGroupName(), QStringLiteral("Categories")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // NoDisplay only keeps an entry out of the calendars: it still counts as installed, can be
    // found by its identifier and is matched against processes.
    application.calendar = !file->boolean(desktopGroupName(), QStringLiteral("NoDisplay"))
        && categories.contains(QLatin1StringView("Calendar"));
    // Later code calls command.front() unchecked, in linuxProgramMatches() and in the launch
    // worker, and relies on this refusal of an empty command.
    if (application.name.isEmpty() || application.command.isEmpty())
        return std::nullopt;
    return application;
}

QString programName(const QString &program) { return program.section(QLatin1Char('/'), -1); }

} // namespace

LinuxApplications::LinuxApplications(QStringList folders, QString processRoot, QObject *parent)
    : Applications(parent),
      m_folders(std::move(folders)),
      m_processRoot(std::move(processRoot)),
      m_reads(entryReads()),
      m_launches(std::make_unique<DetachedCalls>("launch", MaximumLaunches)),
      m_handback(std::make_shared<WorkerHandback>(this))
{
}

// Workers may still be running and their posted calls hold a plain pointer to this object, so the
// handback is closed before any member is destroyed.
LinuxApplications::~LinuxApplications() { m_handback->close(); }

void LinuxApplications::watchFolders(Scheduler &scheduler)
{
    // A repeated call changes nothing: the first watch and the first scheduler stay in use.
    if (m_watch)
        return;
    // openApplication() needs it too: without a scheduler no notice is set, so a launch never
    // shows among waitingLaunches().
    m_scheduler = &scheduler;
    // The scan runs off the main thread, so it captures a copy of the folders and a share of the
    // lanes rather than this object.
    m_watch = new ApplicationFolderWatch(
        [folders = m_folders, reads = m_reads](ApplicationFolderWatch::LateAnswer answeredLate) {
            return scan(folders, *reads, DesktopEntryReads::Deadline, std::move(answeredLate));
        },
        scheduler, this);
    connect(m_watch, &ApplicationFolderWatch::read, this, [this](const DesktopApplicationScan &found) {
        m_scan = found;
        offer();
    });
    connect(m_watch, &ApplicationFolderWatch::answeredLate, this,
            [this](qsizetype index, const std::optional<DesktopApplication> &application) {
                // The index counts into the entries of the scan held now; one that does not fit is
                // dropped instead of written out of range.
                if (!m_scan || index < 0 || index >= m_scan->entries.size())
                    return;
                // An answer without an application is still an answer: the file was read and
                // offers nothing, so offer() no longer falls back on what it remembered for that
                // path.
                m_scan->entries[index].answer = {true, application};
                offer();
            });
}

// Needs m_scan to be set, as both callers ensure. Answers taken from memory are remembered again,
// so an entry stays offered through several silent reads in a row, and is forgotten once a scan no
// longer lists its path.
void LinuxApplications::offer()
{
    // Only the entries still listed are remembered.
    DesktopApplicationScan offered = *m_scan;
    QHash<QString, DesktopEntryAnswer> answers;
    for (DesktopEntryState &entry : offered.entries) {
        // Only the copy is filled in. m_scan keeps the entry as unanswered, so readDetail() still
        // counts it.
        if (!entry.answer.answered) {
            if (const auto known = m_lastAnswers.constFind(entry.path); known != m_lastAnswers.cend())
                entry.answer = *known;
        }
        if (entry.answer.answered)
            answers.insert(entry.path, entry.answer);
    }
    m_lastAnswers = std::move(answers);
    QList<DesktopApplication> applications = offered.applications();
    // An unset m_installed equals no list, so the first read is announced even when it found
    // nothing.
    if (m_installed == applications)
        return;
    // Ends the life of references from installed() and pointers from find(); neither may be kept
    // across a return to the event loop.
    m_installed = std::move(applications);
    Q_EMIT installedChanged();
}

const QList<DesktopApplication> &LinuxApplications::installed() const
{
    // Asked before the watch's first read has answered: none yet. An entry may lead into a share
    // that stopped answering, which would hold the caller's thread for as long as it likes.
    if (!m_installed && m_watch)
        return m_noneYet;
    // Without a watch the first caller pays for the scan on its own thread, and the result is
    // kept: later calls do not look at the folders again until a watch delivers its first read.
    if (!m_installed)
        m_installed = scan(m_folders, *m_reads, DesktopEntryReads::Deadline, {}).applications();
    return *m_installed;
}

QString LinuxApplications::readDetail() const
{
    // Only the watch sets m_scan, so a list that installed() scanned by itself still reads as "not
    // read yet". The two numbers below can overlap: an entry offered from memory while its share
    // is silent counts in both.
    if (!m_scan)
        return QStringLiteral("not read yet");
    return QStringLiteral("%1 offered, %2 not answering")
        .arg(m_installed ? m_installed->size() : 0)
        .arg(m_scan->unanswered().size());
}

DesktopApplicationScan LinuxApplications::scan(const QStringList &folders, DesktopEntryReads &reads,
                                               std::chrono::milliseconds deadline,
                                               const ApplicationFolderWatch::LateAnswer &answeredLate)
{
    // Lists all folders first and reads the entries in one go afterwards, so they share one
    // deadline call and their order here is the order the late answers' indexes refer to.
    DesktopApplicationScan found;
    QList<DesktopEntryReads::Entry> entries;
    int listed = 0;
    const QStringList mounts = MountTable::mountPoints(MountTable::read());
    for (const QString &folder : folders) {
        const QDir root(folder);
        if (!root.exists()) {
            // Heard where it would be made (a new user's own folder, say).
            QString above = QDir::cleanPath(folder);
            // With "/home/u/.local/share/applications" missing and "/home/u/.local" the deepest
            // folder there is, the latter is watched. The length check ends the climb at "/".
            // Several missing folders under one parent add it once.
            while (!QFileInfo(above).isDir() && above.size() > 1)
                above = QFileInfo(above).path();
            if (QFileInfo(above).isDir() && !found.watched.contains(above))
                found.watched.append(above);
            continue;
        }
        // The cleaned path has no trailing slash, which listEntries() relies on when it cuts the
        // identifier out of a path.
        const QString top = QDir::cleanPath(folder);
        found.watched.append(top);
        // Every folder's entry is read, also one that an earlier folder's entry of the same
        // identifier would hide: that one may lead into a share that does not answer.
        entries.append(listEntries(top, mounts, found.watched, listed));
    }
    const QList<DesktopEntryAnswer> answers = reads.read(entries, deadline, answeredLate);
    // value() gives a default answer where the list is shorter than the entries, so each entry
    // keeps its place and its index.
    for (qsizetype i = 0; i < entries.size(); ++i)
        found.entries.append({entries.at(i).identifier, entries.at(i).path, answers.value(i)});
    return found;
}

std::shared_ptr<DesktopEntryReads> LinuxApplications::entryReads()
{
    // The reader captures nothing, so the lanes can outlive the object that asked for them.
    return std::make_shared<DesktopEntryReads>(
        [](const DesktopEntryReads::Entry &entry) { return readDesktopApplication(entry.path, entry.identifier); });
}

QList<DesktopEntryReads::Entry> LinuxApplications::listEntries(const QString &top, const QStringList &mounts,
                                                               QStringList &watched, int &listed)
{
    // Listed from the folders alone: the type of a link is not asked of its target, which may lie
    // on a share that does not answer. Linked folders are neither walked nor heard, so a link loop
    // ends the walk, and watching never follows a link on the main thread.
    QList<DesktopEntryReads::Entry> entries;
    // Breadth first: folders near the top are listed before deeper ones, so when a limit is
    // reached it is the deepest that are left out.
    QStringList pending{top};
    int walked = 0;
    while (!pending.isEmpty() && walked++ < MaximumWalkedFolders && listed < MaximumDesktopEntries) {
        const QString folder = pending.takeFirst();
        DIR *directory = ::opendir(QFile::encodeName(folder).constData());
        if (!directory)
            continue;
        while (const dirent *item = ::readdir(directory)) {
            const QString name = QFile::decodeName(item->d_name);
            // Besides hidden files this skips "." and "..", without which the walk would return to
            // the same folder and its parent.
            if (name.startsWith(QLatin1Char('.')))
                continue;
            unsigned char type = item->d_type;
            struct stat status
            { };
            // Some file systems do not fill in the type. The entry itself is asked then, not its
            // target; if that fails the type stays unknown and the item is passed over.
            if (type == DT_UNKNOWN && ::fstatat(::dirfd(directory), item->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISDIR(status.st_mode) ? DT_DIR
                    : S_ISLNK(status.st_mode)  ? DT_LNK
                    : S_ISREG(status.st_mode)  ? DT_REG
                                               : DT_UNKNOWN;
            const QString path = folder + QLatin1Char('/') + name;
            if (type == DT_DIR) {
                if (watched.size() < MaximumWatchedFolders)
                    watched.append(path);
                pending.append(path);
            } else if ((type == DT_REG || type == DT_LNK) && name.size() > 8
                       && name.endsWith(QLatin1StringView(".desktop")) && listed < MaximumDesktopEntries) {
                ++listed;
                // Under "/usr/share/applications", the file
                // "/usr/share/applications/office/viewer.desktop" becomes "office/viewer.desktop",
                // loses the 8 characters of ".desktop" and ends as "office-viewer".
                QString identifier = path.mid(top.size() + 1);
                identifier.chop(8);
                identifier.replace(QLatin1Char('/'), QLatin1Char('-'));
                // Its read waits on the mount its link leads into: the link itself lies in a
                // folder that just answered, its target is not asked.
                QString target = path;
                if (type == DT_LNK) {
                    char buffer[4096];
                    // readlinkat() adds no terminating zero and cuts silently, so a result that
                    // fills the buffer may be incomplete; the entry's own path then stands in as
                    // the target.
                    const ssize_t length = ::readlinkat(::dirfd(directory), item->d_name, buffer, sizeof buffer);
                    if (length > 0 && size_t(length) < sizeof buffer) {
                        const QString link = QFile::decodeName(QByteArray(buffer, length));
                        target = link.startsWith(u'/') ? link : folder + QLatin1Char('/') + link;
                    }
                }
                entries.append({path, identifier, MountTable::mountOf(mounts, target)});
            }
        }
        ::closedir(directory);
    }
    return entries;
}

// The executable's link gives the full name but cannot be read for every process, such as those of
// other users; the command name is the fallback. No value means neither could be read, for
// instance because the process has ended.
std::optional<QString> LinuxApplications::programOf(qint32 pid) const
{
    const QString folder = m_processRoot + QLatin1Char('/') + QString::number(pid);
    const QString executable = QFile::symLinkTarget(folder + QStringLiteral("/exe"));
    // Linux appends " (deleted)" to the link when the file was removed or replaced while it runs,
    // as after an update: "/usr/bin/viewer (deleted)" must still match "viewer".
    if (!executable.isEmpty())
        return programName(executable).remove(QStringLiteral(" (deleted)"));
    QFile comm(folder + QStringLiteral("/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(comm.read(64)).trimmed();
}

QList<LinuxApplications::Process> LinuxApplications::processes() const
{
    QList<Process> list;
    const QStringList names = QDir(m_processRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool number = false;
        // The process root also holds names such as "self" and "sys"; only positive numbers are
        // processes.
        const qint32 pid = name.toInt(&number);
        if (!number || pid <= 0)
            continue;
        // A process can end between the listing and this read; it is then left out.
        if (const std::optional<QString> program = programOf(pid))
            list.append({pid, *program});
        if (list.size() >= MaximumProcesses)
            break;
    }
    return list;
}

const DesktopApplication *LinuxApplications::find(const QString &identifier) const
{
    // The first entry with the identifier wins. The pointer leads into the list of installed() and
    // is valid only until offer() replaces that list.
    for (const DesktopApplication &application : installed()) {
        if (application.identifier == identifier)
            return &application;
    }
    return nullptr;
}

// The command name the kernel keeps is cut to 15 bytes; an executable's name is compared whole.
static bool linuxProgramMatches(const QString &program, const DesktopApplication &application)
{
    // Example: the program "calendar-assistant" has the command name "calendar-assist", 15
    // characters, which matches as a prefix. A shorter name such as "calendar" must be equal, or
    // it would match every program that begins with it.
    const QString wanted = programName(application.command.front());
    return !program.isEmpty() && (program == wanted || (program.size() == 15 && wanted.startsWith(program)));
}

bool LinuxApplications::isRunning(const DesktopApplication &application) const
{
    const QList<Process> list = processes();
    return std::any_of(list.cbegin(), list.cend(),
                       [&](const Process &process) { return linuxProgramMatches(process.program, application); });
}

std::optional<RunningApplication> LinuxApplications::runningApplication(qint32 pid) const
{
    const std::optional<QString> program = pid > 0 ? programOf(pid) : std::nullopt;
    if (!program)
        return std::nullopt;
    // Where several entries run the same program, the first in the list names the process.
    for (const DesktopApplication &application : installed()) {
        if (linuxProgramMatches(*program, application))
            return RunningApplication{pid, application.identifier, application.name};
    }
    // A process without an entry is still an answer, under its program name and with no
    // identifier.
    return RunningApplication{pid, std::nullopt, Text::fromOutside(*program)};
}

std::optional<RunningApplication> LinuxApplications::frontmostApplication() const
{
    const std::optional<Workspace::FrontmostWindow> front = m_workspace ? m_workspace->frontmostWindow() : std::nullopt;
    // The range is checked before the cast below: a process number of 4294967297 would otherwise
    // turn into 1 and name the wrong process.
    if (!front || front->pid <= 0 || front->pid > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return runningApplication(static_cast<qint32>(front->pid));
}

QList<RunningApplication> LinuxApplications::runningApplications(const QString &bundleIdentifier) const
{
    QList<RunningApplication> running;
    const DesktopApplication *application = find(bundleIdentifier);
    if (!application)
        return running;
    for (const Process &process : processes()) {
        if (linuxProgramMatches(process.program, *application))
            running.append({process.pid, application->identifier, application->name});
    }
    return running;
}

std::optional<QString> LinuxApplications::applicationPath(const QString &bundleIdentifier) const
{
    const DesktopApplication *application = find(bundleIdentifier);
    return application ? std::optional(application->path) : std::nullopt;
}

std::optional<QString> LinuxApplications::bundleIdentifierOfApplication(const QString &path) const
{
    // Compared as plain text, so the path must be spelled as the scan built it: the cleaned
    // folder, a slash and the path below it.
    for (const DesktopApplication &application : installed()) {
        if (application.path == path)
            return application.identifier;
    }
    // Nothing else is read here: an entry may lead into a share that does not answer.
    return std::nullopt;
}

void LinuxApplications::openApplication(const QString &path, OpenCallback done)
{
    // A second click while the first launch still waits is the same request.
    for (auto &[number, launch] : m_pending) {
        if (launch.path == path) {
            launch.answers.append(std::move(done));
            return;
        }
    }
    // The entry is read and the program started off the main thread: the entry may lead into a
    // share that does not answer, which would hold the whole program (and its quitting) meanwhile.
    const quint64 number = ++m_lastLaunch;
    const QString file = QFileInfo(path).fileName();
    // Shared because stopWaitingToLaunch() erases the record while the worker may still be waiting
    // and has yet to look at the flag.
    auto left = std::make_shared<std::atomic<bool>>(false);
    const bool started = m_launches->start([path, file, handback = m_handback, owner = this, number, left] {
        // Each step that may wait is told of first, with the mount it waits on.
        const QStringList mounts = MountTable::mountPoints(MountTable::read());
        const auto waitsOn = [&](const QString &target) {
            handback->post(
                [owner, number, mount = MountTable::mountOf(mounts, target)] { owner->launchWaitsOn(number, mount); });
        };
        QString target = path;
        // Each step is reported before its readlink(), so if that call hangs, the last mount
        // reported is the one to blame. From "/a/x.desktop", a link to "../b/x.desktop" leads on
        // to "/b/x.desktop". A file that is no link makes readlink() fail and ends the loop; a
        // circle of links ends at the hop limit.
        for (int hop = 0; hop < MaximumLinkHops; ++hop) {
            waitsOn(target);
            char buffer[4096];
            const ssize_t length = ::readlink(QFile::encodeName(target).constData(), buffer, sizeof buffer);
            if (length <= 0 || size_t(length) >= sizeof buffer)
                break;
            const QString link = QFile::decodeName(QByteArray(buffer, length));
            target = QDir::cleanPath(link.startsWith(u'/') ? link : QFileInfo(target).path() + u'/' + link);
        }
        // Needed when the hop limit ended the loop, as the last target was not reported yet;
        // otherwise it repeats a mount, which launchWaitsOn() ignores.
        waitsOn(target);
        // The file is read afresh rather than looked up, since the installed list belongs to the
        // main thread. The identifier stays empty because only the name and the command are used.
        const std::optional<DesktopApplication> application = readDesktopApplication(path, QString());
        // Left while it waited: the user no longer asked for it.
        if (left->load())
            return;
        // Stays unset when the program was started, and the callbacks receive it that way.
        std::optional<QString> error;
        if (!application)
            error = QStringLiteral("The application \"%1\" is not an application.").arg(file);
        else if (!QProcess::startDetached(application->command.front(), application->command.mid(1)))
            error = QStringLiteral("The application \"%1\" could not be launched.").arg(application->name);
        handback->post([owner, number, error] { owner->launched(number, error); });
    });
    // The refusal is queued so that `done` does not run inside this call, and it is dropped if
    // this object is destroyed first.
    if (!started) {
        // Earlier launches still wait on their entries: this one is refused rather than piled on.
        QMetaObject::invokeMethod(
            this,
            [done = std::move(done), file] {
                done(QStringLiteral("The application \"%1\" could not be launched: its folder is not answering.")
                         .arg(file));
            },
            Qt::QueuedConnection);
        return;
    }
    // Recorded only once the worker was accepted, so a refused launch leaves nothing that later
    // calls for the same path would join.
    PendingLaunch &launch = m_pending[number];
    launch.path = path;
    launch.answers.append(std::move(done));
    launch.left = std::move(left);
    if (m_scheduler) {
        launch.notice = m_scheduler->after(LaunchWaitNotice, [self = QPointer(this), number] {
            if (self)
                self->noticeLaunch(number);
        });
    }
}

void LinuxApplications::launchWaitsOn(quint64 number, const QString &mount)
{
    // Numbers are not reused, so a late report of a launch that was given up finds nothing here,
    // even when the same path was asked for again.
    const auto found = m_pending.find(number);
    if (found == m_pending.end() || found->second.mount == mount)
        return;
    // Kept before the notice is due as well, so the mount is known when the launch first shows;
    // the signal is only for launches already listed.
    found->second.mount = mount;
    if (found->second.noticed)
        Q_EMIT waitingLaunchesChanged();
}

void LinuxApplications::noticeLaunch(quint64 number)
{
    // A launch answered before its notice is gone by now, so quick launches never appear in the
    // list.
    const auto found = m_pending.find(number);
    if (found == m_pending.end())
        return;
    found->second.noticed = true;
    Q_EMIT waitingLaunchesChanged();
}

void LinuxApplications::launched(quint64 number, const std::optional<QString> &error)
{
    const auto found = m_pending.find(number);
    if (found == m_pending.end())
        return;
    // The callbacks are taken out and the record erased before any of them runs: one that opens
    // the same path again then begins a new launch instead of joining the finished one, and
    // listeners to the signal no longer see this launch.
    const QList<OpenCallback> answers = std::move(found->second.answers);
    const bool noticed = found->second.noticed;
    m_pending.erase(found);
    if (noticed)
        Q_EMIT waitingLaunchesChanged();
    for (const OpenCallback &answer : answers)
        answer(error);
}

QList<WaitingLaunch> LinuxApplications::waitingLaunches() const
{
    QList<WaitingLaunch> waiting;
    // The map is ordered by number, so launches are listed in the order they were asked for.
    for (const auto &[number, launch] : m_pending) {
        if (launch.noticed)
            waiting.append({launch.path, MountTable::displayName(launch.mount)});
    }
    return waiting;
}

void LinuxApplications::stopWaitingToLaunch(const QString &path)
{
    bool changed = false;
    for (auto found = m_pending.begin(); found != m_pending.end();) {
        if (found->second.path != path) {
            ++found;
            continue;
        }
        // The worker is not interrupted; it looks at the flag after reading the entry. If it is
        // already past that, the program still starts and launched() finds no record. The
        // callbacks are dropped uncalled in either case.
        found->second.left->store(true);
        changed = changed || found->second.noticed;
        found = m_pending.erase(found);
    }
    if (changed)
        Q_EMIT waitingLaunchesChanged();
}

std::optional<QList<InstalledApplication>> LinuxApplications::calendarApplications() const
{
    QList<InstalledApplication> calendars;
    for (const DesktopApplication &application : installed()) {
        if (application.calendar)
            calendars.append({application.identifier, application.name});
    }
    // Stable, so calendars of the same name keep their order from the installed list.
    std::stable_sort(calendars.begin(), calendars.end(),
                     [](const InstalledApplication &a, const InstalledApplication &b) {
                         return QString::localeAwareCompare(a.name, b.name) < 0;
                     });
    return calendars;
}
