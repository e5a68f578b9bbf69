/*
 * Runs a SystemController against simulated audio devices and a virtual clock, and checks the
 * state, messages, HUDs, polling timers and results it gives. A test changes the simulated
 * hardware, then calls refresh, issues a command or advances the clock until an announced change
 * or a poll is read. Audio calls pass through a recording forwarder, so a refused write can be
 * told from a submitted one. HUDs and state signals are collected from construction on and add up
 * over a test unless it clears them or compares with an earlier count.
 */
#include "Platform/Simulated/SimulatedAudioHardware.h"
#include "Platform/Simulated/SimulatedPowerSources.h"
#include "Services/System/SystemController.h"
#include "TestSupport/FakePlatform.h"
#include "TestSupport/ForwardingAudioHardware.h"
#include "TestSupport/VirtualTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Device = SimulatedAudioHardware::Device;
using Result = SystemController::OperationResult;

// Forwards to the simulated devices, keeping every write it was asked for.
class CountingAudio final : public ForwardingAudioHardware
{
public:
    explicit CountingAudio(SimulatedAudioHardware &inner) : ForwardingAudioHardware(inner) { }

    std::optional<QString> setVolume(quint32 id, double level) override
    {
        // Recorded before forwarding, so a write that the hardware goes on to fail is in the list
        // too.
        written.append({QStringLiteral("volume"), level});
        return ForwardingAudioHardware::setVolume(id, level);
    }
    std::optional<QString> setMuted(quint32 id, bool muted) override
    {
        // Mutes are stored as 1.0 or 0.0 and default changes as the device id, so one list keeps
        // all three kinds of write in the order they were asked for.
        written.append({QStringLiteral("mute"), muted ? 1.0 : 0.0});
        return ForwardingAudioHardware::setMuted(id, muted);
    }
    std::optional<QString> setDefault(quint32 id) override
    {
        written.append({QStringLiteral("default"), double(id)});
        return ForwardingAudioHardware::setDefault(id);
    }

    QList<std::pair<QString, double>> written;
};

// Everything but id, name and UID keeps the simulated device's defaults. The tests lean on these:
// volume 0.5, with both volume and mute readable and settable.
Device speaker(quint32 id, const QString &name)
{
    Device device;
    device.id = id;
    device.name = name;
    device.uid = QStringLiteral("UID-%1").arg(id);
    return device;
}

// Takes away the main volume and mute, so that the controller has to work through the channels.
// The single stream carries as many channels as there are volumes: two volumes give streams {2}.
Device channelDevice(quint32 id, QList<std::optional<float>> volumes)
{
    Device device = speaker(id, QStringLiteral("Interface"));
    device.volume.reset();
    device.channelVolumes = std::move(volumes);
    device.muted.reset();
    device.streams = {quint32(device.channelVolumes.size())};
    return device;
}

class SystemAudioTest : public ::testing::Test
{
protected:
    // Members are built in the order they are declared, so host, power, audio and counting exist
    // by the time platformWithAudio() hands out their addresses to system. Moving system above
    // them would break that.
    SystemAudioTest() : audio(time), counting(audio), system(time, time, platformWithAudio())
    {
        system.onHUD = [this](const HUD &hud) { huds.append(hud); };
        QObject::connect(&system, &SystemController::stateChanged, [this] { ++published; });
    }

    Platform platformWithAudio()
    {
        Platform platform = host.platform();
        platform.audio = &counting;
        platform.power = &power;
        return platform;
    }

    // Replaces only the devices and the default output; status codes set earlier stay in force. It
    // does not touch edited, so call edit() afterwards before using device() or apply().
    void setDevices(QList<Device> devices, quint32 defaultOutput)
    {
        SimulatedAudioHardware::State state = audio.state();
        state.devices = std::move(devices);
        state.defaultOutput = defaultOutput;
        audio.setState(state);
    }

    // The reference points into edited and must not be kept across another edit() or a change of
    // the device list. An unknown id throws, so a mistyped id fails the test instead of changing
    // nothing.
    Device &device(quint32 id)
    {
        for (Device &entry : edited.devices) {
            if (entry.id == id)
                return entry;
        }
        throw std::out_of_range("no such device");
    }
    // Edits a copy of the simulated state; apply() hands it to the hardware.
    void edit() { edited = audio.state(); }
    void apply() { audio.setState(edited); }

