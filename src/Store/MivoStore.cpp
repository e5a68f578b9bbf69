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
#include "Store/HUDPresentation.h"
#include "Store/MediaPeek.h"
#include "Store/MivoDisplays.h"
#include "Store/MivoPreferencesFile.h"
#include "Store/PreferenceApplication.h"
#include "Store/PrivateContentGuard.h"
#include "Store/SessionPresence.h"
#include "Store/StoreAccessPanel.h"
#include "Store/StoreActivityMessagesPanel.h"
#include "Store/StoreCalendarPanel.h"
#include "Store/StoreCalendarSettingsPanel.h"
#include "Store/StoreMediaAccessPanel.h"
#include "Store/StoreMediaPanel.h"
#include "Store/StoreNotificationsPanel.h"
#include "Store/StoreSystemAccessPanel.h"
#include "Store/StoreSystemPanel.h"
#include "Store/StoreTexts.h"
#include "Store/StoreTimerPanel.h"
#include "Store/StoreTravelPanel.h"
#include "Store/StoreTrayPanel.h"
#include "Store/StoreWaveformPanel.h"
#include "Store/StoreWeatherPanel.h"
#include "Store/StoreWeatherReadings.h"

#include <QtCore/QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace std::chrono_literals;

// --- Texts

QString MivoStore::repairedPreferencesText(const QStringList &fields)
{
    return StoreTexts::repairedPreferencesText(fields);
}

QString MivoStore::unreadablePreferencesText() { return StoreTexts::unreadablePreferencesText(); }

QString MivoStore::mirroringPausedText() { return StoreTexts::mirroringPausedText(); }

QString MivoStore::mirroringNeedsLockIntegrationText() { return StoreTexts::mirroringNeedsLockIntegrationText(); }

QString MivoStore::mirroringWaitingText() { return StoreTexts::mirroringWaitingText(); }

QString MivoStore::previewUnavailableText() { return HUDPresentation::previewUnavailableText(); }

QString MivoStore::previewCollapseText() { return HUDPresentation::previewCollapseText(); }

QString MivoStore::previewDisabledText() { return HUDPresentation::previewDisabledText(); }

QString MivoStore::saveFailedText(const QString &reason) { return StoreTexts::saveFailedText(reason); }

QString MivoStore::loginItemFailedText(const QString &reason) { return StoreTexts::loginItemFailedText(reason); }

QString MivoStore::launchAtLoginUnavailableText() { return StoreTexts::launchAtLoginUnavailableText(); }

QString MivoStore::developmentLoginItemStatus() { return StoreTexts::developmentLoginItemStatus(); }

