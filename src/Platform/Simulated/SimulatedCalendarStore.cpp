/*
 * Keeps calendars and events as immutable snapshots and answers range queries by expanding
 * repeating events. Every change goes through replace, which copies the current snapshot, edits
 * the copy and swaps it in under a mutex before changed() is emitted. A connection holds on to one
 * snapshot until its reset, so a swap never disturbs a read in progress. Scenario JSON passes
 * through the read functions below, which fill their output only when the whole entry is valid;
 * the store is touched afterwards, when the resulting function runs.
 */
#include "Platform/Simulated/SimulatedCalendarStore.h"

#include "Base/Json.h"
#include "Models/TimeZones.h"
#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>
#include <QtCore/QPointer>
#include <QtCore/QSet>

namespace {

// Stops a repeating event that would never reach the range from spinning for long.
constexpr int MaximumOccurrenceSteps = 100'000;

QDateTime systemNow() { return QDateTime::currentDateTimeUtc(); }

// The occurrence `step` repeats after the first, counted in the event's own wall time so a
// daily event stays at its hour across a daylight-saving change.
QDateTime repeated(const QDateTime &first, const SimulatedCalendarStore::Recurrence &rule, int step)
{
    using Frequency = SimulatedCalendarStore::Recurrence::Frequency;
    // Stays within int for scenario rules: an interval of at most 10000 times a step below 100000
    // is under 1,000,000,000.
    const int amount = rule.interval * step;
    switch (rule.frequency) {
    case Frequency::daily:
        return first.addDays(amount);
    case Frequency::weekly:
        // Widened first, because seven times that largest amount would no longer fit in an int.
        return first.addDays(qint64(amount) * 7);
    case Frequency::monthly:
        // Counting from the first occurrence keeps the day of the month: January 31 gives February
        // 28 in a common year, then March 31. Stepping from the previous occurrence would stay on
        // the 28th.
        return first.addMonths(amount);
    }
    return first;
}

// Gives the instant in the event's zone, or in the computer's local zone when the event names none
// or an unknown one. The instant itself does not change, only the wall time that repeated counts
// in.
QDateTime inEventZone(const QDateTime &date, const std::optional<QString> &zone)
{
    if (zone) {
        const QTimeZone timeZone = TimeZones::zone(*zone);
        if (timeZone.isValid())
            return date.toTimeZone(timeZone);
    }
    return date.toLocalTime();
}

// "now", "today" or "tomorrow", optionally followed by signed amounts such as "+1h30m" or "-2d".
std::optional<QDateTime> relativeDate(QStringView text, const QDateTime &now)
{
    QDateTime base;
    const QDateTime local = now.toLocalTime();
    qsizetype at = 0;
    if (text.startsWith(u"now")) {
        base = local;
        at = 3;
    } else if (text.startsWith(u"today")) {
        // Asks for the start of the day rather than assuming 00:00, which some zones skip when
        // their clocks change.
        base = local.date().startOfDay();
        at = 5;
    } else if (text.startsWith(u"tomorrow")) {
        base = local.date().addDays(1).startOfDay();
        at = 8;
    } else {
        return std::nullopt;
    }
    // The sign carries over to the amounts after it, so "+1h30m" adds 90 minutes and "+1d-2h" adds
    // a day and takes off two hours. Zero means no sign has been seen, which refuses "now5m".
    int sign = 0;
    while (at < text.size()) {
        if (text[at] == u'+' || text[at] == u'-') {
            sign = text[at] == u'+' ? 1 : -1;
            ++at;
        } else if (sign == 0) {
            return std::nullopt;
        }
        qsizetype digitsEnd = at;
        // Nine digits at most: a tenth is then taken for the unit and refused, which keeps the
        // multiplications below far inside qint64.
        while (digitsEnd < text.size() && text[digitsEnd].isDigit() && digitsEnd - at < 9)
            ++digitsEnd;
        // Refuses a sign without a number, as in "now+", and a number without a unit, as in
        // "now+15".
        if (digitsEnd == at || digitsEnd >= text.size())
            return std::nullopt;
        const qint64 amount = sign * text.mid(at, digitsEnd - at).toLongLong();
        switch (text[digitsEnd].unicode()) {
        case u'd':
            // Days move the local calendar date and keep the wall time, while hours, minutes and
            // seconds add elapsed time. Across a clock change "+1d" and "+24h" can therefore
            // differ.
            base = base.addDays(amount);
            break;
        case u'h':
            base = base.addSecs(amount * 3600);
            break;
        case u'm':
            base = base.addSecs(amount * 60);
            break;
        case u's':
            base = base.addSecs(amount);
            break;
        default:
            return std::nullopt;
        }
        at = digitsEnd + 1;
    }
    return base.toUTC();
}

// A scenario date: relative to now, ISO 8601 with a zone, or local wall time with or without
// the time of day.
std::optional<QDateTime> scenarioDate(const QString &text, const QDateTime &now)
{
    if (const auto relative = relativeDate(text, now))
        return relative;
    if (const auto absolute = Json::parseIsoDateText(text))
        return absolute;
    // The length admits only the full form, such as "2026-12-14T09:30:00", which is read as local
    // time.
    if (text.size() == 19) {
        const QDateTime local = QDateTime::fromString(text, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        if (local.isValid())
            return local.toUTC();
    }
    if (text.size() == 10) {
        const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        // A bare date means the start of that local day, so its UTC instant depends on the
        // computer's zone.
        if (date.isValid())
            return date.startOfDay().toUTC();
    }
    return std::nullopt;
}

// Completes the error of readDate. A form added to scenarioDate belongs in this text too.
QString dateFormsText()
{
    return QStringLiteral("a date (\"now+15m\", \"today+9h\", \"2026-12-14T09:30:00Z\", \"2026-12-14T09:30:00\" "
                          "or \"2026-12-14\")");
}

// A missing key succeeds and leaves *out as it was, so the caller decides whether the date is
// required. An explicit null is an error, like any other value that is not a text.
bool readDate(const QJsonObject &object, const QString &key, const QDateTime &now, std::optional<QDateTime> *out,
              QString *error)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return true;
    const std::optional<QDateTime> date = value.isString() ? scenarioDate(value.toString(), now) : std::nullopt;
    if (!date) {
        *error = QStringLiteral("\"%1\" must be %2").arg(key, dateFormsText());
        return false;
    }
    *out = date;
    return true;
}

bool readCalendar(const QJsonValue &value, int index, CalendarStoreCalendar *out, QStringList *unknownKeys,
                  QString *error)
{
    const QString prefix = QStringLiteral("calendars[%1]").arg(index);
    if (!value.isObject()) {
        *error = prefix + QStringLiteral(" must be an object");
        return false;
    }
    const QJsonObject object = value.toObject();
    SimulationScenario::collectUnknownKeys(
        object, {QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("account"), QStringLiteral("color")},
        prefix + u'.', unknownKeys);
    // Filled locally and copied to *out at the end, so a failure halfway leaves the caller's
    // calendar unchanged.
    CalendarStoreCalendar calendar;
    QString detail;
    std::optional<QString> color;
    if (!SimulationScenario::readString(object, QStringLiteral("id"), &calendar.identifier, &detail)
        || !SimulationScenario::readString(object, QStringLiteral("title"), &calendar.title, &detail)
        || !SimulationScenario::readOptionalText(object, QStringLiteral("account"), &calendar.sourceTitle, &detail)
        || !SimulationScenario::readOptionalText(object, QStringLiteral("color"), &color, &detail)) {
        *error = prefix + QStringLiteral(": ") + detail;
        return false;
    }
    // Events refer to their calendar by this identifier, so it cannot be empty.
    if (calendar.identifier.isEmpty()) {
        *error = prefix + QStringLiteral(": \"id\" must be a text that is not empty");
        return false;
    }
    if (color) {
        // "#RRGGBB"; any other text stands for a colour without an RGB form.
        const QColor parsed = QColor::fromString(*color);
        calendar.color = color->startsWith(u'#') && color->size() == 7 ? parsed : QColor();
    }
    *out = calendar;
    return true;
}

// A missing or null value means that the event does not repeat, and clears *out. An object must
// name its frequency; the interval defaults to 1, and without count or until the rule has no end
// of its own.
bool readRecurrence(const QJsonValue &value, const QDateTime &now,
                    std::optional<SimulatedCalendarStore::Recurrence> *out, QString *error)
{
    using Recurrence = SimulatedCalendarStore::Recurrence;
    if (value.isUndefined() || value.isNull()) {
        out->reset();
        return true;
    }
    if (!value.isObject()) {
        *error = QStringLiteral("\"recurrence\" must be an object or null");
        return false;
    }
    const QJsonObject object = value.toObject();
    Recurrence rule;
    const QString frequency = object.value(QStringLiteral("frequency")).toString();
    if (frequency == u"daily")
        rule.frequency = Recurrence::Frequency::daily;
    else if (frequency == u"weekly")
        rule.frequency = Recurrence::Frequency::weekly;
    else if (frequency == u"monthly")
        rule.frequency = Recurrence::Frequency::monthly;
    else {
        *error = QStringLiteral("\"recurrence.frequency\" must be \"daily\", \"weekly\" or \"monthly\"");
        return false;
    }
    const auto wholeNumber = [&](const QString &key, std::optional<int> *target) {
        const QJsonValue number = object.value(key);
        if (number.isUndefined())
            return true;
        // A value that is not a number becomes -1 and fails the range check. The range is tested
        // before the conversion to int, so the conversion cannot overflow; 2.5 becomes 2, differs
        // from the original and is refused.
        const double amount = number.toDouble(-1);
        if (!number.isDouble() || amount < 1 || amount > 10'000 || amount != double(int(amount))) {
            *error = QStringLiteral("\"recurrence.%1\" must be a whole number from 1 to 10000").arg(key);
            return false;
        }
        *target = int(amount);
        return true;
    };
    // Read into an optional because a missing key leaves the target empty, which value_or below
    // turns into 1. An empty count is kept, as it means no limit.
    std::optional<int> interval;
    if (!wholeNumber(QStringLiteral("interval"), &interval) || !wholeNumber(QStringLiteral("count"), &rule.count))
        return false;
    rule.interval = interval.value_or(1);
    if (!readDate(object, QStringLiteral("until"), now, &rule.until, error)) {
        // The message of readDate names only "until", so the enclosing object is added here.
        error->prepend(QStringLiteral("recurrence: "));
        return false;
    }
    *out = rule;
    return true;
}

// Builds one event and copies it to *out only when every field is valid. calendarIds must hold the
// calendars that will exist once the scenario is applied, as the event's calendar is checked
// against it. Errors start with the position, such as "events[2]: ".
bool readEvent(const QJsonValue &value, int index, const QDateTime &now, const QSet<QString> &calendarIds,
               SimulatedCalendarStore::Event *out, QStringList *unknownKeys, QString *error)
{
    const QString prefix = QStringLiteral("events[%1]").arg(index);
    const auto fail = [&](const QString &detail) {
        *error = prefix + QStringLiteral(": ") + detail;
        return false;
    };
    if (!value.isObject())
        return fail(QStringLiteral("must be an object"));
    const QJsonObject object = value.toObject();
    SimulationScenario::collectUnknownKeys(
        object,
        {QStringLiteral("id"), QStringLiteral("calendar"), QStringLiteral("title"), QStringLiteral("start"),
         QStringLiteral("end"), QStringLiteral("allDay"), QStringLiteral("location"), QStringLiteral("place"),
         QStringLiteral("timeZone"), QStringLiteral("status"), QStringLiteral("attendees"), QStringLiteral("url"),
         QStringLiteral("notes"), QStringLiteral("recurrence")},
        prefix + u'.', unknownKeys);

    SimulatedCalendarStore::Event event;
    CalendarStoreEvent &first = event.first;
    QString detail;
    QString id;
    std::optional<QString> url;
    // The chain stops at the first field that fails, so detail describes that one.
    if (!SimulationScenario::readString(object, QStringLiteral("id"), &id, &detail)
        || !SimulationScenario::readOptionalText(object, QStringLiteral("calendar"), &event.calendarIdentifier, &detail)
        || !SimulationScenario::readOptionalText(object, QStringLiteral("title"), &first.title, &detail)
        || !SimulationScenario::readBool(object, QStringLiteral("allDay"), &first.isAllDay, &detail)
        || !SimulationScenario::readOptionalText(object, QStringLiteral("location"), &first.location, &detail)
        || !SimulationScenario::readOptionalText(object, QStringLiteral("place"), &first.structuredLocationTitle,
                                                 &detail)
        || !SimulationScenario::readOptionalText(object, QStringLiteral("timeZone"), &first.timeZoneIdentifier, &detail)
        || !SimulationScenario::readOptionalText(object, QStringLiteral("url"), &url, &detail)
        || !SimulationScenario::readOptionalText(object, QStringLiteral("notes"), &first.notes, &detail)
        || !readDate(object, QStringLiteral("start"), now, &first.start, &detail)
        || !readDate(object, QStringLiteral("end"), now, &first.end, &detail)
        || !readRecurrence(object.value(QStringLiteral("recurrence")), now, &event.recurrence, &detail))
        return fail(detail);
    if (id.isEmpty())
        return fail(QStringLiteral("\"id\" must be a text that is not empty"));
    if (!first.start || !first.end)
        return fail(QStringLiteral("\"start\" and \"end\" are required"));
    // An event may leave out its calendar, but it may not name one that does not exist.
    if (event.calendarIdentifier && !calendarIds.contains(*event.calendarIdentifier))
        return fail(QStringLiteral("\"calendar\" names no calendar of the scenario"));
    // Checked here because inEventZone would quietly fall back to local time for an unknown zone.
    if (first.timeZoneIdentifier && !TimeZones::zone(*first.timeZoneIdentifier).isValid())
        return fail(QStringLiteral("\"timeZone\" names no known time zone"));
    // One id serves as both identifiers. Occurrences are copies of this event, so all of them
    // share it and only their dates tell them apart.
    first.eventIdentifier = id;
    first.calendarItemIdentifier = id;
    if (url)
        first.url = QUrl(*url);
    const QJsonValue status = object.value(QStringLiteral("status"));
    if (!status.isUndefined() && (!status.isString() || !fromString(status.toString(), &first.status)))
        return fail(QStringLiteral("\"status\" must be \"none\", \"confirmed\", \"tentative\" or \"canceled\""));

    const QJsonValue attendees = object.value(QStringLiteral("attendees"));
    if (!attendees.isUndefined() && !attendees.isArray())
        return fail(QStringLiteral("\"attendees\" must be a list"));
    // A missing list yields an empty array here, so the event simply has no attendees.
    for (const QJsonValue &entry : attendees.toArray()) {
        const QJsonObject attendee = entry.toObject();
        CalendarStoreAttendee parsed;
        const QJsonValue answer = attendee.value(QStringLiteral("status"));
        // The type test comes first: toObject gives an empty object for an entry such as 5, which
        // would otherwise pass as an attendee without any keys.
        if (!entry.isObject()
            || !SimulationScenario::readBool(attendee, QStringLiteral("currentUser"), &parsed.isCurrentUser, &detail)
            || (!answer.isUndefined()
                && (!answer.isString() || !fromString(answer.toString(), &parsed.participantStatus))))
            return fail(QStringLiteral("each attendee must be {\"currentUser\": true or false, \"status\": "
                                       "\"accepted\", \"declined\", \"pending\", \"tentative\", ...}"));
        first.attendees.append(parsed);
    }
    *out = event;
    return true;
}

} // namespace

