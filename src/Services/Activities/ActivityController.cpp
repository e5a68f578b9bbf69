/*
 * Builds the activity features over one storage, passes their signals and HUDs on to whoever
 * watches the controller, and drives them between start() and stop(). The constructor only wires
 * things up; start() loads the saved state, brings each feature up to date and connects the
 * system's notices. Those notices and the periodic calendar refresh do their work in a posted call
 * that tests m_started again, so a call still queued when stop() runs finds the controller stopped
 * and does nothing.
 */
#include "Services/Activities/ActivityController.h"

#include "Base/Clock.h"
#include "Models/HUD.h"
#include "Platform/CalendarStore.h"
#include "Platform/Workspace.h"
#include "Services/Activities/ActivityNotifications.h"
#include "Services/Activities/ActivityStorage.h"
#include "Services/Activities/ActivityTimer.h"
#include "Services/Activities/ActivityTray.h"
#include "Services/Activities/CalendarActivity.h"
#include "Services/Activities/CalendarAlerts.h"
#include "Services/Activities/CalendarHandoff.h"
#include "Services/Activities/TraySharing.h"

#include <QtCore/QPointer>

using namespace std::chrono_literals;

// Members are initialised in the order the class declares them, so the storage must stay declared
// before the features that take it, the tray before the sharing, the notifications before the
// timer and the calendar before its hand-off. The features are given m_bundle because the
// parameter has been moved from by then. With the controller as their parent, Qt deletes them
// along with it.
ActivityController::ActivityController(const Clock &clock, Scheduler &scheduler, const Platform &platform,
                                       BundleInfo bundle, QString dataDirectory, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_scheduler(scheduler),
      m_platform(platform),
      m_bundle(std::move(bundle)),
      m_storage(new ActivityStorage(dataDirectory, this)),
      m_tray(new ActivityTray(*m_storage, scheduler, platform, this)),
      m_sharing(new TraySharing(*m_storage, *m_tray, platform, this)),
      m_notifications(new ActivityNotifications(clock, *m_storage, platform, m_bundle, this)),
      m_timer(new ActivityTimer(clock, scheduler, *m_storage, *m_notifications, this)),
      m_calendar(new CalendarActivity(clock, scheduler, *m_storage, platform, m_bundle, this)),
      m_calendarHandoff(new CalendarHandoff(*m_calendar, *m_storage, platform, this))
{
    // Whoever watches the controller hears every feature's changes, in the order they happen.
    connect(m_storage, &ActivityStorage::objectWillChange, this, &ActivityController::objectWillChange);
    connect(m_tray, &ActivityTray::objectWillChange, this, &ActivityController::objectWillChange);
    connect(m_notifications, &ActivityNotifications::objectWillChange, this, &ActivityController::objectWillChange);
    connect(m_timer, &ActivityTimer::objectWillChange, this, &ActivityController::objectWillChange);
    connect(m_calendar, &CalendarActivity::objectWillChange, this, &ActivityController::objectWillChange);
    connect(m_storage, &ActivityStorage::lastErrorChanged, this, &ActivityController::lastErrorChanged);
    connect(m_storage, &ActivityStorage::lastNoticeChanged, this, &ActivityController::lastNoticeChanged);
    // The steps are only registered here; each feature's restore() waits until the storage runs
    // them.
    m_storage->addRestoreStep([this] { m_notifications->restore(); });
    m_storage->addRestoreStep([this] { m_tray->restore(); });
    m_storage->addRestoreStep([this] { m_timer->restore(); });
    // The timer's native notification follows the permission.
    m_notifications->onNativeDeliveryChanged = [this](bool granted) {
        if (granted)
            m_timer->scheduleNotification();
        else
            m_timer->removeNotification(true);
    };
    // The handler is looked up at each call and not copied, so one that is set or replaced after
    // construction is the one that hears. Without a handler the HUD is dropped.
    const auto raise = [this](const HUD &hud) {
        if (onHUD)
            onHUD(hud);
    };
    m_notifications->onHUD = raise;
    m_timer->onHUD = raise;
    m_calendar->alerts().onHUD = raise;
    m_calendar->onRoutingEvents = [this](const QList<CalendarEvent> &events) {
        if (onRoutingEvents)
            onRoutingEvents(events);
    };
}

// Ends the system's notices while the members still exist; QObject's own destructor would drop the
// connections only after they are gone. After stop() the list is already empty.
ActivityController::~ActivityController()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_observers))
        disconnect(connection);
}

