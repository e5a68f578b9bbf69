#include "Platform/Linux/LinuxApplications.h"

#include "Base/DetachedCalls.h"
#include "Base/Text.h"
#include "Base/WorkerHandback.h"
#include "Platform/Linux/ApplicationFolderWatch.h"
#include "Platform/Linux/DesktopKeyFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSet>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>

namespace {

// More than any real system installs, so a flooded folder costs a bounded scan.
constexpr int MaximumDesktopEntries = 8192;
constexpr int MaximumWatchedFolders = 256;
constexpr int MaximumWalkedFolders = 4096;
constexpr int MaximumProcesses = 65536;

QString desktopGroupName() { return QStringLiteral("Desktop Entry"); }

// Exec= without its field codes (%f, %U, ... are for files and links we never pass); "%%" is a
// percent sign. An "env VAR=value" prefix is skipped so the program is the one that runs.
QStringList desktopCommand(const QString &exec)
{
    QStringList command;
    for (QString argument : QProcess::splitCommand(exec)) {
        if (argument.size() == 2 && argument.front() == u'%' && argument.back() != u'%')
            continue;
        argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
        command.append(argument);
    }
    while (command.size() > 1
           && (command.front() == QLatin1StringView("env") || command.front().contains(QLatin1Char('='))))
        command.removeFirst();
    return command;
}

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
    application.calendar = !file->boolean(desktopGroupName(), QStringLiteral("NoDisplay"))
        && categories.contains(QLatin1StringView("Calendar"));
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
      m_launches(std::make_unique<DetachedCalls>("launch", MaximumLaunches)),
      m_handback(std::make_shared<WorkerHandback>(this))
{
}

LinuxApplications::~LinuxApplications() { m_handback->close(); }

void LinuxApplications::watchFolders(Scheduler &scheduler)
{
    if (m_watch)
        return;
    m_watch = new ApplicationFolderWatch(
        [folders = m_folders](LateAnswer answeredLate) {
            return scan(folders, DesktopEntryReads::Deadline, std::move(answeredLate));
        },
        scheduler, this);
    connect(m_watch, &ApplicationFolderWatch::read, this, [this](const QList<DesktopApplication> &applications) {
        if (m_installed == applications)
            return;
        m_installed = applications;
        Q_EMIT installedChanged();
    });
    connect(m_watch, &ApplicationFolderWatch::answeredLate, this, [this](const DesktopApplication &application) {
        // The read that left it behind hid nothing under its identifier, so it joins as it is.
        if (!m_installed || find(application.identifier))
            return;
        m_installed->append(application);
        Q_EMIT installedChanged();
    });
}

const QList<DesktopApplication> &LinuxApplications::installed() const
{
    // Asked before the watch's first read has answered: none yet. An entry may lead into a share
    // that stopped answering, which would hold the caller's thread for as long as it likes.
    if (!m_installed && m_watch)
        return m_noneYet;
    if (!m_installed)
        m_installed = scan(m_folders, DesktopEntryReads::Deadline, {}).applications;
    return *m_installed;
}

DesktopApplicationScan LinuxApplications::scan(const QStringList &folders, std::chrono::milliseconds deadline,
                                               LateAnswer answeredLate)
{
    DesktopApplicationScan found;
    QSet<QString> seen;
    QList<DesktopEntryReads::Entry> entries;
    int listed = 0;
    for (const QString &folder : folders) {
        const QDir root(folder);
        if (!root.exists()) {
            // Heard where it would be made (a new user's own folder, say).
            QString above = QDir::cleanPath(folder);
            while (!QFileInfo(above).isDir() && above.size() > 1)
                above = QFileInfo(above).path();
            if (QFileInfo(above).isDir() && !found.watched.contains(above))
                found.watched.append(above);
            continue;
        }
        const QString top = QDir::cleanPath(folder);
        found.watched.append(top);
        for (const DesktopEntryReads::Entry &entry : listEntries(top, found.watched, listed)) {
            // The first folder that has an identifier is the one that counts.
            if (seen.contains(entry.identifier))
                continue;
            seen.insert(entry.identifier);
            entries.append(entry);
        }
    }
    DesktopEntryReads::Outcome outcome = DesktopEntryReads::read(
        entries,
        [](const DesktopEntryReads::Entry &entry) { return readDesktopApplication(entry.path, entry.identifier); },
        deadline, std::move(answeredLate));
    found.applications = std::move(outcome.applications);
    found.unanswered = std::move(outcome.unanswered);
    return found;
}

QList<DesktopEntryReads::Entry> LinuxApplications::listEntries(const QString &top, QStringList &watched, int &listed)
{
    // Listed from the folders alone: the type of a link is not asked of its target, which may lie
    // on a share that does not answer. Linked folders are neither walked nor heard, so a link loop
    // ends the walk, and watching never follows a link on the main thread.
    QList<DesktopEntryReads::Entry> entries;
    QStringList pending{top};
    int walked = 0;
    while (!pending.isEmpty() && walked++ < MaximumWalkedFolders && listed < MaximumDesktopEntries) {
        const QString folder = pending.takeFirst();
        DIR *directory = ::opendir(QFile::encodeName(folder).constData());
        if (!directory)
            continue;
        while (const dirent *item = ::readdir(directory)) {
            const QString name = QFile::decodeName(item->d_name);
            if (name.startsWith(QLatin1Char('.')))
                continue;
            unsigned char type = item->d_type;
            struct stat status
            { };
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
                QString identifier = path.mid(top.size() + 1);
                identifier.chop(8);
                identifier.replace(QLatin1Char('/'), QLatin1Char('-'));
                entries.append({path, identifier});
            }
        }
        ::closedir(directory);
    }
    return entries;
}