// One state of the database. It is never edited once published in Shared: replace builds a new
// one, which lets readers on several threads use it without a lock.
struct SimulatedCalendarStore::Data
{
    QList<CalendarStoreCalendar> calendars;
    QList<Event> events;
};

// What the store and its connections share; connections may outlive the store.
struct SimulatedCalendarStore::Shared
{
    // Guards the pointer below, not the snapshot behind it.
    mutable QMutex mutex;
    std::shared_ptr<const Data> data;

    // Holds the lock just long enough to copy the pointer. The copy keeps its snapshot alive even
    // if replace swaps in another right afterwards.
    std::shared_ptr<const Data> current() const
    {
        QMutexLocker lock(&mutex);
        return data;
    }
};

// Reads from the snapshot taken at construction or at the last reset, so calendars() and events()
// agree with each other between resets. It shares ownership of what it needs and never refers to
// the store itself.
class SimulatedCalendarStore::Connection final : public CalendarStoreConnection
{
public:
    Connection(std::shared_ptr<Shared> shared, std::shared_ptr<std::atomic<int>> resets)
        : m_shared(std::move(shared)),
          m_resets(std::move(resets)),
          m_data(m_shared->current())
    {
    }

    void reset() override
    {
        m_data = m_shared->current();
        // Atomic because connections on different threads count into the same number.
        ++*m_resets;
    }

