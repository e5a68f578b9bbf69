#include "Base/Json.h"
#include "Control/Snapshot/SnapshotMembers.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/CalendarActivity.h"
#include "Store/Store.h"

void SnapshotMembers::addCalendar(DevelopmentSnapshot &snapshot)
{
    snapshot.add(QStringLiteral("events"), [](const Context &c, SnapshotEncoder &encoder) {
        return encoder.record(c.store.activities().calendarActivity().events());
    });
    snapshot.add(QStringLiteral("calendarAuthorization"), [](const Context &c, SnapshotEncoder &) {
        return c.store.activities().calendarActivity().calendarAuthorization();
    });
    snapshot.add(QStringLiteral("selectedCalendarDate"), [](const Context &c, SnapshotEncoder &) {
        return Json::isoDateText(c.store.activities().calendarActivity().selectedCalendarDate());
    });
    // Left out, rather than null, without an event in progress or due.
    snapshot.add(QStringLiteral("calendarActivity"), [](const Context &c, SnapshotEncoder &) {
        const std::optional<EventActivity> &activity = c.store.activities().calendarActivity().eventActivity();
        if (!activity)
            return QJsonValue(QJsonValue::Undefined);
        return QJsonValue(QJsonObject{{QStringLiteral("title"), activity->event.title},
                                      {QStringLiteral("remainingSeconds"), activity->remainingSeconds}});
    });
}
