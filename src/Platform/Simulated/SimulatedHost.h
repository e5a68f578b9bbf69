#pragma once

#include "Base/Clock.h"
#include "Platform/Platform.h"
#include "Platform/Simulated/SimulatedHostStatus.h"
#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QObject>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>

#include <memory>
#include <optional>

class Clock;
class Scheduler;
class SimulatedAudioHardware;
class SimulatedBluetooth;
class SimulatedAccessoryBatteries;
class SimulatedDisplayBrightness;
class SimulatedAudioCapture;
class SimulatedFocusStatus;
class SimulatedHardwareKeys;
class SimulatedPowerSources;
class ScenarioFileWatcher;
class AccessibilityNotificationFeed;
class SimulatedAccessibility;
class SimulatedApplications;
class SimulatedCalendarAuthorization;
class SimulatedCalendarStore;
class SimulatedDisplays;
class SimulatedFileAccess;
class SimulatedHapticFeedback;
class SimulatedLaunchAtLogin;
class SimulatedMediaPrograms;
class SimulatedPlayers;
class SimulatedNowPlaying;
class SimulatedNotifications;
class SimulatedPasteboard;
class SimulatedLocationService;
class SimulatedMapService;
class SimulatedSessionMonitor;
class SimulatedSharing;
class SimulatedSettingsPanels;
class SimulatedUrlOpener;
class SimulatedWindowCapture;
class SimulatedWorkspace;

// Owns every simulated service and hands them out as a Platform record. Starts in a
// plausible state (an unlocked, active console session; no login item; calendar access not
// determined; the real screens; nothing playing), optionally seeded from a scenario file that it then watches.
class SimulatedHost final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedHost)
public:
    struct Options
    {
        // Scenario file to seed from and watch; empty for none. The application decides whether
        // a launch may use one (see scenarioPath()).
        QString scenarioPath;
        // Copy to the desktop's clipboard as well as recording what was copied.
        bool useDesktopPasteboard = false;
        // Follow the real application's activation for the workspace's activation notice.
        bool followApplicationState = false;
        // Where scenario errors and notices go; standard error when empty.
        SimulationScenario::Reporter report;
        // The wall clock of time-stamped reports (now-playing samples); the system's when null.
        // Must outlive the host.
        const Clock *clock = nullptr;
    };

    // The environment variable that names the scenario file.
    static QString scenarioVariable() { return QStringLiteral("TESSARYN_SIMULATION"); }

    // The scenario path for this launch: the variable's value in a development launch, none
    // otherwise or when unset. A path that is not absolute is refused with *error set.
    static std::optional<QString> scenarioPath(const QProcessEnvironment &environment, bool developmentLaunch,
                                               QString *error);

    // The scheduler delivers asynchronous answers and must outlive the host.
    explicit SimulatedHost(Scheduler &scheduler, QObject *parent = nullptr);
    SimulatedHost(Scheduler &scheduler, Options options, QObject *parent = nullptr);
    ~SimulatedHost() override;

    // The services, valid as long as the host lives.
    Platform platform() const;

    SimulatedSessionMonitor &session() { return *m_session; }
    SimulatedWorkspace &workspace() { return *m_workspace; }
    SimulatedLaunchAtLogin &launchAtLogin() { return *m_launchAtLogin; }
    SimulatedCalendarAuthorization &calendarAuthorization() { return *m_calendarAuthorization; }
    SimulatedHapticFeedback &haptics() { return *m_haptics; }
    SimulatedDisplays &displays() { return *m_displays; }
    SimulatedUrlOpener &urlOpener() { return *m_urlOpener; }
    SimulatedNowPlaying &nowPlaying() { return *m_nowPlaying; }
    SimulatedApplications &applications() { return *m_applications; }
    SimulatedPasteboard &pasteboard() { return *m_pasteboard; }
    SimulatedLocationService &location() { return *m_location; }
    SimulatedFileAccess &fileAccess() { return *m_fileAccess; }
    SimulatedSharing &sharing() { return *m_sharing; }
    SimulatedNotifications &notifications() { return *m_notifications; }
    SimulatedAudioHardware &audio() { return *m_audio; }
    SimulatedPowerSources &power() { return *m_power; }
    SimulatedDisplayBrightness &brightness() { return *m_brightness; }
    SimulatedBluetooth &bluetooth() { return *m_bluetooth; }
    SimulatedFocusStatus &focus() { return *m_focus; }
    SimulatedAccessoryBatteries &accessoryBatteries() { return *m_accessoryBatteries; }
    SimulatedHostStatus &status() { return m_status; }
    SimulatedAudioCapture &audioCapture() { return *m_audioCapture; }
    SimulatedMediaPrograms &mediaPrograms() { return *m_mediaPrograms; }
    SimulatedPlayers &players() { return *m_players; }
    SimulatedCalendarStore &calendarStore() { return *m_calendarStore; }
    SimulatedAccessibility &accessibility() { return *m_accessibility; }
    // The notification centre's banners read from the accessibility tree.
    AccessibilityNotificationFeed &notificationFeed() { return *m_notificationFeed; }
    SimulatedHardwareKeys &keys() { return *m_keys; }
    SimulatedMapService &maps() { return *m_maps; }
    SimulatedWindowCapture &windowCapture() { return *m_windowCapture; }

    // The scenario members; services added later register theirs here.
    SimulationScenario &scenario() { return m_scenario; }
    // Applies a scenario document as if the watched file had changed to it.
    bool applyScenario(const QByteArray &json, const QString &origin = QStringLiteral("(inline)"));
    // The watcher of the scenario file, when one was given.
    ScenarioFileWatcher *scenarioFile() const { return m_scenarioFile; }

