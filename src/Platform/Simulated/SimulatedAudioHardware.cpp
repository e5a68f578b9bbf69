/*
 * Keeps a simulated machine's audio devices in memory behind the AudioHardware interface. Requests
 * and whole new states change m_state, and reread() then derives m_outputs from it, so outputs()
 * answers from a finished record. When the record differs, changed() is posted to the scheduler,
 * and m_announcing holds back further posts until that one has run. Scenario JSON takes the same
 * path: the helpers at the top check the values and build a complete State, which goes to
 * setState() once the whole member has parsed.
 */
#include "Platform/Simulated/SimulatedAudioHardware.h"

#include "Base/EnumText.h"
#include "Base/Scheduler.h"
#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QJsonArray>
#include <QtCore/QPointer>

#include <cmath>
#include <utility>

namespace {

// The scenario's names of the transports.
inline constexpr auto TransportTexts = enumText<AudioTransport>({
    {AudioTransport::builtIn, u"builtIn"},
    {AudioTransport::usb, u"usb"},
    {AudioTransport::bluetooth, u"bluetooth"},
    {AudioTransport::bluetoothLE, u"bluetoothLE"},
    {AudioTransport::hdmi, u"hdmi"},
    {AudioTransport::displayPort, u"displayPort"},
    {AudioTransport::network, u"airPlay"},
    {AudioTransport::software, u"virtual"},
});

// Accepts a JSON number only when it equals its own floor and lies between min and max, both
// included: 3.0 passes, 2.5 does not. *out is written on success alone.
bool wholeNumber(const QJsonValue &value, double min, double max, double *out)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number || number < min || number > max)
        return false;
    *out = number;
    return true;
}

// Reads an optional whole number member; a missing key keeps *out.
template<class T>
bool readWhole(const QJsonObject &object, const QString &key, double min, double max, T *out, QString *error)
{
    if (!object.contains(key))
        return true;
    double number = 0;
    // The bounds must fit T, because the number is cast to it without a further check and a double
    // outside an integer type's range has no defined conversion. The message prints them without
    // decimals or exponent, so 4294967295 appears in full.
    if (!wholeNumber(object.value(key), min, max, &number)) {
        *error = QStringLiteral("\"%1\" must be a whole number from %2 to %3")
                     .arg(key)
                     .arg(min, 0, 'f', 0)
                     .arg(max, 0, 'f', 0);
        return false;
    }
    *out = T(number);
    return true;
}

// Null is a valid level meaning that the element has no volume, so it clears *out and still
// succeeds. An absent key is a different case, which parseDevice() tests for before calling.
bool readLevel(const QJsonValue &value, std::optional<float> *out)
{
    if (value.isNull()) {
        out->reset();
        return true;
    }
    if (!value.isDouble() || !std::isfinite(value.toDouble()) || value.toDouble() < 0 || value.toDouble() > 1)
        return false;
    *out = float(value.toDouble());
    return true;
}

bool readFlag(const QJsonValue &value, std::optional<bool> *out)
{
    if (value.isNull()) {
        out->reset();
        return true;
    }
    if (!value.isBool())
        return false;
    *out = value.toBool();
    return true;
}

