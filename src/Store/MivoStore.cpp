#include "Store/MivoStore.h"

#include "Platform/CalendarAuthorization.h"
#include "Platform/HapticFeedback.h"
#include "Platform/LaunchAtLogin.h"
#include "Platform/Workspace.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Media/AudioWaveformController.h"
#include "Services/System/HardwareKeyController.h"
#include "Services/Media/MediaController.h"
#include "Services/Activities/NotificationMirror.h"
#include "Services/System/SystemController.h"
#include "Services/Travel/TravelController.h"
#include "Services/Weather/WeatherController.h"
#include "Store/HUDPresentation.h"
#include "Store/MediaPeek.h"
#include "Store/MivoPreferencesFile.h"
#include "Store/SessionPresence.h"
#include "Base/Clock.h"
#include "Services/Displays/MivoDisplays.h"
#include "Base/MivoPaths.h"
#include "Base/Published.h"

#include <QtCore/QJsonDocument>

#include <QtCore/QPointer>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

// --- Texts

QString MivoStore::repairedPreferencesText(const QStringList &fields)
{
    return QStringLiteral("Some saved settings were invalid and were repaired for this session: ")
        + fields.join(QStringLiteral(", ")) + QStringLiteral(". The original file will be backed up before saving.");
}

QString MivoStore::unreadablePreferencesText()
{
    return QStringLiteral("Saved settings could not be read. Calendar, media, and private integrations are off. "
                          "The original file will be backed up before saving new settings.");
}

QString MivoStore::mirroringPausedText() { return QStringLiteral("Notification mirroring is paused while locked."); }

QString MivoStore::mirroringNeedsLockIntegrationText()
{
    return QStringLiteral("Mirroring needs the session lock integration to protect notification text.");
}

QString MivoStore::mirroringWaitingText()
{
    return QStringLiteral("Waiting for a confirmed unlocked session. Lock and unlock your Mac to enable mirroring.");
}

QString MivoStore::previewUnavailableText() { return QStringLiteral("Overlays are unavailable in this session."); }

QString MivoStore::previewCollapseText() { return QStringLiteral("Collapse the panel before previewing an overlay."); }

QString MivoStore::previewDisabledText() { return QStringLiteral("Enable this overlay before previewing it."); }

QString MivoStore::saveFailedText(const QString &reason)
{
    return QStringLiteral("Settings apply for this session, but could not be saved: ") + reason;
}

QString MivoStore::loginItemFailedText(const QString &reason)
{
    return QStringLiteral("Launch at login could not be changed: ") + reason;
}

QString MivoStore::launchAtLoginUnavailableText()
{
    return QStringLiteral("Launch at login is available in the release app.");
}

QString MivoStore::developmentLoginItemStatus() { return QStringLiteral("Unavailable in development builds"); }

QString MivoStore::displaySaveFailedText() { return QStringLiteral("Display settings could not be saved."); }

QString MivoStore::mirroredSource() { return QStringLiteral("System"); }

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
    m_media = new MediaController(clock, scheduler, this);
    m_system = new SystemController(clock, scheduler, platform, this);
    m_activities = new ActivityController(clock, scheduler, platform, std::move(bundle), directory, this);
    m_weather = new WeatherController(scheduler, directory, this);
    m_waveform = new AudioWaveformController(this);
    m_travel = new TravelController(clock, scheduler, directory, this);
    m_notificationMirror = new NotificationMirror(scheduler, this);

    // The policies over the panel's state, each publishing its own part through the store.
    m_presence = new SessionPresence(platform, *m_system, this);
    m_peek = new MediaPeek(*this, m_deadlines, this);
    connect(m_peek, &MediaPeek::objectWillChange, this, &MivoStore::objectWillChange);
    connect(m_peek, &MediaPeek::mediaPeekVisibleChanged, this, &MivoStore::mediaPeekVisibleChanged);
    m_huds = new HUDPresentation(*this, m_deadlines, platform.haptics, *m_peek, this);
    connect(m_huds, &HUDPresentation::objectWillChange, this, &MivoStore::objectWillChange);
    connect(m_huds, &HUDPresentation::hudChanged, this, &MivoStore::hudChanged);
    m_compact = new CompactActivityChoice(*this, m_deadlines, *m_peek, this);
    connect(m_compact, &CompactActivityChoice::objectWillChange, this, &MivoStore::objectWillChange);
    connect(m_compact, &CompactActivityChoice::compactMediaVisibleChanged, this,
            &MivoStore::compactMediaVisibleChanged);
    connect(m_compact, &CompactActivityChoice::compactDismissalsChanged, this, &MivoStore::compactDismissalsChanged);

    readInitialPreferences();
    reconcileActivitySelection(true);
    installCallbacks();
    installObservers();
    reconcileLoginItem();
}

