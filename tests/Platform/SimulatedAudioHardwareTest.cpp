#include "Platform/Simulated/SimulatedAudioHardware.h"

#include "Platform/Simulated/SimulatedHost.h"
#include "Platform/Simulated/SimulatedSessionMonitor.h"
#include "TestSupport/VirtualTime.h"

#include <gtest/gtest.h>

namespace {

using Address = AudioHardware::Address;
using Selector = AudioHardware::Selector;
using Scope = AudioHardware::Scope;

class SimulatedAudioHardwareTest : public ::testing::Test
{
protected:
    SimulatedAudioHardwareTest()
        : host(time, SimulatedHost::Options{{}, false, false, [this](const QString &m) { reports.append(m); }})
    {
    }

    SimulatedAudioHardware &audio() { return host.audio(); }
    bool apply(const char *json) { return host.applyScenario(QByteArray(json)); }

    VirtualTime time;
    QStringList reports;
    SimulatedHost host;
};

} // namespace

TEST_F(SimulatedAudioHardwareTest, TheScenarioDescribesDevicesAndFailures)
{
    EXPECT_EQ(host.platform().audio, &audio());
    quint32 device = 0;
    ASSERT_EQ(audio().readUInt32(AudioHardware::SystemObject, Address{Selector::defaultOutputDevice}, &device), 0);
    EXPECT_EQ(device, 40u) << "one built-in output to start with";

    ASSERT_TRUE(apply(R"({"audio": {"defaultOutput": 7, "canSelectOutput": false, "devices": [
        {"id": 7, "name": "Headset", "transport": "bluetooth", "channelVolumes": [0.8, 0.4], "muted": null},
        {"id": 8, "name": null, "uid": "Line", "channels": 0, "writeError": -50}],
        "errors": {"select": 1852797029}}})"));
    ASSERT_EQ(audio().readUInt32(AudioHardware::SystemObject, Address{Selector::defaultOutputDevice}, &device), 0);
    EXPECT_EQ(device, 7u);
    float level = 0;
    EXPECT_NE(audio().readFloat32(7, Address{Selector::volumeScalar, Scope::output, 0}, &level), 0)
        << "channel volumes alone leave the main element without one";
    EXPECT_EQ(audio().readFloat32(7, Address{Selector::volumeScalar, Scope::output, 2}, &level), 0);
    EXPECT_FLOAT_EQ(level, 0.4f);
    quint32 transport = 0;
    audio().readUInt32(7, Address{Selector::transportType}, &transport);
    EXPECT_EQ(transport, AudioHardware::TransportBluetooth);
    std::optional<QString> name;
    EXPECT_NE(audio().readText(8, Address{Selector::name}, &name), 0);
    bool settable = true;
    EXPECT_EQ(audio().isSettable(AudioHardware::SystemObject, Address{Selector::defaultOutputDevice}, &settable), 0);
    EXPECT_FALSE(settable);
    EXPECT_EQ(audio().writeFloat32(8, Address{Selector::volumeScalar, Scope::output, 0}, 0.2f), -50);
    EXPECT_EQ(audio().state().selectStatus, 1852797029);

    // A malformed document changes nothing at all.
    const SimulatedAudioHardware::State before = audio().state();
    for (const char *bad :
         {R"({"audio": {"devices": [{"name": "no id"}]}})", R"({"audio": {"devices": [{"id": 1, "volume": 1.5}]}})",
          R"({"audio": {"devices": [{"id": 1, "transport": "carrierPigeon"}]}})", R"({"audio": {"defaultOutput": -1}})",
          R"({"audio": {"errors": {"select": 0.5}}})", R"({"audio": [], "session": {"screenLocked": true}})"}) {
        EXPECT_FALSE(apply(bad)) << bad;
        EXPECT_EQ(audio().state(), before) << bad;
    }
    EXPECT_TRUE(host.session().currentSession()->screenLocked == false);
}

TEST_F(SimulatedAudioHardwareTest, ListenersHearWhatChangedAfterTheCallReturns)
{
    std::vector<std::pair<AudioObjectId, Selector>> heard;
    auto listen = [&](AudioObjectId object, Address address) {
        AudioHardware::ListenerId id = 0;
        EXPECT_EQ(audio().addListener(
                      object, address,
                      [&heard, object](const QList<Address> &changed) {
                          for (const Address &a : changed)
                              heard.emplace_back(object, a.selector);
                      },
                      &id),
                  0);
        return id;
    };
    listen(AudioHardware::SystemObject, Address{Selector::defaultOutputDevice});
    listen(40, Address{Selector::volumeScalar, Scope::output, 0});
    const AudioHardware::ListenerId muteListener = listen(40, Address{Selector::mute, Scope::output, 0});

    EXPECT_EQ(audio().writeFloat32(40, Address{Selector::volumeScalar, Scope::output, 0}, 0.75f), 0);
    EXPECT_TRUE(heard.empty()) << "not from inside the write";
    time.runPending();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard.front().second, Selector::volumeScalar);

    // The same value again moves nothing; a removed listener hears nothing.
    heard.clear();
    audio().writeFloat32(40, Address{Selector::volumeScalar, Scope::output, 0}, 0.75f);
    audio().removeListener(muteListener);
    ASSERT_TRUE(apply(R"({"audio": {"defaultOutput": 0, "devices": [{"id": 40, "muted": true}]}})"));
    time.runPending();
    ASSERT_EQ(heard.size(), 2u) << "the default output, and the volume that went back to the default";
    EXPECT_EQ(heard.at(0).second, Selector::defaultOutputDevice);
    EXPECT_EQ(audio().writeCount(), 2);
}
