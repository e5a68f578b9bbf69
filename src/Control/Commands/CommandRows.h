#pragma once

#include "Control/DevelopmentCommands.h"

#include <functional>

class ActivityController;
class Store;
class Updater;

// The features that add rows to the control server's command table, one function per feature,
// each defined in the file of the same name beside this one. DevelopmentCommands' constructor
// (CommandRows.cpp) calls them in this order; the order decides nothing but the order of actions().
namespace CommandRows {

// What the rows answer with, by their short names inside the feature functions.
using ControlError = DevelopmentCommands::ControlError;
using Refusal = DevelopmentCommands::Refusal;

// PanelCommands.cpp: the panel, its tabs, the compact activity and the overlay previews.
void addPanel(DevelopmentCommands &table, Store &store);
// SettingsCommands.cpp: the settings window, the preferences, the display choice and setup.
void addSettings(DevelopmentCommands &table, Store &store);
// UpdateCommands.cpp: checking for updates and the automatic update switches. The updater may
// be null or go away at any time.
void addUpdates(DevelopmentCommands &table, Updater *updater);
// MediaCommands.cpp: refresh, the transport and script-only commands behind the capabilities of
// what plays now, playback speed and seek.
void addMedia(DevelopmentCommands &table, Store &store);
// WeatherCommands.cpp: the weather place, a refresh and removing the place.
void addWeather(DevelopmentCommands &table, Store &store);
// ActivityCommands.cpp: the file tray, the timer and posted notifications.
void addActivities(DevelopmentCommands &table, Store &store);
// SystemCommands.cpp: the system refresh and the volume, mute, output and brightness writes.
void addSystem(DevelopmentCommands &table, Store &store);
// CalendarCommands.cpp: refreshing, access, the selected day and calendar exclusions.
void addCalendar(DevelopmentCommands &table, Store &store);

// Runs an activity operation and refuses with the failure it published, if it published one
// (ActivityCommands.cpp).
Refusal guarded(ActivityController &activities, const std::function<void()> &operation);

} // namespace CommandRows
