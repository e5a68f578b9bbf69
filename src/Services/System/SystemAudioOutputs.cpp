/*
 * Copies the audio hardware's record into the system snapshot and carries out the volume, mute and
 * default-output writes. A read fills in the list of outputs first and the default output second,
 * and remembers the route so that a later announcement can tell a moved output from a mere volume
 * change. A write first makes the host read the audio part again, checks target and capability
 * against that fresh state, and only then touches the hardware. Its outcome goes to an error line
 * of the host, and another read shows what the hardware then holds.
 */
#include "Services/System/SystemAudioOutputs.h"

#include "Base/NaturalOrder.h"
#include "Services/System/SystemAudioEvidence.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// The two areas key capability messages in the snapshot, while the keys after them name error
// lines of the host. Reading and writing have separate keys, so a successful read does not wipe
// the message of a failed write.
const QString AudioArea = QStringLiteral("audio");
const QString OutputsArea = QStringLiteral("audioOutputs");
const QString ReadKey = QStringLiteral("audioRead");
const QString DevicesReadKey = QStringLiteral("audioDevicesRead");
const QString ControlKey = QStringLiteral("audioControl");
const QString RouteKey = QStringLiteral("audioRoute");

// What an output without a name is called.
QString nameOf(const AudioOutput &output)
{
    return output.name.isEmpty() ? QStringLiteral("Audio output") : output.name;
}

QString unavailableText() { return QStringLiteral("no audio system is available"); }

} // namespace

SystemAudioOutputs::SystemAudioOutputs(AudioHardware *audio, SystemAudioEvidence &evidence, SystemReadHost &host)
    : m_audio(audio),
      m_evidence(evidence),
      m_host(host)
{
}

SystemAudioOutputs::Route SystemAudioOutputs::routeOf(const AudioOutputs &audio)
{
    Route route;
    if (audio.defaultOutput)
        route.defaultOutput = audio.defaultOutput->id;
    // The hardware's order is kept, and routes compare as lists, so the same outputs in another
    // order also count as a moved route.
    for (const AudioOutput &output : audio.outputs)
        route.outputs.append(output.id);
    return route;
}

void SystemAudioOutputs::changed()
{
    if (!m_audio)
        return;
    // The comparison is with the route of the last read, and the stored route is not updated here.
    // A volume change leaves both equal and reads audio alone; a default going from 5 to 7 reads
    // Bluetooth too.
    const bool moved = routeOf(m_audio->outputs()) != m_route;
    // A burst of changes is read once.
    m_host.scheduleRead(moved ? SystemReadHost::Audio | SystemReadHost::Bluetooth : SystemReadHost::Audio, 40ms);
}

void SystemAudioOutputs::stop()
{
    // With an empty route, the first announcement that finds any output counts as a move.
    // Forgetting that the server answered lets the next run report its first readable default
    // again.
    m_route = {};
    m_outputsUnreadable = false;
    m_defaultUnreadable = false;
    m_answered = false;
    m_answeredFirstTime = false;
}

bool SystemAudioOutputs::needsPolling() const
{
    // Besides silent hardware, a failed part of the last read asks for polling, since its recovery
    // might not be announced. A later read that succeeds clears the flag again.
    return (m_audio && !m_audio->announcesChanges()) || m_outputsUnreadable || m_defaultUnreadable;
}

// --- Reading

