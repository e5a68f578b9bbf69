/*
 * Builds the controllers and the policy objects over them, joins them by signals, and answers for
 * the whole panel by passing calls to the object that holds the matter. Only a few values, such as
 * the preferences, the last error and the notch size, are kept in the store itself. A change in a
 * controller or policy comes out as a signal, which makes m_feed decide the compact presence anew.
 * The constructor leaves everything idle, start() sets it going and stop() brings it back to rest;
 * the destructor takes the parts down in a fixed order, because they hold references to one
 * another.
 */
#include "Store/MivoStore.h"

#include "Base/Clock.h"
#include "Base/MivoPaths.h"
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

QString MivoStore::repairedPreferencesText(const QStringList &fields)
{
    return StoreTexts::repairedPreferencesText(fields);
}

QString MivoStore::unreadablePreferencesText() { return StoreTexts::unreadablePreferencesText(); }

QString MivoStore::mirroringPausedText() { return StoreTexts::mirroringPausedText(); }

QString MivoStore::mirroringNeedsLockIntegrationText() { return StoreTexts::mirroringNeedsLockIntegrationText(); }

QString MivoStore::mirroringWaitingText() { return StoreTexts::mirroringWaitingText(); }

// The three refusal texts are the ones HUDPresentation defines for preview(), so they can be
// compared with what previewHUD() returns.
QString MivoStore::previewUnavailableText() { return HUDPresentation::previewUnavailableText(); }

QString MivoStore::previewCollapseText() { return HUDPresentation::previewCollapseText(); }

QString MivoStore::previewDisabledText() { return HUDPresentation::previewDisabledText(); }

QString MivoStore::saveFailedText(const QString &reason) { return StoreTexts::saveFailedText(reason); }

QString MivoStore::loginItemFailedText(const QString &reason) { return StoreTexts::loginItemFailedText(reason); }

QString MivoStore::launchAtLoginUnavailableText() { return StoreTexts::launchAtLoginUnavailableText(); }

QString MivoStore::developmentLoginItemStatus() { return StoreTexts::developmentLoginItemStatus(); }

QString MivoStore::displaySaveFailedText() { return DisplayChoice::saveFailedText(); }

QString MivoStore::mirroredSource() { return StoreTexts::mirroredSource(); }

// --- Construction