    // An area without a message gives an empty string, so isEmpty() means the controller has
    // nothing to say about that area.
    QString message(const QString &area) const { return system.state().capabilityMessages.value(area); }
    QStringList titles() const
    {
        QStringList out;
        for (const HUD &hud : huds)
            out.append(hud.title);
        return out;
    }

    VirtualTime time;
    FakePlatform host;
    SimulatedPowerSources power;
    SimulatedAudioHardware audio;
    CountingAudio counting;
    SystemController system;
    SimulatedAudioHardware::State edited;
    QList<HUD> huds;
    // How often the controller published a new snapshot.
    int published = 0;
};

} // namespace

TEST_F(SystemAudioTest, ReadsTheDefaultOutputAndTheSelectableOutputsInFinderOrder)
{
    Device hidden = speaker(5, QStringLiteral("Hidden"));
    hidden.hidden = true;
    Device inputOnly = speaker(6, QStringLiteral("Microphone"));
    inputOnly.streams = {};
    Device noDefault = speaker(7, QStringLiteral("Aggregate"));
    noDefault.canBeDefault = false;
    Device noUid = speaker(8, QStringLiteral("Nameless UID"));
    noUid.uid = QString();
    Device dead = speaker(9, QStringLiteral("Dead"));
    dead.alive = false;
    // Without a name the device is listed under the fallback "Audio output", which sorts ahead of
    // every "Speakers" entry although its id is the highest.
    Device unnamed = speaker(12, QStringLiteral("x"));
    unnamed.name.reset();
    Device headset = speaker(4, QStringLiteral("Speakers 9"));
    headset.transport = AudioTransport::bluetooth;
    setDevices({speaker(3, QStringLiteral("Speakers 10")), headset, hidden, inputOnly, noDefault, noUid, dead,
                speaker(11, QStringLiteral("speakers 9")), speaker(2, QStringLiteral("Speakers 9")), unnamed},
               3);
    system.start(false);

    QStringList listed;
    for (const AudioOutputState &output : system.outputDevices())
        listed.append(QStringLiteral("%1:%2").arg(output.id).arg(output.name));
    // Digits compare as numbers, so 9 comes before 10. Case is ignored, so "Speakers 9" (2 and 4)
    // and "speakers 9" (11) count as equal and fall back to their ids.
    EXPECT_EQ(
        listed,
        (QStringList{QStringLiteral("12:Audio output"), QStringLiteral("2:Speakers 9"), QStringLiteral("4:Speakers 9"),
                     QStringLiteral("11:speakers 9"), QStringLiteral("3:Speakers 10")}))
        << "hidden, input-only, non-default, UID-less and dead devices are left out; equal names by id";
    // Index 2 is the headset with id 4.
    EXPECT_TRUE(system.outputDevices().at(2).isBluetooth);
    EXPECT_EQ(system.state().outputDevices, system.outputDevices());
    EXPECT_TRUE(system.state().canSelectOutputDevice);
    EXPECT_FALSE(system.state().capabilityMessages.contains(QStringLiteral("audioOutputs")));

    const SystemState &state = system.state();
    EXPECT_EQ(state.outputDevice, QStringLiteral("Speakers 10"));
    EXPECT_EQ(state.outputDeviceUID, QStringLiteral("UID-3"));
    EXPECT_EQ(state.outputDeviceID, 3u);
    EXPECT_DOUBLE_EQ(state.volume, 0.5);
    EXPECT_TRUE(state.volumeAvailable && state.canSetVolume && state.muteAvailable && state.canSetMute);
    EXPECT_FALSE(state.capabilityMessages.contains(QStringLiteral("audio")));
    EXPECT_FALSE(system.lastError().has_value());
    EXPECT_TRUE(system.pollingTimers().isEmpty()) << "every listener is installed: nothing polls";
}

