#include "Control/Snapshot/SnapshotMembers.h"
#include "Services/Updates/Updater.h"

void SnapshotMembers::addUpdates(DevelopmentSnapshot &snapshot)
{
    // Every flag is false while no updater with its framework is attached.
    snapshot.add(QStringLiteral("updates"), [](const Context &c, SnapshotEncoder &) {
        const QPointer<Updater> &updater = c.sources.updater;
        const bool available = updater && updater->hasController();
        return QJsonObject{
            {QStringLiteral("available"), available},
            {QStringLiteral("canCheckForUpdates"), available && updater->canCheckForUpdates()},
            {QStringLiteral("automaticChecks"), available && updater->automaticallyChecksForUpdates()},
            {QStringLiteral("automaticDownloads"), available && updater->automaticallyDownloadsUpdates()},
            {QStringLiteral("allowsAutomaticUpdates"), available && updater->allowsAutomaticUpdates()},
            {QStringLiteral("status"), updater ? updater->status() : DevelopmentSnapshot::noUpdaterText()},
        };
    });
}
