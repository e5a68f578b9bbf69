/*
 * Owns the controllers and the policies over them, and forwards their state, signals and commands
 * through one object. The constructor wires them, reads the preferences and installs the
 * observers; start() then applies the preferences, and stop() halts the controllers without
 * destroying them. Changes travel from a controller or policy, often through a store signal, to
 * the handler in installObservers() that decides the compact presence again. Several parts hold
 * references to others, so construction and destruction follow a set order.
 */
#include "Store/Store.h"

#include "Base/Clock.h"
#include "Base/Paths.h"
#include "Base/Published.h"
#include "Platform/Workspace.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityTimer.h"
#include "Services/Activities/CalendarActivity.h"
#include "Services/Activities/NotificationMirror.h"
#include "Services/Media/AudioWaveformController.h"
#include "Services/Media/MediaController.h"
#include "Services/System/HardwareKeyController.h"
#include "Services/System/SystemController.h"
#include "Services/Travel/TravelController.h"
#include "Services/Weather/WeatherController.h"
#include "Store/CompactArtwork.h"
#include "Store/CompactPresenceFeed.h"
#include "Store/ControllerEvents.h"
#include "Store/DisplayChoice.h"
#include "Store/HUDPresentation.h"
#include "Store/MediaPeek.h"
#include "Store/PanelNavigation.h"
#include "Store/PreferenceApplication.h"
#include "Store/PreferenceChanges.h"
#include "Store/PrivateContentGuard.h"
#include "Store/SessionPresence.h"
#include "Store/SessionReactions.h"
#include "Store/StoreSystemAccessPanel.h"
#include "Store/StoreTexts.h"
#include "Store/ViewPanels.h"

#include <utility>

// --- Texts

QString Store::repairedPreferencesText(const QStringList &fields)
{
    // The wording lives in StoreTexts, HUDPresentation and DisplayChoice; this and the methods
    // below pass it on, so a text is changed there and not here.
    return StoreTexts::repairedPreferencesText(fields);
}

QString Store::unreadablePreferencesText() { return StoreTexts::unreadablePreferencesText(); }

QString Store::mirroringPausedText() { return StoreTexts::mirroringPausedText(); }

QString Store::mirroringNeedsLockIntegrationText() { return StoreTexts::mirroringNeedsLockIntegrationText(); }

QString Store::mirroringWaitingText() { return StoreTexts::mirroringWaitingText(); }

QString Store::previewUnavailableText() { return HUDPresentation::previewUnavailableText(); }

QString Store::previewCollapseText() { return HUDPresentation::previewCollapseText(); }

QString Store::previewDisabledText() { return HUDPresentation::previewDisabledText(); }

QString Store::saveFailedText(const QString &reason) { return StoreTexts::saveFailedText(reason); }

QString Store::loginItemFailedText(const QString &reason) { return StoreTexts::loginItemFailedText(reason); }

QString Store::launchAtLoginUnavailableText() { return StoreTexts::launchAtLoginUnavailableText(); }

QString Store::developmentLoginItemStatus() { return StoreTexts::developmentLoginItemStatus(); }

QString Store::displaySaveFailedText() { return DisplayChoice::saveFailedText(); }

QString Store::mirroredSource() { return StoreTexts::mirroredSource(); }

// --- Construction