TEST_F(SystemAudioTest, ChannelVolumesMutesAndWhatCanBeSet)
{
    struct Case
    {
        const char *name;
        Device device;
        double volume;
        bool canSetVolume;
        std::optional<bool> muted; // none: mute unavailable
        bool canSetMute;
    };
    // The reported volume is the maximum, 0.6 here, and not the average. One channel that is not
    // muted is enough for the output to count as audible; allMuted below is the opposite case.
    Device uneven = channelDevice(20, {0.2f, 0.6f});
    uneven.channelMutes = {true, false};
    Device allMuted = channelDevice(21, {0.2f, 0.2f});
    allMuted.channelMutes = {true, true};
    // The main element decides whether the volume can be set. Its volume is read-only here, and
    // the controller does not fall back to writing the two channels.
    Device fixedMain = speaker(22, QStringLiteral("Fixed"));
    fixedMain.volumeSettable = false;
    fixedMain.channelVolumes = {0.5f, 0.5f};
    Device loud = speaker(23, QStringLiteral("Loud"));
    // Levels outside 0 to 1 are clamped when read: 1.3 is reported as 1.0, and the -0.2 of the
    // next device as 0.0.
    loud.volume = 1.3f;
    loud.muted.reset();
    Device quiet = speaker(24, QStringLiteral("Quiet"));
    quiet.volume = -0.2f;
    quiet.muteSettable = false;
    const std::vector<Case> cases{
        {"the loudest channel", uneven, 0.6, true, false, true},
        {"all channels muted", allMuted, 0.2, true, true, true},
        {"a fixed main element hides settable channels", fixedMain, 0.5, false, false, true},
        {"above one is one, without mute", loud, 1.0, true, std::nullopt, false},
        {"below zero is zero", quiet, 0.0, true, false, false},
    };
    system.start(false);
    for (const Case &c : cases) {
        // Each case installs its device as the only one and as the default; the explicit refresh
        // then reads it without waiting for the clock.
        setDevices({c.device}, c.device.id);
        system.refresh();
        const SystemState &state = system.state();
        EXPECT_NEAR(state.volume, c.volume, 1e-6) << c.name;
        EXPECT_EQ(state.canSetVolume, c.canSetVolume) << c.name;
        EXPECT_EQ(state.muteAvailable, c.muted.has_value()) << c.name;
        if (c.muted) {
            EXPECT_EQ(state.isMuted, *c.muted) << c.name;
        }
        EXPECT_EQ(state.canSetMute, c.canSetMute) << c.name;
        // The audio message depends on the volume alone: "Loud" has no mute and "Quiet" has a
        // fixed one, and neither raises a message.
        EXPECT_EQ(message(QStringLiteral("audio")).isEmpty(), c.canSetVolume) << c.name;
    }
}

TEST_F(SystemAudioTest, ReadFailuresExplainThemselvesAndPoll)
{
    system.start(false);
    edit();
    // The two reads fail with different codes so that their errors can be told apart.
    edited.defaultOutputStatus = SimulatedAudioDevices::BadObject;
    edited.deviceListStatus = -50;
    apply();
    system.refresh();
    EXPECT_EQ(message(QStringLiteral("audio")),
              QStringLiteral("The sound server could not read the default output device."));
    EXPECT_EQ(message(QStringLiteral("audioOutputs")),
              QStringLiteral("The sound server could not list available audio outputs."));
    // The capability messages above leave the status out, while this error text adds it for the
    // default output. The list error carries no status even though -50 was set.
    EXPECT_EQ(
        system.lastError(),
        QStringLiteral(
            "The sound server could not read the audio device list size.\nThe sound server could not read the default "
            "output device: no such audio device."))
        << "one line per key, in key order";
    EXPECT_FALSE(system.state().outputDeviceID.has_value());
    EXPECT_TRUE(system.state().outputDevices.isEmpty());
    // The failed read is what starts this timer: with listeners installed and reads succeeding,
    // nothing polls.
    EXPECT_EQ(system.pollingTimers().value(QStringLiteral("audio")), 3.0);

    edit();
    edited.defaultOutputStatus = 0;
    edited.deviceListStatus = 0;
    // Status 0 with default output 0 is a successful read that found no device, which is a
    // different case from a failed read.
    edited.defaultOutput = 0;
    apply();
    // Just past the 3 s poll, so the new state has been read without a call to refresh.
    time.advance(3100ms);
    EXPECT_EQ(message(QStringLiteral("audio")), QStringLiteral("No default audio output is connected."));
    EXPECT_FALSE(system.lastError().has_value()) << "successful reads clear their keys";
    EXPECT_FALSE(system.pollingTimers().contains(QStringLiteral("audio"))) << "no device is no reason to poll";

    edit();
    edited.devices.clear();
    apply();
    system.refresh();
    EXPECT_EQ(message(QStringLiteral("audioOutputs")), QStringLiteral("No selectable audio output is connected."));
    EXPECT_FALSE(system.lastError().has_value());
}

