#pragma once

#include "Base/BundleInfo.h"
#include "Base/Scheduler.h"
#include "Models/ActivityModels.h"
#include "Models/CalendarModels.h"
#include "Platform/Platform.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <optional>

class ActivityNotifications;
class ActivityStorage;
class ActivityTimer;
class ActivityTray;
class CalendarActivity;
class CalendarHandoff;
class Clock;
class TraySharing;
struct HUD;

// The panel's small tasks: the file tray and its sharing, the timer, the in-app notification
// queue with its notification links, and the calendar activity with its alerts and hand-off.
// The controller composes them over one storage, wires them to each other, runs them while
// started and follows the system's clock, time-zone and activation notices for them.
class ActivityController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActivityController)
public:
    // `clock`, `scheduler` and the services in `platform` must outlive the controller. Its saved
    // files live in `dataDirectory`, taken with its "." and ".." components resolved.
    ActivityController(const Clock &clock, Scheduler &scheduler, const Platform &platform, BundleInfo bundle,
                       QString dataDirectory, QObject *parent = nullptr);
    ~ActivityController() override;

    QString dataDirectory() const;

    // The features, each with its own state, signals and texts.
    ActivityStorage &storage() const { return *m_storage; }
    ActivityTray &tray() const { return *m_tray; }
    TraySharing &sharing() const { return *m_sharing; }
    ActivityNotifications &notifications() const { return *m_notifications; }
    ActivityTimer &timer() const { return *m_timer; }
    CalendarActivity &calendarActivity() const { return *m_calendar; }
    CalendarHandoff &calendarHandoff() const { return *m_calendarHandoff; }

    // Runs once until stopped: refreshes the calendar, follows the system's events and
    // refreshes the calendar every 60 seconds.
    void start();
    // Undoes start(): timers, pending reads, observers and the calendar snapshot.
    void stop();
    bool isStarted() const { return m_started; }

    // The last user-facing failure of any activity operation. Every text assigned, even a
    // repeated one, counts as a new failure.
    std::optional<QString> lastError() const;
    void setLastError(const std::optional<QString> &message);
    quint64 failureRevision() const;
    std::optional<QString> latestFailureMessage() const;

    // Informational text that is not a failure, such as where a damaged file was preserved.
    std::optional<QString> lastNotice() const;
    // Saved files found damaged in this process; the next save of one copies it aside first.
    const QSet<QString> &damagedPersistenceFiles() const;

    // Restores the saved files once; later calls do nothing. start() and every tray operation
    // call it, so the saved state is in memory before it is read or changed.
    void loadIfNeeded();

    // Raised for the finished timer, posted notifications and calendar alerts.
    std::function<void(const HUD &)> onHUD;
    // Receives the upcoming events at every presentation (empty while they may not be read).
    std::function<void(const QList<CalendarEvent> &)> onRoutingEvents;

Q_SIGNALS:
    void objectWillChange();
    void lastErrorChanged(const std::optional<QString> &lastError);
    void lastNoticeChanged(const std::optional<QString> &lastNotice);

private:
    // Reactions to the system's notices, each in a later turn of the main loop while started.
    void followWallClock();
    void followActivation();
    void followTimeZone();
    void followCalendarStore();

    const Clock &m_clock;
    Scheduler &m_scheduler;
    Platform m_platform;
    BundleInfo m_bundle;
    bool m_started = false;
    ActivityStorage *m_storage = nullptr;
    ActivityTray *m_tray = nullptr;
    TraySharing *m_sharing = nullptr;
    ActivityNotifications *m_notifications = nullptr;
    ActivityTimer *m_timer = nullptr;
    CalendarActivity *m_calendar = nullptr;
    CalendarHandoff *m_calendarHandoff = nullptr;

    ScheduledTask m_calendarRefreshTimer;
    QList<QMetaObject::Connection> m_observers;
};
