#pragma once

#include "Platform/AudioHardware.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

// Typed reads of the audio hardware's properties, each none when the property does not read
// (or reads as no finite number), and the addresses of an output's volume and mute controls.
// Reads only; every write goes through the system controller, which counts it.
class SystemAudioProperties final
{
public:
    // A list property larger than this many bytes is not believed.
    static constexpr quint32 MaxListBytes = 1u << 20;
    // Nor a stream configuration with more channels than this.
    static constexpr quint32 MaxChannels = 4096;

    // `audio` may be null (every read is then none); it must outlive these readers.
    explicit SystemAudioProperties(AudioHardware *audio) : m_audio(audio) { }

    static AudioHardware::Address global(AudioHardware::Selector selector)
    {
        return {selector, AudioHardware::Scope::global, 0};
    }
    static AudioHardware::Address output(AudioHardware::Selector selector, quint32 element = 0)
    {
        return {selector, AudioHardware::Scope::output, element};
    }
    // An audio status as people read it: the number, then its four characters in quotes when
    // they are all printable ("560947818 ('!obj')").
    static QString statusDescription(AudioStatus status);

    std::optional<quint32> readUInt32(AudioObjectId object, const AudioHardware::Address &address) const;
    std::optional<float> readFloat(AudioObjectId object, const AudioHardware::Address &address) const;
    std::optional<QString> readString(AudioObjectId object, AudioHardware::Selector selector) const;
    // The output channels of a device, numbered from 1; none when its configuration is not believed.
    QList<quint32> outputElements(AudioObjectId device) const;
    bool isWritable(AudioObjectId object, const AudioHardware::Address &address) const;
    // The main element's address of a volume or mute control when it reads, else every channel's
    // that reads; with writableOnly, only those that can be set.
    QList<AudioHardware::Address> controlAddresses(AudioObjectId device, AudioHardware::Selector selector,
                                                   bool writableOnly) const;
    QList<AudioHardware::Address> volumeAddresses(AudioObjectId device, bool writableOnly) const;
    QList<AudioHardware::Address> muteAddresses(AudioObjectId device, bool writableOnly) const;

private:
    AudioHardware *m_audio;
};
