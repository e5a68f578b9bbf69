#pragma once

#include "Platform/Applications.h"
#include "Platform/Linux/DesktopApplication.h"
#include "Platform/Linux/DesktopEntryReads.h"
#include "Platform/Workspace.h"

#include <QtCore/QStringList>

#include <chrono>
#include <memory>

class ApplicationFolderWatch;
class DetachedCalls;
class Scheduler;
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
    using LateAnswer = std::function<void(const DesktopApplication &)>;

    // Hears the folders from now on and takes what each read of them finds (off the main
    // thread); `scheduler` must outlive this.
    void watchFolders(Scheduler &scheduler);
    // Reads `folders` (in their order of precedence), each entry within `deadline`; safe on any
    // thread. An entry that answers after its deadline is handed to `answeredLate` (on a thread of
    // its own) when it is an application.
    static DesktopApplicationScan scan(const QStringList &folders, std::chrono::milliseconds deadline,
                                       LateAnswer answeredLate);

    // What the last read of the folders found; while watching, none until the first read answers.
    // installedChanged() tells of each read that found something else.
    const QList<DesktopApplication> &installed() const;
    bool isRunning(const DesktopApplication &application) const;

    std::optional<RunningApplication> runningApplication(qint32 pid) const override;
    QList<RunningApplication> runningApplications(const QString &bundleIdentifier) const override;
    bool activate(qint32) override { return false; }
    std::optional<QString> applicationPath(const QString &bundleIdentifier) const override;
    std::optional<QString> bundleIdentifierOfApplication(const QString &path) const override;
    // The installed entries offered by name (not NoDisplay) in the category "Calendar", by name.
    std::optional<QList<InstalledApplication>> calendarApplications() const override;
    void openApplication(const QString &path, OpenCallback done) override;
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
    static QList<DesktopEntryReads::Entry> listEntries(const QString &top, QStringList &watched, int &listed);
    const DesktopApplication *find(const QString &identifier) const;

    const Workspace *m_workspace = nullptr;
    ApplicationFolderWatch *m_watch = nullptr;
    QStringList m_folders;
    QString m_processRoot;
    mutable std::optional<QList<DesktopApplication>> m_installed;
    const QList<DesktopApplication> m_noneYet;
    std::unique_ptr<DetachedCalls> m_launches;
    std::shared_ptr<WorkerHandback> m_handback;
};
