#pragma once

#include "Platform/AudioHardware.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

// The simulated machine's audio devices in the shape of a device-level audio system, the shape a
// scenario describes them in: each device has a main element and output channels, each of which
// may carry its own volume and mute; a device may be dead, hidden, unable to be the default or
// without output streams; calls may fail with the system's status codes. The reader turns such
// devices into the program's record of outputs, and the writers apply the record's requests to
// them.
namespace SimulatedAudioDevices {

// 0 is success; anything else is the audio system's error code.
using Status = qint32;

// The audio system's four-character codes, first character in the high byte.
constexpr quint32 fourCC(const char (&code)[5])
{
    return (quint32(quint8(code[0])) << 24) | (quint32(quint8(code[1])) << 16) | (quint32(quint8(code[2])) << 8)
        | quint32(quint8(code[3]));
}
// The codes for a server that is not there, an object that is not, a property the object lacks
// and a request that cannot be made.
constexpr Status NotRunning = Status(fourCC("stop"));
constexpr Status BadObject = Status(fourCC("!obj"));
constexpr Status UnknownProperty = Status(fourCC("who?"));
constexpr Status IllegalOperation = Status(fourCC("nope"));

// Output channels of one device beyond this many are not believed.
constexpr quint32 MaxChannels = 4096;

struct Device
{
    quint32 id = 0;
    std::optional<QString> name; // none: the name does not read
    std::optional<QString> uid;  // none: the UID does not read
    AudioTransport transport = AudioTransport::builtIn;
    bool alive = true;
    bool hidden = false;
    bool canBeDefault = true;
    // Output channels per stream buffer; empty: the device has no output stream.
    QList<quint32> streams{2};
    // The main element's volume; none: volume only per channel (or not at all).
    std::optional<float> volume = 0.5f;
    // Channel volumes, channel 1 first; a channel without an entry has no volume.
    QList<std::optional<float>> channelVolumes;
    bool volumeSettable = true;
    std::optional<bool> muted = false;
    QList<std::optional<bool>> channelMutes;
    bool muteSettable = true;
    // Every write to this device fails with this status when it is not 0.
    Status writeStatus = 0;

    bool operator==(const Device &) const = default;
};

struct State
{
    QList<Device> devices;
    quint32 defaultOutput = 0;
    bool canSelectOutput = true;
    // Non-zero: reading the default output, listing the devices, selecting an output or
    // following changes fails with this status.
    Status defaultOutputStatus = 0;
    Status deviceListStatus = 0;
    Status selectStatus = 0;
    Status listenerStatus = 0;

    bool operator==(const State &) const = default;
};

// A status as people read it: the words for the codes above, else the number, then its four
// characters in quotes when they are all printable ("1852797029 ('nope')").
QString statusDescription(Status status);

// The record a program reading `state` sees. The default output is the alive device named as
// the default; the listed outputs are the alive, visible devices that can be the default, have
// output channels and a UID. A volume or mute is the main element's when it has one, else that
// of every channel that has one: the loudest volume, muted when all are; it can be set when
// every one of those can.
AudioOutputs read(const State &state);

// Writes one request into `state`: none when taken, else the failures, joined. Each element
// written adds one to `writes`. A volume moves every channel in proportion to the loudest.
std::optional<QString> setVolume(State &state, quint32 id, double level, int &writes);
std::optional<QString> setMuted(State &state, quint32 id, bool muted, int &writes);
std::optional<QString> setDefault(State &state, quint32 id, int &writes);

} // namespace SimulatedAudioDevices
