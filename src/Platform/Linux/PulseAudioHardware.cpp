#include "Platform/Linux/PulseAudioHardware.h"

#include "Platform/Linux/PulseConnection.h"

#include <limits>

namespace {

using Selector = AudioHardware::Selector;
using Scope = AudioHardware::Scope;

bool mainElement(const AudioHardware::Address &address) { return address.element == 0; }

bool systemProperty(Selector selector)
{
    return selector == Selector::defaultOutputDevice || selector == Selector::devices
        || selector == Selector::serviceRestarted;
}

} // namespace

PulseAudioHardware::PulseAudioHardware(PulseConnection &connection, QObject *parent)
    : QObject(parent),
      m_connection(connection)
{
    connect(&m_connection, &PulseConnection::changed, this, &PulseAudioHardware::connectionChanged);
}

PulseAudioHardware::~PulseAudioHardware() = default;

const PulseSink *PulseAudioHardware::device(AudioObjectId object) const
{
    m_connection.takeFirstAnswers();
    if (!m_connection.isReady() || object < FirstDevice)
        return nullptr;
    const PulseSink *sink = m_connection.sink(object - FirstDevice);
    return sink && !sink->name.isEmpty() ? sink : nullptr;
}

QList<AudioObjectId> PulseAudioHardware::deviceIds() const
{
    QList<AudioObjectId> ids;
    for (const auto &[index, sink] : m_connection.sinks()) {
        if (!sink.name.isEmpty() && index <= std::numeric_limits<AudioObjectId>::max() - FirstDevice)
            ids.append(index + FirstDevice);
    }
    return ids;
}

bool PulseAudioHardware::hasProperty(AudioObjectId object, const Address &address) const
{
    m_connection.takeFirstAnswers();
    if (object == SystemObject)
        return systemProperty(address.selector) && mainElement(address);
    const PulseSink *sink = device(object);
    if (!sink || systemProperty(address.selector) || !mainElement(address))
        return false;
    if (address.selector == Selector::volumeScalar || address.selector == Selector::mute
        || address.selector == Selector::streamConfiguration)
        return sink->volume.channels > 0;
    return true;
}

AudioStatus PulseAudioHardware::isSettable(AudioObjectId object, const Address &address, bool *settable) const
{
    m_connection.takeFirstAnswers();
    if (object == SystemObject && !m_connection.isReady())
        return NotRunning;
    if (!hasProperty(object, address))
        return UnknownProperty;
    *settable = address.selector == Selector::defaultOutputDevice || address.selector == Selector::volumeScalar
        || address.selector == Selector::mute;
    return 0;
}

AudioStatus PulseAudioHardware::readUInt32(AudioObjectId object, const Address &address, quint32 *value) const
{
    if (object == SystemObject) {
        if (address.selector != Selector::defaultOutputDevice)
            return UnknownProperty;
        m_connection.takeFirstAnswers();
        if (!m_connection.isReady())
            return NotRunning;
        // Without change reports, each read of the default asks the server again.
        m_connection.refreshUnsubscribed();
        const PulseSink *sink = m_connection.defaultSink();
        *value = sink && device(sink->index + FirstDevice) ? sink->index + FirstDevice : 0;
        return 0;
    }
    const PulseSink *sink = device(object);
    if (!sink)
        return BadObject;
    if (!hasProperty(object, address))
        return UnknownProperty;
    switch (address.selector) {
    case Selector::isAlive:
    case Selector::canBeDefault:
        *value = 1;
        return 0;
    case Selector::isHidden:
        *value = 0;
        return 0;
    case Selector::transportType:
        *value = sink->transport;
        return 0;
    case Selector::mute:
        *value = sink->muted ? 1 : 0;
        return 0;
    default:
        return UnknownProperty;
    }
}

AudioStatus PulseAudioHardware::readFloat32(AudioObjectId object, const Address &address, float *value) const
{
    const PulseSink *sink = device(object);
    if (!sink)
        return BadObject;
    if (address.selector != Selector::volumeScalar || !hasProperty(object, address))
        return UnknownProperty;
    const std::optional<double> level = PulseSinks::level(sink->volume);
    if (!level)
        return UnknownProperty;
    *value = float(*level);
    return 0;
}

