/*
 * Reads and changes simulated sound outputs held in a State that the caller owns; nothing is kept
 * here between calls. Reading turns devices into output records, and the setters look a device up,
 * check that the change is allowed and then write to the same State. Both sides pick the elements
 * of a volume or mute control by the same rule, so a write reaches the values that a read reports.
 * Setters return no value on success and a description on failure, and add to the caller's count
 * of writes.
 */
#include "Platform/Simulated/SimulatedAudioDevices.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <cmath>

namespace SimulatedAudioDevices {

namespace {

const Device *find(const State &state, quint32 id)
{
    // 0 names no device and 1 the system itself.
    if (id <= 1)
        return nullptr;
    for (const Device &candidate : state.devices) {
        if (candidate.id == id)
            return &candidate;
    }
    return nullptr;
}

// The constant view selects the other overload; without it this function would call itself.
// Casting back is allowed because the state passed in is not constant.
Device *find(State &state, quint32 id) { return const_cast<Device *>(find(std::as_const(state), id)); }

// The output channels of a device, numbered from 1; none when its layout is not believed.
quint32 channelCount(const Device &device)
{
    // Summed in 64 bits so that large stream counts cannot wrap round to a believable total. A
    // total above MaxChannels yields 0, which also makes the device unselectable.
    quint64 total = 0;
    for (quint32 channels : device.streams)
        total += channels;
    return total > MaxChannels ? 0 : quint32(total);
}

// The value of an element: 0 is the main one, 1 to N the channels.
template<class T>
std::optional<T> element(const std::optional<T> &main, const QList<std::optional<T>> &channels, quint32 index)
{
    if (index == 0)
        return main;
    // The list may be shorter than the device's channel count; channels beyond its end simply lack
    // the control.
    if (index > quint32(channels.size()))
        return std::nullopt;
    return channels.at(qsizetype(index) - 1);
}

std::optional<float> volumeOf(const Device &device, quint32 index)
{
    const std::optional<float> level = element(device.volume, device.channelVolumes, index);
    // A level that is not finite counts as no control, which keeps it out of the comparisons and
    // ratios below.
    if (!level || !std::isfinite(*level))
        return std::nullopt;
    return level;
}

std::optional<bool> muteOf(const Device &device, quint32 index)
{
    return element(device.muted, device.channelMutes, index);
}

// The elements a control is read and written through: the main element when it has the control,
// else every channel that has it.
template<class Read> QList<quint32> controlElements(const Device &device, Read read)
{
    // With no main value and three channels of which the second has none, the result is 1 and 3.
    // An empty result means the device lacks the control.
    if (read(device, 0))
        return {0};
    QList<quint32> elements;
    const quint32 channels = channelCount(device);
    for (quint32 channel = 1; channel <= channels; ++channel) {
        if (read(device, channel))
            elements.append(channel);
    }
    return elements;
}

AudioOutput outputOf(const Device &device)
{
    AudioOutput output;
    output.id = device.id;
    output.uid = device.uid.value_or(QString());
    output.name = device.name.value_or(QString());
    output.transport = device.transport;
    const QList<quint32> volumes = controlElements(device, volumeOf);
    if (!volumes.isEmpty()) {
        // The elements listed are those that gave a value, so reading them again and dereferencing
        // holds. Channels at 0.2 and 0.6 are reported as 0.6.
        float loudest = *volumeOf(device, volumes.first());
        for (quint32 index : volumes)
            loudest = std::max(loudest, *volumeOf(device, index));
        output.volume = double(loudest);
        output.canSetVolume = device.volumeSettable;
    }
    const QList<quint32> mutes = controlElements(device, muteOf);
    if (!mutes.isEmpty()) {
        // One channel still sounding makes the device unmuted: true and false give false.
        output.muted = std::all_of(mutes.cbegin(), mutes.cend(),
                                   [&device](quint32 index) { return *muteOf(device, index); });
        output.canSetMute = device.muteSettable;
    }
    return output;
}

// Decides what is listed as a choice. The current default is reported without this test, so a
// hidden device can appear there.
bool selectable(const Device &device)
{
    return device.id > 1 && device.alive && !device.hidden && device.canBeDefault && channelCount(device) > 0
        && device.uid && !device.uid->isEmpty();
}

std::optional<QString> joined(const QStringList &failures)
{
    if (failures.isEmpty())
        return std::nullopt;
    return failures.join(QStringLiteral(", "));
}

} // namespace

QString statusDescription(Status status)
{
    switch (status) {
    case NotRunning:
        return QStringLiteral("the sound server is not running");
    case BadObject:
        return QStringLiteral("no such audio device");
    case UnknownProperty:
        return QStringLiteral("the device has no such property");
    case IllegalOperation:
        return QStringLiteral("the request cannot be made");
    default:
        break;
    }
    const auto bits = quint32(status);
    QString characters;
    for (int shift = 24; shift >= 0; shift -= 8) {
        // Takes the bytes from the highest down. 1633837924 is 0x61626364 and becomes "1633837924
        // ('abcd')"; 5 starts with a zero byte, which is not printable, so it stays "5".
        const auto byte = quint8(bits >> shift);
        if (byte < 32 || byte > 126)
            return QString::number(status);
        characters.append(QChar(byte));
    }
    return QStringLiteral("%1 ('%2')").arg(status).arg(characters);
}

AudioOutputs read(const State &state)
{
    AudioOutputs outputs;
    outputs.canSetDefault = state.canSelectOutput;
    // A failed device list does not stop the default output from being read; the two report their
    // errors separately.
    if (state.deviceListStatus != 0) {
        outputs.outputsUnreadable = statusDescription(state.deviceListStatus);
    } else {
        for (const Device &device : state.devices) {
            if (selectable(device))
                outputs.outputs.append(outputOf(device));
        }
    }
    // A default that names no device, or one that is not alive, leaves both the output and the
    // error unset.
    if (state.defaultOutputStatus != 0) {
        outputs.defaultUnreadable = statusDescription(state.defaultOutputStatus);
    } else if (const Device *device = find(state, state.defaultOutput); device && device->alive) {
        outputs.defaultOutput = outputOf(*device);
    }
    return outputs;
}

std::optional<QString> setVolume(State &state, quint32 id, double level, int &writes)
{
    Device *device = find(state, id);
    if (!device)
        return statusDescription(BadObject);
    const QList<quint32> elements = controlElements(*device, volumeOf);
    if (elements.isEmpty())
        return statusDescription(UnknownProperty);
    if (!device->volumeSettable)
        return statusDescription(IllegalOperation);
    // Levels outside the range are clamped, so 1.5 becomes 1; infinities and not-a-number become
    // 0.
    const float target = std::isfinite(level) ? float(std::clamp(level, 0.0, 1.0)) : 0.0f;
    // All old levels are collected before the first write, since the ratios must not use values
    // already changed.
    QList<float> current;
    for (quint32 index : elements)
        current.append(*volumeOf(*device, index));
    const float loudest = *std::max_element(current.cbegin(), current.cend());
    QStringList failures;
    // Channels at 0.2 and 0.4 with a target of 0.8 become 0.4 and 0.8. If the loudest is 0 there
    // is no balance to keep, and each channel gets the target itself.
    for (qsizetype i = 0; i < elements.size(); ++i) {
        // Channels keep their balance: each moves in proportion to the loudest.
        const float value = loudest > 0 && elements.size() > 1 ? target * current.at(i) / loudest : target;
        // A refused write changes nothing and is not counted. Its text is added once per element,
        // so two channels repeat it.
        if (device->writeStatus != 0) {
            failures.append(statusDescription(device->writeStatus));
            continue;
        }
        ++writes;
        // A channel stored below 0 beside a positive one would give a negative result, which is
        // raised to 0 here.
        const float clamped = std::clamp(value, 0.0f, 1.0f);
        if (elements.at(i) == 0)
            device->volume = clamped;
        else
            device->channelVolumes[qsizetype(elements.at(i)) - 1] = clamped;
    }
    return joined(failures);
}

std::optional<QString> setMuted(State &state, quint32 id, bool muted, int &writes)
{
    Device *device = find(state, id);
    if (!device)
        return statusDescription(BadObject);
    // Either the main mute alone or the channel mutes are written, never both; all elements found
    // get the same value.
    const QList<quint32> elements = controlElements(*device, muteOf);
    if (elements.isEmpty())
        return statusDescription(UnknownProperty);
    if (!device->muteSettable)
        return statusDescription(IllegalOperation);
    QStringList failures;
    for (quint32 index : elements) {
        if (device->writeStatus != 0) {
            failures.append(statusDescription(device->writeStatus));
            continue;
        }
        ++writes;
        if (index == 0)
            device->muted = muted;
        else
            device->channelMutes[qsizetype(index) - 1] = muted;
    }
    return joined(failures);
}

std::optional<QString> setDefault(State &state, quint32 id, int &writes)
{
    // The general refusals come before the lookup, so an unknown device reports them first when
    // they apply.
    if (!state.canSelectOutput)
        return statusDescription(IllegalOperation);
    if (state.selectStatus != 0)
        return statusDescription(state.selectStatus);
    const Device *target = find(state, id);
    if (!target || !target->alive || !target->canBeDefault)
        return statusDescription(BadObject);
    // Reached after all checks have passed, so a refusal leaves the default as it was. Choosing
    // the current default again still counts as a write.
    ++writes;
    state.defaultOutput = id;
    return std::nullopt;
}

} // namespace SimulatedAudioDevices
