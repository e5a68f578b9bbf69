#pragma once

#include "Base/BundleInfo.h"
#include "Base/Scheduler.h"
#include "Models/HUD.h"
#include "Models/SystemState.h"
#include "Platform/AudioHardware.h"
#include "Platform/Platform.h"
#include "Services/System/SystemAccessoryBatteries.h"
#include "Services/System/SystemAudioEvidence.h"
#include "Services/System/SystemAudioOutputs.h"
#include "Services/System/SystemBattery.h"
#include "Services/System/SystemBluetoothAccess.h"
#include "Services/System/SystemBluetoothDevices.h"
#include "Services/System/SystemBrightness.h"
#include "Services/System/SystemErrorLines.h"
#include "Services/System/SystemFocus.h"
#include "Services/System/SystemLockState.h"
#include "Services/System/SystemPollTimers.h"
#include "Services/System/SystemReadHost.h"

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>
#include <memory>
#include <optional>

class Clock;

// The one object that knows the machine's audio, brightness, battery, Bluetooth, Focus and lock
// state. It re-reads the parts an event concerns, publishes the snapshot only when it changed,
// turns differences into HUDs, reports lock changes and keeps one error text. Each part is read
// by a piece of its own (audio outputs, battery, brightness, Bluetooth, Focus, lock); the
// controller runs them, schedules their reads and publishes. Main thread only.
class SystemController final : public QObject, public SystemReadHost
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemController)
public:
    // The outcome of a hardware write.
    using OperationResult = SystemOperationResult;

    // Who asked for an explicit audio refresh, and what one refresh did (SystemAudioEvidence).
    using AudioRefreshCaller = SystemAudioEvidence::Caller;
    static QString toString(AudioRefreshCaller caller) { return SystemAudioEvidence::toString(caller); }
    using ReadEvidence = SystemAudioEvidence::ReadEvidence;
    using AudioRefreshEvidence = SystemAudioEvidence::Sample;

    // `clock`, `scheduler` and the services in `platform` must outlive the controller. `bundle`
    // says whether the permission requests may be made (their usage descriptions).
    SystemController(const Clock &clock, Scheduler &scheduler, const Platform &platform, BundleInfo bundle = {},
                     QObject *parent = nullptr);
    ~SystemController() override;

    // Published.
    const SystemState &state() const override { return m_state; }
    // Every current problem, one per line, in a fixed order.
    std::optional<QString> lastError() const { return m_lastError; }
    // The problems of reading and writing the hardware: lastError without the outcome of a
    // permission request, which stays until a later request and says nothing about the devices.
    std::optional<QString> hardwareError() const { return m_errors.hardware(); }
    const QList<AudioOutputState> &outputDevices() const { return m_outputDevices; }
    const QList<AccessoryBatteryState> &accessoryBatteries() const { return m_accessoryBatteries; }
    bool isRequestingBluetoothAccess() const { return m_bluetoothAccess->isRequesting(); }
    bool isRequestingFocusAccess() const { return m_focus->isRequesting(); }

    // Starts monitoring anew, or re-reads everything when it already runs with the same setting.
    // The first read of a run raises no HUD.
    void start(bool privateAPIs);
    // Stops monitoring and removes every observation of the run.
    void stop();
    // While running, reads all six parts with HUDs allowed.
    void refresh();
    // While running, reads the given parts now; with HUDs, differences from the last snapshot
    // raise them.
    void read(Parts parts, bool withHUDs) override;
    bool isRunning() const override { return m_running; }
    // Identity of the current run; rises with every stop and start.
    qint64 generation() const override { return m_generation; }

    // Sets the default output's volume to `absolute`, or moves it by `delta`. With an expected
    // device, refuses unless it (and its UID) is still the default output.
    OperationResult writeVolume(std::optional<double> absolute, double delta,
                                std::optional<quint32> expectedDeviceID = std::nullopt,
                                const std::optional<QString> &expectedUID = std::nullopt)
    {
        return m_audio.writeVolume(absolute, delta, expectedDeviceID, expectedUID);
    }
    // Toggles the default output's mute, with the same target guard.
    OperationResult writeMuteControl(std::optional<quint32> expectedDeviceID = std::nullopt,
                                     const std::optional<QString> &expectedUID = std::nullopt)
    {
        return m_audio.writeMuteControl(expectedDeviceID, expectedUID);
    }
    // Makes a listed output the default output; succeeds without a write when it already is.
    OperationResult selectOutputDeviceWithResult(quint32 deviceID) { return m_audio.selectOutputDevice(deviceID); }

    // Sets the brightness of the display being read to `absolute`, or moves it by `delta`. With
    // an expected display, refuses unless it is still that display.
    OperationResult writeBrightness(std::optional<double> absolute, double delta,
                                    std::optional<quint32> expectedDisplayID = std::nullopt)
    {
        return m_brightness->write(absolute, delta, expectedDisplayID, m_privateAPIs);
    }

    // Permission requests, made only from the settings window; the outcome is published.
    void requestBluetoothAccess() { m_bluetoothAccess->requestAccess(); }
    void requestFocusAccess() { m_focus->requestAccess(); }

    // An audio re-read with HUDs; records one evidence sample while an acceptance window is open.
    void refreshAudio(AudioRefreshCaller caller);
    // Opens an acceptance window; false when not running or one is open already.
    bool beginAudioRefreshAcceptance() { return m_running && m_evidence.begin(m_generation); }
    // Closes the window: its samples, or none when monitoring stopped or restarted meanwhile
    // (or no window was open).
    std::optional<QList<AudioRefreshEvidence>> endAudioRefreshAcceptance()
    {
        return m_evidence.end(m_running, m_generation);
    }
    // Runs `body` inside a window; none without running it when the window cannot open.
    std::optional<QList<AudioRefreshEvidence>> withAudioRefreshAcceptance(const std::function<void()> &body)
    {
        return m_evidence.during(*this, body);
    }

    // Polling timers now running, by name, with their intervals in seconds.
    QMap<QString, double> pollingTimers() const { return m_timers.intervals(); }

    const Clock &clock() const { return m_clock; }

    // Receives volume, brightness, battery, Bluetooth, Focus and lock HUDs.
    std::function<void(const HUD &)> onHUD;
    // Told that the lock situation may have changed, with the new locked flag; read `state`
    // for whether it is known.
    std::function<void(bool locked)> onLockChange;