    QList<CalendarStoreCalendar> calendars() override { return m_data->calendars; }

    QList<CalendarStoreEvent> events(const QDateTime &start, const QDateTime &end,
                                     const QStringList &calendarIdentifiers) override
    {
        // Events without a calendar never match, and an empty list of identifiers finds nothing.
        // Results follow the stored order of the events, with the occurrences of each one
        // together, so they are not sorted by start across events.
        const QSet<QString> wanted(calendarIdentifiers.cbegin(), calendarIdentifiers.cend());
        QList<CalendarStoreEvent> found;
        for (const Event &event : m_data->events) {
            if (!event.calendarIdentifier || !wanted.contains(*event.calendarIdentifier))
                continue;
            found.append(occurrences(event, m_data->calendars, start, end));
        }
        return found;
    }

private:
    // Must stay declared before m_data, whose initializer reads through it; the constructor's
    // parameter has been moved from by then.
    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<std::atomic<int>> m_resets;
    std::shared_ptr<const Data> m_data;
};

SimulatedCalendarStore::SimulatedCalendarStore(std::function<QDateTime()> now, QObject *parent)
    : CalendarStore(parent),
      m_now(now ? std::move(now) : std::function<QDateTime()>(&systemNow)),
      m_shared(std::make_shared<Shared>()),
      m_resets(std::make_shared<std::atomic<int>>(0))
{
    auto data = std::make_shared<Data>();
    data->calendars.append({QStringLiteral("local-calendar"), QStringLiteral("Calendar"),
                            QStringLiteral("On My Computer"), QColor(0x1B, 0xAD, 0xF8)});
    // Needs no lock, as no connection can exist yet.
    m_shared->data = std::move(data);
}

