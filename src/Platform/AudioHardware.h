#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

// How an output reaches the ear.
enum class AudioTransport { builtIn, usb, bluetooth, bluetoothLE, hdmi, displayPort, network, software };

// One audio output as the program uses it.
struct AudioOutput
{
    // Names the output while it exists; never 0.
    quint32 id = 0;
    // Names the output across reconnections (the sound server's own name of it); never empty for a
    // listed output.
    QString uid;
    // What people see; empty when the output has none.
    QString name;
    AudioTransport transport = AudioTransport::builtIn;
    // The loudest channel, 0 to 1; none when the output has no volume control.
    std::optional<double> volume;
    // Every channel muted; none when the output has no mute control.
    std::optional<bool> muted;
    bool canSetVolume = false;
    bool canSetMute = false;

    bool isBluetooth() const
    {
        return transport == AudioTransport::bluetooth || transport == AudioTransport::bluetoothLE;
    }
    bool operator==(const AudioOutput &) const = default;
};

// Everything the audio system says at one moment.
struct AudioOutputs
{
    // The outputs that can be made the default, in the system's order.
    QList<AudioOutput> outputs;
    // The default output, listed or not; none when no output is connected.
    std::optional<AudioOutput> defaultOutput;
    bool canSetDefault = false;
    // Why the outputs, or the default output, could not be read, in words ("the sound server is not
    // running"); none when they were read.
    std::optional<QString> outputsUnreadable;
    std::optional<QString> defaultUnreadable;

    bool operator==(const AudioOutputs &) const = default;
};

// The machine's audio outputs, their volume and mute, and the default output: one record, kept
// current by the backend and announced by one signal. Main thread only.
class AudioHardware : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioHardware)
public:
    using QObject::QObject;
    ~AudioHardware() override = default;

    // What the audio system says now.
    virtual const AudioOutputs &outputs() const = 0;
    // Whether changed() is delivered; without it callers read again now and then.
    virtual bool announcesChanges() const = 0;

    // Requests to the output `id`: none when the audio system took them, else why not, in words.
    // The record holds the requested value once the call returns. A level is clamped to 0...1; a
    // volume keeps the balance between the channels.
    virtual std::optional<QString> setVolume(quint32 id, double level) = 0;
    virtual std::optional<QString> setMuted(quint32 id, bool muted) = 0;
    virtual std::optional<QString> setDefault(quint32 id) = 0;

Q_SIGNALS:
    // The record changed. Delivered on the main thread, never from inside a call of this interface.
    void changed();
};
