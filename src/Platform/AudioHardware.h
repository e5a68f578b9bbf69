#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <optional>

using AudioObjectId = quint32;
// 0 is success; anything else is the audio system's own error code, shown to people as a number.
using AudioStatus = qint32;

constexpr quint32 audioFourCC(const char (&code)[5])
{
    return (quint32(quint8(code[0])) << 24) | (quint32(quint8(code[1])) << 16) | (quint32(quint8(code[2])) << 8)
        | quint32(quint8(code[3]));
}

// The audio hardware, addressed as the audio system addresses it: an object (the system object,
// or an output device), a property selector, a scope and an element (0 the main element, 1 to N
// the output channels). Every call is synchronous. A backend that learns of changes
// asynchronously (PulseAudio, PipeWire) answers from its cache and calls the listeners when the
// cache moves. Main thread only.
class AudioHardware
{
public:
    // The audio system's four-character codes, first character in the high byte.
    static constexpr quint32 fourCC(const char (&code)[5]) { return audioFourCC(code); }

    static constexpr AudioObjectId SystemObject = 1;

    enum class Selector : quint32 {
        defaultOutputDevice = audioFourCC("dOut"), // system: UInt32 device id; settable
        devices = audioFourCC("dev#"),             // system: list of device ids
        serviceRestarted = audioFourCC("srst"),    // system: listened only
        isAlive = audioFourCC("livn"),             // device: UInt32, 1 alive
        isHidden = audioFourCC("hidn"),            // device: UInt32, 1 hidden
        canBeDefault = audioFourCC("dflt"),        // device, output scope: UInt32, 1 can be the default output
        name = audioFourCC("lnam"),                // device: text
        uid = audioFourCC("uid "),                 // device: text
        transportType = audioFourCC("tran"),       // device: UInt32 transport code
        streamConfiguration = audioFourCC("slay"), // device, output scope: channels per buffer
        volumeScalar = audioFourCC("volm"),        // device, output scope, element: Float32 0 to 1
        mute = audioFourCC("mute"),                // device, output scope, element: UInt32, non-zero muted
    };
    enum class Scope : quint32 { global = audioFourCC("glob"), output = audioFourCC("outp") };

    struct Address
    {
        Selector selector = Selector::defaultOutputDevice;
        Scope scope = Scope::global;
        quint32 element = 0;

        bool operator==(const Address &) const = default;
    };

    // Transport codes of Bluetooth outputs.
    static constexpr quint32 TransportBluetooth = audioFourCC("blue");
    static constexpr quint32 TransportBluetoothLE = audioFourCC("blea");

    // Told which addresses of the object changed. Delivered on the main thread, never from
    // inside the call that caused the change.
    using Listener = std::function<void(const QList<Address> &changed)>;
    using ListenerId = quint64;

    AudioHardware() = default;
    virtual ~AudioHardware() = default;
    AudioHardware(const AudioHardware &) = delete;
    AudioHardware &operator=(const AudioHardware &) = delete;

    virtual bool hasProperty(AudioObjectId object, const Address &address) const = 0;
    virtual AudioStatus isSettable(AudioObjectId object, const Address &address, bool *settable) const = 0;
    virtual AudioStatus readUInt32(AudioObjectId object, const Address &address, quint32 *value) const = 0;
    virtual AudioStatus readFloat32(AudioObjectId object, const Address &address, float *value) const = 0;
    // A text property; success with none is a property that holds no text.
    virtual AudioStatus readText(AudioObjectId object, const Address &address, std::optional<QString> *value) const = 0;
    // The size in bytes of a list property (4 bytes per device id in the device list).
    virtual AudioStatus dataSize(AudioObjectId object, const Address &address, quint32 *bytes) const = 0;
    // The device ids of a list property, at most capacityBytes / 4 of them.
    virtual AudioStatus readObjectList(AudioObjectId object, const Address &address, quint32 capacityBytes,
                                       QList<AudioObjectId> *ids) const = 0;
    // The channel count of each output buffer of a device's stream configuration.
    virtual AudioStatus readStreamChannels(AudioObjectId object, const Address &address,
                                           QList<quint32> *channelsPerBuffer) const = 0;

    virtual AudioStatus writeUInt32(AudioObjectId object, const Address &address, quint32 value) = 0;
    virtual AudioStatus writeFloat32(AudioObjectId object, const Address &address, float value) = 0;

    // Registers a listener; on success *id names it for removal.
    virtual AudioStatus addListener(AudioObjectId object, const Address &address, Listener listener,
                                    ListenerId *id) = 0;
    virtual void removeListener(ListenerId id) = 0;

    // A text of what a read of the address gives now, status included: a backend tells a listener
    // of a change when this text moves.
    QString answer(AudioObjectId object, const Address &address) const;
};
