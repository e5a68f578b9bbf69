/*
 * Turns the held preferences record into running controllers and a file on disk, and brings the
 * system's launch-at-login state back into that record. read() supplies the record at launch and
 * applyAtStart() starts the controllers from it; a later change in a running store goes through
 * applyChanges() with the previous record, then markApplied(), and persist() when it is saved.
 * m_applied is the baseline for those comparisons, and m_needsBackup carries a finding of read()
 * over to the next write(). The login step and the onboarding rollback also write to the holder,
 * so the held record can change during a save.
 */
#include "Store/PreferenceApplication.h"

#include "Base/CodedError.h"
#include "Base/Paths.h"
#include "Base/Published.h"
#include "Platform/Applications.h"
#include "Platform/CalendarAuthorization.h"
#include "Platform/LaunchAtLogin.h"
#include "Platform/NowPlayingSource.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/CalendarActivity.h"
#include "Services/Media/AudioWaveformController.h"
#include "Services/Media/MediaController.h"
#include "Services/System/HardwareKeyController.h"
#include "Services/System/SystemController.h"
#include "Services/Travel/TravelController.h"
#include "Services/Weather/WeatherController.h"
#include "Store/HUDPresentation.h"
#include "Store/HostChoices.h"
#include "Store/PreferenceHolder.h"
#include "Store/PreferencesFile.h"
#include "Store/PrivateContentGuard.h"
#include "Store/PrivateIntegrations.h"
#include "Store/SessionPresence.h"
#include "Store/StoreTexts.h"

#include <QtCore/QJsonDocument>

namespace {

// All three switches must be on. applyChanges() compares this combined answer, so turning on
// showLiveWaveform while showPlaybackIndicator is off gives false before and after and leaves the
// waveform controller alone.
bool wantsWaveform(const Preferences &p) { return p.enableMedia && p.showPlaybackIndicator && p.showLiveWaveform; }

} // namespace

PreferenceApplication::PreferenceApplication(PreferenceHolder &holder, Controllers controllers,
                                             const Platform &platform, const Paths &paths, SessionPresence &presence,
                                             PrivateContentGuard &privacy, HUDPresentation &huds, QObject *parent)
    : QObject(parent),
      m_holder(holder),
      m_controllers(std::move(controllers)),
      m_platform(platform),
      m_paths(paths),
      m_presence(presence),
      m_privacy(privacy),
      m_huds(huds)
{
}

void PreferenceApplication::setLoginItemStatus(const QString &status)
{
    publishIfChanged(this, m_loginItemStatus, status, &PreferenceApplication::loginItemStatusChanged);
}

// --- The file

PreferenceApplication::Reading PreferenceApplication::read()
{
    // Errors are left to the read below, which reports its own.
    if (!m_paths.dataDirectoryConfigurationError())
        m_paths.preparePrivateDirectory(m_paths.dataDirectory());

    Reading reading;
    CodedError error;
    bool unusableFile = false;
    const PreferencesFile file(m_paths.dataDirectory());
    // A missing file also lands here, with the defaults and no repaired fields, so a first launch
    // gives no notice and asks for no backup.
    if (const auto read = file.read(&error, &unusableFile)) {
        reading.preferences = read->preferences;
        if (!read->repairedFields.isEmpty()) {
            reading.notice = StoreTexts::repairedPreferencesText(read->repairedFields);
            m_needsBackup = true;
        }
    } else {
        // Whatever the file held, nothing that reads private data or system internals runs
        // until the user has saved settings again.
        Preferences safe;
        safe.enableMedia = false;
        safe.enableCalendar = false;
        safe.enablePrivateAPIs = false;
        reading.preferences = safe;
        // The error's own text is shown only when the file itself could not be used, for example
        // because it is too large; content that cannot be decoded gets the fixed sentence.
        reading.notice = unusableFile ? StoreTexts::unusablePreferencesFileText(error)
                                      : StoreTexts::unreadablePreferencesText();
        m_needsBackup = true;
    }
    // Sets the baseline before anything runs, so applied() already answers with what the file
    // gave.
    m_applied = reading.preferences;
    return reading;
}

