/*
 * Turns captured system audio into published levels, a status line and an optional error. A start
 * goes through steps that may finish later: older sessions end, the displays are listed, a session
 * is made and started, and then a repeating tick reads its mailbox. Each attempt has its own
 * m_generation, and a callback carrying an older one gives up, so stop() and hold() cancel pending
 * work by replacing it. Playback decides whether a wanted capture runs or is held. Callbacks reach
 * the controller through a QPointer because they can outlive it.
 */
#include "Services/Media/AudioWaveformController.h"

#include "Base/Clock.h"
#include "Base/Published.h"
#include "Platform/AudioCapture.h"
#include "Services/Media/WaveformCaptureSession.h"

#include <QtCore/QPointer>

#include <algorithm>
#include <utility>

namespace {

// Begins with a space because fail() appends it straight to the error text.
QString startAdvice()
{
    return QStringLiteral(" Check that the sound server is running and offers a monitor of the playing output, "
                          "then relaunch Tessaryn and try again.");
}

} // namespace

AudioWaveformController::AudioWaveformController(const Clock &clock, Scheduler &scheduler, AudioCapture *capture,
                                                 BundleInfo bundle, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_scheduler(scheduler),
      m_capture(capture),
      m_bundle(std::move(bundle))
{
    if (!m_capture)
        return;
    QPointer<AudioWaveformController> self(this);
    m_capture->setSourceAvailableHandler([self] {
        if (self)
            self->sourceAvailable();
    });
}

// The handler goes first so that the capture no longer calls in. The session is stopped directly
// instead of through tearDown(), whose bookkeeping would go with this object; the empty callback's
// copy of the pointer keeps the session alive until the stop has finished.
AudioWaveformController::~AudioWaveformController()
{
    if (m_capture)
        m_capture->setSourceAvailableHandler(nullptr);
    m_meter.cancel();
    if (std::shared_ptr<WaveformCaptureSession> session = std::exchange(m_session, nullptr))
        session->stop([session] {});
}

QString AudioWaveformController::offText() { return QStringLiteral("Live waveform is off."); }

QString AudioWaveformController::accessText()
{
    return QStringLiteral(
        "Enable live waveform access to continue. Allow Tessaryn to read the sound server's monitor of "
        "the playing output, then relaunch if needed.");
}

// False without a capture, so code that has passed this check may dereference m_capture.
bool AudioWaveformController::hasAccess() const { return m_capture && m_capture->preflightAccess(); }

// More than a query: when the description is missing it also clears the levels and publishes the
// status and error, so callers just return.
bool AudioWaveformController::hasUsageDescription()
{
    if (m_bundle.hasUsageDescription(QStringLiteral("NSScreenCaptureUsageDescription")))
        return true;
    clearLevels();
    setStatus(QStringLiteral("Live waveform needs the installed app's capture permission description."));
    setLastError(QStringLiteral("Add NSScreenCaptureUsageDescription to the app's Info.plist, explaining audio-only "
                                "levels with no saved audio."));
    return false;
}

void AudioWaveformController::showAccessText()
{
    clearLevels();
    setLastError(std::nullopt);
    setStatus(accessText());
}

// Access and the usage description are checked before playback, so a missing permission is
// reported even while nothing plays. With both in place but nothing playing, the request is
// remembered as held.
void AudioWaveformController::start()
{
    ++m_startAttempts;
    if (m_session || m_starting || m_held)
        return;
    // A start by any route uses up the pending retry, so a later source announcement does not
    // start a second time.
    m_awaitingSource = false;
    if (!hasAccess()) {
        showAccessText();
        return;
    }
    if (!hasUsageDescription())
        return;
    if (!m_playing) {
        hold();
        return;
    }
    beginCapture();
}

void AudioWaveformController::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    m_playing = playing;
    if (!playing && (m_session || m_starting)) {
        hold();
    } else if (playing && m_held) {
        // Cleared before start(), which returns at once while m_held is set.
        m_held = false;
        // Access may have gone meanwhile; start() says so.
        start();
    }
}

// Reached from start() with nothing running, or from setPlaying(false) in the middle of a start or
// a capture. The new generation makes a display list or stream start still on its way arrive to no
// effect.
void AudioWaveformController::hold()
{
    // What runs ends as in stop(), but the capture stays wanted.
    m_generation = QUuid::createUuid();
    m_meter.cancel();
    m_starting = false;
    if (std::shared_ptr<WaveformCaptureSession> session = std::exchange(m_session, nullptr))
        tearDown(session);
    m_held = true;
    clearLevels();
    setLastError(std::nullopt);
    setStatus(QStringLiteral("Waiting for system audio."));
}