Q_SIGNALS:
    void objectWillChange();
    void stateChanged(const SystemState &state);
    void lastErrorChanged(const std::optional<QString> &lastError);
    void outputDevicesChanged(const QList<AudioOutputState> &outputDevices);
    void accessoryBatteriesChanged(const QList<AccessoryBatteryState> &accessoryBatteries);
    void isRequestingBluetoothAccessChanged(bool requesting);
    void isRequestingFocusAccessChanged(bool requesting);

private:
    using EvidenceScope = SystemAudioEvidence::Scope;

    // A coalesced read on the main thread: the earliest pending deadline wins, and every part
    // requested before it runs is read once.
    void scheduleRead(Parts parts, Scheduler::Duration delay) override;
    // A polling tick's read: joins a read already pending, else reads at once, so a tick wakes
    // the thread once instead of twice.
    void readOnTick(Parts parts);
    void setError(const QString &key, const std::optional<QString> &message) override;
    void configurePolling();
    void cancelObservations();

    void installWorkspaceObservers();
    void installPowerObserver();
    void installAudioObserver();
    void installAccessoryBatteriesObserver();
    void installFocusObserver();
    void installLockObservers();
    void installBrightnessKeys();
    void handleLockAnnouncement(bool locked);
    void invalidateLockKnowledge();

public:
    // A hardware address as 12 lower-case hexadecimal digits, without separators; none when
    // the text is no address.
    static std::optional<QString> normalizedBluetoothAddress(const QString &text)
    {
        return SystemAccessoryBatteries::normalizedBluetoothAddress(text);
    }

private:
    // HUDs
    void emitChanges(const SystemState &previous, const SystemState &next,
                     const QMap<QString, QString> &previousBluetooth);
    // The one gate every HUD of this controller leaves through; drops a repeat within half a second.
    void emitHUD(const HUD &hud);

    void publishState(SystemState next);
    // Connects a platform signal to a handler that runs only within the current run.
    template<class Sender, class Signal, class Handler> void observe(Sender *sender, Signal signal, Handler handler);

    const Clock &m_clock;
    Scheduler &m_scheduler;
    Platform m_platform;

    SystemState m_state;
    std::optional<QString> m_lastError;
    QList<AudioOutputState> m_outputDevices;
    QList<AccessoryBatteryState> m_accessoryBatteries;

    bool m_running = false;
    bool m_privateAPIs = false;
    qint64 m_generation = 0;
    QList<QMetaObject::Connection> m_observations;
    Parts m_pendingParts = 0;
    ScheduledTask m_refreshWork;
    SystemErrorLines m_errors;
    bool m_screensAwake = true;
    bool m_systemAwake = true;
    std::optional<HUD> m_lastHUD;
    bool m_powerSourceObserved = false;
    // The accessory batteries announce their changes; those that cannot are polled.
    bool m_accessoryBatteriesObserved = false;

    SystemPollTimers m_timers;
    SystemAudioEvidence m_evidence;
    SystemAudioOutputs m_audio;
    SystemBattery m_battery;
    SystemLockState m_lock;
    SystemAccessoryBatteries m_accessoryBatteryReader;
    SystemBluetoothDevices m_bluetoothDevices;
    // Children of the controller.
    SystemBrightness *m_brightness = nullptr;
    SystemFocus *m_focus = nullptr;
    SystemBluetoothAccess *m_bluetoothAccess = nullptr;
};
