/*
 * Wraps the audio hardware's raw property calls so that a nonzero status or absent hardware
 * becomes an empty result instead of a value. The search for volume and mute controls builds on
 * these readers: it tries an output's main element first and falls back to its channels, which are
 * numbered from the stream configuration. Turning a status into words stands apart and needs no
 * hardware.
 */
#include "Services/System/SystemAudioProperties.h"

#include <cmath>

QString SystemAudioProperties::statusDescription(AudioStatus status)
{
    // The codes the sound server's readers give, in words.
    switch (quint32(status)) {
    case AudioHardware::fourCC("stop"):
        return QStringLiteral("the sound server is not running");
    case AudioHardware::fourCC("!obj"):
        return QStringLiteral("no such audio device");
    case AudioHardware::fourCC("who?"):
        return QStringLiteral("the device has no such property");
    case AudioHardware::fourCC("nope"):
        return QStringLiteral("the request cannot be made");
    default:
        break;
    }
    const auto bits = quint32(status);
    QString characters;
    // Takes the four bytes from the highest down. The bytes 0x61 0x62 0x63 0x64 give "1633837924
    // ('abcd')", while a status of 5 starts with a zero byte and comes back as the plain "5".
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = quint8(bits >> shift);
        if (byte < 32 || byte > 126)
            return QString::number(status);
        characters.append(QChar(byte));
    }
    return QStringLiteral("%1 ('%2')").arg(status).arg(characters);
}

std::optional<quint32> SystemAudioProperties::readUInt32(AudioObjectId object,
                                                         const AudioHardware::Address &address) const
{
    quint32 value = 0;
    if (!m_audio || m_audio->readUInt32(object, address, &value) != 0)
        return std::nullopt;
    return value;
}

std::optional<float> SystemAudioProperties::readFloat(AudioObjectId object, const AudioHardware::Address &address) const
{
    // NaN and infinity are rejected even when the call succeeds, so callers can calculate with any
    // value they get.
    float value = 0;
    if (!m_audio || m_audio->readFloat32(object, address, &value) != 0 || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<QString> SystemAudioProperties::readString(AudioObjectId object, AudioHardware::Selector selector) const
{
    // The result can be none despite a zero status, when the hardware leaves the text unset.
    std::optional<QString> value;
    if (!m_audio || m_audio->readText(object, global(selector), &value) != 0)
        return std::nullopt;
    return value;
}

// The byte cap is applied as (1048576 - 8) / 16, so at most 65535 buffers are accepted.
QList<quint32> SystemAudioProperties::outputElements(AudioObjectId device) const
{
    QList<quint32> buffers;
    if (!m_audio
        || m_audio->readStreamChannels(device, output(AudioHardware::Selector::streamConfiguration), &buffers) != 0)
        return {};
    // A buffer list larger than the cap is not believed.
    if (buffers.isEmpty() || quint64(buffers.size()) > (MaxListBytes - 8) / 16)
        return {};
    // Summed in 64 bits so that large channel counts cannot wrap round to a small total and slip
    // under the limit.
    quint64 total = 0;
    for (quint32 channels : std::as_const(buffers))
        total += channels;
    if (total == 0 || total > MaxChannels)
        return {};
    QList<quint32> elements;
    // Channels are numbered on across buffers: buffers of 2 and 1 channels give the elements 1, 2
    // and 3.
    for (quint32 channel = 1; channel <= total; ++channel)
        elements.append(channel);
    return elements;
}

bool SystemAudioProperties::isWritable(AudioObjectId object, const AudioHardware::Address &address) const
{
    // The call's status says only that the question was answered; the flag holds the answer, so
    // both are needed.
    bool settable = false;
    return m_audio->hasProperty(object, address) && m_audio->isSettable(object, address, &settable) == 0 && settable;
}

QList<AudioHardware::Address>
SystemAudioProperties::controlAddresses(AudioObjectId device, AudioHardware::Selector selector, bool writableOnly) const
{
    // Returning here also keeps isWritable(), which uses the hardware directly, from being reached
    // without any.
    if (!m_audio)
        return {};
    // A volume must also read as a finite number; a mute flag only has to read.
    const auto reads = [this, device, selector](const AudioHardware::Address &address) {
        return selector == AudioHardware::Selector::volumeScalar ? readFloat(device, address).has_value()
                                                                 : readUInt32(device, address).has_value();
    };
    const AudioHardware::Address main = output(selector);
    // A main element that reads settles the search. If it cannot be set and only writable controls
    // are wanted, the result is empty and the channels are not tried.
    if (reads(main))
        return !writableOnly || isWritable(device, main) ? QList<AudioHardware::Address>{main}
                                                         : QList<AudioHardware::Address>{};
    QList<AudioHardware::Address> addresses;
    // Each channel is judged by itself, so the result may cover only some: if channel 2 of two
    // reads, its address alone is returned.
    for (quint32 channel : outputElements(device)) {
        const AudioHardware::Address address = output(selector, channel);
        if (reads(address) && (!writableOnly || isWritable(device, address)))
            addresses.append(address);
    }
    return addresses;
}

QList<AudioHardware::Address> SystemAudioProperties::volumeAddresses(AudioObjectId device, bool writableOnly) const
{
    return controlAddresses(device, AudioHardware::Selector::volumeScalar, writableOnly);
}

QList<AudioHardware::Address> SystemAudioProperties::muteAddresses(AudioObjectId device, bool writableOnly) const
{
    return controlAddresses(device, AudioHardware::Selector::mute, writableOnly);
}
