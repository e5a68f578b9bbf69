#include "Platform/Linux/PulseSink.h"

#include <gtest/gtest.h>

#include <pulse/introspect.h>
#include <pulse/proplist.h>

// What the program keeps of a sink the server describes: the transport worked out from its
// properties, texts checked, and volumes that keep the channels' balance.

TEST(PulseSinkTest, TheTransportComesFromTheDevicesProperties)
{
    using namespace PulseSinks;
    struct Case
    {
        PulseDeviceFacts facts;
        AudioTransport transport;
    };
    const auto facts = [](const char *api, const char *bus, const char *formFactor, const char *deviceClass,
                          const char *profile, const char *port, bool hardware) {
        return PulseDeviceFacts{QString::fromLatin1(api),
                                QString::fromLatin1(bus),
                                QString::fromLatin1(formFactor),
                                QString::fromLatin1(deviceClass),
                                QString::fromLatin1(profile),
                                QString::fromLatin1(port),
                                hardware};
    };
    const Case cases[] = {
        {facts("alsa", "pci", "internal", "sound", "analog-stereo", "analog-output-speaker", true),
         AudioTransport::builtIn},
        {facts("alsa", "usb", "headset", "sound", "analog-stereo", "analog-output", true), AudioTransport::usb},
        {facts("bluez", "bluetooth", "headphone", "sound", "a2dp_sink", "headphone-output", true),
         AudioTransport::bluetooth},
        // PipeWire's server names its Bluetooth devices bluez5.
        {facts("bluez5", "", "headset", "sound", "", "", true), AudioTransport::bluetooth},
        {facts("alsa", "pci", "", "sound", "hdmi-stereo", "hdmi-output-0", true), AudioTransport::hdmi},
        {facts("alsa", "pci", "", "sound", "output:hdmi-stereo-extra1", "", true), AudioTransport::hdmi},
        {facts("", "", "tv", "", "", "", true), AudioTransport::hdmi},
        // A null sink, a filter and a sink made by software without a class.
        {facts("", "pci", "", "abstract", "", "", false), AudioTransport::software},
        {facts("", "", "", "filter", "", "", true), AudioTransport::software},
        {facts("", "", "", "", "", "", false), AudioTransport::software},
        // A device the properties say nothing more of is taken as built in.
        {facts("", "", "", "", "", "", true), AudioTransport::builtIn},
    };
    for (const Case &c : cases)
        EXPECT_EQ(transport(c.facts), c.transport)
            << c.facts.api.toStdString() << " " << c.facts.bus.toStdString() << " " << c.facts.activePort.toStdString();
}

TEST(PulseSinkTest, TextsFromTheServerAreCheckedAndIdentifiersKeptWholeOrNotAtAll)
{
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_DEVICE_API, "bluez");
    pa_sink_info info{};
    info.index = 7;
    info.name = "bluez_sink.00_11\x1b[2J";
    info.description = "Kitchen \x07Speaker\n";
    info.monitor_source_name = "kitchen.monitor";
    info.proplist = properties;
    pa_cvolume_set(&info.volume, 2, PA_VOLUME_NORM / 2);
    info.mute = 1;
    info.sample_spec.rate = 44100;

    const PulseSink sink = PulseSinks::read(info);
    pa_proplist_free(properties);
    EXPECT_EQ(sink.index, 7u);
    // An identifier with a control character would be sent back as a different one: not kept.
    EXPECT_EQ(sink.name, QString());
    EXPECT_EQ(sink.description, QStringLiteral("Kitchen Speaker"));
    EXPECT_EQ(sink.monitorSource, QStringLiteral("kitchen.monitor"));
    EXPECT_EQ(sink.transport, AudioTransport::bluetooth);
    EXPECT_TRUE(sink.muted);
    EXPECT_EQ(sink.sampleRate, 44100u);
    EXPECT_DOUBLE_EQ(*PulseSinks::level(sink.volume), double(PA_VOLUME_NORM / 2) / PA_VOLUME_NORM);

    // A volume the server sent without valid channels reads as none.
    info.name = nullptr;
    info.description = nullptr;
    info.proplist = nullptr;
    info.volume.channels = 0;
    const PulseSink bare = PulseSinks::read(info);
    EXPECT_EQ(bare.name, QString());
    EXPECT_EQ(bare.transport, AudioTransport::software);
    EXPECT_FALSE(PulseSinks::level(bare.volume).has_value());
    // A text without an end within its bound is cut there.
    const QByteArray unending(5000, 'a');
    EXPECT_EQ(PulseSinks::boundedText(unending.constData(), 16), QString(16, u'a'));
}

TEST(PulseSinkTest, AVolumeWriteKeepsTheChannelsBalance)
{
    const auto volume = [](std::initializer_list<double> levels) {
        pa_cvolume v{};
        v.channels = quint8(levels.size());
        int i = 0;
        for (double level : levels)
            v.values[i++] = pa_volume_t(std::lround(level * PA_VOLUME_NORM));
        return v;
    };
    const auto share = [](const pa_cvolume &v, int channel) { return double(v.values[channel]) / PA_VOLUME_NORM; };

    const pa_cvolume balanced = PulseSinks::withLevel(volume({0.8, 0.4}), 0.5);
    EXPECT_NEAR(share(balanced, 0), 0.5, 1e-4);
    EXPECT_NEAR(share(balanced, 1), 0.25, 1e-4);
    // All silent: every channel takes the level.
    const pa_cvolume raised = PulseSinks::withLevel(volume({0, 0}), 0.5);
    EXPECT_NEAR(share(raised, 0), 0.5, 1e-4);
    EXPECT_NEAR(share(raised, 1), 0.5, 1e-4);
    // Out of range and not a number.
    EXPECT_EQ(PulseSinks::withLevel(volume({0.3}), 1.7).values[0], PA_VOLUME_NORM);
    EXPECT_EQ(PulseSinks::withLevel(volume({0.3}), -0.2).values[0], PA_VOLUME_MUTED);
    EXPECT_EQ(PulseSinks::withLevel(volume({0.3}), std::nan("")).values[0], PA_VOLUME_MUTED);
    // Above the server's 100% reads as more than 1; the controller caps it.
    EXPECT_NEAR(*PulseSinks::level(volume({1.5, 0.2})), 1.5, 1e-4);
}
