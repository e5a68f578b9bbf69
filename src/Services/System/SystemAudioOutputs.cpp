#include "Services/System/SystemAudioOutputs.h"

#include "Base/MivoNaturalOrder.h"
#include "Services/System/SystemAudioEvidence.h"

#include <QtCore/QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

using Address = AudioHardware::Address;
using Selector = AudioHardware::Selector;
using Scope = AudioHardware::Scope;

constexpr quint32 MaxListBytes = SystemAudioProperties::MaxListBytes;

const QString AudioArea = QStringLiteral("audio");
const QString OutputsArea = QStringLiteral("audioOutputs");
const QString ReadKey = QStringLiteral("audioRead");
const QString DevicesReadKey = QStringLiteral("audioDevicesRead");
const QString ControlKey = QStringLiteral("audioControl");
const QString RouteKey = QStringLiteral("audioRoute");

Address global(Selector selector) { return SystemAudioProperties::global(selector); }
Address output(Selector selector, quint32 element = 0) { return SystemAudioProperties::output(selector, element); }

bool isBluetoothTransport(quint32 transport)
{
    return transport == AudioHardware::TransportBluetooth || transport == AudioHardware::TransportBluetoothLE;
}

} // namespace

SystemAudioOutputs::SystemAudioOutputs(AudioHardware *audio, SystemAudioEvidence &evidence, SystemReadHost &host)
    : m_audio(audio),
      m_evidence(evidence),
      m_host(host),
      m_properties(audio),
      m_listeners(audio, m_properties, [this](bool fromSystemObject) {
          m_host.scheduleRead(
              fromSystemObject ? SystemReadHost::Audio | SystemReadHost::Bluetooth : SystemReadHost::Audio, 40ms);
      })
{
}

bool SystemAudioOutputs::needsPolling() const
{
    return m_listeners.systemNeedsPolling() || m_listeners.deviceNeedsPolling() || m_devicesNeedPolling
        || m_listeners.outputsNeedPolling();
}

// --- Reading

void SystemAudioOutputs::read(SystemState &next)
{
    SystemAudioEvidence::Scope evidence(m_evidence, QStringLiteral("audio"));
    readOutputDevices(next);

    quint32 device = 0;
    AudioStatus status = -1;
    if (m_audio)
        status = m_audio->readUInt32(AudioHardware::SystemObject, global(Selector::defaultOutputDevice), &device);
    if (status != 0)
        device = 0;

    m_listeners.followDefaultOutput(device);

    next.outputDevice.clear();
    next.outputDeviceUID.clear();
    next.outputDeviceID.reset();
    next.audioOutputIsBluetooth = false;
    next.volumeAvailable = false;
    next.canSetVolume = false;
    next.muteAvailable = false;
    next.canSetMute = false;

    if (status != 0) {
        m_listeners.setDeviceNeedsPolling(true);
        next.capabilityMessages.insert(AudioArea,
                                       QStringLiteral("The sound server could not read the default output device."));
        m_host.setError(ReadKey,
                        QStringLiteral("The sound server could not read the default output device: ")
                            + SystemAudioProperties::statusDescription(status) + u'.');
        return;
    }
    if (device == 0 || m_properties.readUInt32(device, global(Selector::isAlive)) != 1u) {
        m_listeners.setDeviceNeedsPolling(device != 0);
        next.capabilityMessages.insert(AudioArea, QStringLiteral("No default audio output is connected."));
        m_host.setError(ReadKey, std::nullopt);
        return;
    }

    next.outputDevice = m_properties.readString(device, Selector::name).value_or(QStringLiteral("Audio output"));
    next.outputDeviceID = device;
    next.outputDeviceUID = m_properties.readString(device, Selector::uid).value_or(QString());
    next.audioOutputIsBluetooth = isBluetoothTransport(
        m_properties.readUInt32(device, global(Selector::transportType)).value_or(0));

    // The candidates are the main element when it reads, else every readable channel.
    const QList<Address> volumeCandidates = m_properties.volumeAddresses(device, false);
    QList<float> volumes;
    for (const Address &address : std::as_const(volumeCandidates)) {
        if (const std::optional<float> level = m_properties.readFloat(device, address))
            volumes.append(*level);
    }
    if (!volumes.isEmpty()) {
        next.volume = std::min(1.0, std::max(0.0, double(*std::max_element(volumes.cbegin(), volumes.cend()))));
        next.volumeAvailable = true;
    }
    const qsizetype writableVolumes = m_properties.volumeAddresses(device, true).size();
    next.canSetVolume = writableVolumes > 0 && writableVolumes == volumes.size();

    const QList<Address> muteCandidates = m_properties.muteAddresses(device, false);
    QList<quint32> mutes;
    for (const Address &address : std::as_const(muteCandidates)) {
        if (const std::optional<quint32> flag = m_properties.readUInt32(device, address))
            mutes.append(*flag);
    }
    next.muteAvailable = !mutes.isEmpty();
    if (!mutes.isEmpty())
        next.isMuted = std::all_of(mutes.cbegin(), mutes.cend(), [](quint32 flag) { return flag != 0; });
    const qsizetype writableMutes = m_properties.muteAddresses(device, true).size();
    next.canSetMute = writableMutes > 0 && writableMutes == mutes.size();

    if (next.canSetVolume)
        next.capabilityMessages.remove(AudioArea);
    else
        next.capabilityMessages.insert(
            AudioArea, QStringLiteral("This audio output has fixed volume or requires its own volume controls."));
    m_host.setError(ReadKey, std::nullopt);
}

