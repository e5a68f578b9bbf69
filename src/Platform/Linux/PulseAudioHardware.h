#pragma once

#include "Platform/AudioHardware.h"

class PulseConnection;
struct PulseSink;

// The audio outputs as the sound server shows them: every sink with channels is an output, the
// server's default sink is the default output. An output's volume is its loudest channel (the
// server's 100% being 1; a write keeps the channels' balance) and its mute the sink's. The record
// is made from the connection's kept values each time they move, and announced after the call
// that moved them.
class PulseAudioHardware final : public AudioHardware
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PulseAudioHardware)
public:
    // The connection must outlive the hardware.
    explicit PulseAudioHardware(PulseConnection &connection, QObject *parent = nullptr);
    ~PulseAudioHardware() override;

    // Output ids are the sinks' indexes moved well past 0, the id of no output.
    static constexpr quint32 FirstDevice = 100;

    static QString notRunningText() { return QStringLiteral("the sound server is not running"); }
    static QString noSuchOutputText() { return QStringLiteral("no such audio device"); }
    static QString noControlText() { return QStringLiteral("the device has no such property"); }

    // Takes in the server's first answers when they are there; without change reports, asks the
    // server again (at most once a second).
    const AudioOutputs &outputs() const override;
    // A server that does not report changes has them read again when callers ask.
    bool announcesChanges() const override;
    std::optional<QString> setVolume(quint32 id, double level) override;
    std::optional<QString> setMuted(quint32 id, bool muted) override;
    std::optional<QString> setDefault(quint32 id) override;

private:
    // The sink behind an output id, when the server is there and lists it with a usable name.
    const PulseSink *sink(quint32 id) const;
    AudioOutputs read() const;
    void connectionChanged();

    PulseConnection &m_connection;
    AudioOutputs m_outputs;
    bool m_announcing = false;
};