void AudioWaveformController::requestAccessAndStart()
{
    if (m_session || m_starting || m_held || !hasUsageDescription())
        return;
    // The system is asked only when access is missing. start() then tests access again, so a grant
    // that has not taken effect yet ends in the access text.
    if (!hasAccess() && !(m_capture && m_capture->requestAccess())) {
        showAccessText();
        return;
    }
    start();
}

void AudioWaveformController::beginCapture()
{
    const QUuid generation = QUuid::createUuid();
    m_generation = generation;
    setLastError(std::nullopt);
    setStatus(QStringLiteral("Starting system audio levels\u2026"));
    m_starting = true;
    QPointer<AudioWaveformController> self(this);
    // A new stream never starts while an older one is still being stopped.
    afterTeardowns([self, generation] {
        if (!self || self->m_generation != generation || !self->m_starting)
            return;
        // Tested here as well as in start(), since waiting for teardowns can put time between the
        // two.
        if (!self->hasAccess())
            return self->fail(localizedDescription(WaveformFailure::accessRequired));
        self->m_capture->shareableDisplays([self, generation](const AudioCapture::Displays &displays) {
            if (self)
                self->displaysArrived(generation, displays);
        });
    });
}

void AudioWaveformController::displaysArrived(const QUuid &generation, const AudioCapture::Displays &displays)
{
    if (m_generation != generation || !m_starting)
        return;
    if (const auto *error = std::get_if<QString>(&displays))
        return fail(*error);
    if (!hasAccess())
        return fail(localizedDescription(WaveformFailure::accessRequired));
    const QList<quint32> &list = std::get<QList<quint32>>(displays);
    if (list.isEmpty())
        return fail(localizedDescription(WaveformFailure::noDisplay));
    const quint32 main = m_capture->mainDisplayID();
    // The main display is preferred, but it may be absent from the list: with displays 3 and 5 and
    // main 4, display 3 is taken.
    const quint32 display = list.contains(main) ? main : list.first();
    auto made = WaveformCaptureSession::make(*m_capture, display, m_clock);
    if (const auto *error = std::get_if<QString>(&made))
        return fail(*error);
    std::shared_ptr<WaveformCaptureSession> session = std::get<std::shared_ptr<WaveformCaptureSession>>(made);
    // Stored before the start is requested, so stop() or hold() can tear the session down while
    // its stream is still coming up.
    m_session = session;
    QPointer<AudioWaveformController> self(this);
    session->start([self, generation, session](const std::optional<QString> &error) {
        if (self) {
            self->streamStarted(generation, session, error);
        } else {
            // The stream came up after the controller was destroyed, so it is stopped here.
            session->stop([session] {});
        }
    });
}

void AudioWaveformController::streamStarted(const QUuid &generation,
                                            const std::shared_ptr<WaveformCaptureSession> &session,
                                            const std::optional<QString> &error)
{
    if (m_generation != generation || !m_starting) {
        // Superseded: the stream it started goes, and nothing is published.
        if (session != m_session)
            tearDown(session);
        return;
    }
    if (error)
        return fail(*error);
    setStatus(QStringLiteral("Waiting for system audio."));
    m_lastPermissionCheck = m_clock.uptimeSeconds();
    m_starting = false;
    QPointer<AudioWaveformController> self(this);
    m_meter = m_scheduler.every(MeterInterval, Scheduler::Duration{0}, [self, generation] {
        if (self)
            self->tick(generation);
    });
}

// Ends an attempt. Clearing m_starting makes its remaining callbacks return, although the
// generation stays the same. If access is gone, the access text replaces the error and no retry is
// armed; otherwise the next source announcement may start again.
void AudioWaveformController::fail(const QString &error)
{
    if (std::shared_ptr<WaveformCaptureSession> session = std::exchange(m_session, nullptr))
        tearDown(session);
    m_starting = false;
    clearLevels();
    if (hasAccess()) {
        setStatus(QStringLiteral("System audio levels could not start."));
        setLastError(error + startAdvice());
        m_awaitingSource = true;
    } else {
        showAccessText();
    }
}