bool PreferenceApplication::write(CodedError *error)
{
    // A malformed directory override names no directory of ours to write into.
    if (m_paths.dataDirectoryConfigurationError()) {
        *error = CodedError::file(CodedError::FileWriteInvalidFileName);
        return false;
    }
    const PreferencesFile file(m_paths.dataDirectory());

    // The original must be kept before the write at the end replaces it. If that fails, the save
    // stops here with the flag still set, and the next save tries again.
    if (m_needsBackup) {
        std::optional<QString> preserved;
        if (!file.preserveDamaged(&preserved, error))
            return false;
        // Cleared as soon as the original is dealt with, even if encoding or writing fails below,
        // so a retry does not make a second copy.
        m_needsBackup = false;
        if (preserved)
            m_holder.setLastNotice(PreferencesFile::preservedNotice(*preserved));
    }

    Json::EncodeError encodeError;
    const std::optional<QJsonObject> object = toJson(m_holder.preferences(), &encodeError);
    if (!object) {
        *error = CodedError::file(CodedError::FileWriteUnknown, encodeError.message);
        return false;
    }
    return file.write(QJsonDocument(*object).toJson(QJsonDocument::Indented), error);
}

// --- The controllers

void PreferenceApplication::applyHostChoices(const Preferences &preferences)
{
    const HostChoices choices(m_platform);
    m_controllers.media.setPreferredSource(choices.playerInForce(preferences.preferredMusicApp));
    m_controllers.activities.calendarActivity().setPreferredCalendarApp(
        choices.calendarApplicationInForce(preferences.preferredCalendarApp));
}

void PreferenceApplication::applyAtStart()
{
    const Preferences &preferences = m_holder.preferences();
    MediaController &media = m_controllers.media;
    ActivityController &activities = m_controllers.activities;
    TravelController &travel = m_controllers.travel;
    WeatherController &weather = m_controllers.weather;

    // Comes before media.start(), so the controller already knows its preferred player when it
    // starts.
    applyHostChoices(preferences);
    // A host may read its installed applications only after the start: a choice among them comes
    // into force once they are read, not only when the user chooses again.
    if (m_platform.applications)
        connect(m_platform.applications, &Applications::installedChanged, this,
                [this] { applyHostChoices(m_holder.preferences()); });
    // Unlike the connection above, this one names a member function, which lets
    // Qt::UniqueConnection refuse a duplicate if it is made again.
    if (m_platform.nowPlayingSource)
        connect(m_platform.nowPlayingSource, &NowPlayingSource::changed, this,
                &PreferenceApplication::followPlayerInForce, Qt::UniqueConnection);
    // Set before giveTravelEvents(), which asks the calendar activity whether it is enabled.
    activities.calendarActivity().setCalendarEnabled(preferences.enableCalendar);
    const bool privateAPIs = PrivateIntegrations::allowed(preferences, m_platform);
    if (preferences.enableMedia)
        media.start(privateAPIs, preferences.allowAppleScript);
    // The system controller runs whatever the preferences say; they decide only whether it may use
    // private integrations.
    m_controllers.system.start(privateAPIs);
    m_privacy.reconcileCalendar();
    activities.start();

    if (preferences.enableCalendar && !travel.isRunning())
        travel.start();
    // Called with the calendar off as well, in which case travel receives an empty list.
    giveTravelEvents();

    if (preferences.enableWeather && !weather.isRunning())
        weather.start();

    if (wantsWaveform(preferences))
        m_controllers.waveform.start();

    applyHardwareKeys();
    m_privacy.reconcileMirroring();
    markApplied();
}

void PreferenceApplication::followPlayerInForce()
{
    // The same choice again changes nothing.
    m_controllers.media.setPreferredSource(
        HostChoices(m_platform).playerInForce(m_holder.preferences().preferredMusicApp));
}

