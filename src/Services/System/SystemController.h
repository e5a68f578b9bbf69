#pragma once

#include "Models/MivoHUD.h"
#include "Models/SystemState.h"
#include "Platform/AudioHardware.h"
#include "Platform/Bluetooth.h"
#include "Platform/Platform.h"
#include "Services/System/SystemAccessoryBatteries.h"
#include "Services/System/SystemAudioEvidence.h"
#include "Services/System/SystemAudioListeners.h"
#include "Services/System/SystemAudioProperties.h"
#include "Services/System/SystemBluetoothDevices.h"
#include "Base/BundleInfo.h"
#include "Base/Scheduler.h"

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class Clock;
class DisplayBrightnessLibrary;
class KeyEventTap;

// The one object that knows the machine's audio, brightness, battery, Bluetooth, Focus and lock
// state. It re-reads the parts an event concerns, publishes the snapshot only when it changed,
// turns differences into HUDs, reports lock changes and keeps one error text. Main thread only.
class SystemController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemController)
public:
    // The parts of the snapshot one read takes in.
    enum Part : int { Audio = 1, Battery = 2, Brightness = 4, Bluetooth = 8, Focus = 16, Lock = 32, AllParts = 63 };
    using Parts = int;

    // The outcome of a hardware write.
    struct OperationResult
    {
        enum class Kind { succeeded, refused, failed };
        // refused: nothing was written; failed: a submitted write was rejected and the change
        // may have partly applied.
        Kind kind = Kind::succeeded;
        QString message;

        static OperationResult succeeded() { return {}; }
        static OperationResult refused(QString message) { return {Kind::refused, std::move(message)}; }
        static OperationResult failed(QString message) { return {Kind::failed, std::move(message)}; }
        bool operator==(const OperationResult &) const = default;
    };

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
    const SystemState &state() const { return m_state; }
    // Every current problem, one per line, in a fixed order.
    std::optional<QString> lastError() const { return m_lastError; }
    // The problems of reading and writing the hardware: lastError without the outcome of a
    // permission request, which stays until a later request and says nothing about the devices.
    std::optional<QString> hardwareError() const;
    const QList<MivoAudioOutput> &outputDevices() const { return m_outputDevices; }
    const QList<MivoAccessoryBattery> &accessoryBatteries() const { return m_accessoryBatteries; }
    bool isRequestingBluetoothAccess() const { return m_isRequestingBluetoothAccess; }
    bool isRequestingFocusAccess() const { return m_isRequestingFocusAccess; }

    // Starts monitoring anew, or re-reads everything when it already runs with the same setting.
    // The first read of a run raises no HUD.
    void start(bool privateAPIs);
    // Stops monitoring and removes every observation of the run.
    void stop();
    // While running, reads all six parts with HUDs allowed.
    void refresh();
    // While running, reads the given parts now; with HUDs, differences from the last snapshot
    // raise them.
    void read(Parts parts, bool withHUDs);
    bool isRunning() const { return m_running; }
    // Identity of the current run; rises with every stop and start.
    qint64 generation() const { return m_generation; }

    // Sets the default output's volume to `absolute`, or moves it by `delta`. With an expected
    // device, refuses unless it (and its UID) is still the default output.
    OperationResult writeVolume(std::optional<double> absolute, double delta,
                                std::optional<quint32> expectedDeviceID = std::nullopt,
                                const std::optional<QString> &expectedUID = std::nullopt);
    // Toggles the default output's mute, with the same target guard.
    OperationResult writeMuteControl(std::optional<quint32> expectedDeviceID = std::nullopt,
                                     const std::optional<QString> &expectedUID = std::nullopt);
    // Makes a listed output the default output; succeeds without a write when it already is.
    OperationResult selectOutputDeviceWithResult(quint32 deviceID);

    // Sets the brightness of the display being read to `absolute`, or moves it by `delta`. With
    // an expected display, refuses unless it is still that display.
    OperationResult writeBrightness(std::optional<double> absolute, double delta,
                                    std::optional<quint32> expectedDisplayID = std::nullopt);

    // Permission requests, made only from the settings window; the outcome is published.
    void requestBluetoothAccess();
    void requestFocusAccess();

    // An audio re-read with HUDs; records one evidence sample while an acceptance window is open.
    void refreshAudio(AudioRefreshCaller caller);
    // Opens an acceptance window; false when not running or one is open already.
    bool beginAudioRefreshAcceptance();
    // Closes the window: its samples, or none when monitoring stopped or restarted meanwhile
    // (or no window was open).
    std::optional<QList<AudioRefreshEvidence>> endAudioRefreshAcceptance();
    // Runs `body` inside a window; none without running it when the window cannot open.
    std::optional<QList<AudioRefreshEvidence>> withAudioRefreshAcceptance(const std::function<void()> &body);

    // An audio status as people read it: the number, then its four characters in quotes when
    // they are all printable ("560947818 ('!obj')").
    static QString statusDescription(AudioStatus status) { return SystemAudioProperties::statusDescription(status); }

    // Polling timers now running, by name, with their intervals in seconds.
    QMap<QString, double> pollingTimers() const;

    const Clock &clock() const { return m_clock; }

    // Receives volume, brightness, battery, Bluetooth, Focus and lock HUDs.
    std::function<void(const MivoHUD &)> onHUD;
    // Told that the lock situation may have changed, with the new locked flag; read `state`
    // for whether it is known.
    std::function<void(bool locked)> onLockChange;

