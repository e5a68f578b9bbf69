#include "Control/Snapshot/SnapshotMembers.h"
#include "Services/Travel/TravelController.h"
#include "Store/Store.h"

void SnapshotMembers::addTravel(DevelopmentSnapshot &snapshot)
{
    snapshot.add(QStringLiteral("travel"),
                 [](const Context &c, SnapshotEncoder &encoder) { return encoder.record(c.store.travel().state()); });
    snapshot.addError([](const Context &c) { return c.store.travel().lastError(); });
    snapshot.addNotice([](const Context &c) { return c.store.travel().lastNotice(); });
}
