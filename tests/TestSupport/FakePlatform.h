/*
 * Gives controllers a Platform whose session, workspace and calendar permission are plain members
 * a test can change at any time. The fakes return the current value on each call, and only
 * announceLock emits a signal, without changing `session`.
 */
#pragma once

#include "Platform/CalendarAuthorization.h"
#include "Platform/Platform.h"
#include "Platform/SessionMonitor.h"
#include "Platform/Workspace.h"

#include <atomic>

// Small stand-ins for the host services the controllers use, set directly by the tests.
class FakeSessionMonitor final : public SessionMonitor
{
public:
    std::optional<SessionInfo> currentSession() const override { return session; }
    bool showsWindowsAboveLockScreen() const override { return windowsAboveLockScreen; }
    void announceLock(bool locked) { Q_EMIT screenLockAnnounced(locked); }

    std::optional<SessionInfo> session = SessionInfo{true, true, std::nullopt};
    bool windowsAboveLockScreen = true;
};

class FakeWorkspace final : public Workspace
{
public:
    bool shouldReduceMotion() const override { return false; }
};

class FakeCalendarAuthorization final : public CalendarAuthorization
{
public:
    CalendarAuthorizationStatus status() const override { return current.load(); }
    // Refuses at once, calling back before the request returns, and leaves `current` as it was; a
    // test that wants access granted sets that itself.
    void requestFullAccess(RequestCallback done) override { done(false, std::nullopt); }

    // Read by the calendar reader's thread too.
    std::atomic<CalendarAuthorizationStatus> current = CalendarAuthorizationStatus::notDetermined;
};

struct FakePlatform
{
    FakeSessionMonitor session;
    FakeWorkspace workspace;
    FakeCalendarAuthorization calendar;

    // The result points into this object, which must therefore stay in place and outlive whatever
    // uses the platform.
    Platform platform()
    {
        Platform p;
        p.session = &session;
        p.workspace = &workspace;
        p.calendarAuthorization = &calendar;
        return p;
    }
};
