// Feeds arbitrary bytes as "calendar-settings.json" and, after a NUL byte,
// "calendar-alert-receipts.json" to the activity controller, then includes a calendar that was
// not excluded, which reads both and saves the settings. What was saved must read back the same at
// the next launch.

#include "FuzzTarget.h"
#include "FuzzSupport.h"

#include "Services/Activities/ActivityController.h"

#include <QtCore/QSet>

using FuzzTargets::check;

TESSARYN_FUZZ_TARGET("calendar-settings")
{
    const QList<QByteArray> parts = FuzzSupport::parts(FuzzSupport::bytesOf(data, size), 2);
    const QString directory = FuzzSupport::scratchDirectory();
    FuzzSupport::writeFile(directory + u'/' + ActivityController::calendarSettingsFileName(), parts.at(0));
    FuzzSupport::writeFile(directory + u'/' + ActivityController::calendarAlertReceiptsFileName(), parts.at(1));

    FuzzSupport::FixedClock clock;
    FuzzSupport::IdleScheduler scheduler;
    const QString other = QStringLiteral("FUZZ-OTHER");
    QSet<QString> saved;
    {
        ActivityController activities(clock, scheduler, Platform{}, BundleInfo{}, directory);
        activities.setCalendarExcluded(other, false);
        saved = activities.excludedCalendarIdentifiers();
        check(!saved.contains(other));
        if (activities.damagedPersistenceFiles().contains(ActivityController::calendarSettingsFileName()))
            return 0; // not saved: the copy aside failed
    }
    ActivityController again(clock, scheduler, Platform{}, BundleInfo{}, directory);
    again.setCalendarExcluded(other, false);
    check(again.excludedCalendarIdentifiers() == saved);
    return 0;
}
