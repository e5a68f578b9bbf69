#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <optional>

// One application process as the system lists it.
struct RunningApplication
{
    qint32 pid = 0;
    std::optional<QString> bundleIdentifier;
    std::optional<QString> localizedName;
    bool operator==(const RunningApplication &) const = default;
};

// An installed application a user can choose by name.
struct InstalledApplication
{
    // What the host knows it by (on a desktop, its desktop file identifier).
    QString identifier;
    QString name;
    bool operator==(const InstalledApplication &) const = default;
};

// A launch that waits on a share that stopped answering: the entry it launches, and the share
// as the user knows it (its folder's name).
struct WaitingLaunch
{
    QString path;
    QString share;
    bool operator==(const WaitingLaunch &) const = default;
};

// The running and installed applications: lookups, activation and launching. Signals arrive on
// the main thread.
class Applications : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Applications)
public:
    using OpenCallback = std::function<void(std::optional<QString> errorDescription)>;

    using QObject::QObject;
    ~Applications() override = default;

    virtual std::optional<RunningApplication> runningApplication(qint32 pid) const = 0;
    // The running instances with that identifier, in the system's order.
    virtual QList<RunningApplication> runningApplications(const QString &bundleIdentifier) const = 0;
    // Brings the process's windows to the front; whether the system reports success.
    virtual bool activate(qint32 pid) = 0;

    // Where the application with that identifier is installed; none when it is not.
    virtual std::optional<QString> applicationPath(const QString &bundleIdentifier) const = 0;
    // The identifier of the application installed at the path; none when the path is not an
    // application.
    virtual std::optional<QString> bundleIdentifierOfApplication(const QString &path) const = 0;
    // Launches (or activates) the application at the path. The answer arrives later on the main
    // thread: none on success, else the error's description. Asked again while a launch of that
    // path still waits, it joins that launch: one launch answers both.
    virtual void openApplication(const QString &path, OpenCallback done) = 0;
    // The launches that have waited a moment on a share that stopped answering, in the order
    // they were asked; waitingLaunchesChanged() tells of a change.
    virtual QList<WaitingLaunch> waitingLaunches() const { return {}; }
    // Leaves the waiting launches of that path: they start nothing when the share answers, and
    // answer no one.
    virtual void stopWaitingToLaunch(const QString &path) { Q_UNUSED(path); }

    // The installed calendar applications; none where the host does not tell applications by
    // their kind.
    virtual std::optional<QList<InstalledApplication>> calendarApplications() const { return std::nullopt; }

    // The application in front; none when no application is.
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    // The scripting definition file of the running application; none when it names none.
    virtual std::optional<QString> scriptingDefinitionPath(qint32 pid) const = 0;

Q_SIGNALS:
    void applicationLaunched();
    void applicationTerminated();
    // The installed applications were read again (a host may read them after its start): what
    // the lookups above and calendarApplications() answer may have changed.
    void installedChanged();
    void waitingLaunchesChanged();
};
