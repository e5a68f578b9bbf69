/*
 * Checks the simulated audio outputs on two levels. The fixture tests go through a host: they
 * apply JSON scenarios, write volume, mute and default output, and count the change signals that
 * virtual time lets through. The plain tests call the functions of the device namespace on a state
 * value they build by hand, with no host or clock. In both, a read turns devices and error
 * statuses into a list of outputs and a default, and a write returns nothing on success or a text
 * that says why it failed.
 */
#include "Platform/Simulated/SimulatedAudioHardware.h"

#include "Platform/Simulated/SimulatedHost.h"
#include "Platform/Simulated/SimulatedSessionMonitor.h"
#include "TestSupport/VirtualTime.h"

#include <gtest/gtest.h>

namespace {

namespace Devices = SimulatedAudioDevices;

class SimulatedAudioHardwareTest : public ::testing::Test
{
protected:
    SimulatedAudioHardwareTest()
        : host(time, SimulatedHost::Options{{}, false, false, [this](const QString &m) { reports.append(m); }})
    {
    }

    SimulatedAudioHardware &audio() { return host.audio(); }
    // Returns whether the host accepted the document; a refused one leaves the audio state as it
    // was.
    bool apply(const char *json) { return host.applyScenario(QByteArray(json)); }

    // Declared before the host, like the reports, because members are initialised in this order
    // and the host's constructor is given both, the reports through its callback.
    VirtualTime time;
    QStringList reports;
    SimulatedHost host;
};

} // namespace

TEST_F(SimulatedAudioHardwareTest, TheScenarioDescribesDevicesAndFailures)
{
    EXPECT_EQ(host.platform().audio, &audio());
    ASSERT_TRUE(audio().outputs().defaultOutput.has_value());
    EXPECT_EQ(audio().outputs().defaultOutput->id, 40u) << "one built-in output to start with";
    EXPECT_EQ(audio().outputs().defaultOutput->volume, 0.5);

    ASSERT_TRUE(apply(R"({"audio": {"defaultOutput": 7, "canSelectOutput": false, "devices": [
        {"id": 7, "name": "Headset", "transport": "bluetooth", "channelVolumes": [0.8, 0.4], "muted": null},
        {"id": 8, "name": null, "uid": "Line", "channels": 0, "writeError": -50}],
        "errors": {"select": 1852797029}}})"));
    const AudioOutputs &outputs = audio().outputs();
    ASSERT_TRUE(outputs.defaultOutput.has_value());
    const AudioOutput &headset = *outputs.defaultOutput;
    EXPECT_EQ(headset.id, 7u);
    EXPECT_EQ(headset.transport, AudioTransport::bluetooth);
    // The level is stored as float, so it is compared with a tolerance. The -1 stands in for a
    // missing volume and lies outside the valid range, so a missing one fails the check.
    EXPECT_NEAR(headset.volume.value_or(-1), 0.8, 1e-6) << "the loudest channel, without a main volume";
    EXPECT_FALSE(headset.muted.has_value());
    ASSERT_EQ(outputs.outputs.size(), 1) << "an output without channels cannot be the default";
    EXPECT_EQ(outputs.outputs.first().id, 7u);
    EXPECT_FALSE(outputs.canSetDefault);
    // The scenario also sets an error status for selecting, but the ban on selecting wins: the
    // answer is this text and not that number.
    EXPECT_EQ(audio().setDefault(7), QStringLiteral("the request cannot be made"));
    // Device 8 has no channels and is not listed as an output, yet it can be addressed by its id,
    // and its own writeError comes back as text.
    EXPECT_EQ(audio().setVolume(8, 0.2), QStringLiteral("-50"));
    EXPECT_EQ(audio().state().selectStatus, 1852797029);

    // A malformed document changes nothing at all.
    const SimulatedAudioHardware::State before = audio().state();
    // The last document pairs a bad audio member with a valid session member. The check after the
    // loop shows that the session part was not applied either, so the order of members in a
    // document does not matter.
    for (const char *bad :
         {R"({"audio": {"devices": [{"name": "no id"}]}})", R"({"audio": {"devices": [{"id": 1, "volume": 1.5}]}})",
          R"({"audio": {"devices": [{"id": 1, "transport": "carrierPigeon"}]}})", R"({"audio": {"defaultOutput": -1}})",
          R"({"audio": {"errors": {"select": 0.5}}})", R"({"audio": [], "session": {"screenLocked": true}})"}) {
        EXPECT_FALSE(apply(bad)) << bad;
        EXPECT_EQ(audio().state(), before) << bad;
    }
    EXPECT_TRUE(host.session().currentSession()->screenLocked == false);
}

TEST_F(SimulatedAudioHardwareTest, ChangesAreAnnouncedOnceAfterTheCallReturns)
{
    int heard = 0;
    QObject::connect(&audio(), &AudioHardware::changed, [&heard] { ++heard; });

    EXPECT_EQ(audio().setVolume(40, 0.75), std::nullopt);
    EXPECT_EQ(audio().outputs().defaultOutput->volume, 0.75) << "the record holds the request at once";
    EXPECT_EQ(heard, 0) << "not from inside the write";
    time.runPending();
    EXPECT_EQ(heard, 1);

    // The same value again moves nothing; two changes before the announcement are told once.
    audio().setVolume(40, 0.75);
    time.runPending();
    EXPECT_EQ(heard, 1);
    // A write and a scenario both change the state before the queue runs. They share one
    // announcement, which takes the count from 1 to 2.
    audio().setMuted(40, true);
    ASSERT_TRUE(apply(R"({"audio": {"defaultOutput": 0}})"));
    time.runPending();
    EXPECT_EQ(heard, 2);
    // A default output of 0 stands for no default at all.
    EXPECT_FALSE(audio().outputs().defaultOutput.has_value());
    // Two volume writes and one mute. The repeated volume counts although it changed nothing, and
    // applying a scenario does not count as a write.
    EXPECT_EQ(audio().writeCount(), 3);

    // Hardware that refuses listeners announces nothing.
    ASSERT_TRUE(apply(R"({"audio": {"defaultOutput": 40, "errors": {"listeners": -1}}})"));
    time.runPending();
    EXPECT_FALSE(audio().announcesChanges());
    // The new default does take effect, as the last check shows; only the signal stays away.
    EXPECT_EQ(heard, 2);
    EXPECT_TRUE(audio().outputs().defaultOutput.has_value());
}

