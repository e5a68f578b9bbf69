/*
 * Ties an audio stream to the receiver that takes its buffers and keeps the two alive together.
 * make builds both, start begins the capture, and stop or destruction silences the receiver before
 * the stream goes.
 */
#include "Services/Media/WaveformCaptureSession.h"

QString localizedDescription(WaveformFailure failure)
{
    switch (failure) {
    case WaveformFailure::accessRequired:
        return QStringLiteral("System audio capture access is not granted.");
    case WaveformFailure::noDisplay:
        return QStringLiteral("No display is available for the audio-only stream. Connect a display and try again.");
    }
    return QString();
}

WaveformCaptureSession::WaveformCaptureSession(const Clock &clock)
    : m_receiver(std::make_unique<WaveformAudioReceiver>(clock))
{
}

// The members go in reverse order of declaration, so the stream is destroyed before the receiver
// it was given.
WaveformCaptureSession::~WaveformCaptureSession() { m_receiver->deactivate(); }

std::variant<std::shared_ptr<WaveformCaptureSession>, QString>
WaveformCaptureSession::make(AudioCapture &capture, quint32 displayID, const Clock &clock)
{
    // The constructor is private, so std::make_shared cannot be used. The receiver must exist
    // first, as the stream takes a reference to it.
    std::shared_ptr<WaveformCaptureSession> session(new WaveformCaptureSession(clock));
    auto stream = capture.makeStream(displayID, *session->m_receiver);
    // On failure the half-built session is released here, so a returned session always went
    // through a successful makeStream.
    if (auto *error = std::get_if<QString>(&stream))
        return *error;
    session->m_stream = std::move(std::get<std::unique_ptr<AudioCapture::Stream>>(stream));
    return session;
}

void WaveformCaptureSession::start(std::function<void(const std::optional<QString> &)> done)
{
    m_stream->startCapture(std::move(done));
}

void WaveformCaptureSession::stop(std::function<void()> done)
{
    // Runs at once on the caller's stack, without waiting for a first stop that may still be under
    // way.
    if (m_stopped) {
        done();
        return;
    }
    // Set before the stream is asked to stop, so a stop called from within that request cannot
    // stop it twice.
    m_stopped = true;
    m_receiver->deactivate();
    // Errors of stopping are of no use: the stream is gone either way.
    m_stream->stopCapture(std::move(done));
}