TEST_F(SystemAudioTest, ASoundServerThatAnswersLateRaisesNoHUDButEveryLaterChangeDoes)
{
    setDevices({speaker(2, QStringLiteral("Desk Speakers")), speaker(3, QStringLiteral("Headphones"))}, 2);
    // Both directions wait 3100 ms, longer than the 3 s polling interval, so the change has been
    // read by the time the call returns.
    const auto serverDown = [this](bool down) {
        edit();
        edited.defaultOutputStatus = down ? SimulatedAudioDevices::BadObject : 0;
        apply();
        time.advance(3100ms);
    };
    // The server has to be down before start, so that the first read of the run fails and the
    // first answer arrives only later.
    serverDown(true);
    system.start(false);
    serverDown(false);
    EXPECT_EQ(system.state().outputDevice, QStringLiteral("Desk Speakers"));
    EXPECT_TRUE(huds.isEmpty()) << titles().join(u',').toStdString();

    edit();
    // The baseline is now Desk Speakers, so this change raises the first "Headphones". The outage
    // then adds the disconnect and the recovery the second "Headphones", three titles in all.
    edited.defaultOutput = 3;
    apply();
    time.advance(1s);
    // A server that goes away and comes back after that is announced both ways.
    serverDown(true);
    serverDown(false);
    EXPECT_EQ(titles(),
              (QStringList{QStringLiteral("Headphones"), QStringLiteral("Audio output disconnected"),
                           QStringLiteral("Headphones")}));

    // Monitoring started again waits for the first answer again.
    huds.clear();
    // Headphones is still the default from before. A baseline kept over the restart would make the
    // outage and the recovery raise HUDs again.
    system.stop();
    serverDown(true);
    system.start(false);
    serverDown(false);
    EXPECT_TRUE(huds.isEmpty()) << titles().join(u',').toStdString();
}

TEST_F(SystemAudioTest, ABurstOfChangesIsReadOnce)
{
    system.start(false);
    // Starting publishes as well, so the count is taken after it and only later publications are
    // compared.
    const int before = published;
    edit();
    device(40).volume = 0.8f;
    device(40).muted = true;
    device(40).name = QStringLiteral("Renamed");
    apply();
    // Stops at 10 ms, inside the 40 ms delay; the next step reaches 110 ms, well after it.
    time.advance(10ms);
    EXPECT_EQ(published, before) << "a change is read 40 ms after it is announced";
    time.advance(100ms);
    EXPECT_EQ(published, before + 1);
    EXPECT_EQ(system.state().outputDevice, QStringLiteral("Renamed"));
    EXPECT_TRUE(system.state().isMuted);
    // Volume and mute changed in the same read, yet the output change is the only HUD raised.
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Renamed")}) << "a renamed output is an output change";
}

TEST_F(SystemAudioTest, ChangesAnnouncedWhileStoppedAreNotRead)
{
    system.start(false);
    system.stop();
    // Taken after stop, so that anything published by starting or stopping does not count.
    const int before = published;
    edit();
    device(40).volume = 0.8f;
    apply();
    time.advance(1s);
    EXPECT_EQ(published, before);

    system.start(false);
    // Checked without moving the clock: start itself reads the hardware and picks up what changed
    // while monitoring was stopped.
    EXPECT_NEAR(system.state().volume, 0.8, 1e-6);
    const int started = published;
    edit();
    device(40).volume = 0.3f;
    apply();
    time.advance(1s);
    EXPECT_EQ(published, started + 1) << "a change of the current run is still read";
    EXPECT_NEAR(system.state().volume, 0.3, 1e-6);
}

