#include "Control/Snapshot/SnapshotMembers.h"
#include "Store/Store.h"

void SnapshotMembers::addDisplays(DevelopmentSnapshot &snapshot)
{
    snapshot.add(QStringLiteral("physicalNotch"), [](const Context &c, SnapshotEncoder &encoder) {
        return QJsonObject{{QStringLiteral("width"), encoder.number(c.store.physicalNotchWidth())},
                           {QStringLiteral("height"), encoder.number(c.store.physicalNotchHeight())}};
    });
    snapshot.add(QStringLiteral("displaySelection"),
                 [](const Context &c, SnapshotEncoder &encoder) { return encoder.record(c.store.displaySelection()); });
}