SimulatedCalendarStore::~SimulatedCalendarStore() = default;

std::unique_ptr<CalendarStoreConnection> SimulatedCalendarStore::openConnection() const
{
    // The connection starts with the current snapshot; opening it does not count as a reset.
    return std::make_unique<Connection>(m_shared, m_resets);
}

QList<CalendarStoreCalendar> SimulatedCalendarStore::calendars() const { return m_shared->current()->calendars; }

QList<SimulatedCalendarStore::Event> SimulatedCalendarStore::events() const { return m_shared->current()->events; }

void SimulatedCalendarStore::setCalendars(const QList<CalendarStoreCalendar> &calendars)
{
    replace([&](Data &data) { data.calendars = calendars; });
}

void SimulatedCalendarStore::setEvents(const QList<Event> &events)
{
    replace([&](Data &data) { data.events = events; });
}

// Edits a copy and publishes it if it differs; otherwise nothing changes and no signal is sent.
// Calls must not overlap: the copy is taken before the lock, so of two replacements at once the
// later would undo the earlier. Open connections keep the old snapshot until they reset.
void SimulatedCalendarStore::replace(const std::function<void(Data &)> &change)
{
    auto next = std::make_shared<Data>(*m_shared->current());
    change(*next);
    {
        QMutexLocker lock(&m_shared->mutex);
        if (m_shared->data->calendars == next->calendars && m_shared->data->events == next->events)
            return;
        m_shared->data = std::move(next);
    }
    // Emitted after the lock is released: a directly connected slot may call calendars() or reset
    // a connection, and both take the same mutex, which is not recursive.
    Q_EMIT changed();
}

