#pragma once

#include "Platform/AudioHardware.h"

// Audio hardware that hands every call to another, for tests that watch or bend a few calls:
// override those and call the base for the rest. Header only; include it where the audio
// interface is visible.
class ForwardingAudioHardware : public AudioHardware
{
public:
    explicit ForwardingAudioHardware(AudioHardware &inner) : m_inner(inner) { }

    bool hasProperty(AudioObjectId o, const Address &a) const override { return m_inner.hasProperty(o, a); }
    AudioStatus isSettable(AudioObjectId o, const Address &a, bool *s) const override
    {
        return m_inner.isSettable(o, a, s);
    }
    AudioStatus readUInt32(AudioObjectId o, const Address &a, quint32 *v) const override
    {
        return m_inner.readUInt32(o, a, v);
    }
    AudioStatus readFloat32(AudioObjectId o, const Address &a, float *v) const override
    {
        return m_inner.readFloat32(o, a, v);
    }
    AudioStatus readText(AudioObjectId o, const Address &a, std::optional<QString> *v) const override
    {
        return m_inner.readText(o, a, v);
    }
    AudioStatus dataSize(AudioObjectId o, const Address &a, quint32 *b) const override
    {
        return m_inner.dataSize(o, a, b);
    }
    AudioStatus readObjectList(AudioObjectId o, const Address &a, quint32 c, QList<AudioObjectId> *ids) const override
    {
        return m_inner.readObjectList(o, a, c, ids);
    }
    AudioStatus readStreamChannels(AudioObjectId o, const Address &a, QList<quint32> *c) const override
    {
        return m_inner.readStreamChannels(o, a, c);
    }
    AudioStatus writeUInt32(AudioObjectId o, const Address &a, quint32 v) override
    {
        return m_inner.writeUInt32(o, a, v);
    }
    AudioStatus writeFloat32(AudioObjectId o, const Address &a, float v) override
    {
        return m_inner.writeFloat32(o, a, v);
    }
    AudioStatus addListener(AudioObjectId o, const Address &a, Listener l, ListenerId *id) override
    {
        return m_inner.addListener(o, a, std::move(l), id);
    }
    void removeListener(ListenerId id) override { m_inner.removeListener(id); }

private:
    AudioHardware &m_inner;
};
