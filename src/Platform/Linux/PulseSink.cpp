/*
 * Turns the sound server's description of an output into a checked PulseSink, and reads or moves
 * its volume as a single level. read() bounds the texts, gathers the device properties into
 * PulseDeviceFacts and has transport() pick the kind of connection from them. level() and
 * withLevel() both go by the loudest channel. Nothing here keeps state between calls.
 */
#include "Platform/Linux/PulseSink.h"

#include "Base/Text.h"
#include "Platform/Linux/OutsideText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <pulse/introspect.h>
#include <pulse/proplist.h>

namespace {

// Sink and source names are short identifiers; anything longer is not one this program can use.
constexpr qsizetype MaximumIdentifier = 512;

QString property(const pa_proplist *properties, const char *key)
{
    // A property that is not text reads as null.
    return properties ? PulseSinks::boundedText(pa_proplist_gets(properties, key), 256) : QString();
}

bool names(const QString &text, const char *part)
{
    return text.contains(QLatin1StringView(part), Qt::CaseInsensitive);
}

} // namespace

bool PulseSink::operator==(const PulseSink &other) const
{
    return index == other.index && name == other.name && description == other.description
        && transport == other.transport && pa_cvolume_equal(&volume, &other.volume) && muted == other.muted
        && monitorSource == other.monitorSource && sampleRate == other.sampleRate;
}

QString PulseSinks::boundedText(const char *text, qsizetype maximum)
{
    if (!text)
        return QString();
    // The bound counts bytes, not characters, and strnlen reads no further than it, so a text
    // without a zero byte is still cut off. A cut inside a multi-byte character decodes to a
    // replacement character.
    const auto length = qsizetype(strnlen(text, size_t(maximum)));
    return QString::fromUtf8(text, length);
}

AudioTransport PulseSinks::transport(const PulseDeviceFacts &facts)
{
    // The first match wins, so the order matters: a device on the "usb" bus whose port is named
    // "hdmi-output-0" counts as USB. The prefix test takes both "bluez" and "bluez5".
    if (facts.api.startsWith(QLatin1StringView("bluez"), Qt::CaseInsensitive)
        || facts.bus.compare(QLatin1StringView("bluetooth"), Qt::CaseInsensitive) == 0)
        return AudioTransport::bluetooth;
    if (facts.bus.compare(QLatin1StringView("usb"), Qt::CaseInsensitive) == 0)
        return AudioTransport::usb;
    if (names(facts.activePort, "hdmi") || names(facts.profile, "hdmi")
        || facts.formFactor.compare(QLatin1StringView("tv"), Qt::CaseInsensitive) == 0)
        return AudioTransport::hdmi;
    // Null sinks, combined and filtered outputs and network tunnels are made by software.
    const bool software = facts.deviceClass.compare(QLatin1StringView("abstract"), Qt::CaseInsensitive) == 0
        || facts.deviceClass.compare(QLatin1StringView("filter"), Qt::CaseInsensitive) == 0;
    // Reached once no connection was recognised: without the hardware flag a sink counts as
    // software even if its class says nothing.
    if (software || !facts.hardware)
        return AudioTransport::software;
    return AudioTransport::builtIn;
}

PulseSink PulseSinks::read(const pa_sink_info &info)
{
    PulseSink sink;
    sink.index = info.index;
    sink.name = OutsideText::identifier(boundedText(info.name, MaximumIdentifier), MaximumIdentifier);
    sink.description = Text::fromOutside(boundedText(info.description)).trimmed();
    sink.monitorSource = OutsideText::identifier(boundedText(info.monitor_source_name, MaximumIdentifier),
                                                 MaximumIdentifier);
    // An invalid volume leaves the default with no channels, for which level() gives no value.
    if (pa_cvolume_valid(&info.volume))
        sink.volume = info.volume;
    sink.muted = info.mute != 0;
    sink.sampleRate = info.sample_spec.rate;

    PulseDeviceFacts facts;
    facts.api = property(info.proplist, PA_PROP_DEVICE_API);
    facts.bus = property(info.proplist, PA_PROP_DEVICE_BUS);
    facts.formFactor = property(info.proplist, PA_PROP_DEVICE_FORM_FACTOR);
    facts.deviceClass = property(info.proplist, PA_PROP_DEVICE_CLASS);
    facts.profile = property(info.proplist, PA_PROP_DEVICE_PROFILE_NAME);
    if (info.active_port)
        facts.activePort = boundedText(info.active_port->name, 256);
    facts.hardware = (info.flags & PA_SINK_HARDWARE) != 0;
    sink.transport = transport(facts);
    return sink;
}

std::optional<double> PulseSinks::level(const pa_cvolume &volume)
{
    if (!pa_cvolume_valid(&volume))
        return std::nullopt;
    // Can exceed 1 when the server amplifies: a loudest channel of 98304 against the normal 65536
    // gives 1.5.
    return double(pa_cvolume_max(&volume)) / double(PA_VOLUME_NORM);
}

pa_cvolume PulseSinks::withLevel(const pa_cvolume &volume, double level)
{
    pa_cvolume moved = volume;
    if (!pa_cvolume_valid(&volume))
        return moved;
    // Checked before clamping because NaN passes through std::clamp and has no defined rounding.
    // Infinity becomes silence too, not full volume.
    const double clamped = std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 0.0;
    const auto target = pa_volume_t(std::lround(clamped * double(PA_VOLUME_NORM)));
    // Silent channels have no balance to scale, so all take the target. Otherwise channels at
    // 65536 and 32768 moved to level 0.5 become 32768 and 16384.
    if (pa_cvolume_max(&volume) == PA_VOLUME_MUTED)
        pa_cvolume_set(&moved, volume.channels, target);
    else
        pa_cvolume_scale(&moved, target);
    return moved;
}
