/*
 * Adds the calendar commands to the control table. Refresh and access requests go straight to the
 * calendar activity, while choosing a date and excluding a calendar first turn the JSON body into
 * a typed value or a refusal. Those checks have two stages: a helper looks at the shape of the
 * body alone, then the row asks the calendar activity whether it can accept the value. The
 * operation receives the value that passed both.
 */
#include "Base/Json.h"
#include "Control/Commands/CommandRows.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/CalendarActivity.h"
#include "Store/Store.h"

using namespace CommandRows;

namespace {

constexpr qsizetype MaximumCalendarIdBytes = 1024;

template<class T> using Checked = DevelopmentCommands::Checked<T>;

struct Exclusion
{
    QString id;
    bool excluded = false;
};

ControlError invalidDate() { return ControlError::invalid(QStringLiteral("Use an ISO 8601 date.")); }

Checked<QDateTime> selectedDate(const QJsonObject &body)
{
    const QJsonValue value = body.value(QStringLiteral("date"));
    // A missing date, one that is not a string and one that does not parse all end as the same
    // refusal.
    const std::optional<QDateTime> date = value.isString() ? Json::parseIsoDateText(value.toString()) : std::nullopt;
    if (!date)
        return invalidDate();
    return *date;
}

Checked<Exclusion> exclusion(const QJsonObject &body)
{
    const QJsonValue id = body.value(QStringLiteral("id"));
    const QJsonValue excluded = body.value(QStringLiteral("excluded"));
    // The limit counts UTF-8 bytes, not characters: 600 two-byte letters make 1200 bytes and are
    // refused. The flag must be a JSON Boolean, because `toBool` would quietly read a 1 or "true"
    // as false.
    if (!id.isString() || id.toString().isEmpty() || id.toString().toUtf8().size() > MaximumCalendarIdBytes
        || !excluded.isBool())
        return ControlError::invalid(QStringLiteral("Calendar id and a Boolean exclusion state are required."));
    return Exclusion{id.toString(), excluded.toBool()};
}

} // namespace

void CommandRows::addCalendar(DevelopmentCommands &table, Store &store)
{
    ActivityController &activities = store.activities();

    table.add(QStringLiteral("calendar.refresh"), [&activities] { activities.calendarActivity().refreshCalendar(); });
    table.add(QStringLiteral("calendar.request"),
              [&activities] { activities.calendarActivity().requestCalendarAccess(); });
    table.add(
        QStringLiteral("calendar.selectDate"),
        [&activities](const QJsonObject &body) -> Checked<QDateTime> {
            Checked<QDateTime> date = selectedDate(body);
            // A date whose month the calendar cannot show is no date it accepts.
            if (const QDateTime *chosen = std::get_if<QDateTime>(&date);
                chosen && !activities.calendarActivity().canShowDate(*chosen))
                return invalidDate();
            return date;
        },
        [&activities](const QDateTime &date) { activities.calendarActivity().loadSelectedDate(date); });
    table.add(
        QStringLiteral("calendar.exclude"),
        [&activities](const QJsonObject &body) -> Checked<Exclusion> {
            Checked<Exclusion> choice = exclusion(body);
            const Exclusion *checked = std::get_if<Exclusion>(&choice);
            if (!checked)
                return choice;
            // Including a calendar is refused as excluding it is: either names one the store has.
            const CalendarActivity &calendar = activities.calendarActivity();
            using Refusal = CalendarActivity::CalendarChoiceRefusal;
            // The local `Refusal` hides the one from `CommandRows` inside this check. A calendar
            // list that is still being read gives a rejection, and any other reason is reported as
            // a missing calendar.
            if (const std::optional<Refusal> refusal = calendar.calendarChoiceRefusal(checked->id)) {
                const QString text = CalendarActivity::text(*refusal);
                return *refusal == Refusal::stillReading ? ControlError::rejected(text) : ControlError::missing(text);
            }
            return choice;
        },
        [&activities](const Exclusion &choice) {
            // Unlike the other rows here, this one reports a failure that the activity publishes
            // while the operation runs.
            return guarded(activities,
                           [&] { activities.calendarActivity().setCalendarExcluded(choice.id, choice.excluded); });
        });
}
