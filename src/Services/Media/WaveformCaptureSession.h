#pragma once

#include "Platform/AudioCapture.h"
#include "Services/Media/WaveformAudioReceiver.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <variant>

class Clock;

// The failures of starting a capture, with their texts.
enum class WaveformFailure { accessRequired, noDisplay };
QString localizedDescription(WaveformFailure failure);

// One audio-only capture of a display: the stream and the receiver it delivers to. Made for
// each start and stopped at most once. Main thread only.
class WaveformCaptureSession final
{
    Q_DISABLE_COPY_MOVE(WaveformCaptureSession)
public:
    // The session, or the platform's text when the stream's output cannot be added.
    static std::variant<std::shared_ptr<WaveformCaptureSession>, QString> make(AudioCapture &capture, quint32 displayID,
                                                                               const Clock &clock);
    ~WaveformCaptureSession();

    WaveformAudioReceiver &receiver() const { return *m_receiver; }
    void start(std::function<void(const std::optional<QString> &error)> done);
    // Deactivates the receiver at once and stops the stream; `done` runs once no buffer can
    // arrive any more. A second stop only runs `done`.
    void stop(std::function<void()> done);

private:
    explicit WaveformCaptureSession(const Clock &clock);

    std::unique_ptr<WaveformAudioReceiver> m_receiver;
    std::unique_ptr<AudioCapture::Stream> m_stream;
    bool m_stopped = false;
};
