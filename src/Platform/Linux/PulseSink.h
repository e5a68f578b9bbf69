#pragma once

#include "Platform/AudioHardware.h"

#include <QtCore/QString>

#include <optional>
#include <pulse/volume.h>

struct pa_sink_info;

// One output of the sound server as this program keeps it: every text already checked, since the
// server relays whatever its modules and other clients put into a sink's name and properties.
struct PulseSink
{
    quint32 index = 0;
    // The server's identifier of the sink, sent back as is; empty when it is unusable.
    QString name;
    // What people see; cleaned of control characters and bounded.
    QString description;
    // How the sink reaches the ear (built in, USB, Bluetooth, HDMI or made by software).
    AudioTransport transport = AudioTransport::software;
    // Per channel; no channels when the server sent none that are valid.
    pa_cvolume volume{};
    bool muted = false;
    // The identifier of the source that hears what the sink plays; empty when unusable.
    QString monitorSource;
    quint32 sampleRate = 0;

    bool operator==(const PulseSink &other) const;
};

// What a sink's properties say about the hardware behind it.
struct PulseDeviceFacts
{
    QString api;           // "device.api": "alsa", "bluez", "bluez5"...
    QString bus;           // "device.bus": "pci", "usb", "bluetooth"...
    QString formFactor;    // "device.form_factor": "internal", "headphone", "tv"...
    QString deviceClass;   // "device.class": "sound", "abstract", "filter"...
    QString profile;       // "device.profile.name": "analog-stereo", "hdmi-stereo"...
    QString activePort;    // the active port's name: "analog-output-speaker", "hdmi-output-0"...
    bool hardware = false; // the sink is backed by a device rather than made by software
};

namespace PulseSinks {

AudioTransport transport(const PulseDeviceFacts &facts);

// A sink as the server described it; the pointers inside `info` are read and not kept.
PulseSink read(const pa_sink_info &info);

// Text of at most `maximum` bytes from the server, up to its first zero byte; null gives empty.
QString boundedText(const char *text, qsizetype maximum = 4096);

// The loudest channel as a share of the server's normal volume (1 is 100%); none without channels.
std::optional<double> level(const pa_cvolume &volume);
// `volume` moved so its loudest channel stands at `level` (clamped to 0...1) and the channels keep
// their balance; all channels at `level` when they were all silent. Invalid in, invalid out.
pa_cvolume withLevel(const pa_cvolume &volume, double level);

} // namespace PulseSinks
