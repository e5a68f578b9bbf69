#pragma once

// The calendar's own records besides the event: a calendar as the user sees it, the saved
// calendar settings and a span of time.

#include "Base/Json.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

// One calendar as shown to the user.
struct CalendarSource
{
    QString id;
    QString title;
    QString account;
    QString colorHex; // "#" and six upper-case hexadecimal digits
    bool isExcluded = false;

    bool operator==(const CalendarSource &) const = default;
};

template<class V> void visitFields(CalendarSource &r, V &v)
{
    v.field(QLatin1StringView("id"), r.id);
    v.field(QLatin1StringView("title"), r.title);
    v.field(QLatin1StringView("account"), r.account);
    v.field(QLatin1StringView("colorHex"), r.colorHex);
    v.field(QLatin1StringView("isExcluded"), r.isExcluded);
}

// The saved calendar choices ("calendar-settings.json"). Decoding repairs what it can: a lead
// out of range is clamped, an unreadable lead or alerts switch takes a default, and either marks
// the record `repaired` (which is never written). Only unreadable exclusions fail the whole file,
// since guessing them could show calendars the user had hidden.
struct CalendarSettings
{
    // Sorted and each once, so the file reads the same for the same choice.
    QStringList excludedCalendarIdentifiers;
    qint64 preEventLeadMinutes = DefaultLeadMinutes;
    bool alertsEnabled = false; // what a file without the key means
    bool repaired = false;

    static constexpr qint64 DefaultLeadMinutes = 15;
    static constexpr qint64 MaximumLeadMinutes = 1440;

    bool operator==(const CalendarSettings &) const = default;
};

template<class V> void visitFields(CalendarSettings &r, V &v)
{
    v.field(QLatin1StringView("excludedCalendarIdentifiers"), r.excludedCalendarIdentifiers);
    v.field(QLatin1StringView("preEventLeadMinutes"), r.preEventLeadMinutes);
    v.field(QLatin1StringView("alertsEnabled"), r.alertsEnabled);
}

bool fromJson(const QJsonObject &object, CalendarSettings *out, Json::DecodeError *error = nullptr);

// A span of time from start to end.
struct DateInterval
{
    QDateTime start;
    QDateTime end;

    // Holds at least one instant of the other; touching ends count.
    bool intersects(const DateInterval &other) const { return start <= other.end && other.start <= end; }
    // The event rule: an instant (start equal to end) lies in [start, end); any other span
    // overlaps when it starts before the end and ends after the start.
    bool overlapsEvent(const QDateTime &eventStart, const QDateTime &eventEnd) const
    {
        if (eventStart == eventEnd)
            return eventStart >= start && eventStart < end;
        return eventStart < end && eventEnd > start;
    }

    bool operator==(const DateInterval &) const = default;
};