TEST_F(SystemAudioTest, ChangesRaiseExactlyTheHUDsOfTheRules)
{
    // Only the transport makes this a Bluetooth output. The HUD kind, its symbol and the listed
    // Bluetooth device below all follow from it.
    Device headset = speaker(41, QStringLiteral("AirPods"));
    headset.transport = AudioTransport::bluetooth;
    setDevices({speaker(40, QStringLiteral("Built-in Speakers")), headset}, 40);
    system.start(false);
    EXPECT_TRUE(huds.isEmpty()) << "the first read raises nothing";

    edit();
    device(40).volume = 0.7f;
    apply();
    time.advance(100ms);
    ASSERT_EQ(huds.size(), 1);
    EXPECT_EQ(huds.at(0).title, QStringLiteral("Volume"));
    EXPECT_EQ(huds.at(0).subtitle, QStringLiteral("Built-in Speakers"));
    EXPECT_NEAR(*huds.at(0).value, 0.7, 1e-6);

    edit();
    device(40).muted = true;
    apply();
    time.advance(100ms);
    EXPECT_EQ(huds.last().title, QStringLiteral("Muted"));
    // A muted output shows an empty level although the device's volume is still 0.7.
    EXPECT_EQ(huds.last().value, 0.0);

    // Switching to the headset with another volume raises only the output HUD.
    edit();
    edited.defaultOutput = 41;
    device(41).volume = 0.2f;
    apply();
    time.advance(100ms);
    // One volume, one mute and one output HUD. The switch also took the volume from 0.7 to 0.2 and
    // ended the mute, and neither got a HUD of its own.
    ASSERT_EQ(huds.size(), 3);
    EXPECT_EQ(huds.last().kind, HUDKind::bluetooth);
    EXPECT_EQ(huds.last().title, QStringLiteral("AirPods"));
    EXPECT_EQ(huds.last().symbol, QStringLiteral("headphones"));
    EXPECT_EQ(system.state().bluetoothDevices, QStringList{QStringLiteral("AirPods")})
        << "without Bluetooth access the Bluetooth output is the one listed device";

    edit();
    edited.defaultOutput = 0;
    apply();
    time.advance(100ms);
    EXPECT_EQ(huds.last().title, QStringLiteral("Audio output disconnected"));
    // The current state has no output any more, so the subtitle names the one that was lost.
    EXPECT_EQ(huds.last().subtitle, QStringLiteral("AirPods"));
    EXPECT_TRUE(system.state().bluetoothDevices.isEmpty());
}

TEST_F(SystemAudioTest, VolumeWritesKeepTheChannelBalanceAndClamp)
{
    struct Case
    {
        const char *name;
        Device device;
        // An absolute level sets the target directly; without one, delta is added to the current
        // level.
        std::optional<double> absolute;
        double delta;
        QList<double> written;
    };
    // Proportional channels are scaled by target over loudest: 0.5 / 0.8 = 0.625, so 0.8 becomes
    // 0.5 and 0.4 becomes 0.25. Silent channels have no ratio to keep, and each gets the target
    // itself.
    const std::vector<Case> cases{
        {"proportional channels", channelDevice(30, {0.8f, 0.4f}), 0.5, 0, {0.5, 0.25}},
        {"silent channels", channelDevice(31, {0.0f, 0.0f}), 0.5, 0, {0.5, 0.5}},
        {"main element only", speaker(32, QStringLiteral("Main")), 0.5, 0, {0.5}},
        {"above one", speaker(33, QStringLiteral("Main")), 1.7, 0, {1.0}},
        {"below zero", speaker(34, QStringLiteral("Main")), -0.2, 0, {0.0}},
    };
    system.start(false);
    for (const Case &c : cases) {
        setDevices({c.device}, c.device.id);
        system.refresh();
        EXPECT_EQ(system.writeVolume(c.absolute, c.delta), Result::succeeded()) << c.name;
        const Device &written = audio.state().devices.first();
        // Flattens what the device now holds, the main volume first and then the channels, to
        // match the layout of the written column. A channel without a volume shows up as -1 and
        // cannot match an expected level.
        QList<double> levels;
        if (written.volume)
            levels.append(*written.volume);
        for (const std::optional<float> &level : written.channelVolumes)
            levels.append(level.value_or(-1));
        // Has to be an ASSERT: the loop below indexes both lists with the same i.
        ASSERT_EQ(levels.size(), c.written.size()) << c.name;
        for (qsizetype i = 0; i < levels.size(); ++i)
            EXPECT_NEAR(levels.at(i), c.written.at(i), 1e-6) << c.name;
    }

    Device nearlyFull = speaker(35, QStringLiteral("Main"));
    // 0.98 + 0.0625 is 1.0425, so the sum is what has to be clamped. The hardware is asked for
    // 1.0.
    nearlyFull.volume = 0.98f;
    setDevices({nearlyFull}, 35);
    system.refresh();
    counting.written.clear();
    EXPECT_EQ(system.writeVolume(std::nullopt, 0.0625), Result::succeeded());
    EXPECT_EQ(counting.written.first(), std::pair(QStringLiteral("volume"), 1.0));
    EXPECT_DOUBLE_EQ(system.state().volume, 1.0) << "the closing read publishes the new level";

    // NaN is refused with the text for a missing volume control, although this device has a
    // writable one.
    EXPECT_EQ(system.writeVolume(std::nan(""), 0),
              Result::refused(QStringLiteral("The output does not expose a writable volume control.")));
}

