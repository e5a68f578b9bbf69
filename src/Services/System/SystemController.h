#pragma once

#include "Models/MivoHUD.h"
#include "Models/SystemState.h"
#include "Platform/Platform.h"
#include "Base/Scheduler.h"

#include <QtCore/QList>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <optional>

class Clock;

// The one object that knows the machine's audio, brightness, battery, Bluetooth, Focus and lock
// state. It re-reads the parts an event concerns, publishes the snapshot only when it changed,
// turns differences into HUDs and reports lock changes.
class SystemController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemController)
public:
    // The parts of the snapshot one read takes in.
    enum Part : int { Audio = 1, Battery = 2, Brightness = 4, Bluetooth = 8, Focus = 16, Lock = 32, AllParts = 63 };
    using Parts = int;

    // `clock`, `scheduler` and the services in `platform` must outlive the controller.
    SystemController(const Clock &clock, Scheduler &scheduler, const Platform &platform, QObject *parent = nullptr);
    ~SystemController() override;

    const SystemState &state() const { return m_state; }
    // Every current problem, one per line, in a fixed order.
    std::optional<QString> lastError() const { return m_lastError; }

    // Starts monitoring anew, or re-reads everything when it already runs with the same setting.
    // The first read of a run raises no HUD.
    void start(bool privateAPIs);
    // Stops monitoring and removes every observation of the run.
    void stop();
    // While running, reads all six parts with HUDs allowed.
    void refresh();
    bool isRunning() const { return m_running; }

    // Receives volume, brightness, battery, Bluetooth, Focus and lock HUDs.
    std::function<void(const MivoHUD &)> onHUD;
    // Told that the lock situation may have changed, with the new locked flag; read `state`
    // for whether it is known.
    std::function<void(bool locked)> onLockChange;

Q_SIGNALS:
    void objectWillChange();
    void stateChanged(const SystemState &state);
    void lastErrorChanged(const std::optional<QString> &lastError);

private:
    void read(Parts parts, bool withHUDs);
    // A coalesced read on the main thread: the earliest pending deadline wins, and every part
    // requested before it runs is read once.
    void scheduleRead(Parts parts, Scheduler::Duration delay);

    void installWorkspaceObservers();
    void installLockObservers();
    void readLock(SystemState &next) const;
    void handleLockAnnouncement(bool locked);
    void invalidateLockKnowledge();
    bool hasActiveLoginSession() const;

    void emitChanges(const SystemState &previous, const SystemState &next);
    // The one gate every HUD of this controller leaves through; drops a repeat within half a second.
    void emitHUD(const MivoHUD &hud);
    MivoHUD lockHUD(bool locked) const;

    void publishState(SystemState next);
    // Connects a platform signal to a handler that runs only within the current run.
    template<class Sender, class Signal, class Handler> void observe(Sender *sender, Signal signal, Handler handler);

    const Clock &m_clock;
    Scheduler &m_scheduler;
    Platform m_platform;
    SystemState m_state;
    std::optional<QString> m_lastError;
    bool m_running = false;
    bool m_privateAPIs = false;
    qint64 m_generation = 0;
    QList<QMetaObject::Connection> m_observations;
    Parts m_pendingParts = 0;
    ScheduledTask m_refreshWork;
    bool m_screensAwake = true;
    bool m_systemAwake = true;
    std::optional<MivoHUD> m_lastHUD;
};
