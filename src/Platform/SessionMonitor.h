#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

// What the system reports about the login session this process runs in. Each flag is absent
// when the system reports nothing for it, which callers must treat differently from false
// (a missing lock flag means "not known", not "unlocked").
struct SessionInfo
{
    // The session owns the console (it is not switched away by fast user switching).
    std::optional<bool> onConsole;
    // Login has completed.
    std::optional<bool> loginDone;
    // The screen is locked; absent while the session does not report a lock state.
    std::optional<bool> screenLocked;

    // The active, logged-in console session: both flags present and true.
    bool isActiveConsoleSession() const { return onConsole.value_or(false) && loginDone.value_or(false); }
    // The lock flag is present and true.
    bool reportsLocked() const { return screenLocked.value_or(false); }

    bool operator==(const SessionInfo &) const = default;
};

// The login session and screen-lock source (on Linux: logind's session properties).
class SessionMonitor : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionMonitor)
public:
    using QObject::QObject;
    ~SessionMonitor() override = default;

    // The current session information, read afresh; none when the system gives none at all.
    virtual std::optional<SessionInfo> currentSession() const = 0;
    // Whether the desktop lets this program's windows show over its lock screen. Where it does
    // not, the lock screen covers every other window and lock-screen widgets cannot be shown.
    virtual bool showsWindowsAboveLockScreen() const = 0;
    // Why the current session gives no lock flag, in the desktop's words; empty where the
    // system gives no reason.
    virtual QString lockUnknownReason() const { return {}; }

Q_SIGNALS:
    // The system announced that the screen locked (true) or unlocked (false). Delivered on the
    // main thread. Announcements can repeat a state; receivers compare themselves.
    void screenLockAnnounced(bool locked);
};