QList<CalendarStoreEvent> SimulatedCalendarStore::occurrences(const Event &event,
                                                              const QList<CalendarStoreCalendar> &calendars,
                                                              const QDateTime &start, const QDateTime &end)
{
    CalendarStoreEvent first = event.first;
    // The calendar is always looked up afresh by identifier. If the list has no match, the
    // occurrence goes out without one.
    first.calendar.reset();
    if (event.calendarIdentifier) {
        for (const CalendarStoreCalendar &calendar : calendars) {
            if (calendar.identifier == *event.calendarIdentifier)
                first.calendar = calendar;
        }
    }
    // Both ends count: an event from 09:00 to 10:00 is found by a range that starts at 10:00.
    const auto overlaps = [&](const QDateTime &from, const QDateTime &to) { return from <= end && to >= start; };

    QList<CalendarStoreEvent> found;
    if (!first.start || !first.end || !first.start->isValid() || !first.end->isValid()) {
        // The store hands such an event out as it is; its reader decides what to make of it.
        found.append(first);
        return found;
    }
    if (!event.recurrence) {
        if (overlaps(*first.start, *first.end))
            found.append(first);
        return found;
    }
    const Recurrence &rule = *event.recurrence;
    // Repeats are counted in wall time from here, and each result is turned back into UTC.
    const QDateTime firstStart = inEventZone(*first.start, first.timeZoneIdentifier);
    // Every occurrence lasts the same elapsed time as the first, even when a clock change falls
    // inside it.
    const qint64 length = first.start->msecsTo(*first.end);
    // For a daily event with interval 1 the limit lies about 273 years after the first occurrence.
    for (int step = 0; step < MaximumOccurrenceSteps; ++step) {
        // Steps before the range count too: with a count of 3, steps 0, 1 and 2 are used up
        // whether or not they overlap.
        if (rule.count && step >= *rule.count)
            break;
        const QDateTime occurrenceStart = repeated(firstStart, rule, step).toUTC();
        // Starts only move forward with the step, so nothing after this one can match. An
        // occurrence that starts exactly at until is still included.
        if (occurrenceStart > end || (rule.until && occurrenceStart > *rule.until))
            break;
        const QDateTime occurrenceEnd = occurrenceStart.addMSecs(length);
        // Still before the range, so later steps may reach it.
        if (!overlaps(occurrenceStart, occurrenceEnd))
            continue;
        CalendarStoreEvent occurrence = first;
        occurrence.start = occurrenceStart;
        occurrence.end = occurrenceEnd;
        found.append(occurrence);
    }
    return found;
}