Store::Store(const Platform &platform, const Clock &clock, Scheduler &scheduler, const Paths &paths, BundleInfo bundle,
             QObject *parent)
    : QObject(parent),
      m_platform(platform),
      m_clock(clock),
      m_scheduler(scheduler),
      m_paths(paths),
      m_deadlines(clock, scheduler)
{
    // The controllers are made idle, in this order; start() sets them going.
    const QString directory = paths.dataDirectory();
    m_media = new MediaController(clock, scheduler, platform, this);
    m_system = new SystemController(clock, scheduler, platform, bundle, this);
    m_activities = new ActivityController(clock, scheduler, platform, bundle, directory, this);
    m_weather = new WeatherController(clock, scheduler, platform.location, bundle, directory, this);
    m_waveform = new AudioWaveformController(clock, scheduler, platform.audioCapture, bundle, this);
    // The last controller to take the bundle, so it can be moved; the ones before it get it
    // intact. A controller added after this line would receive a moved-from value.
    m_travel = new TravelController(clock, scheduler, platform.maps, platform.location, std::move(bundle), directory,
                                    this);
    m_notificationMirror = new NotificationMirror(clock, scheduler, platform.notificationFeed, platform.access, this);
    // Gathers references to the seven controllers, so it must come after the last of them is made.
    m_panels = std::make_unique<ViewPanels>(ViewPanels::Controllers{*m_media, *m_system, *m_activities, *m_weather,
                                                                    *m_waveform, *m_travel, *m_notificationMirror,
                                                                    platform.applications},
                                            this);
    // Borrows the media controller's artwork cache, so it is made after that controller and
    // deleted before it.
    m_artwork = new CompactArtwork(m_media->artworkCache(), this);
    connect(m_artwork, &CompactArtwork::objectWillChange, this, &Store::objectWillChange);
    connect(m_artwork, &CompactArtwork::thumbnailChanged, this, &Store::compactArtworkChanged);

    // The policies over the panel's state, each publishing its own part through the store.
    m_presence = new SessionPresence(platform, *m_system, this);
    const PanelInputs &inputs = *this;
    // The peek and the compact choice need each other: the choice takes the peek as a reference,
    // so the peek looks the choice up when called. The null test covers calls made before
    // m_compact is set a few lines below.
    m_peek = new MediaPeek(
        inputs, m_deadlines, [this] { return m_compact && m_compact->isVisible(CompactActivity::media); }, this);
    connect(m_peek, &MediaPeek::objectWillChange, this, &Store::objectWillChange);
    connect(m_peek, &MediaPeek::mediaPeekVisibleChanged, this, &Store::mediaPeekVisibleChanged);
    m_huds = new HUDPresentation(inputs, clock, m_deadlines, platform.haptics, *m_peek, this);
    connect(m_huds, &HUDPresentation::objectWillChange, this, &Store::objectWillChange);
    connect(m_huds, &HUDPresentation::hudChanged, this, &Store::hudChanged);
    m_compact = new CompactActivityChoice(inputs, m_deadlines, *m_peek, this);
    connect(m_compact, &CompactActivityChoice::objectWillChange, this, &Store::objectWillChange);
    connect(m_compact, &CompactActivityChoice::compactMediaVisibleChanged, this, &Store::compactMediaVisibleChanged);
    connect(m_compact, &CompactActivityChoice::compactDismissalsChanged, this, &Store::compactDismissalsChanged);
    m_navigation = new PanelNavigation(inputs, *m_peek, *m_compact, this);
    connect(m_navigation, &PanelNavigation::objectWillChange, this, &Store::objectWillChange);
    connect(m_navigation, &PanelNavigation::selectedTabChanged, this, &Store::selectedTabChanged);
    connect(m_navigation, &PanelNavigation::isExpandedChanged, this, &Store::isExpandedChanged);
    // The guard is not a QObject, so the store owns it through a unique pointer instead of as a
    // parent.
    m_privacy = std::make_unique<PrivateContentGuard>(
        inputs, clock, PrivateContentGuard::Services{*m_activities, *m_travel, *m_notificationMirror}, *m_presence,
        *m_huds, m_platform);
    PreferenceHolder &holder = *this;
    // The hardware keys are passed as a function, so handing them over does not yet create their
    // controller.
    m_application = new PreferenceApplication(holder,
                                              {*m_media, *m_system, *m_activities, *m_travel, *m_weather, *m_waveform,
                                               [this]() -> HardwareKeyController & { return hardwareKeys(); }},
                                              m_platform, paths, *m_presence, *m_privacy, *m_huds, this);
    connect(m_application, &PreferenceApplication::objectWillChange, this, &Store::objectWillChange);
    connect(m_application, &PreferenceApplication::loginItemStatusChanged, this, &Store::loginItemStatusChanged);
    // Looks the callback up when it runs, so one assigned after construction is used and an empty
    // one is skipped.
    const auto refreshPanels = [this] {
        if (onPreferencesChange)
            onPreferencesChange();
    };
    m_changes = std::make_unique<PreferenceChanges>(
        holder, inputs, *m_application, PreferenceChanges::Policies{*m_compact, *m_navigation, *m_peek}, refreshPanels);
    m_displays = new DisplayChoice(
        holder, m_platform, [this] { return savePreferences(); }, this);
    connect(m_displays, &DisplayChoice::objectWillChange, this, &Store::objectWillChange);
    connect(m_displays, &DisplayChoice::displaySelectionChanged, this, &Store::displaySelectionChanged);
    m_feed = new CompactPresenceFeed(inputs, *m_peek, *m_compact, m_activities->calendarActivity(), *m_artwork, this);
    connect(m_feed, &CompactPresenceFeed::objectWillChange, this, &Store::objectWillChange);
    connect(m_feed, &CompactPresenceFeed::compactPresenceChanged, this, &Store::compactPresenceChanged);
    connect(m_feed, &CompactPresenceFeed::compactCountdownChanged, this, &Store::compactCountdownChanged);

    // The stored preferences go straight into the members, without the setters' signals: the
    // observers that decide the compact presence are not installed yet. The steps from here on
    // find the preferences in place.
    const PreferenceApplication::Reading reading = m_application->read();
    m_preferences = reading.preferences;
    m_lastError = reading.notice;
    m_navigation->reconcile(true);
    m_reactions = new SessionReactions({*m_presence, *m_system, *m_navigation, *m_peek, *m_privacy, *m_feed},
                                       refreshPanels, this);
    connect(m_reactions, &SessionReactions::objectWillChange, this, &Store::objectWillChange);
    // The lock handler holds a plain pointer to the reactions, so m_events must be made after
    // m_reactions and deleted before it, as the destructor does.
    m_events = new ControllerEvents(
        inputs, scheduler, {*m_media, *m_system, *m_activities, *m_travel, *m_notificationMirror},
        {*m_huds, *m_privacy, *m_compact, *m_peek},
        [reactions = m_reactions](bool locked) { reactions->lockChanged(locked); }, this);
    // The handlers installed here use m_feed and m_displays, so both must exist by now.
    installObservers();
    reconcileLoginItem();
    m_feed->adopt();
}