void SystemAudioOutputs::read(SystemState &next)
{
    SystemAudioEvidence::Scope evidence(m_evidence, QStringLiteral("audio"));
    const AudioOutputs *audio = m_audio ? &m_audio->outputs() : nullptr;
    // The list has its own message and error line, so it is read whether or not the default output
    // can be.
    readOutputDevices(next, audio);
    // The route is stored before the early returns below, so an unreadable or missing default
    // still leaves something for changed() to compare with.
    m_route = audio ? routeOf(*audio) : Route();

    // These are reset before any early return so that no detail of an earlier device survives. The
    // volume and mute values themselves are left as they were; only the availability flags say
    // whether they count.
    next.outputDevice.clear();
    next.outputDeviceUID.clear();
    next.outputDeviceID.reset();
    next.audioOutputIsBluetooth = false;
    next.volumeAvailable = false;
    next.canSetVolume = false;
    next.muteAvailable = false;
    next.canSetMute = false;

    // Missing hardware counts as an unreadable default, so past the return below the record is
    // known to exist.
    const std::optional<QString> unreadable = audio ? audio->defaultUnreadable : unavailableText();
    m_defaultUnreadable = unreadable.has_value();
    // This must be worked out before m_answered is updated, or it could never be true. Reads that
    // fail, succeed and succeed again give false, true, false; a later failure and recovery does
    // not raise it again until stop() has run.
    m_answeredFirstTime = !m_answered && !m_defaultUnreadable;
    m_answered = m_answered || !m_defaultUnreadable;
    if (unreadable) {
        next.capabilityMessages.insert(AudioArea,
                                       QStringLiteral("The sound server could not read the default output device."));
        m_host.setError(ReadKey,
                        QStringLiteral("The sound server could not read the default output device: ") + *unreadable
                            + u'.');
        return;
    }
    // Having no default output is a valid answer, not a failure: the area gets a message, but the
    // error line is cleared and the read counts as answered.
    if (!audio->defaultOutput) {
        next.capabilityMessages.insert(AudioArea, QStringLiteral("No default audio output is connected."));
        m_host.setError(ReadKey, std::nullopt);
        return;
    }

    const AudioOutput &output = *audio->defaultOutput;
    next.outputDevice = nameOf(output);
    next.outputDeviceID = output.id;
    next.outputDeviceUID = output.uid;
    next.audioOutputIsBluetooth = output.isBluetooth();
    // A volume that is not a finite number is treated as no volume at all, because clamping would
    // let NaN through. A finite 1.2 is stored as 1.0.
    if (output.volume && std::isfinite(*output.volume)) {
        next.volume = std::clamp(*output.volume, 0.0, 1.0);
        next.volumeAvailable = true;
    }
    // Writable implies available, so the writes below need to test only the canSet flags.
    next.canSetVolume = next.volumeAvailable && output.canSetVolume;
    next.muteAvailable = output.muted.has_value();
    if (output.muted)
        next.isMuted = *output.muted;
    next.canSetMute = next.muteAvailable && output.canSetMute;

    // The area's message depends on the volume alone: an output with a mute control but a fixed
    // volume still gets it.
    if (next.canSetVolume)
        next.capabilityMessages.remove(AudioArea);
    else
        next.capabilityMessages.insert(
            AudioArea, QStringLiteral("This audio output has fixed volume or requires its own volume controls."));
    m_host.setError(ReadKey, std::nullopt);
}

void SystemAudioOutputs::readOutputDevices(SystemState &next, const AudioOutputs *audio)
{
    SystemAudioEvidence::Scope evidence(m_evidence, QStringLiteral("audioOutputs"));
    // Both are reset first, so an unreadable list leaves no old entries to choose from.
    next.outputDevices.clear();
    next.canSelectOutputDevice = false;

    m_outputsUnreadable = !audio || audio->outputsUnreadable;
    if (m_outputsUnreadable) {
        next.capabilityMessages.insert(OutputsArea,
                                       QStringLiteral("The sound server could not list available audio outputs."));
        m_host.setError(DevicesReadKey, QStringLiteral("The sound server could not read the audio device list size."));
        return;
    }

    QList<AudioOutputState> outputs;
    for (const AudioOutput &output : audio->outputs)
        outputs.append(AudioOutputState{output.id, nameOf(output), output.uid, output.isBluetooth()});
    // Equal names are ordered by ID, so two outputs with the same name do not swap places between
    // reads.
    std::sort(outputs.begin(), outputs.end(), [](const AudioOutputState &a, const AudioOutputState &b) {
        const int order = naturalCompare(a.name, b.name);
        return order != 0 ? order < 0 : a.id < b.id;
    });
    next.outputDevices = outputs;

    // Selection is enabled only when there is an output to choose and the hardware lets the
    // default be set; the other cases keep the false set above and explain why.
    if (outputs.isEmpty()) {
        next.capabilityMessages.insert(OutputsArea, QStringLiteral("No selectable audio output is connected."));
    } else if (audio->canSetDefault) {
        next.canSelectOutputDevice = true;
        next.capabilityMessages.remove(OutputsArea);
    } else {
        next.capabilityMessages.insert(OutputsArea, QStringLiteral("The default audio output is read-only."));
    }
    m_host.setError(DevicesReadKey, std::nullopt);
}

// --- Writes

bool SystemAudioOutputs::matchesAudioTarget(std::optional<quint32> expectedDeviceID,
                                            const std::optional<QString> &expectedUID) const
{
    // Without an expected ID the caller accepts whatever output is the default now, and a UID
    // given alone is ignored.
    if (!expectedDeviceID)
        return true;
    // Both identifiers have to match: the same ID with another UID is another device, and an ID
    // given without a UID matches nothing.
    return m_host.state().outputDeviceID == expectedDeviceID && expectedUID
        && m_host.state().outputDeviceUID == *expectedUID;
}

