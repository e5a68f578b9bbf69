/*
 * Turns the sinks and default sink kept by PulseConnection into the AudioOutputs record that
 * callers read, and turns writes on an output id back into requests for a sink. Each changed() of
 * the connection rebuilds the record; one that differs is kept at once and announced from the
 * event loop. The setters look the id up in the connection's kept values, not in the record.
 */
#include "Platform/Linux/PulseAudioHardware.h"

#include "Platform/Linux/PulseConnection.h"

#include <limits>

namespace {

// An output id is the sink's index plus 100, so the largest usable index is 4294967195; the next
// one up would wrap round to id 0.
bool usable(const PulseSink &sink)
{
    return !sink.name.isEmpty() && sink.index <= std::numeric_limits<quint32>::max() - PulseAudioHardware::FirstDevice;
}

AudioOutput outputOf(const PulseSink &sink)
{
    AudioOutput output;
    output.id = sink.index + PulseAudioHardware::FirstDevice;
    output.uid = sink.name;
    output.name = sink.description;
    output.transport = sink.transport;
    // A sink whose volume gives no level keeps AudioOutput's own defaults for volume, mute and
    // what can be set.
    if (const std::optional<double> level = PulseSinks::level(sink.volume)) {
        output.volume = level;
        output.muted = sink.muted;
        output.canSetVolume = true;
        output.canSetMute = true;
    }
    return output;
}

} // namespace

PulseAudioHardware::PulseAudioHardware(PulseConnection &connection, QObject *parent)
    : AudioHardware(parent),
      m_connection(connection)
{
    connect(&m_connection, &PulseConnection::changed, this, &PulseAudioHardware::connectionChanged);
    m_outputs = read();
}

PulseAudioHardware::~PulseAudioHardware() = default;

const AudioOutputs &PulseAudioHardware::outputs() const
{
    // Either may move the kept values, which comes back here through connectionChanged.
    m_connection.takeFirstAnswers();
    m_connection.refreshUnsubscribed();
    return m_outputs;
}

bool PulseAudioHardware::announcesChanges() const
{
    m_connection.takeFirstAnswers();
    // While there is no connection nobody needs to ask again either: becoming ready goes out as
    // changed().
    return !m_connection.isReady() || m_connection.isSubscribed();
}

const PulseSink *PulseAudioHardware::sink(quint32 id) const
{
    // The id is tested before the unsigned subtraction: id 100 is index 0, but id 5 would turn
    // into index 4294967201.
    if (!m_connection.isReady() || id < FirstDevice)
        return nullptr;
    const PulseSink *found = m_connection.sink(id - FirstDevice);
    return found && usable(*found) ? found : nullptr;
}

AudioOutputs PulseAudioHardware::read() const
{
    AudioOutputs outputs;
    if (!m_connection.isReady()) {
        outputs.outputsUnreadable = notRunningText();
        outputs.defaultUnreadable = notRunningText();
        return outputs;
    }
    outputs.canSetDefault = true;
    for (const auto &[index, sink] : m_connection.sinks()) {
        // A sink without channels plays nothing this program can set.
        if (usable(sink) && sink.volume.channels > 0)
            outputs.outputs.append(outputOf(sink));
    }
    if (const PulseSink *sink = m_connection.defaultSink(); sink && usable(*sink))
        outputs.defaultOutput = outputOf(*sink);
    return outputs;
}

void PulseAudioHardware::connectionChanged()
{
    AudioOutputs now = read();
    // The connection also signals for things the record does not show, such as the server's name.
    if (now == m_outputs)
        return;
    // Stored even while an announcement is waiting, so listeners read the latest values once told.
    m_outputs = std::move(now);
    if (m_announcing)
        return;
    // Told after the call that moved it returns; several moves before then are told once.
    m_announcing = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so a move caused by a listener queues an announcement of
            // its own.
            m_announcing = false;
            Q_EMIT changed();
        },
        Qt::QueuedConnection);
}

std::optional<QString> PulseAudioHardware::setVolume(quint32 id, double level)
{
    const PulseSink *target = sink(id);
    if (!target)
        return m_connection.isReady() ? noSuchOutputText() : notRunningText();
    if (target->volume.channels == 0)
        return noControlText();
    if (!m_connection.setSinkVolume(target->index, PulseSinks::withLevel(target->volume, level)))
        return notRunningText();
    return std::nullopt;
}

std::optional<QString> PulseAudioHardware::setMuted(quint32 id, bool muted)
{
    const PulseSink *target = sink(id);
    if (!target)
        return m_connection.isReady() ? noSuchOutputText() : notRunningText();
    if (target->volume.channels == 0)
        return noControlText();
    if (!m_connection.setSinkMute(target->index, muted))
        return notRunningText();
    return std::nullopt;
}

std::optional<QString> PulseAudioHardware::setDefault(quint32 id)
{
    // Tested first, so a null sink below can only mean that the id names no usable sink.
    if (!m_connection.isReady())
        return notRunningText();
    const PulseSink *target = sink(id);
    if (!target)
        return noSuchOutputText();
    if (!m_connection.setDefaultSink(*target))
        return notRunningText();
    return std::nullopt;
}
