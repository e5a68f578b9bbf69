#include "Control/Snapshot/SnapshotMembers.h"
#include "Platform/HostStatus.h"
#include "Store/Store.h"

#include <unistd.h>

void SnapshotMembers::addApplication(DevelopmentSnapshot &snapshot)
{
    snapshot.add(QStringLiteral("app"), [](const Context &, SnapshotEncoder &) { return QStringLiteral("Tessaryn"); });
    snapshot.add(QStringLiteral("version"), [](const Context &c, SnapshotEncoder &) {
        return c.sources.bundle.string(BundleInfo::ShortVersionKey).value_or(QStringLiteral("unbundled"));
    });
    // The build number is passed on with whatever type it has.
    snapshot.add(QStringLiteral("build"), [](const Context &c, SnapshotEncoder &) {
        return c.sources.bundle.contains(BundleInfo::VersionKey)
            ? QJsonValue::fromVariant(c.sources.bundle.value(BundleInfo::VersionKey))
            : QJsonValue(QString());
    });
    snapshot.add(QStringLiteral("bundleIdentifier"),
                 [](const Context &c, SnapshotEncoder &) { return c.sources.bundle.bundleIdentifier(); });
    snapshot.add(QStringLiteral("bundlePath"),
                 [](const Context &c, SnapshotEncoder &) { return c.sources.bundlePath; });
    snapshot.add(QStringLiteral("sourceTreeSHA256"),
                 [](const Context &c, SnapshotEncoder &) { return c.sources.sourceTree; });
    snapshot.add(QStringLiteral("startedAt"), [](const Context &c, SnapshotEncoder &) { return c.sources.startedAt; });
    snapshot.add(QStringLiteral("pid"), [](const Context &, SnapshotEncoder &) { return qint64(::getpid()); });
    snapshot.add(QStringLiteral("controlProtocol"),
                 [](const Context &, SnapshotEncoder &) { return DevelopmentSnapshot::ControlProtocol; });
    snapshot.add(QStringLiteral("dataDirectory"),
                 [](const Context &c, SnapshotEncoder &) { return c.sources.dataDirectory; });
    // Which host serves this launch and which of its services are live.
    snapshot.add(QStringLiteral("hostBackend"), [](const Context &c, SnapshotEncoder &) -> QJsonValue {
        const HostStatus *status = c.store.platform().hostStatus;
        if (!status)
            return QJsonValue();
        QJsonObject services;
        for (const HostService &service : status->services()) {
            services.insert(service.name,
                            QJsonObject{{QStringLiteral("backend"), service.backend},
                                        {QStringLiteral("live"), service.live},
                                        {QStringLiteral("detail"), service.detail}});
        }
        return QJsonObject{{QStringLiteral("host"), status->host()}, {QStringLiteral("services"), services}};
    });
}