AudioStatus PulseAudioHardware::readText(AudioObjectId object, const Address &address,
                                         std::optional<QString> *value) const
{
    const PulseSink *sink = device(object);
    if (!sink)
        return BadObject;
    if (address.selector == Selector::uid) {
        *value = sink->name;
        return 0;
    }
    if (address.selector == Selector::name && !sink->description.isEmpty()) {
        *value = sink->description;
        return 0;
    }
    return UnknownProperty;
}

AudioStatus PulseAudioHardware::dataSize(AudioObjectId object, const Address &address, quint32 *bytes) const
{
    if (object != SystemObject || address.selector != Selector::devices)
        return UnknownProperty;
    m_connection.takeFirstAnswers();
    if (!m_connection.isReady())
        return NotRunning;
    *bytes = quint32(deviceIds().size()) * 4;
    return 0;
}

AudioStatus PulseAudioHardware::readObjectList(AudioObjectId object, const Address &address, quint32 capacityBytes,
                                               QList<AudioObjectId> *ids) const
{
    if (object != SystemObject || address.selector != Selector::devices)
        return UnknownProperty;
    m_connection.takeFirstAnswers();
    if (!m_connection.isReady())
        return NotRunning;
    *ids = deviceIds();
    if (quint64(ids->size()) * 4 > capacityBytes)
        ids->resize(qsizetype(capacityBytes / 4));
    return 0;
}

AudioStatus PulseAudioHardware::readStreamChannels(AudioObjectId object, const Address &address,
                                                   QList<quint32> *channelsPerBuffer) const
{
    const PulseSink *sink = device(object);
    if (!sink)
        return BadObject;
    if (address.selector != Selector::streamConfiguration || !hasProperty(object, address))
        return UnknownProperty;
    *channelsPerBuffer = {sink->volume.channels};
    return 0;
}

AudioStatus PulseAudioHardware::writeUInt32(AudioObjectId object, const Address &address, quint32 value)
{
    if (object == SystemObject) {
        if (address.selector != Selector::defaultOutputDevice)
            return UnknownProperty;
        if (!m_connection.isReady())
            return NotRunning;
        const PulseSink *target = device(value);
        if (!target)
            return BadObject;
        return m_connection.setDefaultSink(*target) ? 0 : NotRunning;
    }
    const PulseSink *sink = device(object);
    if (!sink)
        return m_connection.isReady() ? BadObject : NotRunning;
    if (address.selector != Selector::mute || !hasProperty(object, address))
        return UnknownProperty;
    return m_connection.setSinkMute(sink->index, value != 0) ? 0 : NotRunning;
}

AudioStatus PulseAudioHardware::writeFloat32(AudioObjectId object, const Address &address, float value)
{
    const PulseSink *sink = device(object);
    if (!sink)
        return m_connection.isReady() ? BadObject : NotRunning;
    if (address.selector != Selector::volumeScalar || !hasProperty(object, address))
        return UnknownProperty;
    const pa_cvolume volume = PulseSinks::withLevel(sink->volume, double(value));
    return m_connection.setSinkVolume(sink->index, volume) ? 0 : NotRunning;
}

AudioStatus PulseAudioHardware::addListener(AudioObjectId object, const Address &address, Listener listener,
                                            ListenerId *id)
{
    m_connection.takeFirstAnswers();
    // A server that will not report changes has them read on the audio poll instead.
    if (m_connection.isReady() && !m_connection.isSubscribed())
        return IllegalOperation;
    const ListenerId assigned = m_nextListener++;
    m_listeners.emplace(assigned, Registration{object, address, std::move(listener), changeText(object, address)});
    *id = assigned;
    return 0;
}

void PulseAudioHardware::removeListener(ListenerId id) { m_listeners.erase(id); }

QString PulseAudioHardware::changeText(AudioObjectId object, const Address &address) const
{
    // A restart is a new connection.
    if (object == SystemObject && address.selector == Selector::serviceRestarted)
        return QString::number(m_connection.epoch());
    return answer(object, address);
}

void PulseAudioHardware::connectionChanged()
{
    for (auto &[id, registration] : m_listeners) {
        QString now = changeText(registration.object, registration.address);
        if (now == registration.answer)
            continue;
        registration.answer = std::move(now);
        // Told after the call that moved it returns; a listener removed meanwhile hears nothing.
        QMetaObject::invokeMethod(
            this,
            [this, id = id] {
                const auto found = m_listeners.find(id);
                if (found == m_listeners.end())
                    return;
                const Listener listener = found->second.listener;
                listener({found->second.address});
            },
            Qt::QueuedConnection);
    }
}