MivoStore::MivoStore(const Platform &platform, const Clock &clock, Scheduler &scheduler, const MivoPaths &paths,
                     BundleInfo bundle, QObject *parent)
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
    // The bundle is moved here, into the last controller that takes it. Anything else that needs
    // it has to be made before this line, or use a copy.
    m_travel = new TravelController(clock, scheduler, platform.maps, platform.location, std::move(bundle), directory,
                                    this);
    m_notificationMirror = new NotificationMirror(clock, scheduler, platform.notificationFeed, platform.access, this);
    m_panels = std::make_unique<ViewPanels>(ViewPanels::Controllers{*m_media, *m_system, *m_activities, *m_weather,
                                                                    *m_waveform, *m_travel, *m_notificationMirror},
                                            this);
    m_artwork = new CompactArtwork(m_media->artworkCache(), this);
    // Signal to signal, as for the policies below: a view listens to the store alone and need not
    // know which object a value lives in. A new policy with published values needs the same
    // forwarding, or its changes stay unseen.
    connect(m_artwork, &CompactArtwork::objectWillChange, this, &MivoStore::objectWillChange);
    connect(m_artwork, &CompactArtwork::thumbnailChanged, this, &MivoStore::compactArtworkChanged);

    // The policies over the panel's state, each publishing its own part through the store.
    m_presence = new SessionPresence(platform, *m_system, this);
    // The store is handed out before it is complete. Getters such as hud() and isExpanded() go
    // through m_huds and m_navigation, which are set further down, so a policy may keep this
    // reference but can't read those values in its constructor.
    const PanelInputs &inputs = *this;
    // The peek and the compact choice need each other. The choice takes the peek by reference, so
    // the peek comes first and looks m_compact up at each call; the null test answers false for
    // the time before it is set.
    m_peek = new MediaPeek(
        inputs, m_deadlines, [this] { return m_compact && m_compact->isVisible(MivoCompactActivity::media); }, this);
    connect(m_peek, &MediaPeek::objectWillChange, this, &MivoStore::objectWillChange);
    connect(m_peek, &MediaPeek::mediaPeekVisibleChanged, this, &MivoStore::mediaPeekVisibleChanged);
    m_huds = new HUDPresentation(inputs, clock, m_deadlines, platform.haptics, *m_peek, this);
    connect(m_huds, &HUDPresentation::objectWillChange, this, &MivoStore::objectWillChange);
    connect(m_huds, &HUDPresentation::hudChanged, this, &MivoStore::hudChanged);
    m_compact = new CompactActivityChoice(inputs, m_deadlines, *m_peek, this);
    connect(m_compact, &CompactActivityChoice::objectWillChange, this, &MivoStore::objectWillChange);
    connect(m_compact, &CompactActivityChoice::compactMediaVisibleChanged, this,
            &MivoStore::compactMediaVisibleChanged);
    connect(m_compact, &CompactActivityChoice::compactDismissalsChanged, this, &MivoStore::compactDismissalsChanged);
    m_navigation = new PanelNavigation(inputs, *m_peek, *m_compact, this);
    connect(m_navigation, &PanelNavigation::objectWillChange, this, &MivoStore::objectWillChange);
    connect(m_navigation, &PanelNavigation::selectedTabChanged, this, &MivoStore::selectedTabChanged);
    connect(m_navigation, &PanelNavigation::isExpandedChanged, this, &MivoStore::isExpandedChanged);
    // Not a child of the store, unlike the QObject policies, so its lifetime is that of the
    // unique_ptr; the destructor resets it before the presence and HUD objects it refers to are
    // deleted.
    m_privacy = std::make_unique<PrivateContentGuard>(
        inputs, clock, PrivateContentGuard::Services{*m_activities, *m_travel, *m_notificationMirror}, *m_presence,
        *m_huds, m_platform);
    PreferenceHolder &holder = *this;
    // The hardware keys are passed as a function, not a reference, so that the controller is made
    // on the first call and not here.
    m_application = new PreferenceApplication(holder,
                                              {*m_media, *m_system, *m_activities, *m_travel, *m_weather, *m_waveform,
                                               [this]() -> HardwareKeyController & { return hardwareKeys(); }},
                                              m_platform, paths, *m_presence, *m_privacy, *m_huds, this);
    connect(m_application, &PreferenceApplication::objectWillChange, this, &MivoStore::objectWillChange);
    connect(m_application, &PreferenceApplication::loginItemStatusChanged, this, &MivoStore::loginItemStatusChanged);
    // The callback is looked up at each call, so it may be assigned or replaced after
    // construction, and an unset one is simply passed over. m_changes and m_reactions both use
    // this function.
    const auto refreshPanels = [this] {
        if (onPreferencesChange)
            onPreferencesChange();
    };
    m_changes = std::make_unique<PreferenceChanges>(
        holder, inputs, *m_application, PreferenceChanges::Policies{*m_compact, *m_navigation, *m_peek}, refreshPanels);
    // Saving goes through savePreferences() and so through m_changes, which exists by this point.
    m_displays = new DisplayChoice(
        holder, m_platform, [this] { return savePreferences(); }, this);
    connect(m_displays, &DisplayChoice::objectWillChange, this, &MivoStore::objectWillChange);
    connect(m_displays, &DisplayChoice::displaySelectionChanged, this, &MivoStore::displaySelectionChanged);
    m_feed = new CompactPresenceFeed(inputs, *m_peek, *m_compact, m_activities->calendarActivity(), *m_artwork, this);
    connect(m_feed, &CompactPresenceFeed::objectWillChange, this, &MivoStore::objectWillChange);
    connect(m_feed, &CompactPresenceFeed::compactPresenceChanged, this, &MivoStore::compactPresenceChanged);
    connect(m_feed, &CompactPresenceFeed::compactCountdownChanged, this, &MivoStore::compactCountdownChanged);

    // The loaded preferences and the notice go straight into the members, without the signals the
    // setters would send. The steps below, from the navigation to the login item, then run with
    // the loaded preferences in place instead of the defaults.
    const PreferenceApplication::Reading reading = m_application->read();
    m_preferences = reading.preferences;
    m_lastError = reading.notice;
    m_navigation->reconcile(true);
    m_reactions = new SessionReactions({*m_presence, *m_system, *m_navigation, *m_peek, *m_privacy, *m_feed},
                                       refreshPanels, this);
    connect(m_reactions, &SessionReactions::objectWillChange, this, &MivoStore::objectWillChange);
    // The lambda holds a plain copy of the m_reactions pointer. The reactions must therefore be
    // made before the events and deleted after them, as the destructor does.
    m_events = new ControllerEvents(
        inputs, scheduler, {*m_media, *m_system, *m_activities, *m_travel, *m_notificationMirror},
        {*m_huds, *m_privacy, *m_compact, *m_peek},
        [reactions = m_reactions](bool locked) { reactions->lockChanged(locked); }, this);
    // Comes after m_feed is set, because nearly every connection made there calls it.
    installObservers();
    reconcileLoginItem();
    m_feed->adopt();
}