void SystemAudioOutputs::readOutputDevices(SystemState &next)
{
    SystemAudioEvidence::Scope evidence(m_evidence, QStringLiteral("audioOutputs"));
    next.outputDevices.clear();
    next.canSelectOutputDevice = false;

    const QString unlisted = QStringLiteral("The sound server could not list available audio outputs.");
    const Address devicesAddress = global(Selector::devices);
    quint32 bytes = 0;
    const AudioStatus sizeStatus = m_audio ? m_audio->dataSize(AudioHardware::SystemObject, devicesAddress, &bytes)
                                           : -1;
    if (sizeStatus != 0 || bytes > MaxListBytes || bytes % 4 != 0) {
        m_devicesNeedPolling = true;
        next.capabilityMessages.insert(OutputsArea, unlisted);
        m_host.setError(DevicesReadKey, QStringLiteral("The sound server could not read the audio device list size."));
        return;
    }
    QList<AudioObjectId> ids;
    if (bytes > 0) {
        const AudioStatus status = m_audio->readObjectList(AudioHardware::SystemObject, devicesAddress, bytes, &ids);
        // A list longer than the size just given is as untrustworthy as a failed read.
        if (status != 0 || quint64(ids.size()) * 4 > bytes) {
            m_devicesNeedPolling = true;
            next.capabilityMessages.insert(OutputsArea, unlisted);
            m_host.setError(DevicesReadKey,
                            QStringLiteral("The sound server could not read the audio device list: ")
                                + SystemAudioProperties::statusDescription(status) + u'.');
            return;
        }
    }
    m_devicesNeedPolling = false;
    m_listeners.followOutputs(ids);

    QList<MivoAudioOutput> outputs;
    for (AudioObjectId id : std::as_const(ids)) {
        if (id == 0 || m_properties.readUInt32(id, global(Selector::isAlive)) != 1u
            || m_properties.readUInt32(id, global(Selector::isHidden)) == 1u
            || m_properties.readUInt32(id, output(Selector::canBeDefault)) != 1u
            || m_properties.outputElements(id).isEmpty())
            continue;
        const std::optional<QString> uid = m_properties.readString(id, Selector::uid);
        if (!uid || uid->isEmpty())
            continue;
        MivoAudioOutput entry;
        entry.id = id;
        entry.name = m_properties.readString(id, Selector::name).value_or(QStringLiteral("Audio output"));
        entry.uid = *uid;
        entry.isBluetooth = isBluetoothTransport(
            m_properties.readUInt32(id, global(Selector::transportType)).value_or(0));
        outputs.append(entry);
    }
    std::sort(outputs.begin(), outputs.end(), [](const MivoAudioOutput &a, const MivoAudioOutput &b) {
        const int order = naturalCompare(a.name, b.name);
        return order != 0 ? order < 0 : a.id < b.id;
    });
    next.outputDevices = outputs;

    const Address defaultAddress = global(Selector::defaultOutputDevice);
    bool settable = false;
    if (outputs.isEmpty()) {
        next.capabilityMessages.insert(OutputsArea, QStringLiteral("No selectable audio output is connected."));
    } else if (m_audio->hasProperty(AudioHardware::SystemObject, defaultAddress)
               && m_audio->isSettable(AudioHardware::SystemObject, defaultAddress, &settable) == 0) {
        next.canSelectOutputDevice = settable;
        if (settable)
            next.capabilityMessages.remove(OutputsArea);
        else
            next.capabilityMessages.insert(OutputsArea, QStringLiteral("The default audio output is read-only."));
    } else {
        next.capabilityMessages.insert(OutputsArea, QStringLiteral("The default audio output is read-only."));
    }
    m_host.setError(DevicesReadKey, std::nullopt);
}

