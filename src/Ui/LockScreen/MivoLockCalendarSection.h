#pragma once

#include "Base/Scheduler.h"
#include "Models/ActivityModels.h"
#include "Ui/LockScreen/MivoLockCalendarContent.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

class CalendarPanel;
class Clock;
class MivoLockLabel;

// The calendar half of the lock-screen widget's middle row: whether events are coming and, only
// with private content allowed, the next one's title and start. While on screen it redraws
// every 30 seconds, so an event drops out after it ends even when the calendar publishes nothing.
class MivoLockCalendarSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoLockCalendarSection)

public:
    // Follows the panel's authorization and events. `clock` and `scheduler` must outlive
    // the section.
    MivoLockCalendarSection(CalendarPanel &calendar, bool showPrivateContent, const Clock &clock, Scheduler &scheduler,
                            QWidget *parent = nullptr);
    // Shows what setCalendar() gives it.
    MivoLockCalendarSection(bool showPrivateContent, const Clock &clock, Scheduler &scheduler,
                            QWidget *parent = nullptr);
    ~MivoLockCalendarSection() override;

    void setCalendar(CalendarAccessState authorization, const QList<MivoEvent> &events);

    bool showPrivateContent() const { return m_showPrivateContent; }
    // What is shown now.
    const MivoLockCalendarContent &content() const { return m_content; }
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
    QList<MivoEvent> m_events;
    MivoLockCalendarContent m_content;
    ScheduledTask m_timeline;

    MivoLockLabel *m_message = nullptr;
    MivoLockLabel *m_hidden = nullptr;
    MivoLockLabel *m_count = nullptr;
    MivoLockLabel *m_title = nullptr;
    MivoLockLabel *m_time = nullptr;
};