MivoStore::~MivoStore()
{
    // Has to be first: saving works through m_changes and the objects it refers to, which are
    // taken down below.
    savePendingPreferences();
    // The controllers go first, while the store's own state is intact; their callbacks are
    // dropped so nothing they do while going down reaches the store.
    delete m_events;
    delete m_reactions;
    // The workspace is not owned here and lives on, so its connections have to be cut, not just
    // left to end with the sender. Without this loop a signal sent during the deletes could run a
    // lambda of the store that uses m_feed after it is gone. The workspace may be null, hence the
    // test.
    for (QObject *source :
         std::initializer_list<QObject *>{m_media, m_system, m_activities, m_weather, m_waveform, m_travel,
                                          m_notificationMirror, m_platform.workspace, m_presence}) {
        if (source)
            disconnect(source, nullptr, this, nullptr);
    }
    // Left to QObject, the children would be deleted only after the store's own members are gone.
    // Done by hand, the hardware keys go before m_system, which they refer to. Where none were
    // ever made, the pointer is null and delete does nothing.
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
    // Goes before the application, compact, navigation and peek objects, all of which it was given
    // by reference.
    m_changes.reset();
    delete m_application;
    delete m_displays;
    m_privacy.reset();
    // The feed refers to both the compact choice and the peek, so it can't outlast either of them.
    delete m_feed;
    delete m_compact;
    delete m_huds;
    delete m_navigation;
    delete m_peek;
    delete m_presence;
}

