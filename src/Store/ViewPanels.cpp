/*
 * Builds every panel the views use from one set of controllers and keeps plain pointers to them.
 * Several panels may share a controller: the weather controller serves both the readings and the
 * weather panel, and the activity controller serves many more. Views thus see one state through
 * interfaces of different width.
 */
#include "Store/ViewPanels.h"

#include "Services/Activities/ActivityController.h"
#include "Store/StoreAccessPanel.h"
#include "Store/StoreActivityMessagesPanel.h"
#include "Store/StoreCalendarPanel.h"
#include "Store/StoreCalendarSettingsPanel.h"
#include "Store/StoreMediaAccessPanel.h"
#include "Store/StoreMediaPanel.h"
#include "Store/StoreNotificationsPanel.h"
#include "Store/StoreSystemPanel.h"
#include "Store/StoreTimerPanel.h"
#include "Store/StoreTravelPanel.h"
#include "Store/StoreTrayPanel.h"
#include "Store/StoreWaveformPanel.h"
#include "Store/StoreWeatherPanel.h"
#include "Store/StoreWeatherReadings.h"

// The constructor only wires: each panel takes just the controller, or the part of the activity
// controller, it needs. The pointers here own nothing, so the parent must not be null, and these
// accessors must not be used once it has deleted its children.
ViewPanels::ViewPanels(Controllers controllers, QObject *parent)
    : m_media(new StoreMediaPanel(controllers.media, parent)),
      m_system(new StoreSystemPanel(controllers.system, parent)),
      m_access(new StoreAccessPanel(controllers.activities, controllers.mirror, parent)),
      m_timer(new StoreTimerPanel(controllers.activities.timer(), parent)),
      m_tray(new StoreTrayPanel(controllers.activities, parent)),
      m_notifications(new StoreNotificationsPanel(controllers.activities.notifications(), parent)),
      m_calendar(new StoreCalendarPanel(controllers.activities.calendarActivity(),
                                        controllers.activities.calendarHandoff(), controllers.applications, parent)),
      m_weatherReadings(new StoreWeatherReadings(controllers.weather, parent)),
      m_waveform(new StoreWaveformPanel(controllers.waveform, parent)),
      m_calendarSettings(new StoreCalendarSettingsPanel(controllers.activities.calendarActivity(), parent)),
      m_activityMessages(new StoreActivityMessagesPanel(controllers.activities, parent)),
      m_mediaAccess(new StoreMediaAccessPanel(controllers.waveform, controllers.media, parent)),
      m_travel(new StoreTravelPanel(controllers.travel, parent)),
      m_weather(new StoreWeatherPanel(controllers.weather, parent))
{
}