void ActivityController::start()
{
    if (m_started)
        return;
    // Set first, so that the steps below see a started controller.
    m_started = true;
    m_timer->setActive(true);
    m_calendar->setActive(true);
    // The saved state has to be in memory before the timer is updated and its notification
    // scheduled below, or both would work on a countdown not yet restored.
    loadIfNeeded();
    m_tray->restoreFileAccessInBackground();
    m_calendar->refreshCalendar();
    m_notifications->refreshNotificationAuthorization();
    m_timer->update();
    m_timer->updateCountdown();
    m_timer->scheduleNotification();

    // System events are handled in a later turn of the main loop, and only while started.
    QPointer<ActivityController> self(this);
    // Wraps a reaction in a slot that merely posts it. The posted call can outlive the controller,
    // so it holds only the guarded pointer, which turns null on destruction. The slot itself may
    // use `this`, because its connection ends with the controller.
    auto later = [self, this](void (ActivityController::*reaction)()) {
        return [self, this, reaction] {
            m_scheduler.post([self, reaction] {
                if (self && self->m_started)
                    (self.data()->*reaction)();
            });
        };
    };
    // A platform may come without a workspace or a calendar store; the periodic refresh below runs
    // all the same.
    if (m_platform.workspace) {
        m_observers.append(connect(m_platform.workspace, &Workspace::applicationDidBecomeActive, this,
                                   later(&ActivityController::followActivation)));
        m_observers.append(connect(m_platform.workspace, &Workspace::systemClockDidChange, this,
                                   later(&ActivityController::followWallClock)));
        m_observers.append(connect(m_platform.workspace, &Workspace::systemTimeZoneDidChange, this,
                                   later(&ActivityController::followTimeZone)));
        m_observers.append(
            connect(m_platform.workspace, &Workspace::didWake, this, later(&ActivityController::followWallClock)));
    }
    if (m_platform.calendarStore)
        m_observers.append(connect(m_platform.calendarStore, &CalendarStore::changed, this,
                                   later(&ActivityController::followCalendarStore)));
    // The tick posts the refresh instead of running it, so a stop() between the two is still seen.
    m_calendarRefreshTimer = m_scheduler.every(60s, 10s, [self, this] {
        m_scheduler.post([self] {
            if (self && self->m_started)
                self->m_calendar->refreshCalendar();
        });
    });
}

// Calendar entries and permissions may have changed while another application was in front, so
// both are asked for again.
void ActivityController::followActivation()
{
    m_calendar->refreshCalendar();
    m_notifications->refreshNotificationAuthorization();
    m_timer->followClock();
}

void ActivityController::stop()
{
    // Cleared before anything is torn down, so that reactions already posted find the controller
    // stopped.
    m_started = false;
    m_timer->setActive(false);
    m_calendarRefreshTimer.cancel();
    for (const QMetaObject::Connection &connection : std::as_const(m_observers))
        disconnect(connection);
    // Emptied so that a later start() begins with a fresh list and the destructor has nothing left
    // to disconnect.
    m_observers.clear();
    m_notifications->stop();
    // Ends any share, then the tray's own accesses; a pending native timer notification stays,
    // so a countdown that ends while the application is not running is still announced.
    m_sharing->endSharing();
    m_tray->releaseAccesses();
    m_calendar->stop();
}

QString ActivityController::dataDirectory() const { return m_storage->dataDirectory(); }

std::optional<QString> ActivityController::lastError() const { return m_storage->lastError(); }

// The storage holds the one error that the features and the controller share; the change comes
// back out through the signal connected in the constructor.
void ActivityController::setLastError(const std::optional<QString> &message) { m_storage->setLastError(message); }

quint64 ActivityController::failureRevision() const { return m_storage->failureRevision(); }

std::optional<QString> ActivityController::latestFailureMessage() const { return m_storage->latestFailureMessage(); }

std::optional<QString> ActivityController::lastNotice() const { return m_storage->lastNotice(); }

const QSet<QString> &ActivityController::damagedPersistenceFiles() const { return m_storage->damagedFiles(); }

void ActivityController::loadIfNeeded() { m_storage->loadIfNeeded(); }

// Serves a changed clock and a wake from sleep alike. For a countdown that ends at 12:10, a clock
// moved from 12:00 to 12:04 leaves six minutes instead of ten, so whatever waits for that end must
// be set again.
void ActivityController::followWallClock()
{
    m_timer->followClock();
    // The clock's wait was measured from the old wall time (or slept through): the refresh
    // arms it afresh from the time now.
    m_calendar->alerts().stopCalendarActivityClock();
    m_calendar->refreshCalendar();
    // The system notification moves to the time now left before the same end.
    m_timer->scheduleNotification();
}

// The zone comes first because the calendar day depends on it: 23:30 UTC on 1 May is already 2 May
// at UTC+2. The events are refreshed last, once zone and day are right.
void ActivityController::followTimeZone()
{
    m_calendar->followSystemTimeZone();
    m_calendar->updateCalendarDay();
    m_calendar->refreshCalendar();
}

void ActivityController::followCalendarStore() { m_calendar->followStoreChange(); }
