#pragma once

#include "Platform/HostStatus.h"
#include "Platform/MediaPrograms.h"
#include "Platform/Platform.h"

#include <QtCore/QObject>
#include <QtCore/QProcessEnvironment>

#include <memory>

class AutostartLoginItem;
class BacklightBrightness;
class BluezAccessoryBatteries;
class BluezBluetooth;
class ClipboardPasteboard;
class UPowerPowerSources;
class Clock;
class FreedesktopNotificationFocus;
class FreedesktopNotificationService;
class FreedesktopNotifications;
class GeoClueLocationService;
class InodeFileAccess;
class DesktopAccessTrust;
class NotificationMonitorFeed;
class EdsCalendarAuthorization;
class EdsCalendarStore;
class LinuxApplications;
class LinuxCalendarHandoff;
class LinuxSessionMonitor;
class DesktopSettingsPanels;
class LinuxUrlOpener;
class LinuxWorkspace;
class LogindSession;
class MprisNowPlaying;
class MprisPlayers;
class OsmMapService;
class PulseAudioCapture;
class PulseAudioHardware;
class PulseConnection;
class QtScreenDisplays;
class Scheduler;
class ScreenSaverWatch;
class LinuxWindowCapture;
class UnsupportedAutomation;
class UnsupportedHapticFeedback;
class UnsupportedSharing;
class WaylandSessionKeys;
class X11ActiveWindow;
class X11HardwareKeys;

// The platform served by the desktop's own services: now playing from MPRIS players on the
// session bus, the session, lock and sleep from logind on the system bus with the screen saver as
// the fallback, launch at login as an XDG autostart entry, links and files through xdg-open, the applications
// from their desktop entries, the volume and brightness keys through X11 key grabs (a Wayland
// session keeps them), the window in front from the X11 window manager, the calendar from
// evolution-data-server, the device's position from GeoClue on the system bus, place search and
// travel times from OpenStreetMap's public services, captures of its own windows from the X
// server or its own rendering, the screens from Qt, copies to the desktop's clipboard, file
// references by path and inode. What this desktop lacks (haptics, sharing, scripting) is served
// by stand-ins that do nothing, and the host's status says which. Every service may be missing (no
// bus, no player); the readers then show their own unavailable texts. Audio outputs, volume and
// the live waveform come from the sound server (PulseAudio, or PipeWire's server of its protocol).
class LinuxHost final : public QObject, public HostStatus
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinuxHost)
public:
    // `clock` and `scheduler` must outlive the host. The bus addresses come from `environment`,
    // and so do TESSARYN_BACKLIGHT_ROOT, another backlight class folder, and
    // TESSARYN_MAPS_BASE_URL, another server for the map services (both for tests).
    LinuxHost(const Clock &clock, Scheduler &scheduler, const QProcessEnvironment &environment,
              QObject *parent = nullptr);
    ~LinuxHost() override;

    Platform platform() const;

    QString host() const override { return QStringLiteral("linux"); }
    QList<HostService> services() const override;
    // logind, BlueZ, the backlight, the notification server and MPRIS are public services.
    bool hasPrivateIntegrations() const override { return false; }

    MprisPlayers &players() const { return *m_players; }
    // The application supplies its own rendering of its windows for captures on Wayland.
    LinuxWindowCapture &windowCapture() const { return *m_windowCapture; }
    LogindSession &logind() const { return *m_logind; }

private:
    QString m_sessionBusName;
    QString m_systemBusName;
    QtScreenDisplays *m_displays = nullptr;
    std::unique_ptr<ClipboardPasteboard> m_pasteboard;
    std::unique_ptr<InodeFileAccess> m_fileAccess;
    std::unique_ptr<UnsupportedHapticFeedback> m_haptics;
    std::unique_ptr<UnsupportedSharing> m_sharing;
    std::unique_ptr<UnsupportedAutomation> m_automation;
    // No adapter or player scripts on this system: the media chain stops at the bus.
    MediaPrograms m_mediaPrograms;
    MprisPlayers *m_players = nullptr;
    MprisNowPlaying *m_nowPlaying = nullptr;
    LogindSession *m_logind = nullptr;
    ScreenSaverWatch *m_screenSaver = nullptr;
    LinuxSessionMonitor *m_session = nullptr;
    LinuxWorkspace *m_workspace = nullptr;
    AutostartLoginItem *m_loginItem = nullptr;
    std::unique_ptr<LinuxUrlOpener> m_urlOpener;
    std::unique_ptr<DesktopSettingsPanels> m_settingsPanels;
    LinuxApplications *m_applications = nullptr;
    bool m_wayland = false;
    X11ActiveWindow *m_activeWindow = nullptr;
    std::unique_ptr<X11HardwareKeys> m_x11Keys;
    WaylandSessionKeys *m_waylandKeys = nullptr;
    std::unique_ptr<LinuxWindowCapture> m_windowCapture;
    FreedesktopNotificationService *m_notificationService = nullptr;
    FreedesktopNotificationFocus *m_focus = nullptr;
    FreedesktopNotifications *m_notifications = nullptr;
    NotificationMonitorFeed *m_notificationMonitor = nullptr;
    std::unique_ptr<DesktopAccessTrust> m_access;
    PulseConnection *m_sound = nullptr;
    PulseAudioHardware *m_audio = nullptr;
    std::unique_ptr<PulseAudioCapture> m_audioCapture;
    UPowerPowerSources *m_power = nullptr;
    std::unique_ptr<BacklightBrightness> m_brightness;
    BluezBluetooth *m_bluez = nullptr;
    BluezAccessoryBatteries *m_accessoryBatteries = nullptr;
    EdsCalendarAuthorization *m_calendarAuthorization = nullptr;
    EdsCalendarStore *m_calendarStore = nullptr;
    GeoClueLocationService *m_location = nullptr;
    OsmMapService *m_maps = nullptr;
    // The links the panel opens: m_urlOpener's, with the calendar's handed to the calendar app.
    std::unique_ptr<LinuxCalendarHandoff> m_links;
};
