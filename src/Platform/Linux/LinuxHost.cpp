/*
 * Builds the Linux implementations of the program's platform interfaces, hands them out as one set
 * of pointers, and reports how well each is served. The constructor opens a session and a system
 * bus connection and wires the services together in order of dependency, choosing between X11 and
 * Wayland variants from the environment. platform() lends out the finished objects, and services()
 * asks them for their current state on each call. The destructor takes everything down by hand,
 * users before what they use, and closes the bus connections last.
 */
#include "Platform/Linux/LinuxHost.h"

#include "Platform/Desktop/ClipboardPasteboard.h"
#include "Platform/Desktop/InodeFileAccess.h"
#include "Platform/Desktop/QtScreenDisplays.h"
#include "Platform/Linux/AutostartLoginItem.h"
#include "Platform/Linux/BacklightBrightness.h"
#include "Platform/Linux/BluezAccessoryBatteries.h"
#include "Platform/Linux/BluezBluetooth.h"
#include "Platform/Linux/DesktopAccessTrust.h"
#include "Platform/Linux/DesktopSettingsPanels.h"
#include "Platform/Linux/EdsCalendarAuthorization.h"
#include "Platform/Linux/EdsCalendarStore.h"
#include "Platform/Linux/FreedesktopNotificationFocus.h"
#include "Platform/Linux/FreedesktopNotificationService.h"
#include "Platform/Linux/FreedesktopNotifications.h"
#include "Platform/Linux/GeoClueLocationService.h"
#include "Platform/Linux/LinuxApplications.h"
#include "Platform/Linux/LinuxBus.h"
#include "Platform/Linux/LinuxCalendarHandoff.h"
#include "Platform/Linux/LinuxSessionMonitor.h"
#include "Platform/Linux/LinuxUrlOpener.h"
#include "Platform/Linux/LinuxWindowCapture.h"
#include "Platform/Linux/LinuxWorkspace.h"
#include "Platform/Linux/LinuxXdgPaths.h"
#include "Platform/Linux/LogindSession.h"
#include "Platform/Linux/MprisNowPlaying.h"
#include "Platform/Linux/MprisPlayer.h"
#include "Platform/Linux/MprisPlayers.h"
#include "Platform/Linux/NotificationMonitorFeed.h"
#include "Platform/Linux/OsmMapService.h"
#include "Platform/Linux/PulseAudioCapture.h"
#include "Platform/Linux/PulseAudioHardware.h"
#include "Platform/Linux/PulseConnection.h"
#include "Platform/Linux/ScreenSaverWatch.h"
#include "Platform/Linux/UPowerPowerSources.h"
#include "Platform/Linux/WaylandSessionKeys.h"
#include "Platform/Linux/X11ActiveWindow.h"
#include "Platform/Linux/X11HardwareKeys.h"
#include "Platform/TimeZoneWatch.h"
#include "Platform/Unsupported/UnsupportedAutomation.h"
#include "Platform/Unsupported/UnsupportedHapticFeedback.h"
#include "Platform/Unsupported/UnsupportedSharing.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtCore/QUuid>
#include <QtGui/QGuiApplication>

namespace {

// The interfaces this host serves without a desktop service of their own, by their record names,
// with what they do here.
struct StandIn
{
    // The four fields are in the order in which services() copies them into a HostService row:
    // name, backend, live, detail.
    const char *name;
    const char *backend;
    // Fixed at build time, unlike the live flag of most other rows, which is asked of the service
    // itself.
    bool live;
    const char *detail;
};
const StandIn StandIns[] = {
    {"haptics", "none", false, "no force-feedback trackpad on this desktop"},
    {"displays", "qt-screens", true, "the screens Qt reports"},
    {"fileAccess", "path-inode", true, "the file's path, checked against its device and inode"},
    {"sharing", "none", false, "no share service on this desktop"},
    {"automation", "none", false, "no scripting of other programs on this desktop"},
};

// A Wayland session, whatever platform Qt was given: its compositor keeps the keys and the
// screen from clients, and XWayland sees only X11 windows.
bool isWaylandSession(const QProcessEnvironment &environment)
{
    // Either sign is enough. With WAYLAND_DISPLAY set to "wayland-0" the session counts as Wayland
    // even if DISPLAY is set too, as it is under XWayland. An empty WAYLAND_DISPLAY counts as
    // unset, and the session type then decides.
    return !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()
        || environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1StringView("wayland");
}

} // namespace