// Each device is a copy of the first with just the fields changed that its case is about, so a
// wrong result points to that one field. The state is then read, written and finally made to fail.
TEST(SimulatedAudioDevices, DevicesReadAsOutputs)
{
    Devices::Device main;
    main.id = 5;
    main.uid = QStringLiteral("main");
    Devices::Device channels = main;
    channels.id = 6;
    channels.uid = QStringLiteral("channels");
    // Without a main volume and mute, the reading has to fall back on the channels.
    channels.volume.reset();
    channels.muted.reset();
    channels.channelVolumes = {0.2f, 0.6f, 0.9f};
    channels.channelMutes = {true, std::nullopt};
    channels.streams = {2}; // the third channel volume lies beyond the layout
    Devices::Device fixed = main;
    fixed.id = 7;
    fixed.uid = QStringLiteral("fixed");
    fixed.volumeSettable = false;
    // The main volume stays at its default of 0.5, so a reading of 0.1 would mean that the
    // channels were used by mistake.
    fixed.channelVolumes = {0.1f, 0.1f};
    Devices::Device hidden = main;
    hidden.id = 8;
    hidden.hidden = true;
    Devices::Device noUid = main;
    noUid.id = 9;
    noUid.uid = QString();
    Devices::Device dead = main;
    dead.id = 10;
    dead.alive = false;
    Devices::State state;
    state.devices = {main, channels, fixed, hidden, noUid, dead};
    state.defaultOutput = 6;

    const AudioOutputs outputs = Devices::read(state);
    QList<quint32> listed;
    for (const AudioOutput &output : outputs.outputs)
        listed.append(output.id);
    EXPECT_EQ(listed, (QList<quint32>{5, 6, 7})) << "hidden, UID-less and dead devices are no choice";
    ASSERT_TRUE(outputs.defaultOutput.has_value());
    // The loudest of the two channels in the layout, 0.2 and 0.6; the third one's 0.9 does not
    // count.
    EXPECT_NEAR(outputs.defaultOutput->volume.value_or(-1), 0.6, 1e-6);
    EXPECT_EQ(outputs.defaultOutput->muted, true) << "the only channel with a mute is muted";
    EXPECT_FALSE(outputs.outputs.at(2).canSetVolume) << "a fixed main element hides settable channels";
    EXPECT_NEAR(outputs.outputs.at(2).volume.value_or(-1), 0.5, 1e-6);

    int writes = 0;
    // The loudest channel goes from 0.6 to 0.3, a factor of 0.5, and the other follows from 0.2 to
    // 0.1. Each channel inside the layout is one write, hence two.
    EXPECT_EQ(Devices::setVolume(state, 6, 0.3, writes), std::nullopt);
    EXPECT_EQ(writes, 2);
    EXPECT_NEAR(state.devices[1].channelVolumes[0].value_or(-1), 0.1, 1e-6) << "the balance is kept";
    EXPECT_NEAR(state.devices[1].channelVolumes[1].value_or(-1), 0.3, 1e-6);
    EXPECT_NEAR(state.devices[1].channelVolumes[2].value_or(-1), 0.9, 1e-6) << "beyond the layout: untouched";
    EXPECT_EQ(Devices::setVolume(state, 7, 0.3, writes), QStringLiteral("the request cannot be made"));
    EXPECT_EQ(Devices::setMuted(state, 99, true, writes), QStringLiteral("no such audio device"));
    EXPECT_EQ(Devices::setDefault(state, 10, writes), QStringLiteral("no such audio device"))
        << "a dead device cannot become the default";
    // The counter is passed through all the calls, so staying at 2 shows that the three refused
    // requests wrote nothing.
    EXPECT_EQ(writes, 2);

    // The default and the list have separate statuses, and each failure is reported in its own
    // field, so one can be unreadable without the other.
    state.defaultOutputStatus = -50;
    state.deviceListStatus = Devices::NotRunning;
    const AudioOutputs failing = Devices::read(state);
    EXPECT_EQ(failing.defaultUnreadable, QStringLiteral("-50"));
    EXPECT_EQ(failing.outputsUnreadable, QStringLiteral("the sound server is not running"));
    EXPECT_TRUE(failing.outputs.isEmpty());
}

TEST(SimulatedAudioDevices, StatusDescriptions)
{
    EXPECT_EQ(Devices::statusDescription(560947818), QStringLiteral("no such audio device"));
    EXPECT_EQ(Devices::statusDescription(-50), QStringLiteral("-50"));
    EXPECT_EQ(Devices::statusDescription(0), QStringLiteral("0"));
    EXPECT_EQ(Devices::statusDescription(Devices::UnknownProperty), QStringLiteral("the device has no such property"));
    // A code without a text of its own whose four bytes are printable is shown both ways: 'a',
    // 'b', 'c', 'd' are 0x61626364, which is 1633837924. Values such as -50 or 0 have no such form
    // and stay plain numbers.
    EXPECT_EQ(Devices::statusDescription(Devices::Status(Devices::fourCC("abcd"))),
              QStringLiteral("1633837924 ('abcd')"));
}