QString MivoStore::displaySaveFailedText() { return QStringLiteral("Display settings could not be saved."); }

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
    m_travel = new TravelController(clock, scheduler, platform.maps, platform.location, std::move(bundle), directory,
                                    this);
    m_notificationMirror = new NotificationMirror(clock, scheduler, platform.notificationFeed, platform.access, this);
    m_mediaPanel = new StoreMediaPanel(*m_media, this);
    m_systemPanel = new StoreSystemPanel(*m_system, this);
    m_accessPanel = new StoreAccessPanel(*m_activities, *m_notificationMirror, this);
    m_timerPanel = new StoreTimerPanel(m_activities->timer(), this);
    m_trayPanel = new StoreTrayPanel(*m_activities, this);
    m_notificationsPanel = new StoreNotificationsPanel(m_activities->notifications(), this);
    m_calendarPanel = new StoreCalendarPanel(m_activities->calendarActivity(), m_activities->calendarHandoff(), this);
    m_weatherReadings = new StoreWeatherReadings(*m_weather, this);
    m_waveformPanel = new StoreWaveformPanel(*m_waveform, this);
    m_calendarSettingsPanel = new StoreCalendarSettingsPanel(m_activities->calendarActivity(), this);
    m_activityMessagesPanel = new StoreActivityMessagesPanel(*m_activities, this);
    m_mediaAccessPanel = new StoreMediaAccessPanel(*m_waveform, *m_media, this);
    m_travelPanel = new StoreTravelPanel(*m_travel, this);
    m_weatherPanel = new StoreWeatherPanel(*m_weather, this);
    m_artwork = new CompactArtwork(m_media->artworkCache(), this);
    connect(m_artwork, &CompactArtwork::objectWillChange, this, &MivoStore::objectWillChange);
    connect(m_artwork, &CompactArtwork::thumbnailChanged, this, &MivoStore::compactArtworkChanged);

    // The policies over the panel's state, each publishing its own part through the store.
    m_presence = new SessionPresence(platform, *m_system, this);
    const PanelInputs &inputs = *this;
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
    m_privacy = std::make_unique<PrivateContentGuard>(
        inputs, clock, PrivateContentGuard::Services{*m_activities, *m_travel, *m_notificationMirror}, *m_presence,
        *m_huds, m_platform);
    PreferenceHolder &holder = *this;
    m_application = new PreferenceApplication(holder,
                                              {*m_media, *m_system, *m_activities, *m_travel, *m_weather, *m_waveform,
                                               [this]() -> HardwareKeyController & { return hardwareKeys(); }},
                                              m_platform, paths, *m_presence, *m_privacy, *m_huds, this);
    connect(m_application, &PreferenceApplication::objectWillChange, this, &MivoStore::objectWillChange);
    connect(m_application, &PreferenceApplication::loginItemStatusChanged, this, &MivoStore::loginItemStatusChanged);

    const PreferenceApplication::Reading reading = m_application->read();
    m_preferences = reading.preferences;
    m_lastError = reading.notice;
    reconcileActivitySelection(true);
    installCallbacks();
    installObservers();
    reconcileLoginItem();
    m_compactPresence = decideCompactPresence();
    m_artwork->follow(m_compactPresence.media, m_preferences.enableMedia);
}

MivoStore::~MivoStore()
{
    savePendingPreferences();
    // The controllers go first, while the store's own state is intact; their callbacks are
    // dropped so nothing they do while going down reaches the store.
    m_media->onHUD = nullptr;
    m_system->onHUD = nullptr;
    m_system->onLockChange = nullptr;
    m_activities->onHUD = nullptr;
    m_activities->onRoutingEvents = nullptr;
    m_travel->onHUD = nullptr;
    m_notificationMirror->onNotification = nullptr;
    m_notificationMirror->canCollect = [] { return false; };
    m_notificationMirror->onCollectionStopped = nullptr;
    for (QObject *source :
         std::initializer_list<QObject *>{m_media, m_system, m_activities, m_weather, m_waveform, m_travel,
                                          m_notificationMirror, m_platform.workspace, m_presence}) {
        if (source)
            disconnect(source, nullptr, this, nullptr);
    }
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
    delete m_application;
    m_privacy.reset();
    delete m_compact;
    delete m_huds;
    delete m_peek;
    delete m_presence;
}

void MivoStore::installCallbacks()
{
    const QPointer<MivoStore> self(this);

    m_media->onHUD = [self](const MivoHUD &hud) {
        if (self)
            self->m_huds->show(hud);
    };

    // Only what decides compact presence and song changes passes, once per change, and a
    // turn of the run loop after the controller published it.
    const auto deliver = [this](const MediaState &state) {
        const CompactMediaInput input = CompactMediaInput::from(state);
        if (m_subscriptionInput == input)
            return;
        m_subscriptionInput = input;
        m_scheduler.post([self = QPointer<MivoStore>(this), input] {
            if (self)
                self->handleMediaInput(input);
        });
    };
    connect(m_media, &MediaController::stateChanged, this, deliver);
    deliver(m_media->state());

    m_system->onHUD = [self](const MivoHUD &hud) {
        if (self)
            self->m_huds->show(hud);
    };
    m_activities->onHUD = [self](const MivoHUD &hud) {
        if (!self)
            return;
        if (hud.origin == HUDPresentation::calendarOrigin() && !self->m_preferences.enableCalendar)
            return;
        self->m_huds->show(hud);
    };
    m_travel->onHUD = [self](const MivoHUD &hud) {
        if (self && self->m_preferences.enableCalendar)
            self->m_huds->show(hud);
    };
    m_activities->onRoutingEvents = [self](const QList<MivoEvent> &events) {
        if (!self)
            return;
        self->m_travel->replaceEvents(self->m_preferences.enableCalendar ? events : QList<MivoEvent>());
    };
    m_notificationMirror->onNotification = [self](const PostedNotification &notification) {
        if (self)
            self->m_privacy->mirror(notification);
    };
    m_notificationMirror->canCollect = [self] { return self && self->m_privacy->answerCanCollect(); };
    m_notificationMirror->onCollectionStopped = [self] {
        if (self)
            self->m_privacy->clearMirroredContent();
    };
    m_system->onLockChange = [self](bool locked) {
        if (self)
            self->handleLockChange(locked);
    };
}

