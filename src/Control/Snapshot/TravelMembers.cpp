#include "Control/Snapshot/SnapshotMembers.h"

#include "Services/Travel/TravelController.h"
#include "Store/MivoStore.h"

void SnapshotMembers::addTravel(DevelopmentSnapshot &snapshot)
{
    // Travel problems have their own place in the travel state, not in "errors".
    snapshot.add(QStringLiteral("travel"),
                 [](const Context &c, SnapshotEncoder &encoder) { return encoder.record(c.store.travel().state()); });
}