void PreferenceApplication::applyChanges(const Preferences &old)
{
    // A copy, so the comparisons in this method all see the same record even if the held one is
    // replaced meanwhile.
    const Preferences next = m_holder.preferences();
    MediaController &media = m_controllers.media;
    ActivityController &activities = m_controllers.activities;
    TravelController &travel = m_controllers.travel;
    WeatherController &weather = m_controllers.weather;

    const bool privateAPIs = PrivateIntegrations::allowed(next, m_platform);
    // Compares what is in force on this platform rather than the raw preference: if allowed()
    // gives the same answer for both records, nothing restarts on its account.
    const bool privateAPIsChanged = privateAPIs != PrivateIntegrations::allowed(old, m_platform);
    if (privateAPIsChanged) {
        m_controllers.system.stop();
        m_controllers.system.start(privateAPIs);
    }
    // These options reach the media controller only through start(), so a change needs a stop
    // first. With media on, allowAppleScript going from false to true stops it and starts it with
    // true; with media off it is only stopped.
    if (privateAPIsChanged || next.allowAppleScript != old.allowAppleScript || next.enableMedia != old.enableMedia) {
        media.stop();
        if (next.enableMedia)
            media.start(privateAPIs, next.allowAppleScript);
    }
    // Looked up only when a choice changes: a slider's drag applies every step.
    if (next.preferredMusicApp != old.preferredMusicApp || next.preferredCalendarApp != old.preferredCalendarApp)
        applyHostChoices(next);
    activities.calendarActivity().setCalendarEnabled(next.enableCalendar);
    m_presence.refresh();
    m_privacy.reconcileCalendar();

    if (next.enableCalendar) {
        if (!travel.isRunning())
            travel.start();
        // Runs on every pass, also when travel was already running, because access or the calendar
        // settings may have changed the list.
        giveTravelEvents();
    } else {
        travel.stop();
        // Stopping alone is not relied on to drop the events; the list is emptied explicitly once
        // the calendar is off.
        travel.replaceEvents({});
    }

    if (!next.enableWeather)
        weather.stop();
    else if (!weather.isRunning())
        weather.start();

    if (wantsWaveform(next) != wantsWaveform(old)) {
        if (wantsWaveform(next))
            m_controllers.waveform.start();
        else
            m_controllers.waveform.stop();
    }

    applyHardwareKeys();
    m_privacy.reconcileMirroring();
    m_huds.applyPreferences();
}

void PreferenceApplication::markApplied() { m_applied = m_holder.preferences(); }

// Compares with the controller's own flags instead of an older record, so the same code serves the
// start and every later change. categoryChanged() is called only for a flag that flipped, with
// true for volume and false for brightness.
void PreferenceApplication::applyHardwareKeys()
{
    const Preferences &preferences = m_holder.preferences();
    HardwareKeyController &keys = m_controllers.hardwareKeys();
    if (keys.volumeEnabled() != preferences.enableVolumeHUD) {
        keys.setVolumeEnabled(preferences.enableVolumeHUD);
        keys.categoryChanged(true);
    }
    if (keys.brightnessEnabled() != preferences.enableBrightnessHUD) {
        keys.setBrightnessEnabled(preferences.enableBrightnessHUD);
        keys.categoryChanged(false);
    }
    // Called on every pass, also with false, so turning off either replaceSystemHUDs or the
    // private integrations reaches the controller.
    keys.start(preferences.replaceSystemHUDs && PrivateIntegrations::allowed(preferences, m_platform));
}

void PreferenceApplication::giveTravelEvents()
{
    const ActivityController &activities = m_controllers.activities;
    const CalendarAuthorization *authorization = m_platform.calendarAuthorization;
    // Every condition must hold, and a platform without a calendar authorization service counts as
    // no access. When one fails, the empty list below replaces events given earlier.
    const bool readable = m_holder.preferences().enableCalendar && activities.calendarActivity().calendarEnabled()
        && activities.calendarActivity().calendarSettingsValid() && authorization
        && authorization->status() == CalendarAuthorizationStatus::fullAccess;
    m_controllers.travel.replaceEvents(readable ? activities.calendarActivity().upcomingCalendarEvents()
                                                : QList<CalendarEvent>());
}

