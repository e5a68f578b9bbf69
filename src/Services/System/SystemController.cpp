#include "Services/System/SystemController.h"

#include "Platform/SessionMonitor.h"
#include "Platform/Workspace.h"
#include "Base/Clock.h"
#include "Base/Published.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <cmath>

using namespace std::chrono_literals;

namespace {

const QString LockArea = QStringLiteral("lock");

} // namespace

SystemController::SystemController(const Clock &clock, Scheduler &scheduler, const Platform &platform, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_scheduler(scheduler),
      m_platform(platform)
{
}

SystemController::~SystemController()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_observations))
        disconnect(connection);
}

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
    publishIfChanged(this, m_lastError, std::optional<QString>(), &SystemController::lastErrorChanged);
    m_lastHUD.reset();
    m_screensAwake = true;
    m_systemAwake = true;

    installWorkspaceObservers();
    if (privateAPIs)
        installLockObservers();
    read(AllParts, false);
}

void SystemController::stop()
{
    m_running = false;
    ++m_generation;
    m_refreshWork.cancel();
    m_pendingParts = 0;
    for (const QMetaObject::Connection &connection : std::as_const(m_observations))
        disconnect(connection);
    m_observations.clear();
}

void SystemController::refresh()
{
    if (m_running)
        read(AllParts, true);
}

void SystemController::read(Parts parts, bool withHUDs)
{
    if (!m_running)
        return;
    const SystemState previous = m_state;
    SystemState next = m_state;
    // Audio, battery, brightness, Bluetooth and Focus have no source on this host yet; their
    // fields keep the values of a fresh snapshot.
    if (parts & Lock)
        readLock(next);

    publishState(next);
    if ((previous.isLocked != next.isLocked || previous.lockStateKnown != next.lockStateKnown) && onLockChange)
        onLockChange(next.isLocked);
    if (withHUDs)
        emitChanges(previous, next);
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
    });
    observe(workspace, &Workspace::didWake, [this] {
        m_systemAwake = true;
        scheduleRead(AllParts, 400ms);
    });
    observe(workspace, &Workspace::sessionDidBecomeActive, [this] { scheduleRead(AllParts, 400ms); });
    observe(workspace, &Workspace::screensDidSleep, [this] { m_screensAwake = false; });
    observe(workspace, &Workspace::screensDidWake, [this] {
        m_screensAwake = true;
        scheduleRead(AllParts, 300ms);
    });
    observe(workspace, &Workspace::screenParametersDidChange, [this] { scheduleRead(Brightness, 400ms); });
    observe(workspace, &Workspace::applicationDidBecomeActive, [this] { scheduleRead(AllParts, 40ms); });
}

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

void SystemController::readLock(SystemState &next) const
{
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
    emitChanges(previous, next);
    if (!previous.lockStateKnown)
        emitHUD(lockHUD(locked));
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

void SystemController::emitChanges(const SystemState &previous, const SystemState &next)
{
    // The rules for audio, brightness, power, Bluetooth, Focus and accessory batteries join here
    // with their readers; the lock rule needs only the lock fields.
    if (previous.lockStateKnown && next.lockStateKnown && previous.isLocked != next.isLocked)
        emitHUD(lockHUD(next.isLocked));
}

void SystemController::emitHUD(const MivoHUD &hud)
{
    if (m_lastHUD && m_lastHUD->kind == hud.kind && m_lastHUD->title == hud.title && m_lastHUD->subtitle == hud.subtitle
        && m_lastHUD->value == hud.value && m_lastHUD->createdAt.msecsTo(hud.createdAt) < 500)
        return;
    m_lastHUD = hud;
    if (onHUD)
        onHUD(hud);
}

MivoHUD SystemController::lockHUD(bool locked) const
{
    MivoHUD hud;
    hud.kind = HUDKind::lock;
    hud.title = locked ? QStringLiteral("Locked") : QStringLiteral("Unlocked");
    hud.symbol = locked ? QStringLiteral("lock.fill") : QStringLiteral("lock.open.fill");
    hud.createdAt = m_clock.now();
    hud.origin = QStringLiteral("app");
    return hud;
}

void SystemController::publishState(SystemState next)
{
    publishIfChanged(this, m_state, std::move(next), &SystemController::stateChanged);
}