std::optional<QString> LinuxApplications::programOf(qint32 pid) const
{
    const QString folder = m_processRoot + QLatin1Char('/') + QString::number(pid);
    const QString executable = QFile::symLinkTarget(folder + QStringLiteral("/exe"));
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
        const qint32 pid = name.toInt(&number);
        if (!number || pid <= 0)
            continue;
        if (const std::optional<QString> program = programOf(pid))
            list.append({pid, *program});
        if (list.size() >= MaximumProcesses)
            break;
    }
    return list;
}

const DesktopApplication *LinuxApplications::find(const QString &identifier) const
{
    for (const DesktopApplication &application : installed()) {
        if (application.identifier == identifier)
            return &application;
    }
    return nullptr;
}

// The command name the kernel keeps is cut to 15 bytes; an executable's name is compared whole.
static bool linuxProgramMatches(const QString &program, const DesktopApplication &application)
{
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
    for (const DesktopApplication &application : installed()) {
        if (linuxProgramMatches(*program, application))
            return RunningApplication{pid, application.identifier, application.name};
    }
    return RunningApplication{pid, std::nullopt, Text::fromOutside(*program)};
}

std::optional<RunningApplication> LinuxApplications::frontmostApplication() const
{
    const std::optional<Workspace::FrontmostWindow> front = m_workspace ? m_workspace->frontmostWindow() : std::nullopt;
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
    for (const DesktopApplication &application : installed()) {
        if (application.path == path)
            return application.identifier;
    }
    // Nothing else is read here: an entry may lead into a share that does not answer.
    return std::nullopt;
}

void LinuxApplications::openApplication(const QString &path, OpenCallback done)
{
    // The entry is read and the program started off the main thread: the entry may lead into a
    // share that does not answer, which would hold the whole program (and its quitting) meanwhile.
    const QString file = QFileInfo(path).fileName();
    const bool started = m_launches->start([path, file, handback = m_handback, done] {
        const std::optional<DesktopApplication> application = readDesktopApplication(path, QString());
        std::optional<QString> error;
        if (!application)
            error = QStringLiteral("The application \"%1\" is not an application.").arg(file);
        else if (!QProcess::startDetached(application->command.front(), application->command.mid(1)))
            error = QStringLiteral("The application \"%1\" could not be launched.").arg(application->name);
        handback->post([done, error] { done(error); });
    });
    if (started)
        return;
    // Earlier launches still wait on their entries: this one is refused rather than piled on.
    QMetaObject::invokeMethod(
        this,
        [done = std::move(done), file] {
            done(
                QStringLiteral("The application \"%1\" could not be launched: its folder is not answering.").arg(file));
        },
        Qt::QueuedConnection);
}

std::optional<QList<InstalledApplication>> LinuxApplications::calendarApplications() const
{
    QList<InstalledApplication> calendars;
    for (const DesktopApplication &application : installed()) {
        if (application.calendar)
            calendars.append({application.identifier, application.name});
    }
    std::stable_sort(calendars.begin(), calendars.end(),
                     [](const InstalledApplication &a, const InstalledApplication &b) {
                         return QString::localeAwareCompare(a.name, b.name) < 0;
                     });
    return calendars;
}
