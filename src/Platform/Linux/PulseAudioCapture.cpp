#include "Platform/Linux/PulseAudioCapture.h"

#include "Platform/Linux/PulseConnection.h"

#include <algorithm>
#include <pulse/error.h>
#include <pulse/stream.h>

namespace {

constexpr quint32 FrameBytes = 2 * sizeof(float);
// One level bin is a twentieth of a second; the server hands frames over as often.
constexpr pa_usec_t FragmentMicroseconds = 50000;

} // namespace

// One record stream on the default output's monitor. The stream's callbacks run on the server
// thread under the loop's lock; everything else runs on the main thread, taking that lock for
// each request, so a stream that is closed under the lock delivers nothing afterwards.
class PulseAudioCapture::LevelStream final : public AudioCapture::Stream
{
public:
    LevelStream(PulseConnection &connection, Output &output) : m_connection(connection), m_output(output) { }
    ~LevelStream() override
    {
        QObject::disconnect(m_follow);
        close();
    }

    void startCapture(std::function<void(const std::optional<QString> &)> done) override
    {
        if (m_running || m_startDone) {
            post([done = std::move(done)] { done(std::nullopt); });
            return;
        }
        m_connection.takeFirstAnswers();
        const PulseSink *sink = m_connection.isReady() ? m_connection.defaultSink() : nullptr;
        if (!m_connection.isReady() || !sink || sink->monitorSource.isEmpty()) {
            const QString error = m_connection.isReady() ? noOutputText() : unreachableText();
            post([done = std::move(done), error] { done(error); });
            return;
        }
        if (const std::optional<QString> error = open(*sink)) {
            post([done = std::move(done), error] { done(error); });
            return;
        }
        m_startDone = std::move(done);
        m_follow = QObject::connect(&m_connection, &PulseConnection::changed, &m_anchor, [this] { follow(); });
    }

    void stopCapture(std::function<void()> done) override
    {
        QObject::disconnect(m_follow);
        close();
        m_running = false;
        if (auto start = std::exchange(m_startDone, nullptr))
            post([start = std::move(start)] { start(QStringLiteral("The audio level stream was stopped.")); });
        post(std::move(done));
    }

private:
    static QString noOutputText() { return QStringLiteral("The sound server has no default output to measure."); }

    template<class Fn> void post(Fn &&fn)
    {
        QMetaObject::invokeMethod(&m_anchor, std::forward<Fn>(fn), Qt::QueuedConnection);
    }

