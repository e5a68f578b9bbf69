/*
 * Measures captured audio as a short history of loudness levels. The capture thread enters at
 * didOutput, which filters buffers and checks the format; consume then checks the memory layout
 * and adds squared samples to the current bin. Each completed bin goes into a ring that is copied,
 * oldest first, into the mailbox. The lock guards only the mailbox and the active flag; the ring
 * and the sums belong to the capture thread and are used without it. Failures end up in the
 * mailbox too, and once one is there further buffers are ignored.
 */
#include "Services/Media/WaveformAudioReceiver.h"

#include "Base/Clock.h"

#include <QtCore/QMutexLocker>

#include <cmath>

WaveformAudioReceiver::WaveformAudioReceiver(const Clock &clock) : m_clock(clock) { }

double WaveformAudioReceiver::level(double rms)
{
    // Written as a negation so that NaN also gives 0, and so that the logarithm never sees 0. An
    // RMS of 0.1 is -20 dB, which gives (-20 + 60) / 60, about 0.67.
    if (!(rms > 0))
        return 0;
    return std::clamp((20 * std::log10(rms) + 60) / 60, 0.0, 1.0);
}

// 48000 Hz gives 2400 frames and 11025 Hz gives 551, the fraction being cut off.
qint64 WaveformAudioReceiver::binFrames(double sampleRate) { return std::max<qint64>(1, qint64(sampleRate / 20)); }

WaveformAudioReceiver::Snapshot WaveformAudioReceiver::mailbox() const
{
    // Copying under the lock keeps the levels, their time and the error from the same moment.
    const QMutexLocker lock(&m_lock);
    return m_mailbox;
}

bool WaveformAudioReceiver::isActive() const
{
    const QMutexLocker lock(&m_lock);
    return m_active;
}

// Final for this receiver: nothing sets the flag again, so a new capture needs a new receiver.
void WaveformAudioReceiver::deactivate()
{
    const QMutexLocker lock(&m_lock);
    m_active = false;
    m_mailbox = Snapshot();
}

void WaveformAudioReceiver::fail(const QString &message)
{
    const QMutexLocker lock(&m_lock);
    // The first error wins.
    if (m_active && !m_mailbox.error)
        m_mailbox.error = message;
}

void WaveformAudioReceiver::didOutput(const AudioCapture::SampleBuffer &buffer)
{
    if (!buffer.audio || !buffer.valid || !buffer.dataReady)
        return;
    {
        // The lock is confined to this block because fail takes it again below and the mutex is
        // not recursive.
        const QMutexLocker lock(&m_lock);
        // After a stop, or once an error is recorded, buffers are ignored.
        if (!m_active || m_mailbox.error)
            return;
    }
    const std::optional<AudioCapture::StreamDescription> &d = buffer.description;
    // Only these three flags are compared, so the samples must be packed, native little-endian
    // 32-bit floats. Other flag bits are let through; consume checks the channel layout from the
    // buffers themselves.
    constexpr quint32 mask = AudioCapture::FloatFlag | AudioCapture::BigEndianFlag | AudioCapture::PackedFlag;
    if (!d || d->formatID != AudioCapture::LinearPCM
        || (d->formatFlags & mask) != (AudioCapture::FloatFlag | AudioCapture::PackedFlag) || d->bitsPerChannel != 32
        || d->channelsPerFrame < 1 || d->channelsPerFrame > 2 || !std::isfinite(d->sampleRate) || d->sampleRate < 8000
        || d->sampleRate > 192000)
        return fail(QStringLiteral("The sound server returned an unsupported audio format."));
    // An empty buffer is skipped without an error, while one above 48000 frames ends the
    // measuring.
    const qint64 frames = buffer.frames;
    if (frames < 1)
        return;
    if (frames > 48000)
        return fail(QStringLiteral("The sound server returned an unexpectedly large audio buffer."));
    if (buffer.bufferListStatus != 0)
        return fail(QStringLiteral("System audio samples could not be read (%1).").arg(buffer.bufferListStatus));
    consume(frames, buffer, *d);
}