SystemAudioOutputs::OperationResult SystemAudioOutputs::writeVolume(std::optional<double> absolute, double delta,
                                                                    std::optional<quint32> expectedDeviceID,
                                                                    const std::optional<QString> &expectedUID)
{
    // Refusals made through this helper also appear on the control error line. The changed-target
    // refusal below bypasses it and leaves that line as it was.
    const auto refuse = [this](const QString &message) {
        m_host.setError(ControlKey, message);
        return OperationResult::refused(message);
    };
    if (!m_host.isRunning())
        return refuse(SystemReadHost::stoppedText());
    // The target check, the base of a relative step and the writable flag all come from the state,
    // so it is refreshed before they are used.
    m_host.read(SystemReadHost::Audio, false);
    if (!matchesAudioTarget(expectedDeviceID, expectedUID))
        return OperationResult::refused(QStringLiteral("Audio target changed. No write was submitted."));
    const SystemState before = m_host.state();
    // An absolute level wins and the delta is then ignored. A step of 0.1 from 0.95 gives 1.05,
    // which is clamped to 1.0 below.
    const double target = absolute ? *absolute : before.volume + delta;
    // Finiteness is tested before the clamp, which would pass NaN on to the hardware.
    if (!std::isfinite(target) || !before.canSetVolume || !before.outputDeviceID)
        return refuse(QStringLiteral("The output does not expose a writable volume control."));
    const double level = std::clamp(target, 0.0, 1.0);

    QStringList failures;
    // Counted before the call, so a write that fails is counted as well.
    m_evidence.countHardwareWrite();
    if (const std::optional<QString> failure = m_audio->setVolume(*before.outputDeviceID, level))
        failures.append(*failure);
    // Setting a level above zero also unmutes, even if the volume write itself failed; level 0
    // leaves the mute alone. Both failures are collected, so "a" and "b" end up as "a, b" in one
    // message.
    if (level > 0 && before.isMuted && before.canSetMute) {
        if (const std::optional<QString> failure = writeMute(false))
            failures.append(*failure);
    }

    std::optional<QString> message;
    if (!failures.isEmpty())
        message = QStringLiteral("Could not set output volume: ") + failures.join(QStringLiteral(", ")) + u'.';
    // An empty message clears the line left by an earlier failed write.
    m_host.setError(ControlKey, message);
    // Read back after failures too, since one of the two writes may still have taken effect.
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
    // The new mute value is the opposite of the state's, so a stale state could write the value
    // the output already has.
    m_host.read(SystemReadHost::Audio, false);
    if (!matchesAudioTarget(expectedDeviceID, expectedUID))
        return OperationResult::refused(QStringLiteral("Audio target changed. No write was submitted."));
    // The ID is checked here because writeMute() dereferences it without a test of its own.
    if (!m_host.state().canSetMute || !m_host.state().outputDeviceID) {
        const QString message = QStringLiteral("The output does not expose a writable mute control.");
        m_host.setError(ControlKey, message);
        return OperationResult::refused(message);
    }
    std::optional<QString> message;
    if (const std::optional<QString> failure = writeMute(!m_host.state().isMuted))
        message = QStringLiteral("Could not change output mute: ") + *failure + u'.';
    m_host.setError(ControlKey, message);
    m_host.read(SystemReadHost::Audio, true);
    return message ? OperationResult::failed(*message) : OperationResult::succeeded();
}

// Requires a known output device in the host's state; both callers check that first. It returns
// the failure text, or nothing on success, and leaves the error line and the read-back to the
// caller.
std::optional<QString> SystemAudioOutputs::writeMute(bool muted)
{
    m_evidence.countHardwareWrite();
    return m_audio->setMuted(*m_host.state().outputDeviceID, muted);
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
                                     [deviceID](const AudioOutputState &entry) { return entry.id == deviceID; });
    if (listed == m_host.state().outputDevices.cend())
        return refuse(QStringLiteral("That audio output is no longer available."));
    // Copied out, because the read below may replace the list that the found entry belongs to.
    const QString uid = listed->uid;

    m_host.read(SystemReadHost::Audio, false);
    // The ID must still carry the UID seen before the read. If it now belongs to another device,
    // the chosen output counts as disconnected.
    const bool stillThere = std::any_of(
        m_host.state().outputDevices.cbegin(), m_host.state().outputDevices.cend(),
        [deviceID, &uid](const AudioOutputState &entry) { return entry.id == deviceID && entry.uid == uid; });
    if (!stillThere)
        return refuse(QStringLiteral("That audio output disconnected. Choose an available output."));
    // Choosing the current default succeeds without a write. This comes before the permission
    // check, so it holds even where the default is read-only.
    if (m_host.state().outputDeviceID == deviceID) {
        m_host.setError(RouteKey, std::nullopt);
        return OperationResult::succeeded();
    }
    if (!m_host.state().canSelectOutputDevice)
        return refuse(QStringLiteral("The sound server does not allow changing the default output."));

    m_evidence.countHardwareWrite();
    std::optional<QString> message;
    if (const std::optional<QString> failure = m_audio->setDefault(deviceID))
        message = QStringLiteral("Could not select audio output: ") + *failure + u'.';
    m_host.setError(RouteKey, message);
    // Bluetooth is read along because the default output is part of the route that its device list
    // reflects.
    m_host.read(SystemReadHost::Audio | SystemReadHost::Bluetooth, true);
    // After a successful change a second read follows 150 ms later, for anything that the
    // immediate read was too early to see.
    if (!message)
        m_host.scheduleRead(SystemReadHost::Audio | SystemReadHost::Bluetooth, 150ms);
    return message ? OperationResult::failed(*message) : OperationResult::succeeded();
}
