#pragma once

#include "Base/BundleInfo.h"
#include "Base/Scheduler.h"
#include "Models/ActivityModels.h"
#include "Models/ArtworkThumbnail.h"
#include "Models/CompactActivity.h"
#include "Models/DisplayError.h"
#include "Models/DisplaySelection.h"
#include "Models/HUD.h"
#include "Models/MediaState.h"
#include "Models/Preferences.h"
#include "Models/SystemState.h"
#include "Models/Tab.h"
#include "Platform/Platform.h"
#include "Store/CompactActivityChoice.h"
#include "Store/CompactMediaInput.h"
#include "Store/CompactPresence.h"
#include "Store/PanelInputs.h"
#include "Store/PreferenceHolder.h"
#include "Store/StoreTexts.h"
#include "Store/UptimeDeadlines.h"
#include "Store/ViewPanels.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class ActivityController;
class AudioWaveformController;
class Clock;
class CompactArtwork;
class CompactPresenceFeed;
class ControllerEvents;
class DisplayChoice;
class HardwareKeyController;
class HUDPresentation;
class MediaController;
class MediaPeek;
class Paths;
class NotificationMirror;
class PanelNavigation;
class PreferenceApplication;
class PreferenceChanges;
class PrivateContentGuard;
class SessionPresence;
class SessionReactions;
class SystemAccessPanel;
class SystemController;
class TravelController;
class WeatherController;

