/*
 * Keeps one snapshot of the system's state current and turns the differences between two snapshots
 * into HUDs. Notifications and timers lead to read, which lets the requested readers fill a copy
 * of the snapshot, publishes it, compares it with the one before and then adjusts the polling.
 * Notifications mostly pass through scheduleRead, which gathers a burst into one read; lock
 * announcements are applied to the snapshot directly. Sources that cannot announce their changes
 * are polled. Starting and stopping both advance m_generation, so a callback from an earlier run
 * finds a different number and does nothing.
 */
#include "Services/System/SystemController.h"

#include "Base/Clock.h"
#include "Base/Published.h"
#include "Platform/AccessoryBatteries.h"
#include "Platform/FocusStatus.h"
#include "Platform/PowerSources.h"
#include "Platform/SessionMonitor.h"
#include "Platform/Workspace.h"
#include "Services/System/SystemHUDRules.h"

#include <QtCore/QStringList>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// `previous` with the audio rule's fields of `next`, so that rule finds nothing to announce.
SystemState withAudioOf(SystemState previous, const SystemState &next)
{
    // Only the output, volume and mute fields are taken over. If the volume goes from 0 to 0.5 and
    // the battery level changes in the same read, both sides of the comparison show 0.5, while the
    // battery difference remains and can still be announced.
    previous.outputDevice = next.outputDevice;
    previous.outputDeviceUID = next.outputDeviceUID;
    previous.audioOutputIsBluetooth = next.audioOutputIsBluetooth;
    previous.volume = next.volume;
    previous.volumeAvailable = next.volumeAvailable;
    previous.isMuted = next.isMuted;
    previous.muteAvailable = next.muteAvailable;
    return previous;
}

} // namespace

