// Feeds arbitrary bytes as "calendar-settings.json" and, after a NUL byte,
// "calendar-alert-receipts.json" to the activity controller, then includes a calendar that was
// not excluded, which reads both and saves the settings. What was saved must read back the same at
// the next launch.

#include "FuzzSupport.h"
#include "FuzzTarget.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/CalendarActivity.h"
#include "Services/Activities/CalendarAlerts.h"

#include <QtCore/QSet>

using FuzzTargets::check;

TESSARYN_FUZZ_TARGET("calendar-settings")
{
    const QList<QByteArray> parts = FuzzSupport::parts(FuzzSupport::bytesOf(data, size), 2);
    const QString directory = FuzzSupport::scratchDirectory();
    FuzzSupport::writeFile(directory + u'/' + CalendarActivity::calendarSettingsFileName(), parts.at(0));
    FuzzSupport::writeFile(directory + u'/' + CalendarAlerts::calendarAlertReceiptsFileName(), parts.at(1));

    FuzzSupport::FixedClock clock;
    FuzzSupport::IdleScheduler scheduler;
    const QString other = QStringLiteral("FUZZ-OTHER");
    QSet<QString> saved;
    {
        ActivityController activities(clock, scheduler, Platform{}, BundleInfo{}, directory);
        activities.calendarActivity().setCalendarExcluded(other, false);
        saved = activities.calendarActivity().excludedCalendarIdentifiers();
        check(!saved.contains(other));
        if (activities.damagedPersistenceFiles().contains(CalendarActivity::calendarSettingsFileName()))
            return 0; // not saved: the copy aside failed
    }
    ActivityController again(clock, scheduler, Platform{}, BundleInfo{}, directory);
    again.calendarActivity().setCalendarExcluded(other, false);
    check(again.calendarActivity().excludedCalendarIdentifiers() == saved);
    return 0;
}
