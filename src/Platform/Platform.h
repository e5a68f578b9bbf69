#pragma once

class AccessoryBatteries;
class AccessTrust;
class Applications;
class AudioCapture;
class AudioHardware;
class Automation;
class Bluetooth;
class CalendarAuthorization;
class DisplayBrightness;
class CalendarStore;
class Displays;
class FileAccess;
class FocusStatus;
class HostStatus;
class HardwareKeys;
class HapticFeedback;
class LaunchAtLogin;
class PowerSources;
struct MediaPrograms;
class NowPlayingFramework;
class NowPlayingSource;
class NativeNotifications;
class NotificationFeed;
class Pasteboard;
class LocationService;
class MapService;
class SessionMonitor;
class SettingsPanels;
class Sharing;
class UrlOpener;
class WindowCapture;
class Workspace;

// The host's services, handed to the store and the controllers. The pointers do not own:
// whoever builds the record (the simulated host, or a real backend) owns the services and
// outlives everything the record is given to. A null pointer means the service is missing.
struct Platform
{
    SessionMonitor *session = nullptr;
    Workspace *workspace = nullptr;
    LaunchAtLogin *launchAtLogin = nullptr;
    CalendarAuthorization *calendarAuthorization = nullptr;
    HapticFeedback *haptics = nullptr;
    Displays *displays = nullptr;
    UrlOpener *urlOpener = nullptr;
    SettingsPanels *settingsPanels = nullptr;
    // The private now-playing framework, where the host has one.
    NowPlayingFramework *nowPlaying = nullptr;
    // The host's own now-playing source (the desktop's players), read in the framework's place.
    NowPlayingSource *nowPlayingSource = nullptr;
    Applications *applications = nullptr;
    Pasteboard *pasteboard = nullptr;
    LocationService *location = nullptr;
    FileAccess *fileAccess = nullptr;
    Sharing *sharing = nullptr;
    NativeNotifications *notifications = nullptr;
    AudioHardware *audio = nullptr;
    PowerSources *power = nullptr;
    DisplayBrightness *brightness = nullptr;
    Bluetooth *bluetooth = nullptr;
    FocusStatus *focus = nullptr;
    // The batteries of connected accessories.
    AccessoryBatteries *accessoryBatteries = nullptr;
    const MediaPrograms *mediaPrograms = nullptr;
    Automation *automation = nullptr;
    CalendarStore *calendarStore = nullptr;
    // Whether the user lets the program watch other programs (the notification mirror, the key tap).
    AccessTrust *access = nullptr;
    // The notifications other programs post, for the mirror.
    NotificationFeed *notificationFeed = nullptr;
    HardwareKeys *keys = nullptr;
    AudioCapture *audioCapture = nullptr;
    MapService *maps = nullptr;
    WindowCapture *windowCapture = nullptr;
    // Which host this is and which of its services are live; not a service itself.
    const HostStatus *hostStatus = nullptr;

    // Every service is present.
    bool isComplete() const
    {
        return session && workspace && launchAtLogin && calendarAuthorization && haptics && displays && urlOpener
            && settingsPanels && (nowPlaying || nowPlayingSource) && applications && pasteboard && location
            && fileAccess && sharing && notifications && audio && power && brightness && bluetooth && focus
            && accessoryBatteries && mediaPrograms && automation && calendarStore && access && notificationFeed && keys
            && audioCapture && maps && windowCapture;
    }
};
