#include "Control/Snapshot/SnapshotMembers.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityNotifications.h"
#include "Services/Activities/ActivityTimer.h"
#include "Services/Activities/ActivityTray.h"
#include "Store/Store.h"

void SnapshotMembers::addActivities(DevelopmentSnapshot &snapshot)
{
    // Tray files without their bookmarks, which never leave the application.
    snapshot.add(QStringLiteral("files"), [](const Context &c, SnapshotEncoder &encoder) {
        QList<TrayFile> files = c.store.activities().tray().files();
        for (TrayFile &file : files)
            file.bookmarkData.reset();
        return encoder.record(files);
    });
    snapshot.add(QStringLiteral("timer"), [](const Context &c, SnapshotEncoder &encoder) {
        return encoder.record(c.store.activities().timer().state().snapshot(c.now));
    });
    snapshot.add(QStringLiteral("notifications"), [](const Context &c, SnapshotEncoder &encoder) {
        return encoder.record(c.store.activities().notifications().queue());
    });

    snapshot.addError([](const Context &c) { return c.store.activities().lastError(); });
    snapshot.addNotice([](const Context &c) { return c.store.activities().lastNotice(); });
}