void AudioWaveformController::sourceAvailable()
{
    // One failure allows one retry: the flag is taken here, and only another failed start sets it
    // again.
    if (!std::exchange(m_awaitingSource, false))
        return;
    // As the setting does when turned on: held until something plays, started when it does.
    start();
}

void AudioWaveformController::tick(const QUuid &generation)
{
    if (m_generation != generation || !m_session)
        return;
    const WaveformAudioReceiver::Snapshot snapshot = m_session->receiver().mailbox();
    const double now = m_clock.uptimeSeconds();
    // Access is tested again at most once a second.
    if (now - m_lastPermissionCheck >= 1.0) {
        m_lastPermissionCheck = now;
        if (!hasAccess()) {
            // stop() comes before the message, here and in the error branch below, because it
            // publishes the off text and clears the last error. The snapshot is a local copy, so
            // its error outlives the session.
            stop();
            showAccessText();
            return;
        }
    }
    if (snapshot.error) {
        stop();
        setStatus(QStringLiteral("System audio levels stopped."));
        setLastError(*snapshot.error
                     + QStringLiteral(" Check capture access, then try enabling the live waveform again."));
        return;
    }
    // Levels go stale half a second after their sample: one taken at 10.0 is dropped from 10.5 on.
    // The capture keeps running, so a later tick with a fresh sample publishes levels again.
    if (!snapshot.sampleTime || now - *snapshot.sampleTime >= 0.5) {
        clearLevels();
        setStatus(QStringLiteral("Waiting for system audio. Some protected audio cannot be measured."));
        return;
    }
    const QList<double> levels(snapshot.levels.cbegin(), snapshot.levels.cend());
    if (levels != m_levels)
        publishAlways(this, m_levels, levels, &AudioWaveformController::levelsChanged);
    publishIfChanged(this, m_available, true, &AudioWaveformController::availableChanged);
    const bool sounding = std::any_of(levels.cbegin(), levels.cend(), [](double level) { return level > 0; });
    setStatus(sounding ? QStringLiteral("Measuring system audio levels.") : QStringLiteral("System audio is quiet."));
}

// The generation changes only if something was under way, while the held and retry flags are
// dropped in any case, so neither playback nor a new source restarts the capture.
void AudioWaveformController::stop()
{
    if (m_starting || m_session || m_meter.isActive()) {
        m_generation = QUuid::createUuid();
        m_meter.cancel();
    }
    m_starting = false;
    m_held = false;
    m_awaitingSource = false;
    if (std::shared_ptr<WaveformCaptureSession> session = std::exchange(m_session, nullptr))
        tearDown(session);
    clearLevels();
    setLastError(std::nullopt);
    setStatus(offText());
}

// Counts sessions still stopping. With two of them, the first completion leaves 1 and returns; the
// second reaches 0 and runs the waiting functions. The list is emptied before they run, so
// anything they queue goes into a fresh one.
void AudioWaveformController::tearDown(std::shared_ptr<WaveformCaptureSession> session)
{
    ++m_teardowns;
    QPointer<AudioWaveformController> self(this);
    session->stop([self, session] {
        if (!self || --self->m_teardowns > 0)
            return;
        const QList<std::function<void()>> waiting = std::exchange(self->m_afterTeardowns, {});
        for (const auto &fn : waiting)
            fn();
    });
}

// Several starts may queue up during one teardown; each function checks its generation, so only
// the latest goes on.
void AudioWaveformController::afterTeardowns(std::function<void()> fn)
{
    if (m_teardowns > 0) {
        m_afterTeardowns.append(std::move(fn));
        return;
    }
    m_scheduler.post(std::move(fn));
}

// An empty list counts as all zero and stays empty.
void AudioWaveformController::clearLevels()
{
    // A NaN counts as not zero, so it is cleared too.
    const bool allZero = std::all_of(m_levels.cbegin(), m_levels.cend(), [](double level) { return level == 0.0; });
    if (!allZero)
        publishAlways(this, m_levels, QList<double>(LevelCount, 0.0), &AudioWaveformController::levelsChanged);
    publishIfChanged(this, m_available, false, &AudioWaveformController::availableChanged);
}

void AudioWaveformController::setStatus(const QString &status)
{
    publishIfChanged(this, m_status, status, &AudioWaveformController::statusChanged);
}

void AudioWaveformController::setLastError(const std::optional<QString> &error)
{
    publishIfChanged(this, m_lastError, error, &AudioWaveformController::lastErrorChanged);
}