Store::~Store()
{
    // Comes before the deletions, since saving goes through m_changes and the parts it refers to.
    savePendingPreferences();
    // The controllers go first, while the store's own state is intact; their callbacks are
    // dropped so nothing they do while going down reaches the store.
    delete m_events;
    delete m_reactions;
    // Cuts the connections that end in the store; those between other objects stay. The workspace
    // is listed because the store does not delete it, so it may still send notices during the
    // teardown. It can also be null, hence the test below.
    for (QObject *source :
         std::initializer_list<QObject *>{m_media, m_system, m_activities, m_weather, m_waveform, m_travel,
                                          m_notificationMirror, m_platform.workspace, m_presence}) {
        if (source)
            disconnect(source, nullptr, this, nullptr);
    }
    // The children are deleted by hand because the QObject base would delete them after the
    // store's own members are gone. This one was given the system controller, so it goes before
    // it; if it was not made, deleting null does nothing.
    delete m_hardwareKeys;
    delete m_notificationMirror;
    delete m_travel;
    delete m_waveform;
    delete m_weather;
    delete m_activities;
    delete m_system;
    // The artwork decodes through the media controller's cache.
    delete m_artwork;
    delete m_media;
    // Was given the application, compact, navigation and peek parts, so it goes before them.
    m_changes.reset();
    delete m_application;
    delete m_displays;
    // The guard holds references to the HUDs and the presence, so it goes before both.
    m_privacy.reset();
    delete m_feed;
    delete m_compact;
    delete m_huds;
    delete m_navigation;
    // The feed, the compact choice, the HUDs and the navigation were each given the peek, so it is
    // deleted after them.
    delete m_peek;
    delete m_presence;
}