Q_SIGNALS:
    void objectWillChange();
    void stateChanged(const SystemState &state);
    void lastErrorChanged(const std::optional<QString> &lastError);
    void outputDevicesChanged(const QList<MivoAudioOutput> &outputDevices);
    void accessoryBatteriesChanged(const QList<MivoAccessoryBattery> &accessoryBatteries);
    void isRequestingBluetoothAccessChanged(bool requesting);
    void isRequestingFocusAccessChanged(bool requesting);

private:
    struct PollTimer
    {
        ScheduledTask task;
        double interval = 0;
    };
    using EvidenceScope = SystemAudioEvidence::Scope;

    // A coalesced read on the main thread: the earliest pending deadline wins, and every part
    // requested before it runs is read once.
    void scheduleRead(Parts parts, Scheduler::Duration delay);
    // A polling tick's read: joins a read already pending, else reads at once, so a tick wakes
    // the thread once instead of twice.
    void readOnTick(Parts parts);
    void setError(const QString &key, const std::optional<QString> &message);
    void configurePolling();
    void setTimer(const QString &name, double interval, bool needed, std::function<void()> action);
    void cancelObservations();

    void installWorkspaceObservers();
    void installLockObservers();
    void readLock(SystemState &next);
    void handleLockAnnouncement(bool locked);
    void invalidateLockKnowledge();
    bool hasActiveLoginSession() const;

    // Audio
    void readAudio(SystemState &next);
    void readOutputDevices(SystemState &next);
    QStringList writeMute(bool muted);
    bool matchesAudioTarget(std::optional<quint32> expectedDeviceID, const std::optional<QString> &expectedUID) const;

    // Brightness, power, Bluetooth, accessory batteries, Focus
    void readBrightness(SystemState &next);
    void installBrightnessKeyObserverIfAuthorized();
    void installPowerObserver();
    void installFocusObserver();
    void readBattery(SystemState &next);
    void bluetoothPermissionChanged(int managerState, qint64 generation, quint64 serial);
    void readFocus(SystemState &next);
    void setRequestingBluetoothAccess(bool requesting);
    void setRequestingFocusAccess(bool requesting);

public:
    // A hardware address as 12 lower-case hexadecimal digits, without separators; none when
    // the text is no address.
    static std::optional<QString> normalizedBluetoothAddress(const QString &text)
    {
        return SystemAccessoryBatteries::normalizedBluetoothAddress(text);
    }
    // A battery level a driver published: a whole number from 0 to 100 (no Boolean).
    static std::optional<int> registryPercentage(const QVariant &value)
    {
        return SystemAccessoryBatteries::registryPercentage(value);
    }

private:
    // What a request made while monitoring is stopped is told.
    static QString stoppedText() { return QStringLiteral("System monitoring is stopped."); }

    // HUDs
    void emitChanges(const SystemState &previous, const SystemState &next,
                     const QMap<QString, QString> &previousBluetooth);
    // The one gate every HUD of this controller leaves through; drops a repeat within half a second.
    void emitHUD(const MivoHUD &hud);

    void publishState(SystemState next);
    void installBluetoothAuthorizationObserver();
    // Connects a platform signal to a handler that runs only within the current run.
    template<class Sender, class Signal, class Handler> void observe(Sender *sender, Signal signal, Handler handler);

    const Clock &m_clock;
    Scheduler &m_scheduler;
    Platform m_platform;

    SystemState m_state;
    std::optional<QString> m_lastError;
    QList<MivoAudioOutput> m_outputDevices;
    QList<MivoAccessoryBattery> m_accessoryBatteries;

    bool m_running = false;
    bool m_privateAPIs = false;
    qint64 m_generation = 0;
    QList<QMetaObject::Connection> m_observations;
    std::map<QString, PollTimer> m_timers;
    Parts m_pendingParts = 0;
    ScheduledTask m_refreshWork;
    QMap<QString, QString> m_errors;
    bool m_screensAwake = true;
    bool m_systemAwake = true;
    std::optional<MivoHUD> m_lastHUD;

    SystemAudioProperties m_audioProperties;
    SystemAudioListeners m_audioListeners;
    bool m_outputDevicesNeedPolling = false;

    BundleInfo m_bundle;
    std::unique_ptr<DisplayBrightnessLibrary> m_displayServices;
    std::optional<quint32> m_brightnessDisplay;
    std::unique_ptr<KeyEventTap> m_keyTap;
    bool m_powerSourceObserved = false;

    // The Bluetooth service's announcements that its permission may have changed.
    std::unique_ptr<BluetoothNotification> m_bluetoothAuthorizationWatch;
    std::unique_ptr<BluetoothAccessRequest> m_bluetoothAccessRequest;
    quint64 m_bluetoothRequestSerial = 0;
    bool m_isRequestingBluetoothAccess = false;
    bool m_isRequestingFocusAccess = false;

    SystemAudioEvidence m_evidence;
    SystemAccessoryBatteries m_accessoryBatteryReader;
    SystemBluetoothDevices m_bluetoothDevices;
};