TEST_F(SystemAudioTest, RaisingAMutedOutputUnmutesIt)
{
    Device muted = speaker(40, QStringLiteral("Speakers"));
    muted.muted = true;
    setDevices({muted}, 40);
    system.start(false);
    // Unmuting depends on the level asked for: 0.0 keeps the mute, and 0.3 lifts it within the
    // same call.
    EXPECT_EQ(system.writeVolume(0.0, 0), Result::succeeded());
    EXPECT_TRUE(system.state().isMuted) << "zero leaves it muted";
    EXPECT_EQ(system.writeVolume(0.3, 0), Result::succeeded());
    EXPECT_FALSE(system.state().isMuted);
    EXPECT_NEAR(system.state().volume, 0.3, 1e-6);
}

TEST_F(SystemAudioTest, FailedAndRefusedWritesSayWhy)
{
    Device failing = channelDevice(50, {0.5f, 0.5f});
    // Every write to this device fails, while reading it still works.
    failing.writeStatus = SimulatedAudioDevices::BadObject;
    setDevices({failing, speaker(51, QStringLiteral("Other"))}, 50);
    system.start(false);

    // The reason appears twice because both channels were tried: a failure on the first does not
    // stop the second.
    const QString failure = QStringLiteral("Could not set output volume: no such audio device, no such audio device.");
    EXPECT_EQ(system.writeVolume(0.2, 0), Result::failed(failure));
    EXPECT_EQ(system.lastError(), failure);

    // A target that changed refuses without touching the error table.
    counting.written.clear();
    // The id matches the default output but the UID does not, and the id alone is not accepted as
    // proof of the same device.
    EXPECT_EQ(system.writeVolume(std::nullopt, 0.1, 50u, QStringLiteral("other UID")),
              Result::refused(QStringLiteral("Audio target changed. No write was submitted.")));
    // Device 51 exists and its UID is right, but it is not the default output, so it counts as a
    // changed target.
    EXPECT_EQ(system.writeMuteControl(51u, QStringLiteral("UID-51")),
              Result::refused(QStringLiteral("Audio target changed. No write was submitted.")));
    EXPECT_TRUE(counting.written.isEmpty());
    EXPECT_EQ(system.lastError(), failure);

    EXPECT_EQ(system.writeMuteControl(50u, QStringLiteral("UID-50")),
              Result::refused(QStringLiteral("The output does not expose a writable mute control.")))
        << "the interface's channels carry no mute";

    setDevices({speaker(50, QStringLiteral("Fixed"))}, 50);
    edit();
    // No refresh and no clock step follows the change. The last state read still had a settable
    // volume, so the refusal shows that a write checks the hardware at the moment of the call.
    device(50).volumeSettable = false;
    device(50).muteSettable = false;
    apply();
    EXPECT_EQ(system.writeVolume(0.5, 0),
              Result::refused(QStringLiteral("The output does not expose a writable volume control.")));
    EXPECT_EQ(system.writeMuteControl(),
              Result::refused(QStringLiteral("The output does not expose a writable mute control.")));

    // The running check comes first: this device's volume is fixed as well, and selecting 50,
    // already the default, would otherwise succeed without a write.
    system.stop();
    EXPECT_EQ(system.writeVolume(0.5, 0), Result::refused(QStringLiteral("System monitoring is stopped.")));
    EXPECT_EQ(system.selectOutputDeviceWithResult(50),
              Result::refused(QStringLiteral("System monitoring is stopped.")));
}

