#pragma once

#include "Models/SystemState.h"
#include "Store/SystemPanel.h"

#include <QtCore/QList>
#include <QtCore/QStringList>

// The system panel as plain values a test sets, for the system views tested on their own:
// publish() announces the readings, and every command is written down in `sent`.
class PlainSystemPanel final : public SystemPanel
{
public:
    PlainSystemPanel() : SystemPanel(nullptr) { }

    const SystemState &state() const override { return system; }
    const QList<AudioOutputState> &outputDevices() const override { return outputs; }

    void setVolume(double level) override { sent.append(QStringLiteral("volume %1").arg(level)); }
    void toggleMute() override { sent.append(QStringLiteral("mute")); }
    void selectOutput(quint32 deviceID) override { sent.append(QStringLiteral("select %1").arg(deviceID)); }
    void refreshOutputs() override { sent.append(QStringLiteral("refresh")); }

    // Announces the readings and the outputs as the store does after a change.
    void publish()
    {
        Q_EMIT stateChanged(system);
        Q_EMIT outputDevicesChanged(outputs);
    }

    SystemState system;
    QList<AudioOutputState> outputs;
    QStringList sent;
};
