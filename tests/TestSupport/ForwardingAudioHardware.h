#pragma once

#include "Platform/AudioHardware.h"

// Audio hardware that hands every call to another and passes its announcements on, for tests
// that watch or bend a few calls: override those and call the base for the rest. Header only.
class ForwardingAudioHardware : public AudioHardware
{
public:
    explicit ForwardingAudioHardware(AudioHardware &inner) : m_inner(inner)
    {
        connect(&m_inner, &AudioHardware::changed, this, &AudioHardware::changed);
    }

    const AudioOutputs &outputs() const override { return m_inner.outputs(); }
    bool announcesChanges() const override { return m_inner.announcesChanges(); }
    std::optional<QString> setVolume(quint32 id, double level) override { return m_inner.setVolume(id, level); }
    std::optional<QString> setMuted(quint32 id, bool muted) override { return m_inner.setMuted(id, muted); }
    std::optional<QString> setDefault(quint32 id) override { return m_inner.setDefault(id); }

private:
    AudioHardware &m_inner;
};
