#pragma once

#include "Platform/AudioCapture.h"

#include <QtCore/QObject>

class PulseConnection;

// What the machine plays, heard through the monitor of the sound server's default output: a
// record stream of 32-bit float stereo frames at the output's own rate, delivered on the
// server thread in slices the level meter takes. The stream follows the default output when it
// changes, and waits while there is none or while the server is away: a server that restarts is
// measured again as soon as the connection is back. Each time the server's events bring a
// default output's monitor back (a new connection, or a new default), the capture says so, so a
// start that failed meanwhile is tried again.
// The server asks no permission of its clients, and its levels belong to no display: one stands
// for all.
class PulseAudioCapture final : public AudioCapture
{
public:
    // The connection must outlive the capture and its streams.
    explicit PulseAudioCapture(PulseConnection &connection);
    ~PulseAudioCapture() override;

    static constexpr quint32 Display = 1;
    // The largest slice handed to the meter at once, a tenth of a second at 48 kHz.
    static constexpr qint64 MaximumSliceFrames = 4800;

    bool preflightAccess() const override { return true; }
    bool requestAccess() override { return true; }
    quint32 mainDisplayID() const override { return Display; }
    void shareableDisplays(std::function<void(const Displays &)> done) override;
    std::variant<std::unique_ptr<Stream>, QString> makeStream(quint32 displayID, Output &output) override;
    void setSourceAvailableHandler(std::function<void()> handler) override;

    static QString unreachableText();

private:
    class LevelStream;

    // The connection moved: tells of a monitor that is there now and was not before.
    void connectionChanged();

    PulseConnection &m_connection;
    QObject m_anchor;
    std::function<void()> m_sourceAvailable;
    // The default output's monitor the connection last offered, and on which connection.
    QString m_source;
    quint64 m_sourceEpoch = 0;
};