void MivoStore::installObservers()
{
    // The compact presence follows everything it is decided from, before any view hears of the
    // change: these connections are made before any view's.
    const auto decide = [this] { m_feed->refresh(); };
    // The lambda takes no argument from any of these signals: a signal only says that something
    // moved, and the feed reads the present values itself. Qt runs the direct connections of one
    // signal in the order they were made, which is why an early connection is enough to put the
    // presence ahead of the views.
    connect(m_media, &MediaController::stateChanged, this, decide);
    connect(m_system, &SystemController::stateChanged, this, decide);
    connect(&m_activities->timer(), &ActivityTimer::timerChanged, this, decide);
    connect(&m_activities->calendarActivity(), &CalendarActivity::eventActivityChanged, this, decide);
    connect(&m_activities->calendarActivity(), &CalendarActivity::calendarEnabledChanged, this, decide);
    connect(&m_activities->calendarActivity(), &CalendarActivity::calendarDetailsHiddenChanged, this, decide);
    // From here on the store's own signals are the trigger. Those of the policies arrive through
    // the forwarding set up in the constructor, so a value that is not forwarded would not bring
    // the presence up to date either.
    connect(this, &MivoStore::preferencesChanged, this, decide);
    connect(this, &MivoStore::isExpandedChanged, this, decide);
    connect(this, &MivoStore::compactMediaVisibleChanged, this, decide);
    connect(this, &MivoStore::mediaPeekVisibleChanged, this, decide);
    connect(this, &MivoStore::hudChanged, this, decide);
    connect(this, &MivoStore::compactDismissalsChanged, this, decide);
    // The live waveform reads the sound server only while something plays.
    m_waveform->setPlaying(m_media->state().isPlaying);
    // The call above covers what plays already, since this signal tells only of later changes. The
    // receiver is the waveform and not the store, so the destructor's loop doesn't cut this
    // connection; it ends when m_waveform is deleted, which happens before m_media goes.
    connect(m_media, &MediaController::stateChanged, m_waveform,
            [this](const MediaState &state) { m_waveform->setPlaying(state.isPlaying); });
    if (Workspace *workspace = m_platform.workspace) {
        // Launch at login may have been changed in the system's settings meanwhile.
        connect(workspace, &Workspace::applicationDidBecomeActive, this, &MivoStore::reconcileLoginItem);
        // A display that comes or goes changes the outcome of the display choice even when no
        // panel lays itself out (none started yet, or all hidden).
        connect(workspace, &Workspace::screenParametersDidChange, this, [this] { m_displays->refresh(); });
        // The first value is taken without a signal; later ones are published. With no workspace
        // the member keeps its initial value and none of these connections exist.
        m_systemReducesMotion = workspace->shouldReduceMotion();
        connect(workspace, &Workspace::accessibilityDisplayOptionsDidChange, this, [this, workspace] {
            publishIfChanged(this, m_systemReducesMotion, workspace->shouldReduceMotion(),
                             &MivoStore::systemReducesMotionChanged);
        });
    }
}

// Made on first use and then kept, so every caller shares one controller. stop() also comes
// through here, and makes the controller if nothing has asked for it before.
HardwareKeyController &MivoStore::hardwareKeys()
{
    if (!m_hardwareKeys)
        m_hardwareKeys = new HardwareKeyController(*m_system, m_platform, this);
    return *m_hardwareKeys;
}

SystemAccessPanel &MivoStore::systemAccessPanel()
{
    // Making the panel also makes the hardware key controller, because the panel takes it by
    // reference.
    if (!m_systemAccessPanel)
        m_systemAccessPanel = new StoreSystemAccessPanel(*m_system, hardwareKeys(), *m_notificationMirror, m_platform,
                                                         this);
    return *m_systemAccessPanel;
}

// --- Published setters

void MivoStore::setPreferences(const MivoPreferences &preferences)
{
    // Changes the value in memory and publishes it, which also refreshes the compact presence
    // through the connection in installObservers(). Writing it to disk is a separate step,
    // savePreferences().
    publishIfChanged(this, m_preferences, preferences, &MivoStore::preferencesChanged);
}

void MivoStore::setSettingsVisible(bool visible)
{
    publishIfChanged(this, m_settingsVisible, visible, &MivoStore::settingsVisibleChanged);
}

void MivoStore::setLastError(const std::optional<QString> &message)
{
    publishIfChanged(this, m_lastError, message, &MivoStore::lastErrorChanged);
}

void MivoStore::setLastNotice(const std::optional<QString> &notice)
{
    publishIfChanged(this, m_lastNotice, notice, &MivoStore::lastNoticeChanged);
}

void MivoStore::setPhysicalNotchWidth(double width)
{
    publishIfChanged(this, m_physicalNotchWidth, width, &MivoStore::physicalNotchWidthChanged);
}

void MivoStore::setPhysicalNotchHeight(double height)
{
    publishIfChanged(this, m_physicalNotchHeight, height, &MivoStore::physicalNotchHeightChanged);
}

