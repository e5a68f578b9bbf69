#pragma once

// The activities the panel shows: calendar events, file tray entries, the timer and in-app
// notifications. Plain value records, compared field by field and coded with Json.

#include "Base/Json.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

#include <optional>

// Identifier of the time zone the machine is set to; the zone of an event made without one.
QString currentTimeZoneIdentifier();

// One calendar event.
struct CalendarEvent
{
    QString id;
    QString title;
    QDateTime start;
    QDateTime end;
    QString calendarName;
    QString colorHex;
    QString location; // empty when the event has none
    std::optional<QUrl> meetingURL;
    QString timeZoneIdentifier = currentTimeZoneIdentifier();
    bool isAllDay = false;
    QString calendarIdentifier;

    bool operator==(const CalendarEvent &) const = default;
};

template<class V> void visitFields(CalendarEvent &r, V &v)
{
    using namespace Json;
    v.field(QLatin1StringView("id"), r.id);
    v.field(QLatin1StringView("title"), r.title);
    v.field(QLatin1StringView("start"), r.start, Date);
    v.field(QLatin1StringView("end"), r.end, Date);
    v.field(QLatin1StringView("calendarName"), r.calendarName);
    v.field(QLatin1StringView("colorHex"), r.colorHex);
    v.field(QLatin1StringView("location"), r.location);
    v.field(QLatin1StringView("meetingURL"), r.meetingURL);
    v.field(QLatin1StringView("timeZoneIdentifier"), r.timeZoneIdentifier);
    v.field(QLatin1StringView("isAllDay"), r.isAllDay);
    v.field(QLatin1StringView("calendarIdentifier"), r.calendarIdentifier);
}

// One file tray entry. Decoding tolerates missing keys (older tray files lack some), but
// never a missing url.
struct TrayFile
{
    QUuid id = QUuid::createUuid();
    QUrl url;
    QString name;
    std::optional<QByteArray> bookmarkData;
    bool isAvailable = true;
    std::optional<QString> accessError;
    // Handed over and saved, but not yet checked: the tray checks it as it adds a file.
    std::optional<bool> pending;

    bool operator==(const TrayFile &) const = default;
};

template<class V> void visitFields(TrayFile &r, V &v)
{
    using namespace Json;
    v.field(QLatin1StringView("id"), r.id, Missing::KeepValue);
    v.field(QLatin1StringView("url"), r.url);
    v.field(QLatin1StringView("name"), r.name, Missing::KeepValue);
    v.field(QLatin1StringView("bookmarkData"), r.bookmarkData);
    v.field(QLatin1StringView("isAvailable"), r.isAvailable, Missing::KeepValue);
    v.field(QLatin1StringView("accessError"), r.accessError);
    v.field(QLatin1StringView("pending"), r.pending);
}

// The last path component of a URL, percent-decoded; "/" for the root.
QString lastPathComponent(const QUrl &url);

// The timer. A new record is a stopped timer; every key may be missing when decoding.
struct TimerState
{
    bool running = false;
    double remaining = 0; // seconds; for a running timer with an end date, the end date rules
    double duration = 0;  // seconds
    std::optional<QDateTime> endsAt;
    std::optional<QString> notificationIdentifier;

    // Seconds left at the instant: never negative, never above the duration, 0 for a timer
    // without a finite duration. The countdown, the timer views and snapshots all use it.
    double remainingAt(const QDateTime &at) const;
    // A copy whose remaining is remainingAt(at); every other field is unchanged.
    TimerState snapshot(const QDateTime &at) const;

    bool operator==(const TimerState &) const = default;
};

template<class V> void visitFields(TimerState &r, V &v)
{
    using namespace Json;
    v.field(QLatin1StringView("running"), r.running, Missing::KeepValue);
    v.field(QLatin1StringView("remaining"), r.remaining, Missing::KeepValue);
    v.field(QLatin1StringView("duration"), r.duration, Missing::KeepValue);
    v.field(QLatin1StringView("endsAt"), r.endsAt, Date);
    v.field(QLatin1StringView("notificationIdentifier"), r.notificationIdentifier);
}

// One in-app notification. A record made without an id or date gets a new one and now.
struct Notification
{
    QUuid id = QUuid::createUuid();
    QString title;
    QString body;
    QDateTime date = QDateTime::currentDateTimeUtc();
    QString source; // the origin label shown with it
    // The source application's icon name in the desktop's icon theme, where one is known.
    std::optional<QString> sourceIcon;
    // Read from another program's notification (kept in memory only): cleared with the mirror.
    bool mirrored = false;

    bool operator==(const Notification &) const = default;
};

template<class V> void visitFields(Notification &r, V &v)
{
    using namespace Json;
    v.field(QLatin1StringView("id"), r.id);
    v.field(QLatin1StringView("title"), r.title);
    v.field(QLatin1StringView("body"), r.body);
    v.field(QLatin1StringView("date"), r.date, Date);
    v.field(QLatin1StringView("source"), r.source);
    v.field(QLatin1StringView("sourceIcon"), r.sourceIcon);
}

// The saved activity settings: whether posted notifications also go to the system, and the
// token a notification link must carry (none: links are refused). Decoding takes a missing or
// null key as none and refuses a value of another type; the token's form is checked by
// whoever restores it.
struct ActivitySettings
{
    // None until the user allowed or stopped native delivery: off, unless the notification
    // service already counts this program as authorized.
    std::optional<bool> nativeNotificationsEnabled;
    std::optional<QString> incomingURLToken;

    bool operator==(const ActivitySettings &) const = default;
};

template<class V> void visitFields(ActivitySettings &r, V &v)
{
    using namespace Json;
    v.field(QLatin1StringView("nativeNotificationsEnabled"), r.nativeNotificationsEnabled);
    v.field(QLatin1StringView("incomingURLToken"), r.incomingURLToken);
}

// JSON coding. Encoding fails (nullopt) on a number that is not finite or an invalid date,
// rather than writing a record that could not be read back.
std::optional<QJsonObject> toJson(const CalendarEvent &event, Json::EncodeError *error = nullptr);
std::optional<QJsonObject> toJson(const TrayFile &file, Json::EncodeError *error = nullptr);
std::optional<QJsonObject> toJson(const TimerState &timer, Json::EncodeError *error = nullptr);
std::optional<QJsonObject> toJson(const Notification &notification, Json::EncodeError *error = nullptr);

bool fromJson(const QJsonObject &object, CalendarEvent *out, Json::DecodeError *error = nullptr);
// A missing name is taken from the url.
bool fromJson(const QJsonObject &object, TrayFile *out, Json::DecodeError *error = nullptr);
bool fromJson(const QJsonObject &object, TimerState *out, Json::DecodeError *error = nullptr);
bool fromJson(const QJsonObject &object, Notification *out, Json::DecodeError *error = nullptr);
std::optional<QJsonObject> toJson(const ActivitySettings &settings, Json::EncodeError *error = nullptr);
bool fromJson(const QJsonObject &object, ActivitySettings *out, Json::DecodeError *error = nullptr);
