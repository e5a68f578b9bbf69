// Feeds arbitrary bytes as an incoming link to the activity controller's notification link
// parser, with the link API on (the token below, which seeds can name). A link that is taken
// posts exactly one notification; one that is refused says why.

#include "FuzzSupport.h"
#include "FuzzTarget.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityNotifications.h"

#include <QtCore/QUrl>

using FuzzTargets::check;

TESSARYN_FUZZ_TARGET("notification-link")
{
    static const QByteArray Settings = "{\"nativeNotificationsEnabled\":false,\"incomingURLToken\":"
                                       "\"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\"}";
    const QString directory = FuzzSupport::scratchDirectory();
    FuzzSupport::writeFile(directory + u'/' + ActivityNotifications::settingsFileName(), Settings);

    FuzzSupport::FixedClock clock;
    FuzzSupport::IdleScheduler scheduler;
    ActivityController activities(clock, scheduler, Platform{}, BundleInfo{}, directory);
    activities.loadIfNeeded();
    check(activities.notifications().incomingURLAuthorization() == QLatin1String("Authorized"));
    const qsizetype before = activities.notifications().queue().size();
    const QUrl url = QUrl::fromEncoded(FuzzSupport::bytesOf(data, size));
    if (activities.notifications().handleIncomingURL(url))
        check(activities.notifications().queue().size() == before + 1);
    else
        check(activities.notifications().queue().size() == before);
    return 0;
}
