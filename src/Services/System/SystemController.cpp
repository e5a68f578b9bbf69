#include "Services/System/SystemController.h"

#include "Platform/Bluetooth.h"
#include "Platform/DisplayBrightness.h"
#include "Platform/FocusStatus.h"
#include "Platform/PowerSources.h"
#include "Platform/SessionMonitor.h"
#include "Platform/Workspace.h"
#include "Services/System/SystemHUDRules.h"
#include "Base/Clock.h"
#include "Base/MivoNaturalOrder.h"
#include "Base/Published.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

const QString LockArea = QStringLiteral("lock");

Scheduler::Duration toDuration(double seconds)
{
    return std::chrono::duration_cast<Scheduler::Duration>(std::chrono::duration<double>(seconds));
}

} // namespace

SystemController::SystemController(const Clock &clock, Scheduler &scheduler, const Platform &platform,
                                   BundleInfo bundle, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_scheduler(scheduler),
      m_platform(platform),
      m_audioProperties(platform.audio),
      m_audioListeners(
          platform.audio, m_audioProperties,
          [this](bool fromSystemObject) { scheduleRead(fromSystemObject ? Audio | Bluetooth : Audio, 40ms); }),
      m_bundle(std::move(bundle)),
      m_evidence(clock),
      m_accessoryBatteryReader(platform.registry, m_evidence),
      m_bluetoothDevices(
          platform.bluetooth, m_evidence, m_accessoryBatteryReader,
          [this](qint64 generation) { return m_running && generation == m_generation; },
          [this] { scheduleRead(Audio | Bluetooth, 40ms); })
{
}

SystemController::~SystemController()
{
    m_refreshWork.cancel();
    cancelObservations();
}

// --- Life cycle

void SystemController::start(bool privateAPIs)
{
    if (m_running && m_privateAPIs == privateAPIs) {
        read(AllParts, true);
        return;
    }
    stop();
    m_privateAPIs = privateAPIs;
    m_running = true;
    ++m_generation;

    publishState(SystemState());
    publishIfChanged(this, m_outputDevices, QList<MivoAudioOutput>(), &SystemController::outputDevicesChanged);
    publishIfChanged(this, m_accessoryBatteries, QList<MivoAccessoryBattery>(),
                     &SystemController::accessoryBatteriesChanged);
    m_errors.clear();
    publishIfChanged(this, m_lastError, std::optional<QString>(), &SystemController::lastErrorChanged);
    m_bluetoothDevices.clearConnected();
    m_lastHUD.reset();
    m_screensAwake = true;
    m_systemAwake = true;

    m_displayServices = privateAPIs && m_platform.brightness ? m_platform.brightness->load() : nullptr;
    installWorkspaceObservers();
    installPowerObserver();
    installFocusObserver();
    installBluetoothAuthorizationObserver();
    m_audioListeners.installSystemObservers();
    if (privateAPIs) {
        installLockObservers();
        installBrightnessKeyObserverIfAuthorized();
    }
    read(AllParts, false);
}

void SystemController::stop()
{
    m_running = false;
    ++m_generation;
    m_refreshWork.cancel();
    m_pendingParts = 0;
    cancelObservations();
    m_outputDevicesNeedPolling = false;
    m_bluetoothDevices.stop();
    m_bluetoothAccessRequest.reset();
    setRequestingBluetoothAccess(false);
    setRequestingFocusAccess(false);
    m_displayServices.reset();
    m_brightnessDisplay.reset();
}

void SystemController::cancelObservations()
{
    m_timers.clear();
    m_keyTap.reset();
    m_powerSourceObserved = false;
    m_bluetoothAuthorizationWatch.reset();
    m_bluetoothDevices.remove();
    m_audioListeners.removeAll();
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
    if (!m_running)
        return;
    const SystemState previous = m_state;
    const QMap<QString, QString> previousBluetooth = m_bluetoothDevices.connected();
    SystemState next = m_state;
    if (parts & Audio)
        readAudio(next);
    if (parts & Battery)
        readBattery(next);
    // While the system or the screens sleep the brightness keeps its last reading.
    if ((parts & Brightness) && m_systemAwake && m_screensAwake)
        readBrightness(next);
    if (parts & Bluetooth)
        m_bluetoothDevices.read(next, m_generation, m_privateAPIs);
    if (parts & Focus)
        readFocus(next);
    if (parts & Lock)
        readLock(next);

    // The Bluetooth output is known without any Bluetooth permission: list it either way.
    const bool bluetoothOutput = next.audioOutputIsBluetooth && !next.outputDevice.isEmpty();
    if (!next.bluetoothAvailable) {
        next.bluetoothDevices = bluetoothOutput ? QStringList{next.outputDevice} : QStringList();
    } else if (bluetoothOutput && !next.bluetoothDevices.contains(next.outputDevice)) {
        next.bluetoothDevices.append(next.outputDevice);
        std::stable_sort(next.bluetoothDevices.begin(), next.bluetoothDevices.end(), naturalLess);
    }

    publishState(next);
    publishIfChanged(this, m_outputDevices, next.outputDevices, &SystemController::outputDevicesChanged);
    publishIfChanged(this, m_accessoryBatteries, next.accessoryBatteries, &SystemController::accessoryBatteriesChanged);
    if ((previous.isLocked != next.isLocked || previous.lockStateKnown != next.lockStateKnown) && onLockChange)
        onLockChange(next.isLocked);
    if (withHUDs)
        emitChanges(previous, next, previousBluetooth);
    configurePolling();
}

void SystemController::scheduleRead(Parts parts, Scheduler::Duration delay)
{
    if (!m_running)
        return;
    m_pendingParts |= parts;
    if (m_refreshWork.isActive())
        return;
    const qint64 generation = m_generation;
    m_refreshWork = m_scheduler.after(delay, [this, generation] {
        if (!m_running || generation != m_generation)
            return;
        const Parts taken = m_pendingParts;
        m_pendingParts = 0;
        read(taken, true);
    });
}

void SystemController::readOnTick(Parts parts)
{
    if (!m_running)
        return;
    if (m_refreshWork.isActive()) {
        m_pendingParts |= parts;
        return;
    }
    read(parts, true);
}

void SystemController::setError(const QString &key, const std::optional<QString> &message)
{
    if (message)
        m_errors.insert(key, *message);
    else
        m_errors.remove(key);
    // QMap keeps its keys in ascending order, which is the order of the lines.
    std::optional<QString> joined;
    if (!m_errors.isEmpty())
        joined = QStringList(m_errors.values()).join(u'\n');
    publishIfChanged(this, m_lastError, joined, &SystemController::lastErrorChanged);
}

std::optional<QString> SystemController::hardwareError() const
{
    QStringList lines;
    for (auto it = m_errors.cbegin(); it != m_errors.cend(); ++it) {
        if (it.key() != QLatin1StringView("bluetoothAccess") && it.key() != QLatin1StringView("focusAccess"))
            lines.append(it.value());
    }
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(u'\n');
}

// --- Polling

void SystemController::configurePolling()
{
    const auto brightnessReadable = [this] {
        return m_privateAPIs && m_displayServices && m_systemAwake && m_screensAwake;
    };
    setTimer(QStringLiteral("brightness"), m_state.brightnessAvailable ? 2 : 15, m_running && brightnessReadable(),
             [this, brightnessReadable] {
                 if (brightnessReadable())
                     readOnTick(Brightness);
             });

    const bool focusAuthorized = m_state.focusAuthorization == QStringLiteral("authorized");
    setTimer(QStringLiteral("focusBluetooth"), 15, focusAuthorized || m_bluetoothDevices.needsPolling(), [this] {
        Parts parts = 0;
        if (m_state.focusAuthorization == QStringLiteral("authorized"))
            parts |= Focus;
        if (m_bluetoothDevices.needsPolling())
            parts |= Bluetooth;
        if (parts)
            readOnTick(parts);
    });

    setTimer(QStringLiteral("accessoryBattery"), 30,
             m_privateAPIs && m_state.bluetoothAvailable && !m_bluetoothDevices.connected().isEmpty(), [this] {
                 if (m_screensAwake)
                     readOnTick(Bluetooth);
             });

    setTimer(QStringLiteral("audio"), 3,
             m_audioListeners.systemNeedsPolling() || m_audioListeners.deviceNeedsPolling()
                 || m_outputDevicesNeedPolling || m_audioListeners.outputsNeedPolling(),
             [this] { readOnTick(Audio); });

    setTimer(QStringLiteral("battery"), 30, !m_powerSourceObserved, [this] { readOnTick(Battery); });
}

void SystemController::setTimer(const QString &name, double interval, bool needed, std::function<void()> action)
{
    const auto existing = m_timers.find(name);
    if (!needed) {
        if (existing != m_timers.end())
            m_timers.erase(existing);
        return;
    }
    // A timer whose interval stays keeps running, so frequent reads do not reset its phase.
    if (existing != m_timers.end()) {
        if (existing->second.interval == interval)
            return;
        m_timers.erase(existing);
    }
    const qint64 generation = m_generation;
    const Scheduler::Duration tolerance = std::min(toDuration(interval / 5), Scheduler::Duration(1s));
    PollTimer timer;
    timer.interval = interval;
    timer.task = m_scheduler.every(toDuration(interval), tolerance, [this, generation, action = std::move(action)] {
        if (m_running && generation == m_generation)
            action();
    });
    m_timers.emplace(name, std::move(timer));
}

QMap<QString, double> SystemController::pollingTimers() const
{
    QMap<QString, double> timers;
    for (const auto &[name, timer] : m_timers)
        timers.insert(name, timer.interval);
    return timers;
}

// --- Observers

template<class Sender, class Signal, class Handler>
void SystemController::observe(Sender *sender, Signal signal, Handler handler)
{
    if (!sender)
        return;
    const qint64 generation = m_generation;
    m_observations.append(connect(sender, signal, this, [this, generation, handler](auto... args) {
        if (m_running && generation == m_generation)
            handler(args...);
    }));
}

void SystemController::installWorkspaceObservers()
{
    Workspace *workspace = m_platform.workspace;
    observe(workspace, &Workspace::sessionDidResignActive, [this] { invalidateLockKnowledge(); });
    observe(workspace, &Workspace::willSleep, [this] {
        invalidateLockKnowledge();
        m_systemAwake = false;
        configurePolling();
    });
    observe(workspace, &Workspace::didWake, [this] {
        m_systemAwake = true;
        configurePolling();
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
        if (m_privateAPIs && !m_keyTap)
            installBrightnessKeyObserverIfAuthorized();
        scheduleRead(AllParts, 40ms);
    });
}

// Without change notifications the battery is polled instead (see configurePolling).
void SystemController::installPowerObserver()
{
    if (!m_platform.power || !m_platform.power->canNotify())
        return;
    observe(m_platform.power, &PowerSources::changed, [this] { scheduleRead(Battery, 40ms); });
    m_powerSourceObserved = true;
}

// A host that announces Focus changes is read at once; the poll stays for those that do not.
void SystemController::installFocusObserver()
{
    observe(m_platform.focus, &FocusStatus::changed, [this] { scheduleRead(Focus, 40ms); });
}

// A Bluetooth service that answers only after the first read, or comes and goes, changes what
// the Bluetooth part can read; without a permission nothing else would read it again.
void SystemController::installBluetoothAuthorizationObserver()
{
    if (!m_platform.bluetooth)
        return;
    const QPointer<SystemController> self(this);
    const qint64 generation = m_generation;
    m_bluetoothAuthorizationWatch = m_platform.bluetooth->registerForAuthorizationChanges([self, generation] {
        if (self && self->m_running && self->m_generation == generation)
            self->scheduleRead(Audio | Bluetooth, 40ms);
    });
}

// --- Lock state

void SystemController::installLockObservers()
{
    observe(m_platform.session, &SessionMonitor::screenLockAnnounced,
            [this](bool locked) { handleLockAnnouncement(locked); });
}

bool SystemController::hasActiveLoginSession() const
{
    if (!m_platform.session)
        return false;
    const std::optional<SessionInfo> session = m_platform.session->currentSession();
    return session && session->isActiveConsoleSession();
}

void SystemController::readLock(SystemState &next)
{
    EvidenceScope evidence(m_evidence, QStringLiteral("lock"));
    if (!m_privateAPIs) {
        next.lockStateKnown = false;
        next.capabilityMessages.insert(
            LockArea, QStringLiteral("Lock state monitoring requires the private integrations setting."));
        return;
    }
    const std::optional<SessionInfo> session = m_platform.session ? m_platform.session->currentSession() : std::nullopt;
    if (!session || !session->isActiveConsoleSession()) {
        next.lockStateKnown = false;
        next.capabilityMessages.insert(LockArea,
                                       QStringLiteral("Lock state is unknown outside the active, logged-in session."));
        return;
    }
    if (session->screenLocked) {
        next.isLocked = *session->screenLocked;
        next.lockStateKnown = true;
        next.capabilityMessages.remove(LockArea);
        return;
    }
    // Without a lock flag a state confirmed earlier stands; otherwise wait for an announcement.
    if (!next.lockStateKnown)
        next.capabilityMessages.insert(
            LockArea, QStringLiteral("Initial lock state is unknown; waiting for a screen lock/unlock notification."));
}

void SystemController::handleLockAnnouncement(bool locked)
{
    if (!m_running || !m_privateAPIs)
        return;
    const SystemState previous = m_state;
    // An announcement outside the active session is not trusted: it drops what was known.
    if (!hasActiveLoginSession()) {
        invalidateLockKnowledge();
        return;
    }
    SystemState next = m_state;
    next.isLocked = locked;
    next.lockStateKnown = true;
    next.capabilityMessages.remove(LockArea);
    publishAlways(this, m_state, next, &SystemController::stateChanged);

    if ((locked != previous.isLocked || !previous.lockStateKnown) && onLockChange)
        onLockChange(locked);
    emitChanges(previous, next, m_bluetoothDevices.connected());
    if (!previous.lockStateKnown)
        emitHUD(SystemHUDRules::lockHUD(locked, m_clock.now()));
    if (!locked)
        scheduleRead(AllParts, 300ms);
}

void SystemController::invalidateLockKnowledge()
{
    if (!m_state.lockStateKnown)
        return;
    SystemState next = m_state;
    next.lockStateKnown = false;
    next.capabilityMessages.insert(LockArea,
                                   QStringLiteral("Lock state must be confirmed again after a session transition."));
    publishState(next);
    if (onLockChange)
        onLockChange(m_state.isLocked);
}

// --- HUDs

void SystemController::emitChanges(const SystemState &previous, const SystemState &next,
                                   const QMap<QString, QString> &previousBluetooth)
{
    const QList<MivoHUD> huds = SystemHUDRules::changes(previous, next, previousBluetooth,
                                                        m_bluetoothDevices.connected(), m_privateAPIs, m_clock.now());
    for (const MivoHUD &hud : huds)
        emitHUD(hud);
}

void SystemController::emitHUD(const MivoHUD &hud)
{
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
    const bool sampling = m_evidence.startSample(caller, m_generation);
    read(Audio, true);
    // Only the call that started a sample finishes it.
    if (!sampling)
        return;
    QStringList audioReadErrors;
    for (const char *key : {"audioDevicesRead", "audioRead"}) {
        const auto found = m_errors.constFind(QLatin1StringView(key));
        if (found != m_errors.cend())
            audioReadErrors.append(found.value());
    }
    m_evidence.finishSample(audioReadErrors);
}

bool SystemController::beginAudioRefreshAcceptance() { return m_running && m_evidence.begin(m_generation); }

std::optional<QList<SystemController::AudioRefreshEvidence>> SystemController::endAudioRefreshAcceptance()
{
    return m_evidence.end(m_running, m_generation);
}

std::optional<QList<SystemController::AudioRefreshEvidence>>
SystemController::withAudioRefreshAcceptance(const std::function<void()> &body)
{
    if (!beginAudioRefreshAcceptance())
        return std::nullopt;
    try {
        body();
    } catch (...) {
        m_evidence.abandon();
        throw;
    }
    return endAudioRefreshAcceptance();
}