void Store::installObservers()
{
    // The compact presence follows everything it is decided from, before any view hears of the
    // change: these connections are made before any view's.
    const auto decide = [this] { m_feed->refresh(); };
    connect(m_media, &MediaController::stateChanged, this, decide);
    connect(m_system, &SystemController::stateChanged, this, decide);
    connect(&m_activities->timer(), &ActivityTimer::timerChanged, this, decide);
    connect(&m_activities->calendarActivity(), &CalendarActivity::eventActivityChanged, this, decide);
    connect(&m_activities->calendarActivity(), &CalendarActivity::calendarEnabledChanged, this, decide);
    connect(&m_activities->calendarActivity(), &CalendarActivity::calendarDetailsHiddenChanged, this, decide);
    // The store listens to its own signals here. A new HUD, for example, travels from m_huds
    // through Store::hudChanged to this handler. Qt runs direct connections in the order they were
    // made, so views connected later find the presence already decided.
    connect(this, &Store::preferencesChanged, this, decide);
    connect(this, &Store::isExpandedChanged, this, decide);
    connect(this, &Store::compactMediaVisibleChanged, this, decide);
    connect(this, &Store::mediaPeekVisibleChanged, this, decide);
    connect(this, &Store::hudChanged, this, decide);
    connect(this, &Store::compactDismissalsChanged, this, decide);
    // The live waveform reads the sound server only while something plays.
    m_waveform->setPlaying(m_media->state().isPlaying);
    // The receiver is the waveform controller, not the store, so the destructor's disconnect loop
    // leaves this connection alone. It ends when m_waveform is deleted, which happens before
    // m_media goes.
    connect(m_media, &MediaController::stateChanged, m_waveform,
            [this](const MediaState &state) { m_waveform->setPlaying(state.isPlaying); });
    if (Workspace *workspace = m_platform.workspace) {
        // Launch at login may have been changed in the system's settings meanwhile.
        connect(workspace, &Workspace::applicationDidBecomeActive, this, &Store::reconcileLoginItem);
        // A display that comes or goes changes the outcome of the display choice even when no
        // panel lays itself out (none started yet, or all hidden).
        connect(workspace, &Workspace::screenParametersDidChange, this, [this] { m_displays->refresh(); });
        // The first reading is stored directly, because the notice below reports changes and not
        // the present value.
        m_systemReducesMotion = workspace->shouldReduceMotion();
        connect(workspace, &Workspace::accessibilityDisplayOptionsDidChange, this, [this, workspace] {
            publishIfChanged(this, m_systemReducesMotion, workspace->shouldReduceMotion(),
                             &Store::systemReducesMotionChanged);
        });
    }
}

HardwareKeyController &Store::hardwareKeys()
{
    // Created on first use, then shared by the preference application, the access panel and
    // stop(); whichever asks first makes it.
    if (!m_hardwareKeys)
        m_hardwareKeys = new HardwareKeyController(*m_system, m_platform, this);
    return *m_hardwareKeys;
}

SystemAccessPanel &Store::systemAccessPanel()
{
    // Making the panel also makes the hardware-key controller if there is none yet.
    if (!m_systemAccessPanel)
        m_systemAccessPanel = new StoreSystemAccessPanel(*m_system, hardwareKeys(), *m_notificationMirror, m_platform,
                                                         this);
    return *m_systemAccessPanel;
}

// --- Published setters

void Store::setPreferences(const Preferences &preferences)
{
    // Changes the value in memory and tells listeners; this method itself neither saves nor
    // applies it, which is left to savePreferences() and applyPreferences().
    publishIfChanged(this, m_preferences, preferences, &Store::preferencesChanged);
}