// --- Writes

bool SystemAudioOutputs::matchesAudioTarget(std::optional<quint32> expectedDeviceID,
                                            const std::optional<QString> &expectedUID) const
{
    if (!expectedDeviceID)
        return true;
    return m_host.state().outputDeviceID == expectedDeviceID && expectedUID
        && m_host.state().outputDeviceUID == *expectedUID;
}

SystemAudioOutputs::OperationResult SystemAudioOutputs::writeVolume(std::optional<double> absolute, double delta,
                                                                    std::optional<quint32> expectedDeviceID,
                                                                    const std::optional<QString> &expectedUID)
{
    const auto refuse = [this](const QString &message) {
        m_host.setError(ControlKey, message);
        return OperationResult::refused(message);
    };
    if (!m_host.isRunning())
        return refuse(SystemReadHost::stoppedText());
    m_host.read(SystemReadHost::Audio, false);
    if (!matchesAudioTarget(expectedDeviceID, expectedUID))
        return OperationResult::refused(QStringLiteral("Audio target changed. No write was submitted."));
    const SystemState before = m_host.state();
    const double target = absolute ? *absolute : before.volume + delta;
    if (!std::isfinite(target) || !before.canSetVolume)
        return refuse(QStringLiteral("The output does not expose a writable volume control."));
    const QList<Address> addresses = m_properties.volumeAddresses(m_listeners.defaultOutput(), true);
    if (addresses.isEmpty())
        return refuse(QStringLiteral("The output volume control disappeared."));
    const float level = float(std::clamp(target, 0.0, 1.0));

    QList<float> current;
    for (const Address &address : addresses) {
        if (const std::optional<float> value = m_properties.readFloat(m_listeners.defaultOutput(), address))
            current.append(*value);
    }
    if (current.size() < addresses.size())
        return refuse(QStringLiteral("The output volume could not be read before the write."));

    // Channels keep their balance: each moves in proportion to the loudest.
    const float previousLevel = *std::max_element(current.cbegin(), current.cend());
    QStringList failures;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const float value = previousLevel > 0 && addresses.size() > 1 ? level * current.at(i) / previousLevel : level;
        m_evidence.countHardwareWrite();
        if (const AudioStatus status = m_audio->writeFloat32(m_listeners.defaultOutput(), addresses.at(i), value))
            failures.append(SystemAudioProperties::statusDescription(status));
    }
    if (level > 0 && before.isMuted && before.canSetMute)
        failures += writeMute(false);

    std::optional<QString> message;
    if (!failures.isEmpty())
        message = QStringLiteral("Could not set output volume: ") + failures.join(QStringLiteral(", ")) + u'.';
    m_host.setError(ControlKey, message);
    m_host.read(SystemReadHost::Audio, true);
    return message ? OperationResult::failed(*message) : OperationResult::succeeded();
}

