#pragma once

#include "Base/Scheduler.h"
#include "Models/ActivityModels.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <functional>

class ActivityNotifications;
class ActivityStorage;
class Clock;
struct HUD;

// The countdown timer: one run at a time, saved across launches, with one wake-up at its end
// and a native notification scheduled for that end while native delivery is on.
class ActivityTimer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActivityTimer)
public:
    // Everything given must outlive the timer.
    ActivityTimer(const Clock &clock, Scheduler &scheduler, ActivityStorage &storage,
                  ActivityNotifications &notifications, QObject *parent = nullptr);
    ~ActivityTimer() override;

    const TimerState &state() const { return m_timer; }
    // Names the current timer run; replaced each time the timer is started or cancelled.
    QUuid activityIdentifier() const { return m_activityIdentifier; }
    // Raised whenever the wall clock may have jumped (activation, a clock change, waking), so
    // timer views can restart their countdown from the end date.
    quint64 clockRevision() const { return m_clockRevision; }

    // Starts a countdown of more than 0 seconds and at most a year, replacing any other.
    void start(double seconds);
    // Pauses a running countdown, keeping the time left.
    void pause();
    // Resumes a paused countdown; does nothing otherwise.
    void resume();
    // Ends any countdown; also an idle one gets a new run.
    void cancel();
    static constexpr double MaximumTimerSeconds = 31'536'000;
    // "Tessaryn.timer." followed by UUID text (either letter case).
    static bool isTimerNotificationIdentifier(QStringView text);

    // Puts a run in place as the timer's own work leaves it, without saving it or arming
    // anything, for views that show a run as it stands.
    void setState(const TimerState &timer, const QUuid &run);

    // Reads the saved timer; the storage's one-time restore calls it.
    void restore();
    static QString timerFileName();

    // While active the timer wakes at the end of a running countdown; inactive it never wakes.
    void setActive(bool active);
    // The wall clock may have jumped: the time left is worked out afresh and the wake-up re-armed.
    void followClock();
    // Finishes a countdown whose end has passed, and publishes the time left of one that runs.
    void update();
    // Arms the one wake-up at the end of a running countdown, or none.
    void updateCountdown();
    // Schedules the native notification of a running countdown's end, when native delivery is on.
    void scheduleNotification();
    // Withdraws the pending native notification, and with `removeDelivered` the one shown.
    void removeNotification(bool removeDelivered);

    // Raised when a countdown finishes.
    std::function<void(const HUD &)> onHUD;

    static QString timerDurationText();
    static QString timerFinishedTitle();
    static QString timerFinishedBody();

Q_SIGNALS:
    void objectWillChange();
    void timerChanged(const TimerState &timer);

private:
    void publish(const TimerState &timer);
    bool save();

    const Clock &m_clock;
    Scheduler &m_scheduler;
    ActivityStorage &m_storage;
    ActivityNotifications &m_notifications;
    bool m_active = false;
    TimerState m_timer;
    QUuid m_activityIdentifier = QUuid::createUuid();
    quint64 m_clockRevision = 0;
    qint64 m_notificationRevision = 0;
    ScheduledTask m_countdown;
};