TEST_F(SystemAudioTest, SelectingAnOutput)
{
    setDevices({speaker(60, QStringLiteral("Speakers")), speaker(61, QStringLiteral("Display"))}, 60);
    system.start(false);

    EXPECT_EQ(system.selectOutputDeviceWithResult(99),
              Result::refused(QStringLiteral("That audio output is no longer available.")));
    EXPECT_EQ(system.selectOutputDeviceWithResult(61), Result::succeeded());
    // State and HUD are up to date when the call returns, since the clock has not moved.
    EXPECT_EQ(system.state().outputDeviceID, 61u);
    EXPECT_EQ(huds.last().title, QStringLiteral("Display"));

    // Already the default: no write, even where the default cannot be changed.
    edit();
    // Being the current default is checked before permission to change it, so 61 succeeds here and
    // 60 is refused.
    edited.canSelectOutput = false;
    apply();
    counting.written.clear();
    EXPECT_EQ(system.selectOutputDeviceWithResult(61), Result::succeeded());
    EXPECT_TRUE(counting.written.isEmpty());
    EXPECT_EQ(system.selectOutputDeviceWithResult(60),
              Result::refused(QStringLiteral("The sound server does not allow changing the default output.")));

    edit();
    edited.canSelectOutput = true;
    // Selecting is allowed again, but the hardware rejects it. That makes the result failed and
    // not refused, because a write was submitted.
    edited.selectStatus = -50;
    apply();
    EXPECT_EQ(system.selectOutputDeviceWithResult(60),
              Result::failed(QStringLiteral("Could not select audio output: -50.")));

    // The device went away after the caller read the list.
    edit();
    edited.selectStatus = 0;
    // The id is still there with another UID, as if a different device had taken it over. The UID
    // no longer matches the one the controller listed, so nothing is selected.
    device(60).uid = QStringLiteral("replaced");
    apply();
    EXPECT_EQ(system.selectOutputDeviceWithResult(60),
              Result::refused(QStringLiteral("That audio output disconnected. Choose an available output.")));
    // Unlike a write refused for a changed target, this refusal does set lastError.
    EXPECT_EQ(system.lastError(), QStringLiteral("That audio output disconnected. Choose an available output."));
}

TEST_F(SystemAudioTest, AChangeOfTheDefaultOrTheListReadsTheBluetoothPartAlong)
{
    Device headset = speaker(41, QStringLiteral("AirPods"));
    headset.transport = AudioTransport::bluetooth;
    setDevices({speaker(40, QStringLiteral("Built-in Speakers")), headset}, 40);
    system.start(false);
    // The headset is connected and selectable, but only a Bluetooth output that is the default
    // gets listed here.
    ASSERT_TRUE(system.state().bluetoothDevices.isEmpty());

    // The headset is made the default behind the controller's back: the output it lists as the
    // Bluetooth device comes with the same read.
    edit();
    edited.defaultOutput = 41;
    apply();
    time.advance(100ms);
    EXPECT_EQ(system.state().outputDeviceID, 41u);
    EXPECT_EQ(system.state().bluetoothDevices, QStringList{QStringLiteral("AirPods")});

    // The default output is removed while it is the default: no output, no listed device.
    edit();
    // The headset is the last entry. defaultOutput stays 41 and now points at no device, which the
    // controller treats like having no default at all.
    edited.devices.removeLast();
    apply();
    time.advance(100ms);
    EXPECT_FALSE(system.state().outputDeviceID.has_value());
    EXPECT_EQ(message(QStringLiteral("audio")), QStringLiteral("No default audio output is connected."));
    EXPECT_EQ(system.state().outputDevices.size(), 1);
    EXPECT_TRUE(system.state().bluetoothDevices.isEmpty());
    EXPECT_EQ(huds.last().title, QStringLiteral("Audio output disconnected"));
    // Without an output the refusal reads the same as for one whose volume cannot be set.
    EXPECT_EQ(system.writeVolume(0.5, 0),
              Result::refused(QStringLiteral("The output does not expose a writable volume control.")));
}