SystemAudioOutputs::OperationResult SystemAudioOutputs::writeMuteControl(std::optional<quint32> expectedDeviceID,
                                                                         const std::optional<QString> &expectedUID)
{
    if (!m_host.isRunning()) {
        m_host.setError(ControlKey, SystemReadHost::stoppedText());
        return OperationResult::refused(SystemReadHost::stoppedText());
    }
    m_host.read(SystemReadHost::Audio, false);
    if (!matchesAudioTarget(expectedDeviceID, expectedUID))
        return OperationResult::refused(QStringLiteral("Audio target changed. No write was submitted."));
    if (!m_host.state().canSetMute) {
        const QString message = QStringLiteral("The output does not expose a writable mute control.");
        m_host.setError(ControlKey, message);
        return OperationResult::refused(message);
    }
    const QStringList failures = writeMute(!m_host.state().isMuted);
    std::optional<QString> message;
    if (!failures.isEmpty())
        message = QStringLiteral("Could not change output mute: ") + failures.join(QStringLiteral(", ")) + u'.';
    m_host.setError(ControlKey, message);
    m_host.read(SystemReadHost::Audio, true);
    return message ? OperationResult::failed(*message) : OperationResult::succeeded();
}

QStringList SystemAudioOutputs::writeMute(bool muted)
{
    const QList<Address> addresses = m_properties.muteAddresses(m_listeners.defaultOutput(), true);
    if (addresses.isEmpty())
        return {QStringLiteral("the mute control disappeared")};
    QStringList failures;
    for (const Address &address : addresses) {
        m_evidence.countHardwareWrite();
        if (const AudioStatus status = m_audio->writeUInt32(m_listeners.defaultOutput(), address, muted ? 1 : 0))
            failures.append(SystemAudioProperties::statusDescription(status));
    }
    return failures;
}

SystemAudioOutputs::OperationResult SystemAudioOutputs::selectOutputDevice(quint32 deviceID)
{
    const auto refuse = [this](const QString &message) {
        m_host.setError(RouteKey, message);
        return OperationResult::refused(message);
    };
    if (!m_host.isRunning())
        return refuse(SystemReadHost::stoppedText());
    const auto listed = std::find_if(m_host.state().outputDevices.cbegin(), m_host.state().outputDevices.cend(),
                                     [deviceID](const MivoAudioOutput &entry) { return entry.id == deviceID; });
    if (listed == m_host.state().outputDevices.cend())
        return refuse(QStringLiteral("That audio output is no longer available."));
    const QString uid = listed->uid;

    m_host.read(SystemReadHost::Audio, false);
    const bool stillThere = std::any_of(
        m_host.state().outputDevices.cbegin(), m_host.state().outputDevices.cend(),
        [deviceID, &uid](const MivoAudioOutput &entry) { return entry.id == deviceID && entry.uid == uid; });
    if (!stillThere)
        return refuse(QStringLiteral("That audio output disconnected. Choose an available output."));
    if (m_host.state().outputDeviceID == deviceID) {
        m_host.setError(RouteKey, std::nullopt);
        return OperationResult::succeeded();
    }
    if (!m_host.state().canSelectOutputDevice)
        return refuse(QStringLiteral("The sound server does not allow changing the default output."));

    m_evidence.countHardwareWrite();
    const AudioStatus status = m_audio->writeUInt32(AudioHardware::SystemObject, global(Selector::defaultOutputDevice),
                                                    deviceID);
    std::optional<QString> message;
    if (status != 0)
        message = QStringLiteral("Could not select audio output: ") + SystemAudioProperties::statusDescription(status)
            + u'.';
    m_host.setError(RouteKey, message);
    m_host.read(SystemReadHost::Audio | SystemReadHost::Bluetooth, true);
    if (!message)
        m_host.scheduleRead(SystemReadHost::Audio | SystemReadHost::Bluetooth, 150ms);
    return message ? OperationResult::failed(*message) : OperationResult::succeeded();
}
