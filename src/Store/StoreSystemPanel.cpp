/*
 * Connects the system view to the system controller, which keeps the readings and carries out the
 * audio commands. The state and device list are returned by reference, so they show the
 * controller's current data and should be read again after a change signal.
 */
#include "Store/StoreSystemPanel.h"

#include "Services/System/SystemController.h"

StoreSystemPanel::StoreSystemPanel(SystemController &system, QObject *parent) : SystemPanel(parent), m_system(system)
{
    connect(&m_system, &SystemController::stateChanged, this, &SystemPanel::stateChanged);
    connect(&m_system, &SystemController::outputDevicesChanged, this, &SystemPanel::outputDevicesChanged);
}

const SystemState &StoreSystemPanel::state() const { return m_system.state(); }

const QList<AudioOutputState> &StoreSystemPanel::outputDevices() const { return m_system.outputDevices(); }

// The level goes on as given, with no clamping here.
void StoreSystemPanel::setVolume(double level) { m_system.writeVolume(level, 0, std::nullopt, std::nullopt); }

void StoreSystemPanel::toggleMute() { m_system.writeMuteControl(); }

void StoreSystemPanel::selectOutput(quint32 deviceID) { m_system.selectOutputDeviceWithResult(deviceID); }

// The caller value tells the controller which kind of caller asked for this refresh.
void StoreSystemPanel::refreshOutputs() { m_system.refreshAudio(SystemController::AudioRefreshCaller::nativePicker); }