// The central state of the panel. It owns every service controller for the life of the
// process, holds the preferences in force, turns the controllers' events into what the panel
// shows (HUD, compact media, song-change peek, expansion, tab) and keeps private content off
// screen while the user is away. Main thread only.
//
// Observers are told through objectWillChange() before any published value changes, then
// through the value's own <name>Changed signal.
class Store final : public QObject, private PanelInputs, private PreferenceHolder
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Store)
public:
    // What one compact activity shows right now, precise enough to tell this track, this event
    // occurrence or this timer run from the next.
    using CompactCandidate = CompactActivityChoice::Candidate;
    // One item the user dismissed from the compact panel, with the token that restores it.
    using CompactDismissal = CompactActivityChoice::Dismissal;
    // The part of a now-playing snapshot that decides compact media presence and song changes.
    using CompactMediaInput = ::CompactMediaInput;

    // `clock`, `scheduler`, `paths` and the services in `platform` must outlive the store.
    // Reads "preferences.json" from the data directory; starts nothing (see start()).
    Store(const Platform &platform, const Clock &clock, Scheduler &scheduler, const Paths &paths, BundleInfo bundle,
          QObject *parent = nullptr);
    ~Store() override;

    // --- Published state

    // The preferences in force. Writers change fields and then save them (savePreferences()).
    const Preferences &preferences() const override { return m_preferences; }
    void setPreferences(const Preferences &preferences) override;
    Tab selectedTab() const;
    bool isExpanded() const override;
    bool compactMediaVisible() const;
    bool mediaPeekVisible() const;
    const std::optional<HUD> &hud() const override;
    bool settingsVisible() const { return m_settingsVisible; }
    void setSettingsVisible(bool visible);
    const std::optional<QString> &lastError() const override { return m_lastError; }
    void setLastError(const std::optional<QString> &message) override;
    // Where the damaged preferences file was kept, as every private file reports it.
    const std::optional<QString> &lastNotice() const { return m_lastNotice; }
    void setLastNotice(const std::optional<QString> &notice) override;
    QString loginItemStatus() const;
    // The measured hardware notch, in points; written by the panels.
    double physicalNotchWidth() const { return m_physicalNotchWidth; }
    void setPhysicalNotchWidth(double width);
    double physicalNotchHeight() const { return m_physicalNotchHeight; }
    void setPhysicalNotchHeight(double height);
    const DisplaySelection &displaySelection() const;
    const QList<CompactDismissal> &compactDismissals() const;
    // What the collapsed panel shows and the readings its rows draw; see CompactPresence.
    const CompactPresence &compactPresence() const;
    // The thumbnail of the compact presence's artwork, with its tint, decoded once for every
    // view; none while it decodes. See CompactArtwork.
    const std::optional<ArtworkThumbnail> &compactArtwork() const;
    bool isDecodingCompactArtwork() const;
    // Whether the desktop asks for reduced motion; the panel reduces it for that or for the
    // preference.
    bool systemReducesMotion() const { return m_systemReducesMotion; }
    bool reducesMotion() const { return m_preferences.reduceMotion || m_systemReducesMotion; }

    // What the media views read and the commands they send; see MediaPanel.
    MediaPanel &mediaPanel() const { return m_panels->media(); }
    // What the system views read and the audio commands they send; see SystemPanel.
    SystemPanel &systemPanel() const { return m_panels->system(); }
    // What the access rows read and the requests they make; see AccessPanel.
    AccessPanel &accessPanel() const { return m_panels->access(); }
    // What the activity, calendar, weather and waveform views read and send; see each panel.
    TimerPanel &timerPanel() const { return m_panels->timer(); }
    TrayPanel &trayPanel() const { return m_panels->tray(); }
    NotificationsPanel &notificationsPanel() const { return m_panels->notifications(); }
    CalendarPanel &calendarPanel() const { return m_panels->calendar(); }
    WeatherReadings &weatherReadings() const { return m_panels->weatherReadings(); }
    WaveformPanel &waveformPanel() const { return m_panels->waveform(); }
    // What the settings read of the calendar, the activities' messages, the media access, the
    // time-to-leave alerts and the weather, and the changes they send; see each panel.
    CalendarSettingsPanel &calendarSettingsPanel() const { return m_panels->calendarSettings(); }
    ActivityMessagesPanel &activityMessagesPanel() const { return m_panels->activityMessages(); }
    MediaAccessPanel &mediaAccessPanel() const { return m_panels->mediaAccess(); }
    TravelPanel &travelPanel() const { return m_panels->travel(); }
    WeatherPanel &weatherPanel() const { return m_panels->weather(); }
    // The system access the overlays need; made on first use, with hardwareKeys().
    SystemAccessPanel &systemAccessPanel();

    // --- Controllers, owned for the life of the store

    MediaController &media() const { return *m_media; }
    SystemController &system() const { return *m_system; }
    ActivityController &activities() const { return *m_activities; }
    WeatherController &weather() const { return *m_weather; }
    AudioWaveformController &waveform() const { return *m_waveform; }
    TravelController &travel() const { return *m_travel; }
    NotificationMirror &notificationMirror() const { return *m_notificationMirror; }
    // The host services, clock and scheduler the store was made with, for the panels it feeds.
    const Platform &platform() const { return m_platform; }
    // Where the store keeps its files, and whether this is a development launch.
    const Paths &paths() const { return m_paths; }
    const Clock &clock() const { return m_clock; }
    Scheduler &scheduler() const { return m_scheduler; }

    // Made on first use, bound to system(); the same object afterwards.
    HardwareKeyController &hardwareKeys();

    // Set by the application: shows the settings window; refreshes the panel layouts.
    std::function<void()> onOpenSettings;
    std::function<void()> onPreferencesChange;
    // Set by the application: ends the program; the panel's menu offers it while offersQuit
    // says so (no tray shows the status item and its menu).
    std::function<void()> onQuit;
    std::function<bool()> offersQuit;

    // --- Running

    // Applies the preferences to the controllers and starts those they enable. Once.
    void start();
    // Ends all work of the store and its controllers. Any state.
    void stop();
    bool isStarted() const override { return m_started; }
    // The preferences file on disk was damaged or repaired and is copied aside before the next save.
    bool needsPreferencesBackup() const;

    // --- Saving

    // Puts the preferences into effect and writes them to "preferences.json": normalises them,
    // restarts only the controllers whose options changed and re-applies the rest, updates the
    // panel state, refreshes the panels (onPreferencesChange), brings launch at login in line
    // and keeps a damaged file aside first. False when launch at login or the write failed;
    // lastError then says why, the new settings stay in force for the session and
    // completedOnboarding returns to the value last applied.
    bool savePreferences();
    // Puts the preferences into effect as a save does, but leaves the file to the save that
    // ends a run of changes (a slider's drag): each step shows at once without a write.
    void applyPreferences();
    // Writes the preferences when a change applied since the last write awaits it, as
    // savePreferences() writes them; stopping the store does so too, so quitting never loses
    // the last change. False when launch at login or the write failed.
    bool savePendingPreferences();
    bool hasUnsavedPreferences() const;
    // Every preference back to its default except completedOnboarding, saved.
    bool resetPreferences();
    // Reads the launch-at-login registration back into the preferences (unsaved) and
    // loginItemStatus.
    void reconcileLoginItem();

    // --- Presence and mirroring

    // The login session is the active console session, as last checked.
    bool isSessionActive() const;
    // Whether someone is at this session: the one gate of the store and the panels.
    SessionPresence &sessionPresence() const { return *m_presence; }
    // Whether Notification Center banners may be mirrored now.
    bool mayMirror() const;
    // One sentence on the state of mirroring, for settings and diagnostics.
    QString mirroringStatus() const;

    // --- Expansion and tabs

    // The tabs whose switches are on, in tab order.
    QList<Tab> enabledTabs() const;
    // The tab the expanded panel shows: the selected one while it is enabled, else the
    // layout's default tab, else the first enabled tab; none with every tab off.
    std::optional<Tab> visibleTab() const;
    // Selects an enabled tab and, with `expand`, expands the panel. False for a disabled tab.
    bool selectTab(Tab tab, bool expand);
    void toggleExpanded();
    void expand();
    void collapse();
    // Asks for the settings window.
    void openSettings();

    // --- Displays

    // Publishes a newly resolved display choice when it differs from the one published.
    void updateDisplaySelection(const DisplaySelection &selection);
    // Stores and saves a display choice: "all", "builtIn", "main" or the UUID of a display that
    // can be chosen now (any letter case). None on success; the error is also in lastError.
    std::optional<DisplayError> chooseDisplay(const QString &choice);
    static QString displaySaveFailedText();

    // --- The compact activity

    // What the collapsed panel shows beside the notch.
    CompactActivity compactActivity() const;
    // The visible activities, in the order media, timer, calendar.
    QList<CompactActivity> availableCompactActivities() const;
    // The activities whose shown item is dismissed now, in dismissal order.
    QList<CompactActivity> dismissedCompactActivities() const;
    // The activity the user may dismiss now (the collapsed panel, no HUD, unlocked), and the
    // one-use token that dismisses it: read the token when the gesture or menu is prepared and
    // hand it back to dismissCompactActivity(). The same item keeps its token; a new item
    // gets a new one, so a token read before the item changed is refused.
    std::optional<CompactActivity> compactDismissActivity() const;
    std::optional<QString> compactDismissTarget();
    // The most recent dismissal whose item shows again, and its token for restoreCompactActivity().
    std::optional<CompactActivity> compactRestoreActivity() const;
    std::optional<QString> compactRestoreTarget() const;
    // Each changes nothing and gives false for a token that is not the current one.
    bool dismissCompactActivity(const QString &target);
    bool restoreCompactActivity(const QString &target);
    // Expands on the tab of what the compact panel shows.
    void openCompactActivity();
    // Only the clock would show, and the user asked to hide it: the panel may shrink to the notch.
    bool hidesCompactWhenIdle() const;

    // --- Compact media and the song-change peek

    bool isCompactActivityVisible(CompactActivity activity) const;
    // The peek shows now.
    bool showsMediaPeek() const;
    // Seconds left of the peek; none without one.
    std::optional<double> mediaPeekRemaining() const;

    // --- HUDs

    // Seconds until the HUD on screen is cleared; none without a HUD or deadline.
    std::optional<double> hudRemaining() const;
    // Shows the sample HUD of the kind; none on success, else why it was refused.
    std::optional<QString> previewHUD(HUDKind kind);
    // The sample HUD of a kind, describing the system readings in `state`.
    static HUD previewSample(HUDKind kind, const SystemState &state, const QDateTime &createdAt);

    // Texts the user sees.
    static QString repairedPreferencesText(const QStringList &fields);
    static QString unreadablePreferencesText();
    static QString mirroringPausedText();
    static QString mirroringNeedsLockIntegrationText();
    static QString mirroringWaitingText();
    static QString previewUnavailableText();
    static QString previewCollapseText();
    static QString previewDisabledText();
    static QString saveFailedText(const QString &reason);
    static QString loginItemFailedText(const QString &reason);
    static QString launchAtLoginUnavailableText();
    static QString developmentLoginItemStatus();

    // The source label of mirrored banners in the notification queue.
    static QString mirroredSource();
    // How many mirrored banners the queue keeps.
    static constexpr int MaximumMirroredNotifications = StoreTexts::MaximumMirroredNotifications;