LinuxHost::LinuxHost(const Clock &clock, Scheduler &scheduler, const QProcessEnvironment &environment, QObject *parent)
    : QObject(parent)
{
    // Named per host, so two hosts in one process (tests) never share a connection.
    const QString suffix = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The names are kept in members because the connections are found by them later: the
    // destructor closes them by name and the notification monitor looks its connection up by name.
    m_sessionBusName = QStringLiteral("tessaryn-session-") + suffix;
    m_systemBusName = QStringLiteral("tessaryn-system-") + suffix;
    // These locals are only handles, and the connections outlive them until the destructor
    // disconnects the names. A bus that cannot be reached does not stop construction; the services
    // built on it start out with an unconnected bus.
    const QDBusConnection sessionBus = LinuxBus::connect(LinuxBus::sessionAddress(environment), m_sessionBusName);
    const QDBusConnection systemBus = LinuxBus::connect(LinuxBus::systemAddress(environment), m_systemBusName);

    // Objects held by raw pointer are children of this host, yet the destructor deletes them
    // itself. Deleting a child takes it off its parent's list, so it is not deleted a second time.
    m_displays = new QtScreenDisplays(this);
    m_pasteboard = std::make_unique<ClipboardPasteboard>();
    m_fileAccess = std::make_unique<InodeFileAccess>();
    m_haptics = std::make_unique<UnsupportedHapticFeedback>();
    m_sharing = std::make_unique<UnsupportedSharing>();
    m_automation = std::make_unique<UnsupportedAutomation>();

    // This desktop has none of the script interpreters the player scripts and adapters need.
    m_mediaPrograms = MediaPrograms{{}, {}, {}, {}};
    // The now-playing source below works on this list of players, so the list is built first and
    // deleted after it.
    m_players = new MprisPlayers(sessionBus, clock, this);
    m_nowPlaying = new MprisNowPlaying(*m_players, clock, scheduler, this);
    m_logind = new LogindSession(systemBus, environment.value(QStringLiteral("XDG_SESSION_ID")), this);
    m_screenSaver = new ScreenSaverWatch(sessionBus, this);
    // Takes both logind and the screen saver as sources; services() asks its backend() which of
    // them is in use.
    m_session = new LinuxSessionMonitor(*m_logind, *m_screenSaver, scheduler, this);
    // Has to be settled before the active window and the media keys are built, since both depend
    // on it.
    m_wayland = isWaylandSession(environment);
    // Whether this object exists also decides which "frontmost" row services() reports.
    if (!m_wayland)
        m_activeWindow = new X11ActiveWindow(environment.value(QStringLiteral("DISPLAY")), this);
    m_workspace = new LinuxWorkspace(*m_logind, m_activeWindow, this);
    // The zone is looked up once and again only when the system's setting of it changes.
    connect(new TimeZoneWatch(QStringLiteral("/etc"), {}, this), &TimeZoneWatch::changed, m_workspace,
            &Workspace::systemTimeZoneDidChange);

    QString configHome = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    // A relative path is treated like an unset one. With XDG_CONFIG_HOME "conf" and HOME
    // "/home/user" the result is "/home/user/.config"; if HOME is not absolute either, the folder
    // stays empty.
    if (!QDir::isAbsolutePath(configHome)) {
        const QString home = environment.value(QStringLiteral("HOME"));
        configHome = QDir::isAbsolutePath(home) ? home + QStringLiteral("/.config") : QString();
    }
    // One identifier serves the autostart entry, the notifications and the location service, so
    // the desktop sees the same program in all three.
    QString desktopID = QGuiApplication::desktopFileName();
    if (desktopID.isEmpty())
        desktopID = QStringLiteral("tessaryn");
    // The search follows the PATH of the environment passed in. Empty parts are dropped, so
    // "/usr/bin::/bin" gives two folders. If the list ends up empty, findExecutable falls back to
    // the PATH of the process.
    const QString xdgOpen = QStandardPaths::findExecutable(
        QStringLiteral("xdg-open"),
        environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts));
    m_urlOpener = std::make_unique<LinuxUrlOpener>(xdgOpen, LinuxXdgPaths::mimeAppsLists(environment));
    m_applications = new LinuxApplications(LinuxXdgPaths::applicationFolders(environment), QStringLiteral("/proc"),
                                           this);
    m_applications->setWorkspace(m_workspace);
    m_applications->watchFolders(scheduler);
    // Keeps working with the applications object it is given, and is therefore reset before that
    // object in the destructor.
    m_settingsPanels = std::make_unique<DesktopSettingsPanels>(
        *m_applications, environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts),
        environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")));
    m_loginItem = new AutostartLoginItem(configHome, desktopID, QCoreApplication::applicationFilePath(), this);
    // X11 grabs through XWayland would hear the keys only while an X11 window has focus.
    if (m_wayland)
        m_waylandKeys = new WaylandSessionKeys(sessionBus, this);
    else
        m_x11Keys = std::make_unique<X11HardwareKeys>(environment.value(QStringLiteral("DISPLAY")));
    m_windowCapture = std::make_unique<LinuxWindowCapture>(scheduler);
    m_access = std::make_unique<DesktopAccessTrust>();

    m_notificationService = new FreedesktopNotificationService(sessionBus, this);
    m_focus = new FreedesktopNotificationFocus(*m_notificationService, this);
    m_notifications = new FreedesktopNotifications(*m_notificationService, scheduler, desktopID, this);
    // Opening a notification is passed on to the workspace as an activation of the application.
    connect(m_notifications, &NativeNotifications::opened, m_workspace, &LinuxWorkspace::applicationActivated);
    // The lambda looks the connection up by name each time it is called, so it holds no handle of
    // its own. What it returns is the unique name the bus gave this host, and an empty string
    // while unconnected.
    m_notificationMonitor = new NotificationMonitorFeed(
        *m_notificationService, clock, LinuxBus::sessionAddress(environment),
        [name = m_sessionBusName] { return QDBusConnection(name).baseService(); }, m_applications, this);
    // The server is found as every client of it finds it: PULSE_SERVER, else the user's own.
    m_sound = new PulseConnection(environment.value(QStringLiteral("PULSE_SERVER")), scheduler, this);
    // Playback hardware and capture share the single connection above, which is why it is deleted
    // only after both.
    m_audio = new PulseAudioHardware(*m_sound, this);
    m_audioCapture = std::make_unique<PulseAudioCapture>(*m_sound);

    m_power = new UPowerPowerSources(systemBus, this);
    QString backlightRoot = environment.value(QStringLiteral("TESSARYN_BACKLIGHT_ROOT"));
    // Only an absolute path overrides the system's folder; an unset, empty or relative value falls
    // back to it.
    if (!QDir::isAbsolutePath(backlightRoot))
        backlightRoot = BacklightBrightness::systemRoot();
    // Uses the displays and logind built earlier, so the destructor resets it before either of
    // them goes.
    m_brightness = std::make_unique<BacklightBrightness>(backlightRoot, *m_displays, *m_logind);
    m_bluez = new BluezBluetooth(systemBus, scheduler, this);
    m_accessoryBatteries = new BluezAccessoryBatteries(*m_bluez, this);
    m_calendarAuthorization = new EdsCalendarAuthorization(this);
    m_calendarStore = new EdsCalendarStore(sessionBus, *m_calendarAuthorization, this);
    // Wraps the plain link opener, and this wrapper is what platform() publishes. Links to the
    // system calendar would not reach the calendar application through m_urlOpener directly.
    m_links = std::make_unique<LinuxCalendarHandoff>(*m_urlOpener, *m_applications);

    m_location = new GeoClueLocationService(systemBus, desktopID, this);
    // The map services ask that the program names itself.
    const QString version = QCoreApplication::applicationVersion();
    // Version "1.2" gives "Tessaryn/1.2"; without a version the slash is left out as well.
    const QString userAgent = QStringLiteral("Tessaryn") + (version.isEmpty() ? QString() : u'/' + version);
    // Keeps unset apart from set but empty: the first passes no value, the second passes an empty
    // string.
    std::optional<QString> mapsBase;
    if (environment.contains(QStringLiteral("TESSARYN_MAPS_BASE_URL")))
        mapsBase = environment.value(QStringLiteral("TESSARYN_MAPS_BASE_URL"));
    m_maps = new OsmMapService(clock, scheduler, userAgent, mapsBase, this);
}