// These getters read from the object that holds the value at each call. The store keeps no second
// copy, so there is nothing here to bring into step when a policy or controller changes.
MivoTab MivoStore::selectedTab() const { return m_navigation->selectedTab(); }

bool MivoStore::isExpanded() const { return m_navigation->isExpanded(); }

bool MivoStore::compactMediaVisible() const { return m_compact->mediaVisible(); }

// Tells that a peek has begun and not ended. It can still be true when the conditions for a peek
// have lapsed but dismiss() has not yet run; showsMediaPeek() checks those conditions as well.
bool MivoStore::mediaPeekVisible() const { return m_peek->isVisible(); }

const std::optional<MivoHUD> &MivoStore::hud() const { return m_huds->hud(); }

bool MivoStore::isActiveAndUnlocked() const { return m_presence->isActiveAndUnlocked(); }

const MediaState &MivoStore::mediaState() const { return m_media->state(); }

const SystemState &MivoStore::systemState() const { return m_system->state(); }

const MivoTimerState &MivoStore::timer() const { return m_activities->timer().state(); }

QUuid MivoStore::timerRun() const { return m_activities->timer().activityIdentifier(); }

const std::optional<MivoEventActivity> &MivoStore::eventActivity() const
{
    return m_activities->calendarActivity().eventActivity();
}

const CompactPresence &MivoStore::compactPresence() const { return m_feed->presence(); }

const std::optional<MivoArtworkThumbnail> &MivoStore::compactArtwork() const { return m_artwork->thumbnail(); }

bool MivoStore::isDecodingCompactArtwork() const { return m_artwork->isDecoding(); }

const QList<MivoStore::CompactDismissal> &MivoStore::compactDismissals() const { return m_compact->dismissals(); }

// --- Start and stop

void MivoStore::start()
{
    // A second call without a stop() in between does nothing, so the peek's baseline and a running
    // peek are not disturbed.
    if (m_started)
        return;
    // Set before the steps below, because the policies ask for it: MediaPeek::mayPresent(), for
    // one, is false as long as the store is not started.
    m_started = true;

    // Takes what plays now as the baseline. If song A is already playing, its next delivery equals
    // the baseline and brings no peek; song B after it does.
    m_peek->reset();
    // The presence is brought up to date before the preferences are applied, as both m_application
    // and m_privacy work with it.
    m_presence->refresh();
    m_application->applyAtStart();
    m_compact->reconcileMedia();
    // Last, so that the compact presence is decided from the outcome of all the steps above.
    m_feed->refresh();
}

void MivoStore::stop()
{
    // Cleared first, so that media deliveries sent while the controllers stop can't begin a peek:
    // mayPresent() is false from here on.
    m_started = false;
    // A change shown but not yet written (a drag under way) is kept.
    savePendingPreferences();

    m_compact->forgetDismissals();

    // No baseline is kept over a stop, since something else may play by the next start(), which
    // takes a new one.
    m_peek->forget();
    m_compact->hideMedia();

    // Only the timing ends here. The HUD itself is cleared after the controllers have stopped, so
    // one that comes up while they are stopping is taken down too.
    m_huds->cancelDeadline();

    m_media->stop();
    m_system->stop();
    m_activities->stop();
    m_weather->stop();
    m_waveform->stop();
    m_travel->stop();
    hardwareKeys().stop();

    // Not started: mirroring is switched off.
    m_privacy->reconcileMirroring();

    m_huds->clear();
    // Follows clear(), so the presence is decided without a HUD and with everything stopped.
    m_feed->refresh();
}

// --- Saving

bool MivoStore::savePreferences() { return m_changes->save(); }

bool MivoStore::savePendingPreferences() { return m_changes->savePending(); }

void MivoStore::applyPreferences() { m_changes->apply(); }

bool MivoStore::hasUnsavedPreferences() const { return m_changes->hasUnsaved(); }

bool MivoStore::resetPreferences() { return m_changes->reset(); }

// --- Presence and mirroring

bool MivoStore::isSessionActive() const { return m_presence->sessionActive(); }