// The readers share m_evidence and those that need a host get the controller itself. The three
// created with new are its QObject children, so Qt deletes them with it. Bluetooth notifications
// are held to the current run by the first lambda, and a connection change reads the audio too,
// since the output may move with the device.
SystemController::SystemController(const Clock &clock, Scheduler &scheduler, const Platform &platform,
                                   BundleInfo bundle, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_scheduler(scheduler),
      m_platform(platform),
      m_timers(scheduler, *this),
      m_evidence(clock),
      m_audio(platform.audio, m_evidence, *this),
      m_battery(platform.power, m_evidence, *this),
      m_lock(platform.session, m_evidence),
      m_accessoryBatteryReader(platform.accessoryBatteries, m_evidence),
      m_bluetoothDevices(
          platform.bluetooth, m_evidence, m_accessoryBatteryReader,
          [this](qint64 generation) { return m_running && generation == m_generation; },
          [this] { scheduleRead(Audio | Bluetooth, 40ms); }),
      m_brightness(new SystemBrightness(platform.brightness, platform.displays, scheduler, m_evidence, *this, this)),
      m_focus(new SystemFocus(platform.focus, bundle, m_evidence, *this, this)),
      m_bluetoothAccess(new SystemBluetoothAccess(platform.bluetooth, std::move(bundle), *this, this))
{
    // The pieces publish their request flags through the controller.
    connect(m_focus, &SystemFocus::objectWillChange, this, &SystemController::objectWillChange);
    connect(m_focus, &SystemFocus::isRequestingChanged, this, &SystemController::isRequestingFocusAccessChanged);
    connect(m_bluetoothAccess, &SystemBluetoothAccess::objectWillChange, this, &SystemController::objectWillChange);
    connect(m_bluetoothAccess, &SystemBluetoothAccess::isRequestingChanged, this,
            &SystemController::isRequestingBluetoothAccessChanged);
}

SystemController::~SystemController()
{
    // The pending read and the observers go while the readers still exist, because
    // cancelObservations calls into them.
    m_refreshWork.cancel();
    cancelObservations();
}

// --- Life cycle

void SystemController::start(bool privateAPIs)
{
    // Starting again with the same setting is just a refresh. A changed setting takes the full
    // restart below, since it decides which library, observers and key tap the run has.
    if (m_running && m_privateAPIs == privateAPIs) {
        read(AllParts, true);
        return;
    }
    stop();
    m_privateAPIs = privateAPIs;
    m_running = true;
    // stop has already advanced the number, so a start moves it by two: from 4 to 5 in stop, then
    // to 6 here. Observers must be installed after this line, because they capture the number of
    // their run.
    ++m_generation;

    // The new run begins from an empty snapshot, so nothing read under the former setting is
    // carried into it.
    publishState(SystemState());
    publishIfChanged(this, m_outputDevices, QList<AudioOutputState>(), &SystemController::outputDevicesChanged);
    publishIfChanged(this, m_accessoryBatteries, QList<AccessoryBatteryState>(),
                     &SystemController::accessoryBatteriesChanged);
    m_errors.clear();
    publishIfChanged(this, m_lastError, std::optional<QString>(), &SystemController::lastErrorChanged);
    m_bluetoothDevices.clearConnected();
    m_lastHUD.reset();
    // Assumed awake until the workspace announces otherwise; a stale false here would hold back
    // the brightness readings.
    m_screensAwake = true;
    m_systemAwake = true;

    // Must precede the first read, which finds no brightness without the library. The observers
    // come before that read as well, since it ends in configurePolling, which polls the sources
    // not marked as observed.
    m_brightness->load(privateAPIs);
    installWorkspaceObservers();
    installPowerObserver();
    installAccessoryBatteriesObserver();
    installFocusObserver();
    m_bluetoothAccess->watchAuthorization();
    installAudioObserver();
    if (privateAPIs) {
        installLockObservers();
        installBrightnessKeys();
    }
    // HUDs are off because the comparison would be with the empty snapshot, and every first
    // reading would look like a change.
    read(AllParts, false);
}

void SystemController::stop()
{
    // Cleared before anything is torn down, so a callback that still arrives during the teardown
    // is ignored. The last published snapshot is not reset here; start does that.
    m_running = false;
    ++m_generation;
    m_refreshWork.cancel();
    m_pendingParts = 0;
    cancelObservations();
    m_audio.stop();
    m_bluetoothDevices.stop();
    m_bluetoothAccess->stop();
    m_focus->stop();
    m_brightness->unload();
}

void SystemController::cancelObservations()
{
    m_timers.clear();
    m_brightness->removeKeyTap();
    // These flags hold back the fallback polling, so they must fall with the observers; otherwise
    // a next run without notifications would never poll.
    m_powerSourceObserved = false;
    m_accessoryBatteriesObserved = false;
    m_bluetoothAccess->removeWatch();
    m_bluetoothDevices.remove();
    for (const QMetaObject::Connection &connection : std::as_const(m_observations))
        disconnect(connection);
    m_observations.clear();
}

void SystemController::refresh()
{
    if (m_running)
        read(AllParts, true);
}

// --- The read cycle

void SystemController::read(Parts parts, bool withHUDs)
{
    // The previous values are kept aside before the readers run, as the Bluetooth reader replaces
    // its own list of connected devices. Parts that were not requested keep their last values in
    // the copy.
    if (!m_running)
        return;
    const SystemState previous = m_state;
    const QMap<QString, QString> previousBluetooth = m_bluetoothDevices.connected();
    SystemState next = m_state;
    if (parts & Audio)
        m_audio.read(next);
    if (parts & Battery)
        m_battery.read(next);
    // While the system or the screens sleep the brightness keeps its last reading.
    if ((parts & Brightness) && m_systemAwake && m_screensAwake)
        m_brightness->read(next, m_privateAPIs);
    if (parts & Bluetooth)
        m_bluetoothDevices.read(next, m_generation, m_privateAPIs);
    if (parts & Focus)
        m_focus->read(next);
    if (parts & Lock)
        m_lock.read(next, m_privateAPIs);

    // Runs whatever parts were requested, so a Bluetooth output is listed even when the Bluetooth
    // part was not read.
    SystemBluetoothDevices::listOutput(next);

    publishState(next);
    publishIfChanged(this, m_outputDevices, next.outputDevices, &SystemController::outputDevicesChanged);
    publishIfChanged(this, m_accessoryBatteries, next.accessoryBatteries, &SystemController::accessoryBatteriesChanged);
    // The callback comes after the publication, so a listener that looks at the controller's state
    // finds the new one. Losing or gaining knowledge of the lock counts as a change, even if
    // isLocked stays the same.
    if ((previous.isLocked != next.isLocked || previous.lockStateKnown != next.lockStateKnown) && onLockChange)
        onLockChange(next.isLocked);
    if (withHUDs) {
        // Nothing moved the output when the sound server first answers: no audio HUD then.
        const bool audioFirstAnswered = (parts & Audio) && m_audio.answeredFirstTime();
        emitChanges(audioFirstAnswered ? withAudioOf(previous, next) : previous, next, previousBluetooth);
    }
    // Last, because the timers depend on what was just published, such as the Focus authorization
    // and the connected devices.
    configurePolling();
}

void SystemController::scheduleRead(Parts parts, Scheduler::Duration delay)
{
    if (!m_running)
        return;
    // The first request sets the time and later ones only add their parts. If audio is requested
    // with 40 ms and the battery 10 ms later, one read takes both when the first 40 ms are over; a
    // later request neither extends nor shortens the wait.
    m_pendingParts |= parts;
    if (m_refreshWork.isActive())
        return;
    const qint64 generation = m_generation;
    m_refreshWork = m_scheduler.after(delay, [this, generation] {
        if (!m_running || generation != m_generation)
            return;
        // Taken and cleared before reading, so parts requested during the read are kept for the
        // next one.
        const Parts taken = m_pendingParts;
        m_pendingParts = 0;
        read(taken, true);
    });
}

void SystemController::readOnTick(Parts parts)
{
    if (!m_running)
        return;
    // A read is already on its way, so the tick joins it and the source is not read twice in quick
    // succession.
    if (m_refreshWork.isActive()) {
        m_pendingParts |= parts;
        return;
    }
    read(parts, true);
}

void SystemController::setError(const QString &key, const std::optional<QString> &message)
{
    m_errors.set(key, message);
    // The published error joins all the messages still set, so clearing one key leaves the others
    // visible.
    publishIfChanged(this, m_lastError, m_errors.joined(), &SystemController::lastErrorChanged);
}

// --- Polling

void SystemController::configurePolling()
{
    // Tested once to decide whether the timer runs, and again at each tick in case the screens or
    // the system went to sleep in between.
    const auto brightnessReadable = [this] {
        return m_privateAPIs && m_brightness->isLoaded() && m_systemAwake && m_screensAwake;
    };
    // The short interval applies while a display answers; after a read without one, the longer
    // interval merely looks for a display that has appeared.
    m_timers.set(QStringLiteral("brightness"), m_state.brightnessAvailable ? 2 : 15, m_running && brightnessReadable(),
                 [this, brightnessReadable] {
                     if (brightnessReadable())
                         readOnTick(Brightness);
                 });

    const bool focusAuthorized = m_state.focusAuthorization == QStringLiteral("authorized");
    // One timer serves both sources. The tick works out again which of them needs reading, as
    // either condition may have changed since the timer was set.
    m_timers.set(QStringLiteral("focusBluetooth"), 15, focusAuthorized || m_bluetoothDevices.needsPolling(), [this] {
        Parts parts = 0;
        if (m_state.focusAuthorization == QStringLiteral("authorized"))
            parts |= Focus;
        if (m_bluetoothDevices.needsPolling())
            parts |= Bluetooth;
        if (parts)
            readOnTick(parts);
    });

    // Runs only when batteries do not announce changes, private integrations are allowed and at
    // least one device is connected. Sleeping screens do not stop the timer; its ticks just read
    // nothing.
    m_timers.set(QStringLiteral("accessoryBattery"), 30,
                 !m_accessoryBatteriesObserved && m_privateAPIs && m_state.bluetoothAvailable
                     && !m_bluetoothDevices.connected().isEmpty(),
                 [this] {
                     if (m_screensAwake)
                         readOnTick(Bluetooth);
                 });

    m_timers.set(QStringLiteral("audio"), 3, m_audio.needsPolling(), [this] { readOnTick(Audio); });

    m_timers.set(QStringLiteral("battery"), 30, !m_powerSourceObserved, [this] { readOnTick(Battery); });
}

// --- Observers

template<class Sender, class Signal, class Handler>
void SystemController::observe(Sender *sender, Signal signal, Handler handler)
{
    if (!sender)
        return;
    // The handler runs only in the run that connected it. A null sender is skipped, so callers may
    // pass a platform part that is absent.
    const qint64 generation = m_generation;
    m_observations.append(connect(sender, signal, this, [this, generation, handler](auto... args) {
        if (m_running && generation == m_generation)
            handler(args...);
    }));
}

void SystemController::installWorkspaceObservers()
{
    Workspace *workspace = m_platform.workspace;
    // Another session may now be in front, so the lock state known so far no longer counts; the
    // read after the session returns can establish it again.
    observe(workspace, &Workspace::sessionDidResignActive, [this] { invalidateLockKnowledge(); });
    observe(workspace, &Workspace::willSleep, [this] {
        invalidateLockKnowledge();
        // The flag must change before configurePolling, which reads it to stop the brightness
        // timer.
        m_systemAwake = false;
        configurePolling();
    });
    observe(workspace, &Workspace::didWake, [this] {
        m_systemAwake = true;
        configurePolling();
        // The delayed read catches up on what changed during sleep.
        scheduleRead(AllParts, 400ms);
    });
    observe(workspace, &Workspace::sessionDidBecomeActive, [this] {
        configurePolling();
        scheduleRead(AllParts, 400ms);
    });
    observe(workspace, &Workspace::screensDidSleep, [this] {
        m_screensAwake = false;
        configurePolling();
    });
    observe(workspace, &Workspace::screensDidWake, [this] {
        m_screensAwake = true;
        configurePolling();
        scheduleRead(AllParts, 300ms);
    });
    observe(workspace, &Workspace::screenParametersDidChange, [this] { scheduleRead(Brightness, 400ms); });
    observe(workspace, &Workspace::applicationDidBecomeActive, [this] {
        // Input Monitoring granted meanwhile takes effect when the application is next activated.
        if (m_privateAPIs && !m_brightness->hasKeyTap())
            installBrightnessKeys();
        scheduleRead(AllParts, 40ms);
    });
}

// Without change notifications the battery is polled instead (see configurePolling).
void SystemController::installPowerObserver()
{
    if (!m_platform.power || !m_platform.power->canNotify())
        return;
    observe(m_platform.power, &PowerSources::changed, [this] { scheduleRead(Battery, 40ms); });
    // Set only once the observer is in place, as it turns the battery timer off.
    m_powerSourceObserved = true;
}

// The audio hardware announces its changes; hardware that cannot is polled (see configurePolling).
void SystemController::installAudioObserver()
{
    observe(m_platform.audio, &AudioHardware::changed, [this] { m_audio.changed(); });
}

// Batteries that announce their changes are read when they do; the others are polled while an
// accessory is connected (see configurePolling).
void SystemController::installAccessoryBatteriesObserver()
{
    AccessoryBatteries *batteries = m_platform.accessoryBatteries;
    if (!batteries || !batteries->canNotify())
        return;
    observe(batteries, &AccessoryBatteries::changed, [this] { scheduleRead(Bluetooth, 40ms); });
    m_accessoryBatteriesObserved = true;
}

// A host that announces Focus changes is read at once; the poll stays for those that do not.
void SystemController::installFocusObserver()
{
    observe(m_platform.focus, &FocusStatus::changed, [this] { scheduleRead(Focus, 40ms); });
}

// --- Lock state

void SystemController::installLockObservers()
{
    // Only start with private integrations installs this, and the handler checks the setting
    // again.
    observe(m_platform.session, &SessionMonitor::screenLockAnnounced,
            [this](bool locked) { handleLockAnnouncement(locked); });
}

void SystemController::handleLockAnnouncement(bool locked)
{
    if (!m_running || !m_privateAPIs)
        return;
    const SystemState previous = m_state;
    // An announcement outside the active session is not trusted: it drops what was known.
    if (!m_lock.hasActiveLoginSession()) {
        invalidateLockKnowledge();
        return;
    }
    SystemState next = m_state;
    // Only the lock fields are brought up to date here; no reader runs until the delayed read
    // after an unlock.
    SystemLockState::confirm(next, locked);
    publishAlways(this, m_state, next, &SystemController::stateChanged);

    // Also reported when the state was unknown before, even if the value is the same: a listener
    // told of the loss of knowledge needs the confirmation.
    if ((locked != previous.isLocked || !previous.lockStateKnown) && onLockChange)
        onLockChange(locked);
    emitChanges(previous, next, m_bluetoothDevices.connected());
    if (!previous.lockStateKnown)
        emitHUD(SystemHUDRules::lockHUD(locked, m_clock.now()));
    // After an unlock everything is read again. A lock needs no such read.
    if (!locked)
        scheduleRead(AllParts, 300ms);
}

void SystemController::invalidateLockKnowledge()
{
    // Nothing is published or reported twice: a sleep that follows the session's resignation finds
    // the state already unknown.
    if (!m_state.lockStateKnown)
        return;
    SystemState next = m_state;
    SystemLockState::invalidate(next);
    publishState(next);
    // The value is taken from the published snapshot after the invalidation, so listeners get what
    // it now says and not the old lock state.
    if (onLockChange)
        onLockChange(m_state.isLocked);
}

// --- Brightness keys

void SystemController::installBrightnessKeys()
{
    // Without permission the tap is not installed and the snapshot is left alone; the next
    // activation of the application tries again.
    if (!m_brightness->installKeyTapIfAuthorized())
        return;
    SystemState next = m_state;
    next.brightnessKeysAvailable = true;
    publishState(next);
}

// --- HUDs

void SystemController::emitChanges(const SystemState &previous, const SystemState &next,
                                   const QMap<QString, QString> &previousBluetooth)
{
    const QList<HUD> huds = SystemHUDRules::changes(previous, next, previousBluetooth, m_bluetoothDevices.connected(),
                                                    m_privateAPIs, m_clock.now());
    // Each HUD replaces the one before on screen, so of a burst (a thousand devices connecting
    // at once) only the last of each kind is raised: whichever kinds are enabled, the same one
    // stays on screen, for one change of the panel instead of a thousand.
    QList<HUD> raised;
    for (const HUD &hud : huds) {
        // An earlier HUD of the same kind is removed before the new one is appended, so the last
        // one also takes the later place. Kinds A1, B1, A2 become B1, A2.
        raised.removeIf([&hud](const HUD &earlier) { return earlier.kind == hud.kind; });
        raised.append(hud);
    }
    for (const HUD &hud : std::as_const(raised))
        emitHUD(hud);
}

void SystemController::emitHUD(const HUD &hud)
{
    // Compared with the last HUD raised, of whatever kind. A repeat is dropped without becoming
    // the new reference; a raised one is remembered even when no onHUD is set.
    if (m_lastHUD && SystemHUDRules::isRepeat(*m_lastHUD, hud))
        return;
    m_lastHUD = hud;
    if (onHUD)
        onHUD(hud);
}

void SystemController::publishState(SystemState next)
{
    publishIfChanged(this, m_state, std::move(next), &SystemController::stateChanged);
}

// --- Audio refresh evidence

void SystemController::refreshAudio(AudioRefreshCaller caller)
{
    if (!m_running)
        return;
    // The sample must be opened before the read, so that the read falls within it. A call that
    // arrives while another holds the sample still reads the audio but leaves the closing to that
    // one.
    const bool sampling = m_evidence.startSample(caller, m_generation);
    read(Audio, true);
    // Only the call that started a sample finishes it.
    if (!sampling)
        return;
    // Closes the sample with the audio read errors alone; messages under other keys do not belong
    // to it.
    m_evidence.finishSample(m_errors.lines({"audioDevicesRead", "audioRead"}));
}