// Left to themselves, the smart pointers would go first and the child objects only afterwards, in
// QObject's own destructor. Objects would then outlive what they refer to. A new member has to be
// placed here ahead of everything it uses.
LinuxHost::~LinuxHost()
{
    // The sound server's users go before its connection, the bus users before theirs.
    delete m_maps;
    delete m_location;
    // Null on a session that is not Wayland, where deleting it does nothing; the same holds for
    // the active window on Wayland.
    delete m_waylandKeys;
    // Goes before both the notification service and the applications, since it was given the two
    // of them.
    delete m_notificationMonitor;
    delete m_notifications;
    delete m_focus;
    delete m_notificationService;
    m_audioCapture.reset();
    delete m_audio;
    delete m_sound;
    delete m_accessoryBatteries;
    delete m_bluez;
    m_brightness.reset();
    delete m_power;
    delete m_calendarStore;
    delete m_calendarAuthorization;
    // The wrapper holds references to the link opener and the applications, so it goes before
    // both.
    m_links.reset();
    delete m_loginItem;
    m_settingsPanels.reset();
    delete m_applications;
    m_urlOpener.reset();
    // Follows the applications, which were given the workspace, and precedes the active window and
    // logind, which it was given itself. Its deletion also cuts the signal connection from the
    // time zone watch, which lives on until QObject removes the remaining children.
    delete m_workspace;
    delete m_activeWindow;
    delete m_session;
    delete m_screenSaver;
    delete m_logind;
    delete m_nowPlaying;
    delete m_players;
    delete m_displays;
    // Comes after the deletions above, so that services still have their connection while they
    // shut down.
    LinuxBus::disconnect(m_sessionBusName);
    LinuxBus::disconnect(m_systemBusName);
}