TEST_F(SystemAudioTest, HardwareThatDoesNotAnnounceItsChangesIsPolledEveryThreeSeconds)
{
    edit();
    // Has to be in place before start, because the listeners whose installation fails here are
    // installed by it.
    edited.listenerStatus = -1;
    apply();
    system.start(false);
    EXPECT_EQ(system.pollingTimers(), (QMap<QString, double>{{QStringLiteral("audio"), 3.0}}));
    edit();
    device(40).volume = 0.9f;
    apply();
    // Stays short of the 3 s poll; the next 200 ms make 3100 and carry the clock past it.
    time.advance(2900ms);
    EXPECT_NEAR(system.state().volume, 0.5, 1e-6) << "nothing announces the change";
    time.advance(200ms);
    EXPECT_NEAR(system.state().volume, 0.9, 1e-6);
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Volume")});
}

TEST_F(SystemAudioTest, AudioRefreshEvidence)
{
    EXPECT_FALSE(system.withAudioRefreshAcceptance([] {}).has_value()) << "not running";
    system.start(false);

    const auto empty = system.withAudioRefreshAcceptance([] {});
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty()) << "a window without a refresh has an empty list, not none";

    // The outer optional tells whether the inner call ran at all, the inner one whether it was
    // given a window. Both are needed to tell a refused window from a callback that was never
    // called.
    std::optional<std::optional<QList<SystemController::AudioRefreshEvidence>>> nested;
    const auto samples = system.withAudioRefreshAcceptance([&] {
        nested = system.withAudioRefreshAcceptance([] {});
        // Leaves no sample behind, even though a write ends with a read of its own; only the
        // refreshAudio call below makes one. It does count as a hardware write, hence the 1 in
        // hardwareWritesBefore.
        system.writeVolume(0.25, 0);
        system.refreshAudio(SystemController::AudioRefreshCaller::nativePicker);
    });
    ASSERT_TRUE(nested.has_value());
    EXPECT_FALSE(nested->has_value()) << "one window at a time";
    ASSERT_TRUE(samples.has_value());
    ASSERT_EQ(samples->size(), 1);
    const SystemController::AudioRefreshEvidence &sample = samples->first();
    EXPECT_EQ(sample.caller, SystemController::AudioRefreshCaller::nativePicker);
    EXPECT_EQ(sample.generation, system.generation());
    // All eight readers have an entry, including those that did not run, such as lock with count
    // 0.
    EXPECT_EQ(sample.reads.size(), 8);
    EXPECT_EQ(sample.reads.value(QStringLiteral("audio")).count, 1);
    EXPECT_EQ(sample.reads.value(QStringLiteral("audioOutputs")).count, 1);
    EXPECT_EQ(sample.reads.value(QStringLiteral("lock")).count, 0);
    EXPECT_EQ(sample.hardwareWritesBefore, 1) << "the volume write before the sample";
    EXPECT_EQ(sample.hardwareWriteDelta, 0);
    const QJsonObject json = sample.toJson();
    EXPECT_EQ(json.value(QStringLiteral("caller")).toString(), QStringLiteral("nativePicker"));
    EXPECT_EQ(json.value(QStringLiteral("reads"))
                  .toObject()
                  .value(QStringLiteral("audio"))
                  .toObject()
                  .value(QStringLiteral("count")),
              1);

    // The refresh belongs to the new run while the window belongs to the old one, so the result is
    // no list at all and not a list with one sample.
    const auto restarted = system.withAudioRefreshAcceptance([&] {
        system.stop();
        system.start(false);
        system.refreshAudio(SystemController::AudioRefreshCaller::developmentAPI);
    });
    EXPECT_FALSE(restarted.has_value()) << "a restart meanwhile discards the samples";

    edit();
    // A failing refresh still yields a sample, with its errors inside. The device list comes
    // before the default output, and of the two codes only the -50 appears in the text.
    edited.defaultOutputStatus = -50;
    edited.deviceListStatus = -51;
    apply();
    const auto failing = system.withAudioRefreshAcceptance(
        [&] { system.refreshAudio(SystemController::AudioRefreshCaller::developmentAPI); });
    ASSERT_TRUE(failing && failing->size() == 1);
    EXPECT_EQ(failing->first().audioReadErrors,
              (QStringList{QStringLiteral("The sound server could not read the audio device list size."),
                           QStringLiteral("The sound server could not read the default output device: -50.")}));
}
