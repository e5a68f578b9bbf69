#pragma once

#include "Platform/AudioCapture.h"

#include <QtCore/QMutex>
#include <QtCore/QString>

#include <array>
#include <optional>

class Clock;

// Takes the capture's sample buffers on the capture thread, checks them, and turns them into
// level bins of 1/20 s: the RMS of each bin in decibels, -60 dBFS and below as 0 and full scale
// as 1. The last eight bins, oldest first, wait in a mailbox that the main thread copies under
// the lock. Nothing is allocated per buffer and no audio is kept.
class WaveformAudioReceiver final : public AudioCapture::Output
{
public:
    static constexpr int LevelCount = 8;

    struct Snapshot
    {
        std::array<double, LevelCount> levels{};
        std::optional<double> sampleTime; // uptime when the newest bin completed
        std::optional<QString> error;     // the first failure
        bool operator==(const Snapshot &) const = default;
    };

    // The clock must be safe to read from the capture thread and outlive the receiver.
    explicit WaveformAudioReceiver(const Clock &clock);

    void didOutput(const AudioCapture::SampleBuffer &buffer) override;
    void didStopWithError(const QString &description) override { fail(description); }
    // Records the first failure while active; callable from any thread.
    void fail(const QString &message);

    Snapshot mailbox() const;
    // Stops taking buffers and errors, and empties the mailbox.
    void deactivate();
    bool isActive() const;

    // The level of a bin's root mean square.
    static double level(double rms);
    // Frames per bin at a sample rate: 1/20 s, at least one frame.
    static qint64 binFrames(double sampleRate);

private:
    void consume(qint64 frames, const AudioCapture::SampleBuffer &buffer,
                 const AudioCapture::StreamDescription &description);

    const Clock &m_clock;
    mutable QMutex m_lock;
    Snapshot m_mailbox;
    bool m_active = true;
    // Capture thread only.
    std::array<double, LevelCount> m_history{};
    int m_nextBin = 0;
    double m_sumSquares = 0;
    qint64 m_accumulatedFrames = 0;
    double m_previousSampleRate = 0;
    std::optional<double> m_previousBufferTime;
};