// The pointers are borrowed: they stay valid only as long as this host, and the caller must not
// delete them. Copies of the returned structure refer to the same objects.
Platform LinuxHost::platform() const
{
    Platform platform;
    platform.haptics = m_haptics.get();
    platform.displays = m_displays;
    platform.pasteboard = m_pasteboard.get();
    platform.fileAccess = m_fileAccess.get();
    platform.sharing = m_sharing.get();
    platform.automation = m_automation.get();
    platform.nowPlayingSource = m_nowPlaying;
    platform.session = m_session;
    platform.workspace = m_workspace;
    platform.launchAtLogin = m_loginItem;
    platform.urlOpener = m_links.get();
    platform.settingsPanels = m_settingsPanels.get();
    platform.applications = m_applications;
    platform.mediaPrograms = &m_mediaPrograms;
    // The two classes are unrelated pointer types to the conditional operator, so one side is cast
    // to the shared interface and the other converts to it.
    platform.keys = m_waylandKeys ? static_cast<HardwareKeys *>(m_waylandKeys) : m_x11Keys.get();
    platform.windowCapture = m_windowCapture.get();
    platform.focus = m_focus;
    platform.notifications = m_notifications;
    platform.access = m_access.get();
    platform.notificationFeed = m_notificationMonitor;
    platform.audio = m_audio;
    platform.audioCapture = m_audioCapture.get();
    platform.power = m_power;
    platform.brightness = m_brightness.get();
    platform.bluetooth = m_bluez;
    platform.accessoryBatteries = m_accessoryBatteries;
    platform.calendarAuthorization = m_calendarAuthorization;
    platform.calendarStore = m_calendarStore;
    platform.location = m_location;
    platform.maps = m_maps;
    // Through this pointer a holder of the structure can reach services().
    platform.hostStatus = this;
    return platform;
}

