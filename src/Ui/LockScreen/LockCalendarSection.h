#pragma once

#include "Base/Scheduler.h"
#include "Models/ActivityModels.h"
#include "Ui/LockScreen/LockCalendarContent.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

class CalendarPanel;
class Clock;
class LockLabel;

// The calendar half of the lock-screen widget's middle row: whether events are coming and, only
// with private content allowed, the next one's title and start. While on screen it redraws
// every 30 seconds, so an event drops out after it ends even when the calendar publishes nothing.
class LockCalendarSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LockCalendarSection)

public:
    // Follows the panel's authorization and events. `clock` and `scheduler` must outlive
    // the section.
    LockCalendarSection(CalendarPanel &calendar, bool showPrivateContent, const Clock &clock, Scheduler &scheduler,
                        QWidget *parent = nullptr);
    // Shows what setCalendar() gives it.
    LockCalendarSection(bool showPrivateContent, const Clock &clock, Scheduler &scheduler, QWidget *parent = nullptr);
    ~LockCalendarSection() override;

    void setCalendar(CalendarAccessState authorization, const QList<CalendarEvent> &events);

    bool showPrivateContent() const { return m_showPrivateContent; }
    // What is shown now.
    const LockCalendarContent &content() const { return m_content; }
    bool isTimelineRunning() const { return m_timeline.isActive(); }

    static constexpr Scheduler::Duration TimelineInterval{30'000};

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void render();
    // Starts the 30-second timeline afresh from now, while on screen.
    void restartTimeline();

    const Clock &m_clock;
    Scheduler &m_scheduler;
    bool m_showPrivateContent;
    CalendarAccessState m_authorization = CalendarAccessState::notRequested;
    QList<CalendarEvent> m_events;
    LockCalendarContent m_content;
    ScheduledTask m_timeline;

    LockLabel *m_message = nullptr;
    LockLabel *m_hidden = nullptr;
    LockLabel *m_count = nullptr;
    LockLabel *m_title = nullptr;
    LockLabel *m_time = nullptr;
};