bool MivoStore::mayMirror() const { return m_privacy->mayMirror(); }

QString MivoStore::mirroringStatus() const { return m_privacy->mirroringStatus(); }

// --- Tabs, expansion and the login item

QList<MivoTab> MivoStore::enabledTabs() const { return m_navigation->enabledTabs(); }

std::optional<MivoTab> MivoStore::visibleTab() const { return m_navigation->visibleTab(); }

bool MivoStore::selectTab(MivoTab tab, bool expand) { return m_navigation->select(tab, expand); }

void MivoStore::toggleExpanded() { m_navigation->toggleExpanded(); }

void MivoStore::expand() { m_navigation->expand(); }

void MivoStore::collapse() { m_navigation->collapse(); }

void MivoStore::openSettings()
{
    // The flag is set before the callback, which therefore already finds the settings marked
    // visible. Without a callback only the flag changes.
    setSettingsVisible(true);
    if (onOpenSettings)
        onOpenSettings();
}

// --- Displays

const MivoDisplaySelection &MivoStore::displaySelection() const { return m_displays->selection(); }

void MivoStore::updateDisplaySelection(const MivoDisplaySelection &selection) { m_displays->update(selection); }

std::optional<MivoDisplayError> MivoStore::chooseDisplay(const QString &choice) { return m_displays->choose(choice); }

QString MivoStore::loginItemStatus() const { return m_application->loginItemStatus(); }

bool MivoStore::needsPreferencesBackup() const { return m_application->needsBackup(); }

void MivoStore::reconcileLoginItem() { m_application->reconcileLoginItem(); }

// --- The compact activity

MivoCompactActivity MivoStore::compactActivity() const { return m_compact->activity(); }

QList<MivoCompactActivity> MivoStore::availableCompactActivities() const { return m_compact->available(); }

QList<MivoCompactActivity> MivoStore::dismissedCompactActivities() const { return m_compact->dismissed(); }

bool MivoStore::isCompactActivityVisible(MivoCompactActivity activity) const { return m_compact->isVisible(activity); }

std::optional<MivoCompactActivity> MivoStore::compactDismissActivity() const { return m_compact->dismissActivity(); }

std::optional<QString> MivoStore::compactDismissTarget() { return m_compact->dismissTarget(); }

std::optional<MivoCompactActivity> MivoStore::compactRestoreActivity() const { return m_compact->restoreActivity(); }

std::optional<QString> MivoStore::compactRestoreTarget() const { return m_compact->restoreTarget(); }

bool MivoStore::dismissCompactActivity(const QString &target) { return m_compact->dismiss(target); }

// A refused restore returns before the collapse, so an outdated target leaves an expanded panel as
// it is.
bool MivoStore::restoreCompactActivity(const QString &target)
{
    if (!m_compact->restore(target))
        return false;
    // The user wants to see it: in the collapsed panel.
    collapse();
    return true;
}

void MivoStore::openCompactActivity() { m_navigation->openCompact(); }

bool MivoStore::hidesCompactWhenIdle() const { return m_compact->hidesWhenIdle(); }

// --- Compact media and the song-change peek

bool MivoStore::showsMediaPeek() const { return m_peek->shows(); }

// None whenever showsMediaPeek() is false, even if a deadline is still set. For a peek of 3
// seconds, 1 second after it began, this gives 2.
std::optional<double> MivoStore::mediaPeekRemaining() const { return m_peek->remaining(); }

// --- HUDs

std::optional<double> MivoStore::hudRemaining() const { return m_huds->remaining(); }

// An empty result means that the sample is shown; a text is the reason for refusing it.
std::optional<QString> MivoStore::previewHUD(HUDKind kind) { return m_huds->preview(kind); }

// Works from the given reading and time alone and touches no state of a store, so it can be called
// without one.
MivoHUD MivoStore::previewSample(HUDKind kind, const SystemState &reading, const QDateTime &createdAt)
{
    return HUDPresentation::previewSample(kind, reading, createdAt);
}