    // Opens a stream on the sink's monitor; the error's text when the server refuses at once.
    std::optional<QString> open(const PulseSink &sink)
    {
        close();
        PulseConnection::Lock lock(m_connection);
        pa_context *context = m_connection.context();
        if (!context)
            return unreachableText();
        ++m_serial;
        const quint32 rate = sink.sampleRate >= 8000 && sink.sampleRate <= 192000 ? sink.sampleRate : 48000;
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, rate, 2};
        m_rate = rate;
        m_stream = pa_stream_new(context, "Audio levels", &spec, nullptr);
        if (!m_stream)
            return refusedText(pa_context_errno(context));
        pa_stream_set_state_callback(m_stream, &LevelStream::stateCallback, this);
        pa_stream_set_read_callback(m_stream, &LevelStream::readCallback, this);
        pa_buffer_attr attributes;
        attributes.maxlength = quint32(-1);
        attributes.tlength = quint32(-1);
        attributes.prebuf = quint32(-1);
        attributes.minreq = quint32(-1);
        attributes.fragsize = quint32(pa_usec_to_bytes(FragmentMicroseconds, &spec));
        const QByteArray source = sink.monitorSource.toUtf8();
        // Measuring keeps no output awake, and a stream whose output goes is not moved to another
        // source (which could be a microphone): it fails, and the default output's monitor is taken.
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE
                                             | PA_STREAM_DONT_INHIBIT_AUTO_SUSPEND);
        if (pa_stream_connect_record(m_stream, source.constData(), &attributes, flags) < 0) {
            const int error = pa_context_errno(context);
            dropStream();
            return refusedText(error);
        }
        m_source = sink.monitorSource;
        return std::nullopt;
    }

    void close()
    {
        m_source.clear();
        // A closed stream touches the connection no more, so a stream released late (its stop's
        // answer still queued at exit) is safe even after the connection is gone.
        if (!m_stream)
            return;
        PulseConnection::Lock lock(m_connection);
        dropStream();
    }

    // Under the lock.
    void dropStream()
    {
        ++m_serial;
        if (!m_stream)
            return;
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }

    static QString refusedText(int error)
    {
        return QStringLiteral("The sound server refused the audio level stream: %1.")
            .arg(QString::fromUtf8(pa_strerror(error)));
    }

    // Server thread.
    static void stateCallback(pa_stream *stream, void *self)
    {
        auto *level = static_cast<LevelStream *>(self);
        const quint64 serial = level->m_serial;
        switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            level->post([level, serial] { level->opened(serial); });
            break;
        case PA_STREAM_FAILED: {
            const QString error = refusedText(pa_context_errno(pa_stream_get_context(stream)));
            level->post([level, serial, error] { level->failed(serial, error); });
            break;
        }
        default:
            break;
        }
    }

    static void readCallback(pa_stream *stream, size_t, void *self)
    {
        auto *level = static_cast<LevelStream *>(self);
        const void *data = nullptr;
        size_t bytes = 0;
        while (pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            // A hole (no data for a stretch) is dropped like any fragment.
            if (data)
                level->deliver(static_cast<const char *>(data), bytes);
            pa_stream_drop(stream);
        }
    }

    // Server thread: hands the frames to the meter in slices it takes.
    void deliver(const char *data, size_t bytes)
    {
        const auto frames = qint64(bytes / FrameBytes);
        for (qint64 first = 0; first < frames; first += MaximumSliceFrames) {
            const qint64 count = std::min(MaximumSliceFrames, frames - first);
            AudioCapture::SampleBuffer buffer;
            buffer.description = StreamDescription{double(m_rate), LinearPCM, FloatFlag | PackedFlag,
                                                   FrameBytes,     2,         32};
            buffer.frames = count;
            buffer.bufferCount = 1;
            buffer.buffers[0] = {2, quint32(count * FrameBytes), data + first * FrameBytes};
            m_output.didOutput(buffer);
        }
    }

    // Main thread.
    void opened(quint64 serial)
    {
        if (serial != m_serial)
            return;
        m_running = true;
        if (auto start = std::exchange(m_startDone, nullptr))
            start(std::nullopt);
    }

    void failed(quint64 serial, const QString &error)
    {
        if (serial != m_serial)
            return;
        close();
        if (auto start = std::exchange(m_startDone, nullptr)) {
            QObject::disconnect(m_follow);
            start(error);
            return;
        }
        // The measured output went away: the default's monitor is taken now, or when there is one.
        follow();
    }

    // The connection moved: keep to the default output's monitor. While the server is gone the
    // stream waits, and the connection's return (it tries again on its own) opens it anew.
    void follow()
    {
        if (!m_running)
            return;
        if (!m_connection.isReady()) {
            close();
            return;
        }
        const PulseSink *sink = m_connection.defaultSink();
        const QString source = sink ? sink->monitorSource : QString();
        if (source == m_source && m_stream)
            return;
        if (source.isEmpty()) {
            close();
            return;
        }
        if (open(*sink))
            close();
    }

    PulseConnection &m_connection;
    Output &m_output;
    QObject m_anchor;
    QMetaObject::Connection m_follow;
    std::function<void(const std::optional<QString> &)> m_startDone;
    bool m_running = false;
    QString m_source;
    // Under the lock: the open stream, its number (answers of an earlier one are dropped) and rate.
    pa_stream *m_stream = nullptr;
    quint64 m_serial = 0;
    quint32 m_rate = 48000;
};

namespace {

// The monitor of the default output, empty while the connection or the output is missing.
QString defaultMonitor(const PulseConnection &connection)
{
    const PulseSink *sink = connection.isReady() ? connection.defaultSink() : nullptr;
    return sink ? sink->monitorSource : QString();
}

} // namespace

PulseAudioCapture::PulseAudioCapture(PulseConnection &connection)
    : m_connection(connection),
      m_source(defaultMonitor(connection)),
      m_sourceEpoch(connection.epoch())
{
    QObject::connect(&m_connection, &PulseConnection::changed, &m_anchor, [this] { connectionChanged(); });
}

void PulseAudioCapture::setSourceAvailableHandler(std::function<void()> handler)
{
    m_sourceAvailable = std::move(handler);
}

void PulseAudioCapture::connectionChanged()
{
    const QString source = defaultMonitor(m_connection);
    const bool fresh = !source.isEmpty() && (source != m_source || m_connection.epoch() != m_sourceEpoch);
    m_source = source;
    m_sourceEpoch = m_connection.epoch();
    if (fresh && m_sourceAvailable)
        m_sourceAvailable();
}

PulseAudioCapture::~PulseAudioCapture() = default;

QString PulseAudioCapture::unreachableText() { return QStringLiteral("The sound server is not reachable."); }

void PulseAudioCapture::shareableDisplays(std::function<void(const Displays &)> done)
{
    QMetaObject::invokeMethod(
        &m_anchor, [done = std::move(done)] { done(Displays(QList<quint32>{Display})); }, Qt::QueuedConnection);
}

std::variant<std::unique_ptr<AudioCapture::Stream>, QString> PulseAudioCapture::makeStream(quint32, Output &output)
{
    return std::unique_ptr<Stream>(std::make_unique<LevelStream>(m_connection, output));
}