void Store::setSettingsVisible(bool visible)
{
    publishIfChanged(this, m_settingsVisible, visible, &Store::settingsVisibleChanged);
}

void Store::setLastError(const std::optional<QString> &message)
{
    publishIfChanged(this, m_lastError, message, &Store::lastErrorChanged);
}

void Store::setLastNotice(const std::optional<QString> &notice)
{
    publishIfChanged(this, m_lastNotice, notice, &Store::lastNoticeChanged);
}

void Store::setPhysicalNotchWidth(double width)
{
    publishIfChanged(this, m_physicalNotchWidth, width, &Store::physicalNotchWidthChanged);
}

void Store::setPhysicalNotchHeight(double height)
{
    publishIfChanged(this, m_physicalNotchHeight, height, &Store::physicalNotchHeightChanged);
}

Tab Store::selectedTab() const { return m_navigation->selectedTab(); }

bool Store::isExpanded() const { return m_navigation->isExpanded(); }

bool Store::compactMediaVisible() const { return m_compact->mediaVisible(); }

bool Store::mediaPeekVisible() const { return m_peek->isVisible(); }

const std::optional<HUD> &Store::hud() const { return m_huds->hud(); }

bool Store::isActiveAndUnlocked() const { return m_presence->isActiveAndUnlocked(); }

// A reference to live state, like several of the getters around it: a caller that compares before
// and after a change needs its own copy.
const MediaState &Store::mediaState() const { return m_media->state(); }

const SystemState &Store::systemState() const { return m_system->state(); }

const TimerState &Store::timer() const { return m_activities->timer().state(); }

QUuid Store::timerRun() const { return m_activities->timer().activityIdentifier(); }

const std::optional<EventActivity> &Store::eventActivity() const
{
    return m_activities->calendarActivity().eventActivity();
}

const CompactPresence &Store::compactPresence() const { return m_feed->presence(); }

const std::optional<ArtworkThumbnail> &Store::compactArtwork() const { return m_artwork->thumbnail(); }

bool Store::isDecodingCompactArtwork() const { return m_artwork->isDecoding(); }

const QList<Store::CompactDismissal> &Store::compactDismissals() const { return m_compact->dismissals(); }

// --- Start and stop

void Store::start()
{
    if (m_started)
        return;
    // Set before the steps below, because mayMirror() refuses while the panel is not started and
    // would turn down a step that asks.
    m_started = true;

    m_peek->reset();
    // The session may have changed since the constructor read it, so it is read again before the
    // preferences are applied.
    m_presence->refresh();
    m_application->applyAtStart();
    m_compact->reconcileMedia();
    // Comes last, so that the compact presence is decided from the outcome of the steps above.
    m_feed->refresh();
}

void Store::stop()
{
    // Dropped first, so that the mirroring gate is shut when reconcileMirroring() asks below; that
    // call then also removes the mirrored banners. There is no test for a running store, so the
    // whole sequence also runs on one that was not started.
    m_started = false;
    // A change shown but not yet written (a drag under way) is kept.
    savePendingPreferences();

    m_compact->forgetDismissals();

    m_peek->forget();
    m_compact->hideMedia();

    m_huds->cancelDeadline();

    m_media->stop();
    m_system->stop();
    m_activities->stop();
    m_weather->stop();
    m_waveform->stop();
    m_travel->stop();
    // Goes through the accessor, so the controller is created here if nothing asked for it before.
    hardwareKeys().stop();

    // Not started: mirroring is switched off.
    m_privacy->reconcileMirroring();

    // Takes down whatever HUD is left; the mirroring step above removes just a mirrored one.
    m_huds->clear();
    m_feed->refresh();
}

// --- Saving

bool Store::savePreferences() { return m_changes->save(); }

