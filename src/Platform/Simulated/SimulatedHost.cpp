/*
 * Builds the whole simulated system, wires its parts together and hands them out as one Platform.
 * The services share the scheduler and, where they need the time, the clock from the options. Some
 * are built on others, such as the keys on audio, brightness and accessibility, so a change made
 * through one is seen through the other. Each scenario member is registered on one scenario object
 * before the watched file is started, and applyScenario() feeds that same object directly.
 */
#include "Platform/Simulated/SimulatedHost.h"

#include "Base/Clock.h"
#include "Platform/Simulated/AccessibilityNotificationFeed.h"
#include "Platform/Simulated/AccessibilityScenarioMembers.h"
#include "Platform/Simulated/ScenarioFileWatcher.h"
#include "Platform/Simulated/SimulatedAccessibility.h"
#include "Platform/Simulated/SimulatedAccessoryBatteries.h"
#include "Platform/Simulated/SimulatedApplications.h"
#include "Platform/Simulated/SimulatedAudioCapture.h"
#include "Platform/Simulated/SimulatedAudioHardware.h"
#include "Platform/Simulated/SimulatedBluetooth.h"
#include "Platform/Simulated/SimulatedCalendarAuthorization.h"
#include "Platform/Simulated/SimulatedCalendarStore.h"
#include "Platform/Simulated/SimulatedDisplayBrightness.h"
#include "Platform/Simulated/SimulatedDisplays.h"
#include "Platform/Simulated/SimulatedFileAccess.h"
#include "Platform/Simulated/SimulatedFocusStatus.h"
#include "Platform/Simulated/SimulatedHapticFeedback.h"
#include "Platform/Simulated/SimulatedHardwareKeys.h"
#include "Platform/Simulated/SimulatedLaunchAtLogin.h"
#include "Platform/Simulated/SimulatedLocationService.h"
#include "Platform/Simulated/SimulatedMapService.h"
#include "Platform/Simulated/SimulatedMediaPrograms.h"
#include "Platform/Simulated/SimulatedNotifications.h"
#include "Platform/Simulated/SimulatedNowPlaying.h"
#include "Platform/Simulated/SimulatedPasteboard.h"
#include "Platform/Simulated/SimulatedPlayers.h"
#include "Platform/Simulated/SimulatedPowerSources.h"
#include "Platform/Simulated/SimulatedSessionMonitor.h"
#include "Platform/Simulated/SimulatedSettingsPanels.h"
#include "Platform/Simulated/SimulatedSharing.h"
#include "Platform/Simulated/SimulatedUrlOpener.h"
#include "Platform/Simulated/SimulatedWindowCapture.h"
#include "Platform/Simulated/SimulatedWorkspace.h"

#include <QtCore/QDir>

// Only a relative path is reported through error, which must then point to a string. A launch that
// is not for development, an unset variable and an empty value give no path and no message. An
// accepted path is tidied: /tmp/a/../s.json becomes /tmp/s.json.
std::optional<QString> SimulatedHost::scenarioPath(const QProcessEnvironment &environment, bool developmentLaunch,
                                                   QString *error)
{
    if (!developmentLaunch || !environment.contains(scenarioVariable()))
        return std::nullopt;
    const auto path = environment.value(scenarioVariable());
    if (path.isEmpty())
        return std::nullopt;
    if (!QDir::isAbsolutePath(path)) {
        *error = QStringLiteral("%1 must be an absolute path to a scenario file; \"%2\" is ignored.")
                     .arg(scenarioVariable(), path);
        return std::nullopt;
    }
    return QDir::cleanPath(path);
}

SimulatedHost::SimulatedHost(Scheduler &scheduler, QObject *parent) : SimulatedHost(scheduler, Options{}, parent) { }

