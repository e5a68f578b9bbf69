#pragma once

#include "Platform/Applications.h"
#include "Store/CalendarPanel.h"

#include <QtCore/QPointer>

class CalendarActivity;
class CalendarHandoff;

// The calendar panel of the running application: the calendar activity and its hand-off, and
// the host's launches of a calendar application that wait on a share.
class StoreCalendarPanel final : public CalendarPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StoreCalendarPanel)
public:
    // Both must outlive the panel; `applications` may be null.
    StoreCalendarPanel(CalendarActivity &calendar, CalendarHandoff &handoff, Applications *applications = nullptr,
                       QObject *parent = nullptr);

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
    QStringList waitingFor() const override;
    void stopWaiting() override;

private:
    // The waiting launches of an installed calendar application.
    QList<WaitingLaunch> calendarLaunches() const;

    CalendarActivity &m_calendar;
    CalendarHandoff &m_handoff;
    QPointer<Applications> m_applications;
};