void MivoStore::installObservers()
{
    connect(m_presence, &SessionPresence::sessionResigned, this, &MivoStore::handleSessionResigned);
    connect(m_presence, &SessionPresence::sessionBecameActive, this, &MivoStore::handleSessionBecameActive);

    // The compact presence follows everything it is decided from, before any view hears of the
    // change: these connections are made before any view's.
    const auto decide = [this] { refreshCompactPresence(); };
    connect(m_media, &MediaController::stateChanged, this, decide);
    connect(m_system, &SystemController::stateChanged, this, decide);
    connect(&m_activities->timer(), &ActivityTimer::timerChanged, this, decide);
    connect(&m_activities->calendarActivity(), &CalendarActivity::eventActivityChanged, this, decide);
    connect(&m_activities->calendarActivity(), &CalendarActivity::calendarEnabledChanged, this, decide);
    connect(&m_activities->calendarActivity(), &CalendarActivity::calendarDetailsHiddenChanged, this, decide);
    connect(this, &MivoStore::preferencesChanged, this, decide);
    connect(this, &MivoStore::isExpandedChanged, this, decide);
    connect(this, &MivoStore::compactMediaVisibleChanged, this, decide);
    connect(this, &MivoStore::mediaPeekVisibleChanged, this, decide);
    connect(this, &MivoStore::hudChanged, this, decide);
    connect(this, &MivoStore::compactDismissalsChanged, this, decide);
    // The live waveform reads the sound server only while something plays.
    m_waveform->setPlaying(m_media->state().isPlaying);
    connect(m_media, &MediaController::stateChanged, m_waveform,
            [this](const MediaState &state) { m_waveform->setPlaying(state.isPlaying); });
    if (Workspace *workspace = m_platform.workspace) {
        // Launch at login may have been changed in the system's settings meanwhile.
        connect(workspace, &Workspace::applicationDidBecomeActive, this, &MivoStore::reconcileLoginItem);
        // A display that comes or goes changes the outcome of the display choice even when no
        // panel lays itself out (none started yet, or all hidden).
        connect(workspace, &Workspace::screenParametersDidChange, this, &MivoStore::refreshDisplaySelection);
        m_systemReducesMotion = workspace->shouldReduceMotion();
        connect(workspace, &Workspace::accessibilityDisplayOptionsDidChange, this, [this, workspace] {
            publishIfChanged(this, m_systemReducesMotion, workspace->shouldReduceMotion(),
                             &MivoStore::systemReducesMotionChanged);
        });
    }
}

HardwareKeyController &MivoStore::hardwareKeys()
{
    if (!m_hardwareKeys)
        m_hardwareKeys = new HardwareKeyController(*m_system, m_platform, this);
    return *m_hardwareKeys;
}

SystemAccessPanel &MivoStore::systemAccessPanel()
{
    if (!m_systemAccessPanel)
        m_systemAccessPanel = new StoreSystemAccessPanel(*m_system, hardwareKeys(), *m_notificationMirror, m_platform,
                                                         this);
    return *m_systemAccessPanel;
}

// --- Published setters