Q_SIGNALS:
    void objectWillChange();
    void preferencesChanged(const Preferences &preferences);
    void selectedTabChanged(Tab selectedTab);
    void isExpandedChanged(bool isExpanded);
    void compactMediaVisibleChanged(bool compactMediaVisible);
    void mediaPeekVisibleChanged(bool mediaPeekVisible);
    void hudChanged(const std::optional<HUD> &hud);
    void settingsVisibleChanged(bool settingsVisible);
    void lastErrorChanged(const std::optional<QString> &lastError);
    void lastNoticeChanged(const std::optional<QString> &lastNotice);
    void systemReducesMotionChanged(bool systemReducesMotion);
    void loginItemStatusChanged(const QString &loginItemStatus);
    void physicalNotchWidthChanged(double physicalNotchWidth);
    void physicalNotchHeightChanged(double physicalNotchHeight);
    void displaySelectionChanged(const DisplaySelection &displaySelection);
    void compactDismissalsChanged(const QList<CompactDismissal> &compactDismissals);
    void compactPresenceChanged(const CompactPresence &compactPresence);
    // The compact presence changed in the event's countdown alone (its next second): what lays
    // out or reconciles the panel need not hear of it, only what draws the countdown.
    void compactCountdownChanged(const CompactPresence &compactPresence);
    void compactArtworkChanged(const std::optional<ArtworkThumbnail> &compactArtwork);