// Nothing is cached, so two calls can differ when a service came or went in between. Each row
// gives the interface, its backend, whether it is live, and a detail that may be empty.
QList<HostService> LinuxHost::services() const
{
    QList<HostService> services;
    // There may be no current player while the source itself is live, in which case the detail
    // stays empty.
    const MprisPlayer *player = m_players->current();
    services.append({QStringLiteral("nowPlaying"), QStringLiteral("mpris"), m_players->isLive(),
                     player ? player->busName() : QString()});
    // The backend's name also selects the detail: the session path for logind, the service name
    // for the screen saver, and nothing for other values.
    const QString session = m_session->backend();
    services.append({QStringLiteral("session"), session, session != QLatin1StringView("none"),
                     session == QLatin1StringView("logind")            ? m_logind->sessionPath()
                         : session == QLatin1StringView("screensaver") ? m_screenSaver->service()
                                                                       : QString()});
    services.append({QStringLiteral("workspace"), QStringLiteral("logind"), m_logind->isLive(), QString()});
    // The X11 row needs both conditions: a connection to the display and the information being
    // published there. Connected without publishing still counts as not live.
    if (m_activeWindow)
        services.append({QStringLiteral("frontmost"), QStringLiteral("x11"),
                         m_activeWindow->isConnected() && m_activeWindow->isPublished(), m_activeWindow->detail()});
    else
        services.append({QStringLiteral("frontmost"), QStringLiteral("none"), false,
                         QStringLiteral("this Wayland session names no window in front to other programs")});
    services.append({QStringLiteral("launchAtLogin"), QStringLiteral("autostart"), true, m_loginItem->entryPath()});
    services.append({QStringLiteral("urlOpener"), QStringLiteral("xdg-open"), m_urlOpener->isAvailable(), QString()});
    services.append(
        {QStringLiteral("applications"), QStringLiteral("desktopEntries"), true, m_applications->readDetail()});
    // The notifications panel stands for all panels here. An empty command means it cannot be
    // opened, and constFirst() is only reached when the list has an element.
    const QStringList settings = m_settingsPanels->command(SettingsPanels::Panel::notifications);
    services.append({QStringLiteral("settingsPanels"), QStringLiteral("desktopEntries"), !settings.isEmpty(),
                     settings.isEmpty() ? QString() : settings.constFirst()});
    // On X11, being connected and grabbing are told apart: a connection whose grab is not held
    // gives backend "x11" with live false. The other branch can use m_waylandKeys unchecked
    // because one of the two sources is always built.
    if (m_x11Keys)
        services.append({QStringLiteral("keys"),
                         m_x11Keys->isConnected() ? QStringLiteral("x11") : QStringLiteral("none"),
                         m_x11Keys->isGrabbing(), m_x11Keys->display()});
    else
        services.append({QStringLiteral("keys"), QStringLiteral("none"), false,
                         QStringLiteral("Wayland session; ") + m_waylandKeys->portalDetail()});
    services.append({QStringLiteral("notifications"), QStringLiteral("freedesktop"), m_notifications->isLive(),
                     m_notifications->serverName()});
    services.append({QStringLiteral("focus"), QStringLiteral("freedesktop"), m_focus->isLive(), QString()});
    services.append({QStringLiteral("accessibility"), QStringLiteral("bus-monitor"),
                     m_notificationMonitor->isMonitoring(), m_notificationMonitor->monitorDetail()});
    services.append({QStringLiteral("audio"), QStringLiteral("pulseaudio"), m_sound->isReady(), m_sound->serverName()});
    // Repeats the readiness of the shared connection; it does not say whether a capture is
    // running.
    services.append({QStringLiteral("audioCapture"), QStringLiteral("pulseaudio"), m_sound->isReady(), QString()});
    services.append({QStringLiteral("power"), QStringLiteral("upower"), m_power->isLive(), QString()});
    // No device means an empty optional, so it is tested before the name is read.
    const auto backlight = m_brightness->device();
    services.append({QStringLiteral("brightness"), QStringLiteral("backlight"), backlight.has_value(),
                     backlight ? backlight->name : QString()});
    services.append({QStringLiteral("bluetooth"), QStringLiteral("bluez"), m_bluez->isLive(),
                     m_bluez->adapters().join(QStringLiteral(", "))});
    // Shares its live state with the bluetooth row above, as both are answered by the same object.
    services.append({QStringLiteral("registry"), QStringLiteral("bluez"), m_bluez->isLive(), QString()});
    const bool calendar = m_calendarStore->isLive();
    // A calendar read only in part is not fully served.
    const QStringList readInPart = m_calendarStore->calendarsReadInPart();
    // With "Work" and "Home" read in part, the row is not live and its detail is "read in part:
    // Work, Home". The authorization row below still follows the store alone and can be live at
    // the same time.
    services.append(
        {QStringLiteral("calendarStore"), QStringLiteral("evolution-data-server"), calendar && readInPart.isEmpty(),
         readInPart.isEmpty() ? QString() : QStringLiteral("read in part: ") + readInPart.join(QStringLiteral(", "))});
    services.append(
        {QStringLiteral("calendarAuthorization"), QStringLiteral("evolution-data-server"), calendar, QString()});
    services.append(
        {QStringLiteral("location"), QStringLiteral("geoclue"), m_location->isLive(), m_location->clientPath()});
    services.append({QStringLiteral("maps"), QStringLiteral("openstreetmap"), m_maps->isUsable(), m_maps->hosts()});
    // The clipboard depends on a running GUI application, so its existence is the test; the detail
    // names Qt's platform plugin.
    services.append({QStringLiteral("pasteboard"), QStringLiteral("clipboard"), qGuiApp != nullptr,
                     QGuiApplication::platformName()});
    services.append({QStringLiteral("windowCapture"), LinuxWindowCapture::method(), true, QString()});
    // These rows come from the fixed table, so adding an entry there is enough to have it
    // reported.
    for (const StandIn &standIn : StandIns)
        services.append({QString::fromLatin1(standIn.name), QString::fromLatin1(standIn.backend), standIn.live,
                         QString::fromLatin1(standIn.detail)});
    return services;
}
