#pragma once

#include "Store/SystemPanel.h"

class SystemController;

// The system panel of the running application: the system controller's readings and audio
// commands.
class StoreSystemPanel final : public SystemPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StoreSystemPanel)
public:
    // The controller must outlive the panel.
    explicit StoreSystemPanel(SystemController &system, QObject *parent = nullptr);

    const SystemState &state() const override;
    const QList<AudioOutputState> &outputDevices() const override;

    void setVolume(double level) override;
    void toggleMute() override;
    void selectOutput(quint32 deviceID) override;
    void refreshOutputs() override;

private:
    SystemController &m_system;
};
