#pragma once

#include "Models/ActivityModels.h"
#include "Models/CalendarAccessState.h"
#include "Models/CalendarSystem.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>
#include <QtGui/QColor>

#include <functional>
#include <optional>

class CalendarPanel;

// What the calendar view shows, worked out from the calendar panel's published state: the
// month grid's days, the texts of days and events, and which state the schedule is in. Pure
// functions of their inputs, so the view keeps nothing and the rules are testable without it.
class CalendarPresentation final
{
public:
    // The panel's calendar state at one render.
    struct Inputs
    {
        CalendarSystem calendar;
        QLocale locale;
        QDateTime now;
        bool calendarEnabled = true;
        bool detailsHidden = false;
        CalendarAccessState authorization = CalendarAccessState::notRequested;
        bool refreshing = false;
        QDateTime selected;
        QDateTime today;
        bool hasSources = false;
        // The selected day's events in display order.
        QList<CalendarEvent> dayEvents;

        static Inputs read(const CalendarPanel &calendar, const QDateTime &now, const QLocale &locale = QLocale());
    };

    // The schedule's states, in the order they are tested.
    enum class Schedule { off, detailsHidden, reviewSources, noAccess, loading, events, empty };

    // One day of the month grid.
    struct Day
    {
        QDateTime date;
        bool selected = false;
        bool today = false;
        bool inSelectedMonth = false;
        qsizetype eventCount = 0;
        // The distinct colour texts of the day's events, ascending, at most three.
        QStringList dotColors;
        QString dateText; // the day in the complete date style
        QString number;   // the day of the month

        bool operator==(const Day &) const = default;
        QString helpText() const;
        QString accessibleValue() const;
    };

    CalendarPresentation() = delete;

    // The 42 days of the six-week grid around the selected day, each a start of day.
    static QList<QDateTime> gridDays(const CalendarSystem &calendar, const QDateTime &selected);
    // Every grid day with its state; eventsOn answers a day's events.
    static QList<Day> grid(const Inputs &inputs,
                           const std::function<QList<CalendarEvent>(const QDateTime &)> &eventsOn);
    // The very short weekday names in grid order, starting on the calendar's first weekday.
    static QStringList weekdays(const CalendarSystem &calendar, const QLocale &locale);
    // The selected date moved by whole months, its day clamped to the shorter month.
    static std::optional<QDateTime> movedMonth(const CalendarSystem &calendar, const QDateTime &selected, int months);

    static QString monthTitle(const Inputs &inputs);
    static QString weekdayTitle(const Inputs &inputs);
    static QString dayNumber(const Inputs &inputs, const QDateTime &date);
    static bool selectedIsToday(const Inputs &inputs);

    // A day's events in display order: all-day first, then by start, then by title; stable.
    static QList<CalendarEvent> dayEvents(QList<CalendarEvent> events);
    static Schedule schedule(const Inputs &inputs);
    static QString timeDescription(const Inputs &inputs, const CalendarEvent &event);
    static QString sourceDescription(const CalendarEvent &event);
    // The no-access state's second line.
    static QString accessDetail(CalendarAccessState authorization);
    static bool canRequestAccess(CalendarAccessState authorization);
    static bool offersSettings(CalendarAccessState authorization);

    static QString condensedTitle(const Inputs &inputs);
    static QString condensedDetail(const Inputs &inputs);
    // "+N" for the events after the first; empty with fewer than two.
    static QString furtherEvents(const Inputs &inputs);

    // The colour of a "#RRGGBB" text (the grey of the system for anything unreadable).
    static QColor calendarColor(QStringView text);
    static const QColor &systemGray();
};
