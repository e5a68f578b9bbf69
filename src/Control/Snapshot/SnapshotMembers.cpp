#include "Control/Snapshot/SnapshotMembers.h"

// The application's table is defined with the list of features, so the table's own unit needs
// none of them.
DevelopmentSnapshot DevelopmentSnapshot::standard()
{
    // Every feature's members, in the order SnapshotMembers.h lists them.
    DevelopmentSnapshot snapshot;
    SnapshotMembers::addApplication(snapshot);
    SnapshotMembers::addWindows(snapshot);
    SnapshotMembers::addStore(snapshot);
    SnapshotMembers::addDisplays(snapshot);
    SnapshotMembers::addUpdates(snapshot);
    SnapshotMembers::addMedia(snapshot);
    SnapshotMembers::addSystem(snapshot);
    SnapshotMembers::addCalendar(snapshot);
    SnapshotMembers::addActivities(snapshot);
    SnapshotMembers::addWeather(snapshot);
    SnapshotMembers::addTravel(snapshot);
    return snapshot;
}
