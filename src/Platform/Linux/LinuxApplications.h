#pragma once

#include "Base/Scheduler.h"
#include "Platform/Applications.h"
#include "Platform/Linux/ApplicationFolderWatch.h"
#include "Platform/Linux/DesktopApplication.h"
#include "Platform/Linux/DesktopEntryReads.h"
#include "Platform/Workspace.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>

class DetachedCalls;
class WorkerHandback;

// The installed applications from the desktop entries in the XDG application folders, and the
// running ones from the process list (a process runs an application when its executable, or its
// command name where the executable cannot be read, is the entry's program). Once
// watchFolders() was called the folders are read on the watch's thread, at once and whenever they
// change; before that on first use; the process list on each question. Neither ever blocks: entries are
// read bounded and without waiting, each with a deadline (one that leads into a share that stopped
// answering is left out until it answers), the process list from /proc. Entries are read to launch
// them off the main thread too. Desktops have no common way to
// raise another program's window, so that answer is "no"; the application in front is the
// process of the workspace's window in front, where the window system names one.
class LinuxApplications final : public Applications
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinuxApplications)
public:
    // `folders` in their order of precedence; `processRoot` is where the process list is.
    explicit LinuxApplications(QStringList folders, QString processRoot = QStringLiteral("/proc"),
                               QObject *parent = nullptr);
    ~LinuxApplications() override;

    // Launches waiting on their entries at once; more are refused.
    static constexpr int MaximumLaunches = 4;
    // A launch still waiting after this long is named among waitingLaunches().
    static constexpr Scheduler::Duration LaunchWaitNotice{1000};
    // Links followed to name the mount a launch waits on.
    static constexpr int MaximumLinkHops = 8;

    // Hears the folders from now on and takes what each read of them finds (off the main
    // thread); `scheduler` must outlive this.
    void watchFolders(Scheduler &scheduler);
    // Reads `folders` (in their order of precedence) on the lanes of `reads`, each entry within
    // `deadline`; safe on any thread. An entry that answers after its deadline is handed to
    // `answeredLate` (on a lane) by its index among the scan's entries.
    static DesktopApplicationScan scan(const QStringList &folders, DesktopEntryReads &reads,
                                       std::chrono::milliseconds deadline,
                                       const ApplicationFolderWatch::LateAnswer &answeredLate);
    // Lanes that read desktop entries as scan() does.
    static std::shared_ptr<DesktopEntryReads> entryReads();

    // What the last read of the folders found; while watching, none until the first read answers.
    // installedChanged() tells of each read that found something else.
    const QList<DesktopApplication> &installed() const;
    // How the last read of the folders went, for the host's report: "not read yet", or
    // "<n> offered, <k> not answering".
    QString readDetail() const;
    bool isRunning(const DesktopApplication &application) const;

    std::optional<RunningApplication> runningApplication(qint32 pid) const override;
    QList<RunningApplication> runningApplications(const QString &bundleIdentifier) const override;
    bool activate(qint32) override { return false; }
    std::optional<QString> applicationPath(const QString &bundleIdentifier) const override;
    std::optional<QString> bundleIdentifierOfApplication(const QString &path) const override;
    // The installed entries offered by name (not NoDisplay) in the category "Calendar", by name.
    std::optional<QList<InstalledApplication>> calendarApplications() const override;
    void openApplication(const QString &path, OpenCallback done) override;
    QList<WaitingLaunch> waitingLaunches() const override;
    void stopWaitingToLaunch(const QString &path) override;
    // The workspace that names the window in front; it must outlive this. Without one no
    // application is in front.
    void setWorkspace(const Workspace *workspace) { m_workspace = workspace; }
    std::optional<RunningApplication> frontmostApplication() const override;
    std::optional<QString> scriptingDefinitionPath(qint32) const override { return std::nullopt; }

private:
    struct Process
    {
        qint32 pid = 0;
        QString program;
    };
    QList<Process> processes() const;
    std::optional<QString> programOf(qint32 pid) const;
    // The desktop entries under `top` (adding its subfolders to `watched`), without reading them.
    static QList<DesktopEntryReads::Entry> listEntries(const QString &top, const QStringList &mounts,
                                                       QStringList &watched, int &listed);
    const DesktopApplication *find(const QString &identifier) const;
    // Takes what m_scan offers now.
    void offer();

    // A launch asked for and not yet answered, by number.
    struct PendingLaunch
    {
        QString path;
        QList<OpenCallback> answers;
        // The mount its worker waits on now; named once the notice is due.
        QString mount;
        bool noticed = false;
        ScheduledTask notice;
        // Set when the wait is left, so the worker starts nothing.
        std::shared_ptr<std::atomic<bool>> left;
    };
    void launchWaitsOn(quint64 number, const QString &mount);
    void noticeLaunch(quint64 number);
    void launched(quint64 number, const std::optional<QString> &error);

    const Workspace *m_workspace = nullptr;
    ApplicationFolderWatch *m_watch = nullptr;
    Scheduler *m_scheduler = nullptr;
    QStringList m_folders;
    QString m_processRoot;
    mutable std::optional<QList<DesktopApplication>> m_installed;
    const QList<DesktopApplication> m_noneYet;
    // The lanes stay for the reads that follow, so a share that does not answer holds one lane
    // however often the folders are read.
    std::shared_ptr<DesktopEntryReads> m_reads;
    std::optional<DesktopApplicationScan> m_scan;
    // What each entry (by path) last answered: a read in which an entry that answered before does
    // not answer (its share stopped meanwhile) keeps offering it as it was, rather than taking
    // the user's chosen application away until the share answers.
    QHash<QString, DesktopEntryAnswer> m_lastAnswers;
    std::unique_ptr<DetachedCalls> m_launches;
    std::map<quint64, PendingLaunch> m_pending;
    quint64 m_lastLaunch = 0;
    std::shared_ptr<WorkerHandback> m_handback;
};
