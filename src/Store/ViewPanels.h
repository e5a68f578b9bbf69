#pragma once

class AccessPanel;
class Applications;
class ActivityController;
class ActivityMessagesPanel;
class AudioWaveformController;
class CalendarPanel;
class CalendarSettingsPanel;
class MediaAccessPanel;
class MediaController;
class MediaPanel;
class NotificationMirror;
class NotificationsPanel;
class QObject;
class SystemController;
class SystemPanel;
class TimerPanel;
class TravelController;
class TravelPanel;
class TrayPanel;
class WaveformPanel;
class WeatherController;
class WeatherPanel;
class WeatherReadings;

// The narrow panels the store hands the views, each made over the controllers it reads and
// commands, so that no view sees a controller. Made once, with the controllers; each panel is a
// child of the parent given and goes with it.
class ViewPanels final
{
public:
    // The controllers the panels read and command.
    struct Controllers
    {
        MediaController &media;
        SystemController &system;
        ActivityController &activities;
        WeatherController &weather;
        AudioWaveformController &waveform;
        TravelController &travel;
        NotificationMirror &mirror;
        // The host's applications, whose launches may wait on a share; may be null.
        Applications *applications = nullptr;
    };

    // The controllers must outlive the panels.
    ViewPanels(Controllers controllers, QObject *parent);

    MediaPanel &media() const { return *m_media; }
    SystemPanel &system() const { return *m_system; }
    AccessPanel &access() const { return *m_access; }
    TimerPanel &timer() const { return *m_timer; }
    TrayPanel &tray() const { return *m_tray; }
    NotificationsPanel &notifications() const { return *m_notifications; }
    CalendarPanel &calendar() const { return *m_calendar; }
    WeatherReadings &weatherReadings() const { return *m_weatherReadings; }
    WaveformPanel &waveform() const { return *m_waveform; }
    CalendarSettingsPanel &calendarSettings() const { return *m_calendarSettings; }
    ActivityMessagesPanel &activityMessages() const { return *m_activityMessages; }
    MediaAccessPanel &mediaAccess() const { return *m_mediaAccess; }
    TravelPanel &travel() const { return *m_travel; }
    WeatherPanel &weather() const { return *m_weather; }

private:
    MediaPanel *m_media;
    SystemPanel *m_system;
    AccessPanel *m_access;
    TimerPanel *m_timer;
    TrayPanel *m_tray;
    NotificationsPanel *m_notifications;
    CalendarPanel *m_calendar;
    WeatherReadings *m_weatherReadings;
    WaveformPanel *m_waveform;
    CalendarSettingsPanel *m_calendarSettings;
    ActivityMessagesPanel *m_activityMessages;
    MediaAccessPanel *m_mediaAccess;
    TravelPanel *m_travel;
    WeatherPanel *m_weather;
};