private:
    // What the policies read, from the controllers.
    bool isActiveAndUnlocked() const override;
    const MediaState &mediaState() const override;
    const SystemState &systemState() const override;
    const TimerState &timer() const override;
    QUuid timerRun() const override;
    const std::optional<EventActivity> &eventActivity() const override;

    void installObservers();

    // Dependencies.
    Platform m_platform;
    const Clock &m_clock;
    Scheduler &m_scheduler;
    const Paths &m_paths;

    // Published.
    Preferences m_preferences;
    bool m_settingsVisible = false;
    bool m_systemReducesMotion = false;
    std::optional<QString> m_lastError;
    std::optional<QString> m_lastNotice;
    double m_physicalNotchWidth = 0;
    double m_physicalNotchHeight = 0;

    // Controllers (children of the store).
    MediaController *m_media = nullptr;
    SystemController *m_system = nullptr;
    ActivityController *m_activities = nullptr;
    WeatherController *m_weather = nullptr;
    AudioWaveformController *m_waveform = nullptr;
    TravelController *m_travel = nullptr;
    NotificationMirror *m_notificationMirror = nullptr;
    HardwareKeyController *m_hardwareKeys = nullptr;
    std::unique_ptr<ViewPanels> m_panels;
    SystemAccessPanel *m_systemAccessPanel = nullptr;

    // Policies over the panel state; the store deletes them after the controllers.
    SessionPresence *m_presence = nullptr;
    UptimeDeadlines m_deadlines;
    MediaPeek *m_peek = nullptr;
    HUDPresentation *m_huds = nullptr;
    CompactActivityChoice *m_compact = nullptr;
    std::unique_ptr<PrivateContentGuard> m_privacy;
    PreferenceApplication *m_application = nullptr;
    CompactArtwork *m_artwork = nullptr;
    PanelNavigation *m_navigation = nullptr;
    DisplayChoice *m_displays = nullptr;
    CompactPresenceFeed *m_feed = nullptr;
    std::unique_ptr<PreferenceChanges> m_changes;
    // What carries the controllers' callbacks and the session's notices to the policies; the
    // store deletes them before the controllers.
    ControllerEvents *m_events = nullptr;
    SessionReactions *m_reactions = nullptr;

    bool m_started = false;
};