void SimulatedCalendarStore::registerScenarioMember(SimulationScenario &scenario)
{
    // The scenario keeps these functions and may call them after the store is destroyed.
    QPointer<SimulatedCalendarStore> self(this);
    scenario.addMember(QStringLiteral("calendar"), [self](const QJsonValue &value, QStringList *unknownKeys) {
        using Parsed = SimulationScenario::Parsed;
        if (!self)
            return Parsed::ok({});
        if (!value.isObject())
            return Parsed::failure(QStringLiteral("must be an object with \"calendars\" and \"events\""));
        if (value == self->m_appliedMember)
            return Parsed::ok({});
        const QJsonObject object = value.toObject();
        SimulationScenario::collectUnknownKeys(object, {QStringLiteral("calendars"), QStringLiteral("events")}, {},
                                               unknownKeys);
        // Read once, so all relative dates of the member count from the same instant: "now" and
        // "now+15m" lie exactly 15 minutes apart.
        const QDateTime now = self->m_now();
        QString error;

        // Empty means the key is missing and the stored calendars stay, whereas an empty list
        // removes them all. The events below work the same way.
        std::optional<QList<CalendarStoreCalendar>> calendars;
        const QJsonValue calendarList = object.value(QStringLiteral("calendars"));
        if (!calendarList.isUndefined()) {
            if (!calendarList.isArray())
                return Parsed::failure(QStringLiteral("\"calendars\" must be a list"));
            calendars.emplace();
            QSet<QString> seen;
            const QJsonArray entries = calendarList.toArray();
            for (int i = 0; i < entries.size(); ++i) {
                CalendarStoreCalendar calendar;
                if (!readCalendar(entries[i], i, &calendar, unknownKeys, &error))
                    return Parsed::failure(error);
                // A second calendar with the same id would leave an event's reference ambiguous.
                if (seen.contains(calendar.identifier))
                    return Parsed::failure(QStringLiteral("calendars[%1]: \"id\" is used twice").arg(i));
                seen.insert(calendar.identifier);
                calendars->append(calendar);
            }
        }
        QSet<QString> calendarIds;
        // Events are checked against the calendars of this member or, if it lists none, against
        // those the store holds now.
        for (const CalendarStoreCalendar &calendar : calendars ? *calendars : self->calendars())
            calendarIds.insert(calendar.identifier);

        std::optional<QList<Event>> events;
        const QJsonValue eventList = object.value(QStringLiteral("events"));
        if (!eventList.isUndefined()) {
            if (!eventList.isArray())
                return Parsed::failure(QStringLiteral("\"events\" must be a list"));
            events.emplace();
            const QJsonArray entries = eventList.toArray();
            for (int i = 0; i < entries.size(); ++i) {
                Event event;
                if (!readEvent(entries[i], i, now, calendarIds, &event, unknownKeys, &error))
                    return Parsed::failure(error);
                events->append(event);
            }
        }
        return Parsed::ok([self, value, calendars, events] {
            if (!self)
                return;
            // Recorded before replace, whose changed() signal runs directly connected slots at
            // once, and kept even if replace finds no difference.
            self->m_appliedMember = value;
            // Both lists change in a single replacement, so changed() is emitted at most once and
            // no connection sees the new events with the old calendars.
            self->replace([&](Data &data) {
                if (calendars)
                    data.calendars = *calendars;
                if (events)
                    data.events = *events;
            });
        });
    });
}