// Starts from Device's defaults and overwrites what the object gives. The first bad value ends the
// parse with none and a message that begins with the position, such as "devices[1]: ". Unknown
// keys are gathered for the caller and do not fail the device.
std::optional<SimulatedAudioHardware::Device> parseDevice(const QJsonValue &value, int index, QStringList *unknownKeys,
                                                          QString *error)
{
    const QString at = QStringLiteral("devices[%1]").arg(index);
    if (!value.isObject()) {
        *error = at + QStringLiteral(" must be an object");
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    SimulationScenario::collectUnknownKeys(
        object,
        {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("uid"), QStringLiteral("transport"),
         QStringLiteral("alive"), QStringLiteral("hidden"), QStringLiteral("canBeDefault"), QStringLiteral("channels"),
         QStringLiteral("volume"), QStringLiteral("channelVolumes"), QStringLiteral("volumeSettable"),
         QStringLiteral("muted"), QStringLiteral("channelMutes"), QStringLiteral("muteSettable"),
         QStringLiteral("writeError")},
        at + QStringLiteral("."), unknownKeys);

    SimulatedAudioHardware::Device device;
    QString detail;
    auto fail = [&](const QString &message) {
        *error = at + QStringLiteral(": ") + message;
        return std::nullopt;
    };
    if (!object.contains(QStringLiteral("id")))
        return fail(QStringLiteral("\"id\" is required"));
    if (!readWhole(object, QStringLiteral("id"), 0, 4294967295.0, &device.id, &detail))
        return fail(detail);
    if (!SimulationScenario::readOptionalText(object, QStringLiteral("name"), &device.name, &detail)
        || !SimulationScenario::readOptionalText(object, QStringLiteral("uid"), &device.uid, &detail))
        return fail(detail);
    // The defaults apply only to absent keys; a key that is present keeps what readOptionalText()
    // stored. The id must be read by now, since id 41 without a uid key becomes SimulatedDevice41.
    device.name = object.contains(QStringLiteral("name")) ? device.name : QStringLiteral("Audio device");
    device.uid = object.contains(QStringLiteral("uid")) ? device.uid
                                                        : QStringLiteral("SimulatedDevice%1").arg(device.id);
    if (object.contains(QStringLiteral("transport"))) {
        const std::optional<AudioTransport> transport = TransportTexts.fromText(
            object.value(QStringLiteral("transport")).toString());
        if (transport)
            device.transport = *transport;
        else
            return fail(QStringLiteral("\"transport\" must be builtIn, usb, bluetooth, bluetoothLE, hdmi, displayPort, "
                                       "airPlay or virtual"));
    }
    if (!SimulationScenario::readBool(object, QStringLiteral("alive"), &device.alive, &detail)
        || !SimulationScenario::readBool(object, QStringLiteral("hidden"), &device.hidden, &detail)
        || !SimulationScenario::readBool(object, QStringLiteral("canBeDefault"), &device.canBeDefault, &detail)
        || !SimulationScenario::readBool(object, QStringLiteral("volumeSettable"), &device.volumeSettable, &detail)
        || !SimulationScenario::readBool(object, QStringLiteral("muteSettable"), &device.muteSettable, &detail))
        return fail(detail);
    quint32 channels = 2;
    if (!readWhole(object, QStringLiteral("channels"), 0, 64, &channels, &detail)
        || !readWhole(object, QStringLiteral("writeError"), -2147483648.0, 2147483647.0, &device.writeStatus, &detail))
        return fail(detail);
    // All channels go into a single stream buffer, so 6 gives the list {6}. Zero gives an empty
    // list rather than {0}, because an empty list is what marks a device without an output stream.
    device.streams = channels ? QList<quint32>{channels} : QList<quint32>{};

    if (object.contains(QStringLiteral("volume")) && !readLevel(object.value(QStringLiteral("volume")), &device.volume))
        return fail(QStringLiteral("\"volume\" must be a number from 0 to 1, or null"));
    if (object.contains(QStringLiteral("channelVolumes"))) {
        const QJsonValue list = object.value(QStringLiteral("channelVolumes"));
        if (!list.isArray())
            return fail(QStringLiteral("\"channelVolumes\" must be a list"));
        // Channel volumes without a main volume unless one is given too.
        if (!object.contains(QStringLiteral("volume")))
            device.volume.reset();
        // Position in the list is the channel number, so a null is stored as an empty entry
        // instead of being skipped: [null, 0.4] leaves channel 1 without a volume and gives
        // channel 2 0.4.
        for (const QJsonValue &entry : list.toArray()) {
            std::optional<float> level;
            if (!readLevel(entry, &level))
                return fail(QStringLiteral("\"channelVolumes\" entries must be numbers from 0 to 1, or null"));
            device.channelVolumes.append(level);
        }
    }
    if (object.contains(QStringLiteral("muted")) && !readFlag(object.value(QStringLiteral("muted")), &device.muted))
        return fail(QStringLiteral("\"muted\" must be true, false or null"));
    if (object.contains(QStringLiteral("channelMutes"))) {
        const QJsonValue list = object.value(QStringLiteral("channelMutes"));
        if (!list.isArray())
            return fail(QStringLiteral("\"channelMutes\" must be a list"));
        // The default of false would otherwise remain as the main element's mute, which read()
        // prefers to the channels, and the channel mutes would not show in the record.
        if (!object.contains(QStringLiteral("muted")))
            device.muted.reset();
        for (const QJsonValue &entry : list.toArray()) {
            std::optional<bool> flag;
            if (!readFlag(entry, &flag))
                return fail(QStringLiteral("\"channelMutes\" entries must be true, false or null"));
            device.channelMutes.append(flag);
        }
    }
    return device;
}

} // namespace

SimulatedAudioHardware::State SimulatedAudioHardware::defaultState()
{
    State state;
    Device speakers;
    speakers.id = 40;
    speakers.name = QStringLiteral("Built-in Speakers");
    speakers.uid = QStringLiteral("BuiltInSpeakerDevice");
    state.devices.append(speakers);
    state.defaultOutput = speakers.id;
    return state;
}

// m_outputs is read from m_state during initialisation, which works because the header declares
// m_state first. No changed() is posted for this starting record.
SimulatedAudioHardware::SimulatedAudioHardware(Scheduler &scheduler, QObject *parent)
    : AudioHardware(parent),
      m_scheduler(scheduler),
      m_state(defaultState()),
      m_outputs(SimulatedAudioDevices::read(m_state))
{
}

SimulatedAudioHardware::~SimulatedAudioHardware() = default;

