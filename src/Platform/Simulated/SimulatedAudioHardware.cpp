#include "Platform/Simulated/SimulatedAudioHardware.h"

#include "Base/Scheduler.h"
#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QJsonArray>
#include <QtCore/QPointer>

#include <cmath>
#include <set>
#include <utility>

namespace {

using Address = AudioHardware::Address;
using Selector = AudioHardware::Selector;
using Scope = AudioHardware::Scope;

const std::pair<const char *, quint32> Transports[] = {
    {"builtIn", AudioHardware::fourCC("bltn")},       {"usb", AudioHardware::fourCC("usb ")},
    {"bluetooth", AudioHardware::TransportBluetooth}, {"bluetoothLE", AudioHardware::TransportBluetoothLE},
    {"hdmi", AudioHardware::fourCC("hdmi")},          {"displayPort", AudioHardware::fourCC("dprt")},
    {"airPlay", AudioHardware::fourCC("airp")},       {"virtual", AudioHardware::fourCC("virt")},
};

// The value of an element: element 0 is the main one, 1 to N the channels.
template<class T>
std::optional<T> elementValue(const std::optional<T> &main, const QList<std::optional<T>> &channels, quint32 element)
{
    if (element == 0)
        return main;
    if (element > quint32(channels.size()))
        return std::nullopt;
    return channels.at(qsizetype(element) - 1);
}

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
    device.name = object.contains(QStringLiteral("name")) ? device.name : QStringLiteral("Audio device");
    device.uid = object.contains(QStringLiteral("uid")) ? device.uid
                                                        : QStringLiteral("SimulatedDevice%1").arg(device.id);
    if (object.contains(QStringLiteral("transport"))) {
        const QString name = object.value(QStringLiteral("transport")).toString();
        bool known = false;
        for (const auto &[text, code] : Transports) {
            if (name == QLatin1StringView(text)) {
                device.transport = code;
                known = true;
            }
        }
        if (!known)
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

SimulatedAudioHardware::SimulatedAudioHardware(Scheduler &scheduler) : m_scheduler(scheduler), m_state(defaultState())
{
}

SimulatedAudioHardware::~SimulatedAudioHardware() = default;

const SimulatedAudioHardware::Device *SimulatedAudioHardware::device(AudioObjectId id) const
{
    for (const Device &candidate : m_state.devices) {
        if (candidate.id == id && id != 0 && id != SystemObject)
            return &candidate;
    }
    return nullptr;
}

SimulatedAudioHardware::Device *SimulatedAudioHardware::device(AudioObjectId id)
{
    return const_cast<Device *>(std::as_const(*this).device(id));
}

bool SimulatedAudioHardware::hasProperty(AudioObjectId object, const Address &address) const
{
    if (object == SystemObject)
        return address.selector == Selector::defaultOutputDevice || address.selector == Selector::devices
            || address.selector == Selector::serviceRestarted;
    const Device *found = device(object);
    if (!found)
        return false;
    switch (address.selector) {
    case Selector::volumeScalar:
        return elementValue(found->volume, found->channelVolumes, address.element).has_value();
    case Selector::mute:
        return elementValue(found->muted, found->channelMutes, address.element).has_value();
    case Selector::defaultOutputDevice:
    case Selector::devices:
    case Selector::serviceRestarted:
        return false;
    default:
        return address.element == 0;
    }
}

AudioStatus SimulatedAudioHardware::isSettable(AudioObjectId object, const Address &address, bool *settable) const
{
    if (!hasProperty(object, address))
        return UnknownProperty;
    if (object == SystemObject) {
        *settable = address.selector == Selector::defaultOutputDevice && m_state.canSelectOutput;
        return 0;
    }
    const Device *found = device(object);
    *settable = (address.selector == Selector::volumeScalar && found->volumeSettable)
        || (address.selector == Selector::mute && found->muteSettable);
    return 0;
}

AudioStatus SimulatedAudioHardware::readUInt32(AudioObjectId object, const Address &address, quint32 *value) const
{
    if (object == SystemObject) {
        if (address.selector != Selector::defaultOutputDevice)
            return UnknownProperty;
        if (m_state.defaultOutputStatus)
            return m_state.defaultOutputStatus;
        *value = m_state.defaultOutput;
        return 0;
    }
    const Device *found = device(object);
    if (!found)
        return BadObject;
    switch (address.selector) {
    case Selector::isAlive:
        *value = found->alive;
        return 0;
    case Selector::isHidden:
        *value = found->hidden;
        return 0;
    case Selector::canBeDefault:
        *value = found->canBeDefault;
        return 0;
    case Selector::transportType:
        *value = found->transport;
        return 0;
    case Selector::mute:
        if (const std::optional<bool> muted = elementValue(found->muted, found->channelMutes, address.element)) {
            *value = *muted;
            return 0;
        }
        return UnknownProperty;
    default:
        return UnknownProperty;
    }
}

AudioStatus SimulatedAudioHardware::readFloat32(AudioObjectId object, const Address &address, float *value) const
{
    const Device *found = device(object);
    if (!found)
        return BadObject;
    if (address.selector != Selector::volumeScalar)
        return UnknownProperty;
    const std::optional<float> level = elementValue(found->volume, found->channelVolumes, address.element);
    if (!level)
        return UnknownProperty;
    *value = *level;
    return 0;
}

AudioStatus SimulatedAudioHardware::readText(AudioObjectId object, const Address &address,
                                             std::optional<QString> *value) const
{
    const Device *found = device(object);
    if (!found)
        return BadObject;
    if (address.selector == Selector::name) {
        if (!found->name)
            return UnknownProperty;
        *value = found->name;
        return 0;
    }
    if (address.selector == Selector::uid) {
        if (!found->uid)
            return UnknownProperty;
        *value = found->uid;
        return 0;
    }
    return UnknownProperty;
}

AudioStatus SimulatedAudioHardware::dataSize(AudioObjectId object, const Address &address, quint32 *bytes) const
{
    if (object == SystemObject && address.selector == Selector::devices) {
        if (m_state.deviceListStatus)
            return m_state.deviceListStatus;
        *bytes = quint32(m_state.devices.size()) * 4;
        return 0;
    }
    return UnknownProperty;
}

AudioStatus SimulatedAudioHardware::readObjectList(AudioObjectId object, const Address &address, quint32 capacityBytes,
                                                   QList<AudioObjectId> *ids) const
{
    if (object != SystemObject || address.selector != Selector::devices)
        return UnknownProperty;
    if (m_state.deviceListStatus)
        return m_state.deviceListStatus;
    ids->clear();
    for (const Device &entry : m_state.devices) {
        if (quint32(ids->size() + 1) * 4 > capacityBytes)
            break;
        ids->append(entry.id);
    }
    return 0;
}

AudioStatus SimulatedAudioHardware::readStreamChannels(AudioObjectId object, const Address &address,
                                                       QList<quint32> *channelsPerBuffer) const
{
    const Device *found = device(object);
    if (!found)
        return BadObject;
    if (address.selector != Selector::streamConfiguration)
        return UnknownProperty;
    *channelsPerBuffer = found->streams;
    return 0;
}

template<class Change> void SimulatedAudioHardware::change(Change &&apply)
{
    std::map<ListenerId, QString> before;
    for (const auto &[id, registration] : m_listeners)
        before.emplace(id, answer(registration.object, registration.address));
    apply();
    std::set<ListenerId> moved;
    for (const auto &[id, registration] : m_listeners) {
        if (before.at(id) != answer(registration.object, registration.address))
            moved.insert(id);
    }
    for (ListenerId id : moved) {
        // Delivered after the call returns; a listener removed meanwhile hears nothing.
        m_scheduler.post([this, id] {
            const auto found = m_listeners.find(id);
            if (found == m_listeners.end())
                return;
            const Listener listener = found->second.listener;
            listener({found->second.address});
        });
    }
}

AudioStatus SimulatedAudioHardware::writeUInt32(AudioObjectId object, const Address &address, quint32 value)
{
    if (object == SystemObject) {
        if (address.selector != Selector::defaultOutputDevice)
            return UnknownProperty;
        if (!m_state.canSelectOutput)
            return IllegalOperation;
        if (m_state.selectStatus)
            return m_state.selectStatus;
        const Device *target = device(value);
        if (!target || !target->alive || !target->canBeDefault)
            return BadObject;
        ++m_writeCount;
        change([&] { m_state.defaultOutput = value; });
        return 0;
    }
    Device *found = device(object);
    if (!found)
        return BadObject;
    if (address.selector != Selector::mute || !hasProperty(object, address))
        return UnknownProperty;
    if (!found->muteSettable)
        return IllegalOperation;
    if (found->writeStatus)
        return found->writeStatus;
    ++m_writeCount;
    change([&] {
        if (address.element == 0)
            found->muted = value != 0;
        else
            found->channelMutes[qsizetype(address.element) - 1] = value != 0;
    });
    return 0;
}

AudioStatus SimulatedAudioHardware::writeFloat32(AudioObjectId object, const Address &address, float value)
{
    Device *found = device(object);
    if (!found)
        return BadObject;
    if (address.selector != Selector::volumeScalar || !hasProperty(object, address))
        return UnknownProperty;
    if (!found->volumeSettable)
        return IllegalOperation;
    if (found->writeStatus)
        return found->writeStatus;
    ++m_writeCount;
    const float level = std::clamp(value, 0.0f, 1.0f);
    change([&] {
        if (address.element == 0)
            found->volume = level;
        else
            found->channelVolumes[qsizetype(address.element) - 1] = level;
    });
    return 0;
}

AudioStatus SimulatedAudioHardware::addListener(AudioObjectId object, const Address &address, Listener listener,
                                                ListenerId *id)
{
    if (m_state.listenerStatus)
        return m_state.listenerStatus;
    if (object != SystemObject && !device(object))
        return BadObject;
    *id = m_nextListener++;
    m_listeners.emplace(*id, Registration{object, address, std::move(listener)});
    return 0;
}

void SimulatedAudioHardware::removeListener(ListenerId id) { m_listeners.erase(id); }

void SimulatedAudioHardware::setState(State state)
{
    if (state == m_state)
        return;
    change([&] { m_state = std::move(state); });
}

void SimulatedAudioHardware::registerScenarioMember(SimulationScenario &scenario)
{
    scenario.addObjectMember(
        QStringLiteral("audio"),
        {QStringLiteral("defaultOutput"), QStringLiteral("canSelectOutput"), QStringLiteral("devices"),
         QStringLiteral("errors")},
        [this](const QJsonObject &object, QStringList *unknownKeys) {
            using Parsed = SimulationScenario::Parsed;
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
            return Parsed::ok([this, next] { setState(next); });
        });
}