void WaveformAudioReceiver::consume(qint64 frames, const AudioCapture::SampleBuffer &buffer,
                                    const AudioCapture::StreamDescription &description)
{
    if (buffer.bufferCount < 1 || buffer.bufferCount > 2)
        return fail(QStringLiteral("System audio returned an unsupported channel layout."));
    quint32 total = 0;
    for (int b = 0; b < buffer.bufferCount; ++b) {
        const AudioCapture::AudioBuffer &list = buffer.buffers[size_t(b)];
        const quint32 c = list.channels;
        // Accepts interleaved stereo (one buffer, two channels, 8 bytes per frame) and separate
        // channels (two buffers, 4 bytes per frame each). 480 interleaved stereo frames need 480 *
        // 2 * 4 = 3840 bytes; this size check is what keeps the sample loop inside the data.
        if (c < 1 || c > 2 || !list.data || qint64(list.byteSize) < frames * qint64(c) * 4
            || description.bytesPerFrame != c * 4)
            return fail(QStringLiteral("System audio returned an invalid PCM buffer."));
        total += c;
    }
    if (total != description.channelsPerFrame)
        return fail(QStringLiteral("System audio returned inconsistent channel counts."));

    // A new rate or a gap of half a second starts the bins afresh.
    const double now = m_clock.uptimeSeconds();
    // The stored rate starts at 0, so the first buffer always takes this path. The mailbox keeps
    // its earlier levels until the next bin completes.
    if (description.sampleRate != m_previousSampleRate
        || (m_previousBufferTime && now - *m_previousBufferTime >= 0.5)) {
        m_sumSquares = 0;
        m_accumulatedFrames = 0;
        m_history.fill(0);
        m_nextBin = 0;
        m_previousSampleRate = description.sampleRate;
    }
    m_previousBufferTime = now;
    const qint64 bin = binFrames(description.sampleRate);

    for (qint64 f = 0; f < frames; ++f) {
        double frameSum = 0;
        for (int b = 0; b < buffer.bufferCount; ++b) {
            const AudioCapture::AudioBuffer &list = buffer.buffers[size_t(b)];
            const auto *samples = static_cast<const float *>(list.data);
            for (quint32 k = 0; k < list.channels; ++k) {
                // Channels of one buffer alternate, so frame f starts at f times the channel
                // count; with one channel this is simply f.
                double x = double(samples[f * list.channels + k]);
                // One NaN or infinity would otherwise spoil the sum of the whole bin.
                if (!std::isfinite(x))
                    x = 0;
                x = std::clamp(x, -1.0, 1.0);
                frameSum += x * x;
            }
        }
        // Averages the power over the channels: 1.0 on one side and silence on the other add 0.5.
        m_sumSquares += frameSum / double(total);
        // Bins run on across buffers: at 48000 Hz, 480-frame buffers fill one bin in five calls. A
        // partial bin waits in the sums.
        if (++m_accumulatedFrames < bin)
            continue;
        m_history[size_t(m_nextBin)] = level(std::sqrt(m_sumSquares / double(bin)));
        // After this step the index names the oldest slot, where the copy below starts. After the
        // very first bin it is 1, so slots 1 to 7 come first and the new level in slot 0 comes
        // last.
        m_nextBin = (m_nextBin + 1) % LevelCount;
        {
            const QMutexLocker lock(&m_lock);
            // Asked again because deactivate may have run since didOutput looked; writing now
            // would refill the mailbox it emptied.
            if (m_active) {
                for (int i = 0; i < LevelCount; ++i)
                    m_mailbox.levels[size_t(i)] = m_history[size_t((m_nextBin + i) % LevelCount)];
                m_mailbox.sampleTime = m_clock.uptimeSeconds();
            }
        }
        m_sumSquares = 0;
        m_accumulatedFrames = 0;
    }
}
