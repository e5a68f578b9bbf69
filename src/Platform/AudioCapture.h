#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

// Audio-only capture of what the system plays, for the live waveform: access to screen and
// system audio recording, the displays that can be captured, and a stream of one display's
// audio whose sample buffers arrive on a capture thread of the stream's own.
class AudioCapture
{
public:
    // The format of a sample buffer's audio.
    struct StreamDescription
    {
        double sampleRate = 0;
        quint32 formatID = 0; // 'lpcm' for linear PCM
        quint32 formatFlags = 0;
        quint32 bytesPerFrame = 0;
        quint32 channelsPerFrame = 0;
        quint32 bitsPerChannel = 0;
    };
    static constexpr quint32 LinearPCM = 0x6c70636d; // 'lpcm'
    static constexpr quint32 FloatFlag = 1;
    static constexpr quint32 BigEndianFlag = 2;
    static constexpr quint32 PackedFlag = 8;

    // One buffer of a sample buffer's list: its channels, its size and where its bytes are.
    struct AudioBuffer
    {
        quint32 channels = 0;
        quint32 byteSize = 0;
        const void *data = nullptr;
    };
    // A sample buffer as the stream hands it over; the data is valid during the call only.
    struct SampleBuffer
    {
        bool audio = true; // an audio output (not a screen frame)
        bool valid = true;
        bool dataReady = true;
        std::optional<StreamDescription> description;
        qint64 frames = 0;
        qint32 bufferListStatus = 0; // non-zero: the buffer list could not be read
        int bufferCount = 0;
        std::array<AudioBuffer, 3> buffers{};
    };

    // Receives a stream's output, on the stream's capture thread (errors on any thread).
    class Output
    {
    public:
        virtual ~Output() = default;
        virtual void didOutput(const SampleBuffer &buffer) = 0;
        virtual void didStopWithError(const QString &description) = 0;
    };

    class Stream
    {
    public:
        virtual ~Stream() = default;
        // Starts capturing; `done` runs on the main thread with the error's text, or none.
        virtual void startCapture(std::function<void(const std::optional<QString> &error)> done) = 0;
        // Stops capturing; no output arrives once `done` runs on the main thread.
        virtual void stopCapture(std::function<void()> done) = 0;
    };

    using Displays = std::variant<QList<quint32>, QString>;

    virtual ~AudioCapture() = default;

    // Whether screen and system audio recording is allowed; never asks.
    virtual bool preflightAccess() const = 0;
    // Asks the user when the answer is not known yet; whether it is allowed.
    virtual bool requestAccess() = 0;
    virtual quint32 mainDisplayID() const = 0;
    // The displays that can be captured, or the error's text; `done` runs on the main thread.
    virtual void shareableDisplays(std::function<void(const Displays &)> done) = 0;
    // An audio-only stream of the display (48 kHz, two channels, this program's own audio left
    // out) delivering to output; the error's text when the output cannot be added.
    virtual std::variant<std::unique_ptr<Stream>, QString> makeStream(quint32 displayID, Output &output) = 0;
    // `handler` runs on the main thread whenever something to capture becomes available again
    // (its server came back, or an output to measure appeared), so a capture that could not
    // start may try again; none to stop hearing of it. Where sources never come and go it never
    // runs.
    virtual void setSourceAvailableHandler(std::function<void()> handler) { (void)handler; }
};