// --- Keeping the record

bool PreferenceApplication::persist(const Preferences &old)
{
    // Runs before the write because it may correct launchAtLogin in the held record. If
    // registering fails and the system still reports notRegistered, the file gets false, not the
    // true the user asked for.
    bool ok = applyLaunchAtLogin();
    if (!ok) {
        // An onboarding that ends with this save must stay open.
        restoreOnboarding(old);
    }

    CodedError error;
    // Attempted even after a login failure, so the other settings are still saved although the
    // result stays false.
    if (!write(&error)) {
        restoreOnboarding(old);
        // Replaces whatever this save said before: the settings are not kept beyond this session.
        m_holder.setLastError(StoreTexts::saveFailedText(error.description));
        ok = false;
    }

    // restoreOnboarding() may have changed the held value after markApplied(), so this field is
    // copied again to keep the two records in agreement on it.
    m_applied.completedOnboarding = m_holder.preferences().completedOnboarding;
    return ok;
}

// Only completedOnboarding goes back; the other fields keep their new values.
void PreferenceApplication::restoreOnboarding(const Preferences &old)
{
    Preferences restored = m_holder.preferences();
    restored.completedOnboarding = old.completedOnboarding;
    m_holder.setPreferences(restored);
}

// --- Launch at login

bool PreferenceApplication::applyLaunchAtLogin()
{
    if (m_paths.isDevelopment()) {
        // A development copy must never register itself to start at login.
        const bool asked = m_holder.preferences().launchAtLogin;
        if (asked)
            m_holder.setLastError(StoreTexts::launchAtLoginUnavailableText());
        Preferences preferences = m_holder.preferences();
        preferences.launchAtLogin = false;
        m_holder.setPreferences(preferences);
        setLoginItemStatus(StoreTexts::developmentLoginItemStatus());
        // Fails only if the user asked for it: with the preference already off, a development copy
        // saves normally.
        return !asked;
    }

    LaunchAtLogin *service = m_platform.launchAtLogin;
    const LoginItemStatus status = service ? service->status() : LoginItemStatus::notFound;
    // A registration awaiting approval counts as registered, so saving again meanwhile does not
    // register a second time.
    const bool registered = status == LoginItemStatus::enabled || status == LoginItemStatus::requiresApproval;
    const bool wanted = m_holder.preferences().launchAtLogin;
    // Nothing to register or remove, but the status text may still be out of date, for instance
    // when requiresApproval has become enabled.
    if (registered == wanted) {
        reconcileLoginItem();
        return true;
    }

    std::optional<CodedError> failure;
    // Without a service the status was taken as notFound, so only a wish to register gets this
    // far.
    if (!service)
        failure = CodedError::file(0);
    else
        failure = wanted ? service->registerLoginItem() : service->unregisterLoginItem();
    if (failure)
        m_holder.setLastError(StoreTexts::loginItemFailedText(failure->description));
    // Either way the preference now shows what the system really does.
    reconcileLoginItem();
    return !failure;
}

void PreferenceApplication::reconcileLoginItem()
{
    bool registered = false;
    QString status;
    if (m_paths.isDevelopment()) {
        status = StoreTexts::developmentLoginItemStatus();
    } else {
        const LaunchAtLogin *service = m_platform.launchAtLogin;
        const std::optional<LoginItemStatus> current = service ? std::optional(service->status()) : std::nullopt;
        // With no service, -1 takes the place of a status and is meant for the default case,
        // giving "Unknown" instead of the notFound text.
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
            status = QStringLiteral("Needs approval in the desktop's autostart settings");
            break;
        case LoginItemStatus::notFound:
            status = QStringLiteral("App registration is unavailable");
            break;
        default:
            status = QStringLiteral("Unknown");
            break;
        }
    }
    // The system's answer overrides the held preference, so an entry removed outside the
    // application turns launchAtLogin off here.
    Preferences preferences = m_holder.preferences();
    preferences.launchAtLogin = registered;
    m_holder.setPreferences(preferences);
    setLoginItemStatus(status);
}