// Members are initialized in the order the class declares them, not in the order written here, so
// a service must be declared after those it is given: displays before brightness, the URL opener
// before the settings panels, and audio, brightness and accessibility before the keys. Services
// made with new have this host as parent and are deleted by the QObject base, after the members
// held by unique_ptr. The clock is kept as a plain pointer, so it must outlive the host; without
// one, the current system time is used.
SimulatedHost::SimulatedHost(Scheduler &scheduler, Options options, QObject *parent)
    : QObject(parent),
      m_scenario(std::move(options.report)),
      m_session(new SimulatedSessionMonitor(this)),
      m_workspace(new SimulatedWorkspace(this)),
      m_launchAtLogin(new SimulatedLaunchAtLogin(this)),
      m_calendarAuthorization(new SimulatedCalendarAuthorization(scheduler, this)),
      m_haptics(std::make_unique<SimulatedHapticFeedback>()),
      m_displays(new SimulatedDisplays(this)),
      m_urlOpener(std::make_unique<SimulatedUrlOpener>()),
      m_settingsPanels(std::make_unique<SimulatedSettingsPanels>(*m_urlOpener)),
      m_nowPlaying(new SimulatedNowPlaying(
          scheduler, [clock = options.clock] { return clock ? clock->now() : QDateTime::currentDateTimeUtc(); }, this)),
      m_applications(new SimulatedApplications(scheduler, this)),
      m_pasteboard(std::make_unique<SimulatedPasteboard>()),
      m_location(std::make_unique<SimulatedLocationService>(scheduler)),
      m_fileAccess(std::make_unique<SimulatedFileAccess>()),
      m_sharing(new SimulatedSharing(scheduler, this)),
      m_notifications(new SimulatedNotifications(scheduler, this)),
      m_audio(std::make_unique<SimulatedAudioHardware>(scheduler)),
      m_power(new SimulatedPowerSources(this)),
      m_brightness(std::make_unique<SimulatedDisplayBrightness>(*m_displays)),
      m_bluetooth(std::make_unique<SimulatedBluetooth>(scheduler)),
      m_focus(std::make_unique<SimulatedFocusStatus>(scheduler)),
      m_audioCapture(std::make_unique<SimulatedAudioCapture>(scheduler)),
      m_accessoryBatteries(new SimulatedAccessoryBatteries(this)),
      m_players(new SimulatedPlayers(*m_applications, this)),
      m_mediaPrograms(new SimulatedMediaPrograms(*m_nowPlaying, *m_players, this)),
      m_calendarStore(new SimulatedCalendarStore(
          [clock = options.clock] { return clock ? clock->now() : QDateTime::currentDateTimeUtc(); }, this)),
      m_accessibility(new SimulatedAccessibility(scheduler, this)),
      m_notificationFeed(new AccessibilityNotificationFeed(options.clock ? *options.clock : m_systemClock, scheduler,
                                                           *m_accessibility, this)),
      m_keys(std::make_unique<SimulatedHardwareKeys>(*m_audio, *m_brightness, *m_accessibility)),
      m_maps(std::make_unique<SimulatedMapService>(scheduler)),
      m_windowCapture(std::make_unique<SimulatedWindowCapture>(scheduler))
{
    // What the system posts when these states change.
    connect(m_session, &SimulatedSessionMonitor::consoleSessionActiveChanged, m_workspace, [this](bool active) {
        // One flag becomes two separate signals, so listeners of the workspace need not know the
        // session monitor.
        if (active)
            Q_EMIT m_workspace->sessionDidBecomeActive();
        else
            Q_EMIT m_workspace->sessionDidResignActive();
    });
    connect(m_displays, &SimulatedDisplays::changed, m_workspace, &Workspace::screenParametersDidChange);

    // Scenario members are committed in this order.
    m_session->registerScenarioMember(m_scenario);
    m_launchAtLogin->registerScenarioMember(m_scenario);
    m_calendarAuthorization->registerScenarioMember(m_scenario);
    // Ahead of brightness, which is built on these displays, so the levels in a document are
    // committed when its displays are already in place.
    m_displays->registerScenarioMember(m_scenario);
    m_workspace->registerScenarioMember(m_scenario);
    // Applications before now playing, so a player named by both is running when its
    // notifications arrive.
    m_applications->registerScenarioMember(m_scenario);
    m_nowPlaying->registerScenarioMember(m_scenario);
    m_location->registerScenarioMember(m_scenario);
    // The lambda keeps the pointer and asks the clock on each call, so the location service
    // follows a clock that a test moves on. Without a clock the service is left with its own
    // source of time.
    if (const Clock *clock = options.clock)
        m_location->setNow([clock] { return clock->now(); });
    m_fileAccess->registerScenarioMember(m_scenario);
    m_sharing->registerScenarioMember(m_scenario);
    m_notifications->registerScenarioMember(m_scenario);
    m_audio->registerScenarioMember(m_scenario);
    m_power->registerScenarioMember(m_scenario);
    m_brightness->registerScenarioMember(m_scenario);
    m_bluetooth->registerScenarioMember(m_scenario);
    m_focus->registerScenarioMember(m_scenario);
    m_audioCapture->registerScenarioMember(m_scenario);
    m_accessoryBatteries->registerScenarioMember(m_scenario);
    m_players->registerScenarioMember(m_scenario);
    m_calendarStore->registerScenarioMember(m_scenario);
    m_urlOpener->registerScenarioMember(m_scenario);
    // Must stay ahead of the keys: createActiveTap() asks this object whether the process is
    // trusted.
    AccessibilityScenarioMembers::registerOn(m_scenario, *m_accessibility);
    m_maps->registerScenarioMember(m_scenario);
    m_windowCapture->registerScenarioMember(m_scenario);
    // Last, so scripted key presses meet the devices and permissions of the same document.
    m_keys->registerScenarioMember(m_scenario);

    m_pasteboard->setForwardToDesktop(options.useDesktopPasteboard);
    if (options.followApplicationState)
        m_workspace->followApplicationState();

    // Comes after all registrations, so that a document from the file finds every member known.
    // Without a path nothing is watched, and scenarios come in through applyScenario() alone.
    if (!options.scenarioPath.isEmpty()) {
        m_scenarioFile = new ScenarioFileWatcher(options.scenarioPath, m_scenario, scheduler, this);
        m_scenarioFile->start();
    }
}

