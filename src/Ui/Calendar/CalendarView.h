#pragma once

#include "Ui/Calendar/CalendarPresentation.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class CalendarPanel;
class Clock;
class CalendarDayCell;
class CalendarSchedule;
class CalendarTextButton;
class IconButton;
class QAbstractButton;
class QLabel;
class QMenu;
class ShareWaitRow;
class UrlOpener;

// The calendar of the expanded panel: a six-week month grid with month stepping and a menu of
// calendar actions and source switches, beside the selected day's header and schedule; or, beside
// the media (condensed), the grid over a one-line summary of the day that opens the schedule in a
// popover. It keeps no calendar data: every render reads the calendar panel, and every
// action calls it.
class CalendarView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarView)

public:
    // The panel and clock must outlive the view; the opener (system settings) may be null.
    CalendarView(CalendarPanel &calendar, const Clock &clock, UrlOpener *opener, bool condensed,
                 QWidget *parent = nullptr);
    ~CalendarView() override;

    static constexpr int Height = 165;

    bool condensed() const { return m_condensed; }

    // Reads the panel and shows what it says now. Runs on every change it publishes.
    void render();

    // Parts, for tests and the control server.
    QString monthTitle() const;
    QStringList weekdayTitles() const;
    QList<CalendarDayCell *> dayCells() const { return m_cells; }
    IconButton *previousMonthButton() const { return m_previous; }
    IconButton *nextMonthButton() const { return m_next; }
    IconButton *menuButton() const { return m_menuButton; }
    // The full layout's parts (null when condensed).
    QString weekdayTitle() const;
    QString dayNumberTitle() const;
    IconButton *openCalendarButton() const { return m_openCalendar; }
    CalendarTextButton *todayButton() const { return m_today; }
    CalendarSchedule *schedule() const { return m_schedule; }
    // "Waiting for <share>…" while the calendar application's launch waits on a share.
    ShareWaitRow *waitRow() const { return m_wait; }
    // The condensed layout's summary and its popover (null when closed).
    QAbstractButton *summaryButton() const { return m_summary; }
    QString summaryTitle() const;
    QString summaryDetail() const;
    QString summaryCount() const;
    bool showsCondensedSchedule() const { return m_popover != nullptr; }
    QWidget *condensedPopover() const { return m_popover; }
    CalendarSchedule *popoverSchedule() const;

    // The menu as it would open now: "Today", "Refresh schedule", "Open calendar app" and, when
    // details show and there are calendars, a divider and one switch per calendar.
    QMenu *makeMenu(QWidget *parent);
    // Steps the selection by months, its day clamped to the new month's length.
    void moveMonth(int months);
    void openCondensedSchedule();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeMonthHeader();
    QWidget *makeMonthGrid();
    QWidget *makeDayHeader(QLabel **weekday, QLabel **number);
    void showMenu();
    void selectToday();
    void openSelectedDay();

    CalendarPanel &m_calendar;
    const Clock &m_clock;
    UrlOpener *m_opener;
    const bool m_condensed;
    CalendarPresentation::Inputs m_inputs;

    QLabel *m_monthTitle = nullptr;
    IconButton *m_previous = nullptr;
    IconButton *m_next = nullptr;
    IconButton *m_menuButton = nullptr;
    QList<QLabel *> m_weekdays;
    QList<CalendarDayCell *> m_cells;
    QLabel *m_weekday = nullptr;
    QLabel *m_dayNumber = nullptr;
    IconButton *m_openCalendar = nullptr;
    CalendarTextButton *m_today = nullptr;
    CalendarSchedule *m_schedule = nullptr;
    ShareWaitRow *m_wait = nullptr;
    QAbstractButton *m_summary = nullptr;
    QPointer<QWidget> m_popover;
    QLabel *m_popoverWeekday = nullptr;
    QLabel *m_popoverNumber = nullptr;
    QPointer<CalendarSchedule> m_popoverSchedule;
};