MivoStore::~MivoStore()
{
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
    delete m_media;
    delete m_compact;
    delete m_huds;
    delete m_peek;
    delete m_presence;
}

void MivoStore::readInitialPreferences()
{
    // Errors are left to the read below, which reports its own.
    if (!m_paths.dataDirectoryConfigurationError())
        m_paths.preparePrivateDirectory(m_paths.dataDirectory());

    MivoError error;
    const MivoPreferencesFile file(m_paths.dataDirectory());
    if (const auto read = file.read(&error)) {
        m_preferences = read->preferences;
        if (!read->repairedFields.isEmpty()) {
            m_lastError = repairedPreferencesText(read->repairedFields);
            m_needsPreferencesBackup = true;
        }
    } else {
        // Whatever the file held, nothing that reads private data or system internals runs
        // until the user has saved settings again.
        MivoPreferences safe;
        safe.enableMedia = false;
        safe.enableCalendar = false;
        safe.enablePrivateAPIs = false;
        m_preferences = safe;
        m_lastError = unreadablePreferencesText();
        m_needsPreferencesBackup = true;
    }
    m_appliedPreferences = m_preferences;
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
    m_notificationMirror->onNotification = [self](const QString &title, const QString &body) {
        if (self)
            self->mirrorBanner(title, body);
    };
    m_notificationMirror->canCollect = [self] { return self && self->answerCanCollect(); };
    m_notificationMirror->onCollectionStopped = [self] {
        if (self)
            self->clearMirroredContent();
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
    if (Workspace *workspace = m_platform.workspace) {
        // Launch at login may have been changed in the system's settings meanwhile.
        connect(workspace, &Workspace::applicationDidBecomeActive, this, &MivoStore::reconcileLoginItem);
        // A display that comes or goes changes the outcome of the display choice even when no
        // panel lays itself out (none started yet, or all hidden).
        connect(workspace, &Workspace::screenParametersDidChange, this, &MivoStore::refreshDisplaySelection);
    }
}

HardwareKeyController &MivoStore::hardwareKeys()
{
    if (!m_hardwareKeys)
        m_hardwareKeys = new HardwareKeyController(*m_system, m_platform, this);
    return *m_hardwareKeys;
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

void MivoStore::setLoginItemStatus(const QString &status)
{
    publishIfChanged(this, m_loginItemStatus, status, &MivoStore::loginItemStatusChanged);
}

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
    m_media->setPreferredSource(m_preferences.preferredMusicApp);
    m_activities->setPreferredCalendarApp(m_preferences.preferredCalendarApp);
    m_activities->setCalendarEnabled(m_preferences.enableCalendar);
    if (m_preferences.enableMedia)
        m_media->start(m_preferences.enablePrivateAPIs, m_preferences.allowAppleScript);
    m_system->start(m_preferences.enablePrivateAPIs);
    reconcileCalendarPrivacy();
    m_activities->start();

    if (m_preferences.enableCalendar && !m_travel->isRunning())
        m_travel->start();
    giveTravelEvents();

    if (m_preferences.enableWeather && !m_weather->isRunning())
        m_weather->start();

    if (m_preferences.enableMedia && m_preferences.showPlaybackIndicator && m_preferences.showLiveWaveform)
        m_waveform->start();

    applyHardwareKeys();
    reconcileMirroring();
    m_appliedPreferences = m_preferences;
    m_compact->reconcileMedia();
}

void MivoStore::stop()
{
    m_started = false;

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
    m_notificationMirror->start(mayMirror());
    clearMirroredContent();

    m_huds->clear();
}

void MivoStore::applyHardwareKeys()
{
    HardwareKeyController &keys = hardwareKeys();
    if (keys.volumeEnabled() != m_preferences.enableVolumeHUD) {
        keys.setVolumeEnabled(m_preferences.enableVolumeHUD);
        keys.categoryChanged(true);
    }
    if (keys.brightnessEnabled() != m_preferences.enableBrightnessHUD) {
        keys.setBrightnessEnabled(m_preferences.enableBrightnessHUD);
        keys.categoryChanged(false);
    }
    keys.start(m_preferences.replaceSystemHUDs && m_preferences.enablePrivateAPIs);
}

void MivoStore::giveTravelEvents()
{
    const bool readable = m_preferences.enableCalendar && m_activities->calendarEnabled()
        && m_activities->calendarSettingsValid() && m_platform.calendarAuthorization
        && m_platform.calendarAuthorization->status() == CalendarAuthorizationStatus::fullAccess;
    m_travel->replaceEvents(readable ? m_activities->upcomingCalendarEvents() : QList<MivoEvent>());
}

// --- Saving

bool MivoStore::savePreferences()
{
    MivoPreferences normalized = m_preferences;
    normalized.normalize();
    setPreferences(normalized);
    const MivoPreferences old = m_appliedPreferences;
    setLastError(std::nullopt);

    if (m_started)
        applyPreferencesToControllers(old);
    m_appliedPreferences = m_preferences;
    const MivoPreferences &next = m_appliedPreferences;

    m_compact->applyPreferences(old, next);
    reconcileActivitySelection(next.expandedLayout != old.expandedLayout);
    m_compact->reconcileMedia();
    m_peek->applyPreferences(old, next);

    if (onPreferencesChange)
        onPreferencesChange();

    bool ok = applyLaunchAtLogin();
    if (!ok) {
        // An onboarding that ends with this save must stay open.
        MivoPreferences restored = m_preferences;
        restored.completedOnboarding = old.completedOnboarding;
        setPreferences(restored);
    }

    MivoError error;
    if (!writePreferences(&error)) {
        MivoPreferences restored = m_preferences;
        restored.completedOnboarding = old.completedOnboarding;
        setPreferences(restored);
        // Replaces whatever this save said before: the settings are not kept beyond this session.
        setLastError(saveFailedText(error.description));
        ok = false;
    }

    m_appliedPreferences.completedOnboarding = m_preferences.completedOnboarding;
    return ok;
}

void MivoStore::applyPreferencesToControllers(const MivoPreferences &old)
{
    const MivoPreferences next = m_preferences;

    if (next.enablePrivateAPIs != old.enablePrivateAPIs) {
        m_system->stop();
        m_system->start(next.enablePrivateAPIs);
    }
    if (next.enablePrivateAPIs != old.enablePrivateAPIs || next.allowAppleScript != old.allowAppleScript
        || next.enableMedia != old.enableMedia) {
        m_media->stop();
        if (next.enableMedia)
            m_media->start(next.enablePrivateAPIs, next.allowAppleScript);
    }
    m_media->setPreferredSource(next.preferredMusicApp);
    m_activities->setPreferredCalendarApp(next.preferredCalendarApp);
    m_activities->setCalendarEnabled(next.enableCalendar);
    m_presence->refresh();
    reconcileCalendarPrivacy();

    if (next.enableCalendar) {
        if (!m_travel->isRunning())
            m_travel->start();
        giveTravelEvents();
    } else {
        m_travel->stop();
        m_travel->replaceEvents({});
    }

    if (!next.enableWeather)
        m_weather->stop();
    else if (!m_weather->isRunning())
        m_weather->start();

    const auto wantsWaveform = [](const MivoPreferences &p) {
        return p.enableMedia && p.showPlaybackIndicator && p.showLiveWaveform;
    };
    if (wantsWaveform(next) != wantsWaveform(old)) {
        if (wantsWaveform(next))
            m_waveform->start();
        else
            m_waveform->stop();
    }

    applyHardwareKeys();
    reconcileMirroring();

    if (hud() && !m_huds->isEnabled(*hud()))
        m_huds->clear();
}

bool MivoStore::applyLaunchAtLogin()
{
    if (m_paths.isDevelopment()) {
        // A development copy must never register itself to start at login.
        const bool asked = m_preferences.launchAtLogin;
        if (asked)
            setLastError(launchAtLoginUnavailableText());
        MivoPreferences preferences = m_preferences;
        preferences.launchAtLogin = false;
        setPreferences(preferences);
        setLoginItemStatus(developmentLoginItemStatus());
        return !asked;
    }

    LaunchAtLogin *service = m_platform.launchAtLogin;
    const LoginItemStatus status = service ? service->status() : LoginItemStatus::notFound;
    const bool registered = status == LoginItemStatus::enabled || status == LoginItemStatus::requiresApproval;
    const bool wanted = m_preferences.launchAtLogin;
    if (registered == wanted) {
        reconcileLoginItem();
        return true;
    }

    std::optional<MivoError> failure;
    if (!service)
        failure = MivoError::cocoa(0);
    else
        failure = wanted ? service->registerLoginItem() : service->unregisterLoginItem();
    if (failure)
        setLastError(loginItemFailedText(failure->description));
    // Either way the preference now shows what the system really does.
    reconcileLoginItem();
    return !failure;
}

bool MivoStore::writePreferences(MivoError *error)
{
    // A malformed directory override names no directory of ours to write into.
    if (m_paths.dataDirectoryConfigurationError()) {
        *error = MivoError::cocoa(MivoError::FileWriteInvalidFileName);
        return false;
    }
    const MivoPreferencesFile file(m_paths.dataDirectory());

    if (m_needsPreferencesBackup) {
        std::optional<QString> preserved;
        if (!file.preserveDamaged(&preserved, error))
            return false;
        m_needsPreferencesBackup = false;
        if (preserved) {
            const QString notice = MivoPreferencesFile::preservedNotice(*preserved);
            setLastError(m_lastError ? *m_lastError + u' ' + notice : notice);
        }
    }

    MivoJson::EncodeError encodeError;
    const std::optional<QJsonObject> object = toJson(m_preferences, &encodeError);
    if (!object) {
        *error = MivoError::cocoa(MivoError::FileWriteUnknown, encodeError.message);
        return false;
    }
    return file.write(QJsonDocument(*object).toJson(QJsonDocument::Indented), error);
}

bool MivoStore::resetPreferences()
{
    setPreferences(MivoPreferencesFile::resetValue(m_preferences));
    return savePreferences();
}

// --- Presence and mirroring

bool MivoStore::isSessionActive() const { return m_presence->sessionActive(); }

bool MivoStore::mayMirror() const
{
    const SystemState &system = m_system->state();
    return m_started && m_presence->sessionActive() && m_preferences.mirrorSystemNotifications
        && m_preferences.enableNotifications && m_preferences.enablePrivateAPIs && system.lockStateKnown
        && !system.isLocked;
}

QString MivoStore::mirroringStatus() const
{
    const SystemState &system = m_system->state();
    if (!m_preferences.mirrorSystemNotifications || !m_preferences.enableNotifications)
        return NotificationMirror::offText();
    if (!m_preferences.enablePrivateAPIs)
        return mirroringNeedsLockIntegrationText();
    if (!system.lockStateKnown)
        return mirroringWaitingText();
    if (!m_presence->sessionActive() || system.isLocked)
        return mirroringPausedText();
    return m_notificationMirror->status();
}

void MivoStore::clearMirroredContent()
{
    QList<MivoNotification> kept = m_activities->notifications();
    const auto removed = kept.removeIf([](const MivoNotification &n) { return n.source == mirroredSource(); });
    if (removed > 0)
        m_activities->setNotifications(kept);
    if (hud() && hud()->origin == HUDPresentation::mirrorOrigin())
        m_huds->clear();
}

void MivoStore::reconcileCalendarPrivacy()
{
    const bool hidden = !m_presence->sessionActive()
        || (m_system->state().isLocked && !m_preferences.showLockScreenPrivateContent);
    m_activities->setCalendarDetailsHidden(hidden);
    m_activities->publishCalendarPresentation();
    m_activities->updateCalendarActivity();
    m_travel->setHidePrivateDetails(hidden);

    if (hud() && hud()->origin == HUDPresentation::calendarOrigin()
        && (m_activities->calendarDetailsHidden() || !m_preferences.enableCalendar))
        m_huds->clear();
}

void MivoStore::reconcileMirroring()
{
    const bool may = mayMirror();
    m_notificationMirror->start(may);
    if (!may)
        clearMirroredContent();
}

void MivoStore::mirrorBanner(const QString &title, const QString &body)
{
    if (!mayMirror())
        return;

    MivoNotification entry;
    entry.id = QUuid::createUuid();
    entry.title = title;
    entry.body = body;
    entry.date = m_clock.now();
    entry.source = mirroredSource();

    // Only mirrored banners are capped here; the user's own messages keep their place, and the
    // queue's own limit still holds for the whole list.
    QList<MivoNotification> queue = m_activities->notifications();
    queue.prepend(entry);
    QList<MivoNotification> kept;
    kept.reserve(queue.size());
    int mirrored = 0;
    for (const MivoNotification &n : std::as_const(queue)) {
        if (n.source == mirroredSource() && ++mirrored > MaximumMirroredNotifications)
            continue;
        kept.append(n);
    }
    if (kept.size() > ActivityController::MaximumNotifications)
        kept.resize(ActivityController::MaximumNotifications);
    m_activities->setNotifications(kept);

    MivoHUD hud;
    hud.kind = HUDKind::notification;
    hud.title = title;
    hud.subtitle = body;
    hud.symbol = QStringLiteral("bell.fill");
    hud.createdAt = m_clock.now();
    hud.origin = HUDPresentation::mirrorOrigin();
    m_huds->show(hud);
}

bool MivoStore::answerCanCollect()
{
    m_presence->refresh();
    if (!mayMirror()) {
        clearMirroredContent();
        return false;
    }
    // The session's own lock flag, read now, stops collection even before the system
    // controller has noticed the lock.
    if (m_presence->sessionReportsLocked()) {
        clearMirroredContent();
        return false;
    }
    return true;
}

void MivoStore::handleLockChange(bool locked)
{
    if (locked)
        collapse();
    m_presence->refresh();
    m_peek->reset();
    reconcileCalendarPrivacy();
    reconcileMirroring();
    // What the panel shows depends on the lock state even where no published value changed.
    Q_EMIT objectWillChange();
    if (onPreferencesChange)
        onPreferencesChange();
}

void MivoStore::handleSessionResigned()
{
    collapse();
    m_peek->reset();
    reconcileCalendarPrivacy();
    reconcileMirroring();
}

void MivoStore::handleSessionBecameActive()
{
    m_peek->reset();
    m_system->refresh();
    reconcileCalendarPrivacy();
    reconcileMirroring();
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
    return m_preferences.expandedLayout == QLatin1StringView("calendar") ? MivoTab::calendar : MivoTab::media;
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

void MivoStore::reconcileLoginItem()
{
    bool registered = false;
    QString status;
    if (m_paths.isDevelopment()) {
        status = developmentLoginItemStatus();
    } else {
        const std::optional<LoginItemStatus> current = m_platform.launchAtLogin
            ? std::optional(m_platform.launchAtLogin->status())
            : std::nullopt;
        switch (current.value_or(static_cast<LoginItemStatus>(-1))) {
        case LoginItemStatus::notRegistered:
            status = QStringLiteral("Disabled");
            break;
        case LoginItemStatus::enabled:
            registered = true;
            status = QStringLiteral("Enabled");
            break;
        case LoginItemStatus::requiresApproval:
            registered = true;
            status = QStringLiteral("Needs approval in System Settings");
            break;
        case LoginItemStatus::notFound:
            status = QStringLiteral("App registration is unavailable");
            break;
        default:
            status = QStringLiteral("Unknown");
            break;
        }
    }
    MivoPreferences preferences = m_preferences;
    preferences.launchAtLogin = registered;
    setPreferences(preferences);
    setLoginItemStatus(status);
}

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