// Called by stop() and the destructor as well, so both ways out try to write a pending change.
bool Store::savePendingPreferences() { return m_changes->savePending(); }

void Store::applyPreferences() { m_changes->apply(); }

bool Store::hasUnsavedPreferences() const { return m_changes->hasUnsaved(); }

bool Store::resetPreferences() { return m_changes->reset(); }

// --- Presence and mirroring

bool Store::isSessionActive() const { return m_presence->sessionActive(); }

// Answers from the remembered session; the mirror's own question, answerCanCollect(), reads it
// afresh.
bool Store::mayMirror() const { return m_privacy->mayMirror(); }

QString Store::mirroringStatus() const { return m_privacy->mirroringStatus(); }

// --- Tabs, expansion and the login item

QList<Tab> Store::enabledTabs() const { return m_navigation->enabledTabs(); }

std::optional<Tab> Store::visibleTab() const { return m_navigation->visibleTab(); }

bool Store::selectTab(Tab tab, bool expand) { return m_navigation->select(tab, expand); }

void Store::toggleExpanded() { m_navigation->toggleExpanded(); }

void Store::expand() { m_navigation->expand(); }

void Store::collapse() { m_navigation->collapse(); }

void Store::openSettings()
{
    // Set before the callback, so that code run by it already finds the settings marked visible.
    setSettingsVisible(true);
    if (onOpenSettings)
        onOpenSettings();
}

// --- Displays

const DisplaySelection &Store::displaySelection() const { return m_displays->selection(); }

void Store::updateDisplaySelection(const DisplaySelection &selection) { m_displays->update(selection); }

std::optional<DisplayError> Store::chooseDisplay(const QString &choice) { return m_displays->choose(choice); }

QString Store::loginItemStatus() const { return m_application->loginItemStatus(); }

bool Store::needsPreferencesBackup() const { return m_application->needsBackup(); }

// Runs at construction and again when the application becomes active. It goes through
// m_application, which must exist by then.
void Store::reconcileLoginItem() { m_application->reconcileLoginItem(); }

// --- The compact activity

CompactActivity Store::compactActivity() const { return m_compact->activity(); }

QList<CompactActivity> Store::availableCompactActivities() const { return m_compact->available(); }

QList<CompactActivity> Store::dismissedCompactActivities() const { return m_compact->dismissed(); }

bool Store::isCompactActivityVisible(CompactActivity activity) const { return m_compact->isVisible(activity); }

std::optional<CompactActivity> Store::compactDismissActivity() const { return m_compact->dismissActivity(); }

std::optional<QString> Store::compactDismissTarget() { return m_compact->dismissTarget(); }

std::optional<CompactActivity> Store::compactRestoreActivity() const { return m_compact->restoreActivity(); }

std::optional<QString> Store::compactRestoreTarget() const { return m_compact->restoreTarget(); }

bool Store::dismissCompactActivity(const QString &target) { return m_compact->dismiss(target); }

bool Store::restoreCompactActivity(const QString &target)
{
    // A target that cannot be restored leaves the panel as it is, expanded or not.
    if (!m_compact->restore(target))
        return false;
    // The user wants to see it: in the collapsed panel.
    collapse();
    return true;
}

void Store::openCompactActivity() { m_navigation->openCompact(); }

bool Store::hidesCompactWhenIdle() const { return m_compact->hidesWhenIdle(); }

// --- Compact media and the song-change peek

bool Store::showsMediaPeek() const { return m_peek->shows(); }

std::optional<double> Store::mediaPeekRemaining() const { return m_peek->remaining(); }

// --- HUDs

std::optional<double> Store::hudRemaining() const { return m_huds->remaining(); }

std::optional<QString> Store::previewHUD(HUDKind kind) { return m_huds->preview(kind); }

HUD Store::previewSample(HUDKind kind, const SystemState &reading, const QDateTime &createdAt)
{
    // Built from the arguments alone, without this store's own state.
    return HUDPresentation::previewSample(kind, reading, createdAt);
}
