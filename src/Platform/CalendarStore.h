#pragma once

#include "Base/EnumText.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>
#include <QtCore/QUrl>
#include <QtGui/QColor>

#include <functional>
#include <memory>
#include <optional>

// The calendar database of the user: calendars and events, read on a worker thread. Whether
// the application may read it at all is CalendarAuthorization's matter.

// An event's status; the raw values are the calendar store's own codes.
enum class CalendarEventStatus { none = 0, confirmed = 1, tentative = 2, canceled = 3 };
// An attendee's answer; the raw values are the calendar store's own codes.
enum class CalendarParticipantStatus {
    unknown = 0,
    pending = 1,
    accepted = 2,
    declined = 3,
    tentative = 4,
    delegated = 5,
    completed = 6,
    inProcess = 7,
};

inline constexpr auto CalendarEventStatusTexts = enumText<CalendarEventStatus>(
    {{CalendarEventStatus::none, u"none"},
     {CalendarEventStatus::confirmed, u"confirmed"},
     {CalendarEventStatus::tentative, u"tentative"},
     {CalendarEventStatus::canceled, u"canceled"}});
inline constexpr auto CalendarParticipantStatusTexts = enumText<CalendarParticipantStatus>(
    {{CalendarParticipantStatus::unknown, u"unknown"},
     {CalendarParticipantStatus::pending, u"pending"},
     {CalendarParticipantStatus::accepted, u"accepted"},
     {CalendarParticipantStatus::declined, u"declined"},
     {CalendarParticipantStatus::tentative, u"tentative"},
     {CalendarParticipantStatus::delegated, u"delegated"},
     {CalendarParticipantStatus::completed, u"completed"},
     {CalendarParticipantStatus::inProcess, u"inProcess"}});

QString toString(CalendarEventStatus status);
bool fromString(QStringView text, CalendarEventStatus *out);
QString toString(CalendarParticipantStatus status);
bool fromString(QStringView text, CalendarParticipantStatus *out);

// One calendar as the store describes it.
struct CalendarStoreCalendar
{
    QString identifier;
    QString title;
    // The account the calendar belongs to; none when the store names no account.
    std::optional<QString> sourceTitle;
    // None when the calendar has no colour; an invalid colour has no RGB form.
    std::optional<QColor> color;

    bool operator==(const CalendarStoreCalendar &) const = default;
};

struct CalendarStoreAttendee
{
    bool isCurrentUser = false;
    CalendarParticipantStatus participantStatus = CalendarParticipantStatus::unknown;

    bool operator==(const CalendarStoreAttendee &) const = default;
};

// One event, or one occurrence of a repeating event, as the store returns it. Fields are
// optional where the store may leave them out.
struct CalendarStoreEvent
{
    std::optional<QString> eventIdentifier;
    QString calendarItemIdentifier;
    std::optional<QString> title;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    // For an occurrence of a repeating event that was moved or changed apart from its series, the
    // start the series gave it; none otherwise.
    std::optional<QDateTime> replacedStart;
    // None for an event the store no longer files under a calendar.
    std::optional<CalendarStoreCalendar> calendar;
    std::optional<QString> location;
    std::optional<QString> structuredLocationTitle;
    CalendarEventStatus status = CalendarEventStatus::none;
    QList<CalendarStoreAttendee> attendees;
    // None for a floating event, which happens at the same wall time in every zone.
    std::optional<QString> timeZoneIdentifier;
    bool isAllDay = false;
    std::optional<QUrl> url;
    std::optional<QString> notes;

    bool operator==(const CalendarStoreEvent &) const = default;
};

// What a read left out.
enum class CalendarShortfallKind {
    // Some occurrences of one event, for a bound: it repeats more often than a day's list can
    // hold, or working them out took too long.
    occurrences,
    // Some or all of a calendar's events: the store failed or did not answer in time, or the
    // calendar could not be read within its bounds.
    calendar,
};

// Why a read left something out.
enum class CalendarShortfallReason {
    // An event repeats more often than a day's list holds, or working it out took too long; a
    // calendar's store failed or did not answer in time.
    tooOften,
    // An event lists more extra or excluded dates than are read of one event.
    tooManyDates,
    // An event's rule could not be understood.
    notUnderstood,
    // An event names a time zone that cannot be used; it is shown at its own offset from UTC.
    zoneUnusable,
    // A calendar holds more events in the read weeks than a read keeps; those nearest to now are kept.
    tooManyEvents,
};

// An event, or a calendar, a read gave only in part.
struct CalendarStoreShortfall
{
    QString calendarIdentifier;
    QString calendarTitle;
    // Empty for a calendar's shortfall.
    QString eventTitle;
    CalendarShortfallKind kind = CalendarShortfallKind::occurrences;
    CalendarShortfallReason reason = CalendarShortfallReason::tooOften;

    bool operator==(const CalendarStoreShortfall &) const = default;
};

// One reader's view of the database. Used on one thread at a time; it answers from the state
// of the database at its last reset(), so one read sees one consistent picture.
class CalendarStoreConnection
{
public:
    CalendarStoreConnection() = default;
    virtual ~CalendarStoreConnection() = default;
    CalendarStoreConnection(const CalendarStoreConnection &) = delete;
    CalendarStoreConnection &operator=(const CalendarStoreConnection &) = delete;

    // Drops what the connection has cached, so the next calls see the database as it is now.
    virtual void reset() = 0;
    // Every calendar of events, in the store's order.
    virtual QList<CalendarStoreCalendar> calendars() = 0;
    // The events of the given calendars that overlap [start, end], repeating events expanded
    // into their occurrences, in the store's order.
    virtual QList<CalendarStoreEvent> events(const QDateTime &start, const QDateTime &end,
                                             const QStringList &calendarIdentifiers) = 0;
    // Takes one calendar's events as soon as that calendar is read, or null while the read still
    // waits on calendars; false gives the rest of the read up.
    using CalendarEvents = std::function<bool(const QList<CalendarStoreEvent> *events)>;
    // As events(), but handing each calendar's events over as that calendar is done, on the calling
    // thread, so one slow calendar never holds the others back.
    virtual void readEvents(const QDateTime &start, const QDateTime &end, const QStringList &calendarIdentifiers,
                            const CalendarEvents &take)
    {
        const QList<CalendarStoreEvent> all = events(start, end, calendarIdentifiers);
        take(&all);
    }
    // The events the reads since the last reset() gave only in part, each once.
    virtual QList<CalendarStoreShortfall> shortfalls() const { return {}; }
};

class CalendarStore : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarStore)
public:
    using QObject::QObject;
    ~CalendarStore() override = default;

    // A new connection; may be called on any thread.
    virtual std::unique_ptr<CalendarStoreConnection> openConnection() const = 0;

Q_SIGNALS:
    // Something in the database changed (on the main thread).
    void changed();
};