private:
    SimulationScenario m_scenario;
    SimulatedSessionMonitor *m_session;
    SimulatedWorkspace *m_workspace;
    SimulatedLaunchAtLogin *m_launchAtLogin;
    SimulatedCalendarAuthorization *m_calendarAuthorization;
    std::unique_ptr<SimulatedHapticFeedback> m_haptics;
    SimulatedDisplays *m_displays;
    std::unique_ptr<SimulatedUrlOpener> m_urlOpener;
    std::unique_ptr<SimulatedSettingsPanels> m_settingsPanels;
    SimulatedNowPlaying *m_nowPlaying;
    SimulatedApplications *m_applications;
    std::unique_ptr<SimulatedPasteboard> m_pasteboard;
    std::unique_ptr<SimulatedLocationService> m_location;
    std::unique_ptr<SimulatedFileAccess> m_fileAccess;
    SimulatedSharing *m_sharing;
    SimulatedNotifications *m_notifications;
    std::unique_ptr<SimulatedAudioHardware> m_audio;
    SimulatedPowerSources *m_power;
    std::unique_ptr<SimulatedDisplayBrightness> m_brightness;
    std::unique_ptr<SimulatedBluetooth> m_bluetooth;
    std::unique_ptr<SimulatedFocusStatus> m_focus;
    std::unique_ptr<SimulatedAudioCapture> m_audioCapture;
    SimulatedAccessoryBatteries *m_accessoryBatteries;
    SimulatedPlayers *m_players;
    SimulatedMediaPrograms *m_mediaPrograms;
    SimulatedCalendarStore *m_calendarStore;
    // The clock of the feed's pauses and read budgets when the options name none.
    SystemClock m_systemClock;
    SimulatedAccessibility *m_accessibility;
    AccessibilityNotificationFeed *m_notificationFeed;
    std::unique_ptr<SimulatedHardwareKeys> m_keys;
    std::unique_ptr<SimulatedMapService> m_maps;
    std::unique_ptr<SimulatedWindowCapture> m_windowCapture;
    ScenarioFileWatcher *m_scenarioFile = nullptr;
    SimulatedHostStatus m_status;
};
