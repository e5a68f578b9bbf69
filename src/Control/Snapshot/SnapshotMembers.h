#pragma once

#include "Control/DevelopmentSnapshot.h"
#include "Control/Snapshot/SnapshotEncoder.h"

// The features that add members to the control server's state snapshot, one function per
// feature, each defined in the file of the same name beside this one. DevelopmentSnapshot::
// standard() (SnapshotMembers.cpp) calls them in this order, which is the order members are read in and the order of
// the "errors" and "notices" texts (the store's error first). The keys come out sorted anyway.
namespace SnapshotMembers {

// What the members read, by its short name inside the feature functions.
using Context = DevelopmentSnapshot::Context;

// ApplicationMembers.cpp: the application, its bundle and the control server.
void addApplication(DevelopmentSnapshot &snapshot);
// WindowMembers.cpp: the application's windows and the motion of the animated views in them.
void addWindows(DevelopmentSnapshot &snapshot);
// StoreMembers.cpp: the panel's presentation, the preferences and the store's own error.
void addStore(DevelopmentSnapshot &snapshot);
// DisplayMembers.cpp: the notch and the display choice.
void addDisplays(DevelopmentSnapshot &snapshot);
// UpdateMembers.cpp: the updater's flags.
void addUpdates(DevelopmentSnapshot &snapshot);
// MediaMembers.cpp: now playing, the playback clock and the live waveform.
void addMedia(DevelopmentSnapshot &snapshot);
// SystemMembers.cpp: the system controller.
void addSystem(DevelopmentSnapshot &snapshot);
// CalendarMembers.cpp: events, the calendar permission and the selected day.
void addCalendar(DevelopmentSnapshot &snapshot);
// ActivityMembers.cpp: the file tray, the timer and the notifications.
void addActivities(DevelopmentSnapshot &snapshot);
// WeatherMembers.cpp: the forecast and how the weather view presents it.
void addWeather(DevelopmentSnapshot &snapshot);
// TravelMembers.cpp: time to leave.
void addTravel(DevelopmentSnapshot &snapshot);

} // namespace SnapshotMembers
