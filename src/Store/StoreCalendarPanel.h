#pragma once

#include "Store/CalendarPanel.h"

class CalendarActivity;
class CalendarHandoff;

// The calendar panel of the running application: the calendar activity and its hand-off.
class StoreCalendarPanel final : public CalendarPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StoreCalendarPanel)
public:
    // Both must outlive the panel.
    StoreCalendarPanel(CalendarActivity &calendar, CalendarHandoff &handoff, QObject *parent = nullptr);

    bool calendarEnabled() const override;
    CalendarAccessState calendarAccess() const override;
    bool isRefreshingCalendar() const override;
    bool calendarDetailsHidden() const override;
    const QList<CalendarEvent> &events() const override;
    QList<CalendarEvent> events(const QDateTime &day) const override;
    const QList<CalendarSource> &calendarSources() const override;
    CalendarSystem calendarSystem() const override;
    QDateTime selectedCalendarDate() const override;
    QDateTime calendarToday() const override;

    void loadSelectedDate(const QDateTime &date) override;
    void refreshCalendar() override;
    void requestCalendarAccess() override;
    void setCalendarExcluded(const QString &calendarIdentifier, bool excluded) override;
    void resetCalendarSources() override;
    void openCalendar(const QDateTime &date) override;
    void openEvent(const QString &eventId) override;
    void joinMeeting(const QString &eventId) override;

private:
    CalendarActivity &m_calendar;
    CalendarHandoff &m_handoff;
};