// The last step of every change to m_state. The new record is stored before the decision to
// announce it, so outputs() is current even when listeners are refused or an announcement is
// already waiting.
void SimulatedAudioHardware::reread()
{
    AudioOutputs now = SimulatedAudioDevices::read(m_state);
    if (now == m_outputs)
        return;
    m_outputs = std::move(now);
    if (m_announcing || !announcesChanges())
        return;
    // Announced after the call returns; several changes before then are announced once.
    m_announcing = true;
    m_scheduler.post([self = QPointer<SimulatedAudioHardware>(this)] {
        if (!self)
            return;
        // Cleared before the signal, so that a slot which changes the devices again gets a new
        // announcement posted. Listeners are checked a second time because the state may have
        // begun to refuse them since the post.
        self->m_announcing = false;
        if (self->announcesChanges())
            Q_EMIT self->changed();
    });
}

void SimulatedAudioHardware::setState(State state)
{
    if (state == m_state)
        return;
    // Replaced before reread(), so the new listenerStatus decides about announcing: a state that
    // alters a device and refuses listeners at the same time posts nothing.
    m_state = std::move(state);
    reread();
}

std::optional<QString> SimulatedAudioHardware::setVolume(quint32 id, double level)
{
    // The record is reread whether or not the request failed, because a failure on one channel
    // does not mean that no other channel was written. m_writeCount is passed by reference and
    // counts on from earlier requests.
    std::optional<QString> failure = SimulatedAudioDevices::setVolume(m_state, id, level, m_writeCount);
    reread();
    return failure;
}

std::optional<QString> SimulatedAudioHardware::setMuted(quint32 id, bool muted)
{
    std::optional<QString> failure = SimulatedAudioDevices::setMuted(m_state, id, muted, m_writeCount);
    reread();
    return failure;
}

std::optional<QString> SimulatedAudioHardware::setDefault(quint32 id)
{
    std::optional<QString> failure = SimulatedAudioDevices::setDefault(m_state, id, m_writeCount);
    reread();
    return failure;
}

// Parsing and applying are separate steps: the reader works on a copy and returns a closure, so a
// member that fails to parse leaves the devices untouched. Both lambdas hold this, so the hardware
// must be alive when they run.
void SimulatedAudioHardware::registerScenarioMember(SimulationScenario &scenario)
{
    scenario.addObjectMember(
        QStringLiteral("audio"),
        {QStringLiteral("defaultOutput"), QStringLiteral("canSelectOutput"), QStringLiteral("devices"),
         QStringLiteral("errors")},
        [this](const QJsonObject &object, QStringList *unknownKeys) {
            using Parsed = SimulationScenario::Parsed;
            // Starting from the present state makes the member a partial update:
            // {"canSelectOutput": false} changes that setting and keeps the devices, the default
            // output and the error codes.
            State next = m_state;
            QString error;
            if (!readWhole(object, QStringLiteral("defaultOutput"), 0, 4294967295.0, &next.defaultOutput, &error)
                || !SimulationScenario::readBool(object, QStringLiteral("canSelectOutput"), &next.canSelectOutput,
                                                 &error))
                return Parsed::failure(error);
            if (object.contains(QStringLiteral("devices"))) {
                const QJsonValue list = object.value(QStringLiteral("devices"));
                if (!list.isArray())
                    return Parsed::failure(QStringLiteral("\"devices\" must be a list"));
                next.devices.clear();
                const QJsonArray entries = list.toArray();
                for (qsizetype i = 0; i < entries.size(); ++i) {
                    std::optional<Device> parsed = parseDevice(entries.at(i), int(i), unknownKeys, &error);
                    if (!parsed)
                        return Parsed::failure(error);
                    next.devices.append(*parsed);
                }
            }
            if (object.contains(QStringLiteral("errors"))) {
                const QJsonValue errors = object.value(QStringLiteral("errors"));
                if (!errors.isObject())
                    return Parsed::failure(QStringLiteral("\"errors\" must be an object"));
                const QJsonObject codes = errors.toObject();
                SimulationScenario::collectUnknownKeys(codes,
                                                       {QStringLiteral("defaultOutput"), QStringLiteral("deviceList"),
                                                        QStringLiteral("select"), QStringLiteral("listeners")},
                                                       QStringLiteral("errors."), unknownKeys);
                // A code left out is no failure: the errors member describes every failing call.
                next.defaultOutputStatus = next.deviceListStatus = next.selectStatus = next.listenerStatus = 0;
                const double min = -2147483648.0;
                const double max = 2147483647.0;
                if (!readWhole(codes, QStringLiteral("defaultOutput"), min, max, &next.defaultOutputStatus, &error)
                    || !readWhole(codes, QStringLiteral("deviceList"), min, max, &next.deviceListStatus, &error)
                    || !readWhole(codes, QStringLiteral("select"), min, max, &next.selectStatus, &error)
                    || !readWhole(codes, QStringLiteral("listeners"), min, max, &next.listenerStatus, &error))
                    return Parsed::failure(QStringLiteral("errors: ") + error);
            }
            // Captured by value, as the closure outlives this call. The state is swapped in whole,
            // so at most one announcement is posted however many devices changed.
            return Parsed::ok([this, next] { setState(next); });
        });
}