// Left to the QObject base, the watcher would be deleted with the other children, when m_scenario
// is already destroyed. Deleting it here also takes it off the list of children, so it is not
// deleted twice.
SimulatedHost::~SimulatedHost()
{
    // The watcher refers to the scenario member; end it before the members go.
    delete m_scenarioFile;
}

// Fills in plain pointers and passes on no ownership, so the result may be copied but must not be
// used after this host is gone. Each call gives the same services.
Platform SimulatedHost::platform() const
{
    Platform platform;
    platform.session = m_session;
    platform.workspace = m_workspace;
    platform.launchAtLogin = m_launchAtLogin;
    platform.calendarAuthorization = m_calendarAuthorization;
    platform.haptics = m_haptics.get();
    platform.displays = m_displays;
    platform.urlOpener = m_urlOpener.get();
    platform.settingsPanels = m_settingsPanels.get();
    platform.nowPlaying = m_nowPlaying;
    platform.applications = m_applications;
    platform.pasteboard = m_pasteboard.get();
    platform.location = m_location.get();
    platform.fileAccess = m_fileAccess.get();
    platform.sharing = m_sharing;
    platform.notifications = m_notifications;
    platform.audio = m_audio.get();
    platform.power = m_power;
    platform.brightness = m_brightness.get();
    platform.bluetooth = m_bluetooth.get();
    platform.focus = m_focus.get();
    platform.audioCapture = m_audioCapture.get();
    platform.accessoryBatteries = m_accessoryBatteries;
    // Points to an object reached through m_mediaPrograms, not to that member itself.
    platform.mediaPrograms = &m_mediaPrograms->programs();
    // The simulated players also serve as the automation service, so commands sent there meet the
    // same players that a scenario sets up.
    platform.automation = m_players;
    platform.calendarStore = m_calendarStore;
    platform.access = m_accessibility;
    platform.notificationFeed = m_notificationFeed;
    platform.keys = m_keys.get();
    platform.maps = m_maps.get();
    platform.windowCapture = m_windowCapture.get();
    // The status is a direct member of the host, hence its address and not a get().
    platform.hostStatus = &m_status;
    return platform;
}

// Documents given here and those from the watched file go through the same members in the same
// commit order.
bool SimulatedHost::applyScenario(const QByteArray &json, const QString &origin)
{
    return m_scenario.apply(json, origin);
}
