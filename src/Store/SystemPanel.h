#pragma once

#include "Models/SystemState.h"

#include <QtCore/QList>
#include <QtCore/QObject>

// What the system views read (the published readings and the audio outputs) and the audio
// commands they send. The store answers for the running application; a test answers with plain
// values. A refused command shows only in the readings and errors published afterwards.
class SystemPanel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemPanel)
public:
    ~SystemPanel() override = default;

    // --- Published
    virtual const SystemState &state() const = 0;
    virtual const QList<AudioOutputState> &outputDevices() const = 0;

    // --- Commands, each to the default output as it is now
    // `level` from 0 to 1.
    virtual void setVolume(double level) = 0;
    virtual void toggleMute() = 0;
    // Makes a listed output the default output.
    virtual void selectOutput(quint32 deviceID) = 0;
    // The user opened the output picker: the outputs are read again.
    virtual void refreshOutputs() = 0;

Q_SIGNALS:
    void stateChanged(const SystemState &state);
    void outputDevicesChanged(const QList<AudioOutputState> &outputDevices);

protected:
    explicit SystemPanel(QObject *parent) : QObject(parent) { }
};
