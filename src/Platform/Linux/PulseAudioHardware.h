#pragma once

#include "Platform/AudioHardware.h"

#include <QtCore/QObject>

#include <map>

class PulseConnection;
struct PulseSink;

// The audio hardware as the sound server shows it: every sink is an output device, the server's
// default sink is the default output. Each sink has a main volume (its loudest channel, the
// server's 100% being 1; a write keeps the channels' balance) and a main mute. Reads answer from
// the connection's kept values; listeners hear of every answer that moved, after the call that
// moved it, and of every loss and fresh start of the connection as a service restart.
class PulseAudioHardware final : public QObject, public AudioHardware
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PulseAudioHardware)
public:
    // The connection must outlive the hardware.
    explicit PulseAudioHardware(PulseConnection &connection, QObject *parent = nullptr);
    ~PulseAudioHardware() override;

    // Device ids are the sinks' indexes moved past the system object and "none".
    static constexpr AudioObjectId FirstDevice = 100;

    // The audio system's codes for a server that is not there, an object that is not, a property
    // the object lacks and a request that cannot be made.
    static constexpr AudioStatus NotRunning = AudioStatus(fourCC("stop"));
    static constexpr AudioStatus BadObject = AudioStatus(fourCC("!obj"));
    static constexpr AudioStatus UnknownProperty = AudioStatus(fourCC("who?"));
    static constexpr AudioStatus IllegalOperation = AudioStatus(fourCC("nope"));

    bool hasProperty(AudioObjectId object, const Address &address) const override;
    AudioStatus isSettable(AudioObjectId object, const Address &address, bool *settable) const override;
    AudioStatus readUInt32(AudioObjectId object, const Address &address, quint32 *value) const override;
    AudioStatus readFloat32(AudioObjectId object, const Address &address, float *value) const override;
    AudioStatus readText(AudioObjectId object, const Address &address, std::optional<QString> *value) const override;
    AudioStatus dataSize(AudioObjectId object, const Address &address, quint32 *bytes) const override;
    AudioStatus readObjectList(AudioObjectId object, const Address &address, quint32 capacityBytes,
                               QList<AudioObjectId> *ids) const override;
    AudioStatus readStreamChannels(AudioObjectId object, const Address &address,
                                   QList<quint32> *channelsPerBuffer) const override;
    AudioStatus writeUInt32(AudioObjectId object, const Address &address, quint32 value) override;
    AudioStatus writeFloat32(AudioObjectId object, const Address &address, float value) override;
    AudioStatus addListener(AudioObjectId object, const Address &address, Listener listener, ListenerId *id) override;
    void removeListener(ListenerId id) override;

private:
    struct Registration
    {
        AudioObjectId object = 0;
        Address address;
        Listener listener;
        QString answer;
    };

    // The sink behind a device id, when the server is there and lists it with a usable name.
    const PulseSink *device(AudioObjectId object) const;
    QList<AudioObjectId> deviceIds() const;
    // What a listener's answer is compared by; a restart answers with the connection's epoch.
    QString changeText(AudioObjectId object, const Address &address) const;
    void connectionChanged();

    PulseConnection &m_connection;
    std::map<ListenerId, Registration> m_listeners;
    ListenerId m_nextListener = 1;
};