void MivoStore::setPreferences(const MivoPreferences &preferences)
{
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

void MivoStore::setSelectedTab(MivoTab tab)
{
    publishIfChanged(this, m_selectedTab, tab, &MivoStore::selectedTabChanged);
}

void MivoStore::setIsExpanded(bool expanded)
{
    // Every expand or collapse is announced, also an unchanged one: the panel re-lays itself out.
    publishAlways(this, m_isExpanded, expanded, &MivoStore::isExpandedChanged);
}

bool MivoStore::compactMediaVisible() const { return m_compact->mediaVisible(); }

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

CompactPresence MivoStore::decideCompactPresence() const
{
    CompactPresence presence;
    presence.hud = m_huds->hud();
    presence.peek = !presence.hud && m_peek->shows();
    presence.activity = m_compact->activity();
    presence.visible = m_compact->available();
    presence.hidesWhenIdle = m_compact->hidesWhenIdle();

    const MediaState &media = m_media->state();
    presence.media.available = media.available;
    presence.media.isPlaying = media.isPlaying;
    presence.media.title = media.title;
    presence.media.artist = media.artist;
    presence.media.source = media.source;
    presence.media.sourceBundleIdentifier = media.sourceBundleIdentifier;
    presence.media.artworkData = media.artworkData;

    presence.system = CompactPresence::System::of(m_system->state());

    presence.timer = m_activities->timer().state();
    presence.event = m_activities->calendarActivity().eventActivity();
    // The countdown falls every second. Where nothing shows it, it holds the value last shown, so
    // a tick of the activity clock that changes no text publishes nothing (and a row fading out
    // keeps its text).
    const std::optional<MivoEventActivity> &shown = m_compactPresence.event;
    if (presence.event && !presence.showsEventCountdown() && shown && shown->event == presence.event->event
        && shown->phase == presence.event->phase)
        presence.event->remainingSeconds = shown->remainingSeconds;
    presence.calendarEnabled = m_activities->calendarActivity().calendarEnabled();
    presence.calendarDetailsHidden = m_activities->calendarActivity().calendarDetailsHidden();
    return presence;
}

void MivoStore::refreshCompactPresence()
{
    CompactPresence next = decideCompactPresence();
    // The artwork of new bytes is none before any view redraws for them.
    m_artwork->follow(next.media, m_preferences.enableMedia);
    if (CompactPresence::countdownAlone(m_compactPresence, next)) {
        Q_EMIT objectWillChange();
        m_compactPresence.event->remainingSeconds = next.event->remainingSeconds;
        Q_EMIT compactCountdownChanged(m_compactPresence);
        return;
    }
    publishIfChanged(this, m_compactPresence, std::move(next), &MivoStore::compactPresenceChanged);
}

const std::optional<MivoArtworkThumbnail> &MivoStore::compactArtwork() const { return m_artwork->thumbnail(); }

bool MivoStore::isDecodingCompactArtwork() const { return m_artwork->isDecoding(); }

void MivoStore::setDisplaySelection(const MivoDisplaySelection &selection)
{
    publishIfChanged(this, m_displaySelection, selection, &MivoStore::displaySelectionChanged);
}

const QList<MivoStore::CompactDismissal> &MivoStore::compactDismissals() const { return m_compact->dismissals(); }

// --- Start and stop

void MivoStore::start()
{
    if (m_started)
        return;
    m_started = true;

    m_peek->reset();
    m_presence->refresh();
    m_application->applyAtStart();
    m_compact->reconcileMedia();
    refreshCompactPresence();
}

void MivoStore::stop()
{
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
    hardwareKeys().stop();

    // Not started: mirroring is switched off.
    m_privacy->reconcileMirroring();

    m_huds->clear();
    refreshCompactPresence();
}

// --- Saving

bool MivoStore::savePreferences()
{
    applyPreferences();
    return savePendingPreferences();
}

bool MivoStore::savePendingPreferences()
{
    if (!std::exchange(m_unsavedPreferences, false))
        return true;
    return m_application->persist(m_unsavedSince);
}

void MivoStore::applyPreferences()
{
    MivoPreferences normalized = m_preferences;
    normalized.normalize();
    setPreferences(normalized);
    const MivoPreferences old = m_application->applied();
    setLastError(std::nullopt);
    setLastNotice(std::nullopt);

    if (m_started)
        m_application->applyChanges(old);
    m_application->markApplied();
    const MivoPreferences &next = m_application->applied();

    m_compact->applyPreferences(old, next);
    reconcileActivitySelection(next.expandedLayout != old.expandedLayout);
    m_compact->reconcileMedia();
    m_peek->applyPreferences(old, next);

    if (onPreferencesChange)
        onPreferencesChange();

    // The write restores onboarding to what it was before the first unsaved change.
    if (!std::exchange(m_unsavedPreferences, true))
        m_unsavedSince = old;
}

bool MivoStore::resetPreferences()
{
    setPreferences(MivoPreferencesFile::resetValue(m_preferences));
    return savePreferences();
}

// --- Presence and mirroring

bool MivoStore::isSessionActive() const { return m_presence->sessionActive(); }

bool MivoStore::mayMirror() const { return m_privacy->mayMirror(); }

QString MivoStore::mirroringStatus() const { return m_privacy->mirroringStatus(); }

void MivoStore::handleLockChange(bool locked)
{
    if (locked)
        collapse();
    m_presence->refresh();
    m_peek->reset();
    m_privacy->reconcileCalendar();
    m_privacy->reconcileMirroring();
    // What the panel shows depends on the lock state even where no published value changed.
    Q_EMIT objectWillChange();
    refreshCompactPresence();
    if (onPreferencesChange)
        onPreferencesChange();
}

void MivoStore::handleSessionResigned()
{
    collapse();
    m_peek->reset();
    m_privacy->reconcileCalendar();
    m_privacy->reconcileMirroring();
    refreshCompactPresence();
}

void MivoStore::handleSessionBecameActive()
{
    m_peek->reset();
    m_system->refresh();
    m_privacy->reconcileCalendar();
    m_privacy->reconcileMirroring();
    refreshCompactPresence();
}

// --- Tabs, expansion and the login item

QList<MivoTab> MivoStore::enabledTabs() const
{
    QList<MivoTab> tabs;
    if (m_preferences.enableMedia)
        tabs.append(MivoTab::media);
    if (m_preferences.enableCalendar)
        tabs.append(MivoTab::calendar);
    if (m_preferences.enableFileTray)
        tabs.append(MivoTab::files);
    if (m_preferences.enableTimer)
        tabs.append(MivoTab::timer);
    return tabs;
}

MivoTab MivoStore::defaultTab() const
{
    return m_preferences.expandedLayoutChoice() == MivoExpandedLayout::calendar ? MivoTab::calendar : MivoTab::media;
}

void MivoStore::reconcileActivitySelection(bool resetToDefault)
{
    const QList<MivoTab> enabled = enabledTabs();
    const MivoTab fallback = defaultTab();
    const MivoTab wanted = resetToDefault ? fallback : m_selectedTab;
    MivoTab target = wanted;
    if (!enabled.contains(wanted))
        target = enabled.contains(fallback) || enabled.isEmpty() ? fallback : enabled.first();
    setSelectedTab(target);
}

std::optional<MivoTab> MivoStore::visibleTab() const
{
    const QList<MivoTab> enabled = enabledTabs();
    if (enabled.contains(m_selectedTab))
        return m_selectedTab;
    if (enabled.contains(defaultTab()))
        return defaultTab();
    if (!enabled.isEmpty())
        return enabled.first();
    return std::nullopt;
}

bool MivoStore::selectTab(MivoTab tab, bool expand)
{
    if (!enabledTabs().contains(tab))
        return false;
    setSelectedTab(tab);
    if (expand) {
        m_peek->dismiss();
        setIsExpanded(true);
    }
    return true;
}

void MivoStore::toggleExpanded()
{
    const bool expanded = m_isExpanded;
    m_peek->dismiss();
    setIsExpanded(!expanded);
}

void MivoStore::expand()
{
    m_peek->dismiss();
    setIsExpanded(true);
}

void MivoStore::collapse()
{
    m_peek->dismiss();
    setIsExpanded(false);
}

void MivoStore::openSettings()
{
    setSettingsVisible(true);
    if (onOpenSettings)
        onOpenSettings();
}

// --- Displays

void MivoStore::updateDisplaySelection(const MivoDisplaySelection &selection)
{
    // Every layout pass resolves the displays; only a different outcome is news.
    setDisplaySelection(selection);
}

void MivoStore::refreshDisplaySelection()
{
    if (m_platform.displays)
        updateDisplaySelection(MivoDisplays::resolve(m_preferences, *m_platform.displays).state);
}

std::optional<MivoDisplayError> MivoStore::chooseDisplay(const QString &choice)
{
    const auto refuse = [this](const MivoDisplayError &error) {
        setLastError(error.errorDescription());
        return error;
    };

    MivoPreferences chosen = m_preferences;
    if (choice == MivoDisplayMode::All) {
        chosen.showOnAllDisplays = true;
    } else if (choice == MivoDisplayMode::BuiltIn || choice == MivoDisplayMode::Main) {
        chosen.showOnAllDisplays = false;
        chosen.selectedDisplayUUID.clear();
        chosen.preferBuiltInDisplay = choice == MivoDisplayMode::BuiltIn;
    } else {
        const std::optional<QUuid> uuid = MivoJson::parseUUID(choice);
        if (!uuid)
            return refuse(MivoDisplayError::invalidChoice());
        // Checked against the displays as they are now, and shown as such, whatever follows.
        const QString text = MivoJson::uuidText(*uuid);
        bool selectable = false;
        if (m_platform.displays) {
            const MivoDisplays::Resolution resolution = MivoDisplays::resolve(m_preferences, *m_platform.displays);
            updateDisplaySelection(resolution.state);
            selectable = std::any_of(resolution.state.available.cbegin(), resolution.state.available.cend(),
                                     [&](const MivoDisplayInfo &d) { return d.canSelect && d.uuid == text; });
        }
        if (!selectable)
            return refuse(MivoDisplayError::unavailable());
        chosen.showOnAllDisplays = false;
        chosen.selectedDisplayUUID = text;
    }

    setPreferences(chosen);
    if (savePreferences())
        return std::nullopt;
    // The choice stays in force for the session; the save said why it was not kept.
    return MivoDisplayError::saveFailed(m_lastError.value_or(displaySaveFailedText()));
}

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

bool MivoStore::restoreCompactActivity(const QString &target)
{
    if (!m_compact->restore(target))
        return false;
    // The user wants to see it: in the collapsed panel.
    collapse();
    return true;
}

void MivoStore::openCompactActivity()
{
    if (showsMediaPeek()) {
        selectTab(MivoTab::media, false);
    } else if (!hud()) {
        // A HUD on screen says nothing about which tab the user wants: the selection stays.
        switch (compactActivity()) {
        case MivoCompactActivity::media:
            selectTab(MivoTab::media, false);
            break;
        case MivoCompactActivity::calendar:
            selectTab(MivoTab::calendar, false);
            break;
        case MivoCompactActivity::timer:
            selectTab(MivoTab::timer, false);
            break;
        case MivoCompactActivity::clock:
            reconcileActivitySelection(true);
            break;
        }
    }
    expand();
}

bool MivoStore::hidesCompactWhenIdle() const { return m_compact->hidesWhenIdle(); }

// --- Compact media and the song-change peek

void MivoStore::handleMediaInput(const CompactMediaInput &input)
{
    m_compact->observeMedia(input);
    m_peek->observe(input);
}

bool MivoStore::showsMediaPeek() const { return m_peek->shows(); }

std::optional<double> MivoStore::mediaPeekRemaining() const { return m_peek->remaining(); }

// --- HUDs

std::optional<double> MivoStore::hudRemaining() const { return m_huds->remaining(); }

std::optional<QString> MivoStore::previewHUD(HUDKind kind) { return m_huds->preview(kind); }

MivoHUD MivoStore::previewSample(HUDKind kind, const SystemState &reading, const QDateTime &createdAt)
{
    return HUDPresentation::previewSample(kind, reading, createdAt);
}
