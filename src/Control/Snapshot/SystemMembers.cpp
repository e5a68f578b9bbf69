#include "Control/Snapshot/SnapshotMembers.h"
#include "Services/System/SystemController.h"
#include "Store/Store.h"

void SnapshotMembers::addSystem(DevelopmentSnapshot &snapshot)
{
    snapshot.add(QStringLiteral("system"),
                 [](const Context &c, SnapshotEncoder &encoder) { return encoder.record(c.store.system().state()); });
    snapshot.addError([](const Context &c) { return c.store.system().lastError(); });
}
